// The SSE2 SAD members. The 16x16 members keep the portable row-wise early
// exit and return its values exactly; the 8x8 members take the threshold but
// always return the full SAD, so above the threshold they may return more
// than their portable twins.
#include "interp/sad_block_sse2.h"
#include "interp/sad_kernels.h"

extern "C" {
#define TWEENER_DEFINE_SAD8_SSE2(fx, fy)                                                 \
  int32_t TWEENER_SUBPEL_NAME(Sad8_SSE2, fx, fy)(const uint8_t* cur, const uint8_t* ref, \
                                                 int32_t stride, int32_t threshold) {    \
    return tweener::SadBlockSse2<8, fx, fy, false>(cur, ref, stride, threshold);         \
  }
#define TWEENER_DEFINE_SAD16_SSE2(fx, fy)                                                 \
  int32_t TWEENER_SUBPEL_NAME(Sad16_SSE2, fx, fy)(const uint8_t* cur, const uint8_t* ref, \
                                                  int32_t stride, int32_t threshold) {    \
    return tweener::SadBlockSse2<16, fx, fy, true>(cur, ref, stride, threshold);          \
  }
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_SAD8_SSE2)
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_SAD16_SSE2)
}
