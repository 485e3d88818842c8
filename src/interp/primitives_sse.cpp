#include "interp/tweener_primitives.h"
#include "interp/sad_kernels.h"
extern "C" {
void TweenerBimedFullPel8_MMX(const BlockJob* j) { TweenerBimedFullPel8_C(j); }
int32_t TweenerSad8x8_MMX(const uint8_t* c, const uint8_t* r, int32_t s, int32_t t) { return Sad8_C_x0y0(c, r, s, t); }
int32_t TweenerSad16x16_MMX(const uint8_t* c, const uint8_t* r, int32_t s, int32_t t) { return Sad16_C_x0y0(c, r, s, t); }
void TweenerAverageRow_SSE2(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t n) { for (int i = 0; i < n; ++i) d[i] = (a[i] + b[i] + 1) >> 1; }
void TweenerPrefetchRange(const uint8_t*, int32_t) {}
void TweenerPrefetchRows8(const uint8_t*, int32_t) {}
void TweenerPrefetchRows16(const uint8_t*, int32_t) {}
}
