#include "interp/tweener_primitives.h"
#include "interp/sad_kernels.h"
extern "C" {
void TweenerBlendRow_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) { TweenerBlendRow_C(d, a, b, w, n); }
void TweenerBlendRowNT_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t w, int32_t n) { TweenerBlendRow_C(d, a, b, w, n); }
void TweenerBlend16x16_SSE2(const BlockJob* j) { TweenerBlend16x16_C(j); }
void TweenerBimedFullPel16_SSE2(const BlockJob* j) { TweenerBimedFullPel16_C(j); }
int32_t TweenerSad16x16_SSE2(const uint8_t* c, const uint8_t* r, int32_t s, int32_t) { return Sad16_C_x0y0(c, r, s, 0x7FFFFFFF); }
}
