#include "interp/tweener_primitives.h"
extern "C" {
void TweenerBlendRow_MMX(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) { TweenerBlendRow_C(d, a, b, w, n); }
void TweenerBlend8x8_MMX(const BlockJob* j) { TweenerBlend8x8_C(j); }
void TweenerBlend16x16_MMX(const BlockJob* j) { TweenerBlend16x16_C(j); }
void TweenerCopy8x8_MMX(const BlockJob* j) { TweenerCopy8x8_C(j); }
void TweenerCopy16x16_MMX(const BlockJob* j) { TweenerCopy16x16_C(j); }
void TweenerCopyRow_MMX(uint8_t* d, const uint8_t* s, int32_t n) { TweenerCopyRow_C(d, s, n); }
void TweenerEmms(void) {}
}
