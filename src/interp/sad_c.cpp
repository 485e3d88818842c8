// The portable SAD members: SAD of the current block against the reference
// sampled at the member's position, testing the running sum after every row
// (signed, strictly greater), so the motion search stops paying for a
// candidate as soon as it has lost.
#include "interp/sad_kernels.h"

#include <stddef.h>

#include "interp/common/subpel_sample.h"

namespace {

template <int B, int fx, int fy>
inline int32_t SadBlockC(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                         int32_t threshold) {
  const ptrdiff_t s = stride;
  int32_t sum = 0;
  for (int y = 0; y < B; ++y) {
#pragma GCC unroll 16
    for (int x = 0; x < B; ++x) {
      const int d = cur[x] - tweener::SampleQpel<fx, fy>(ref, s, x);
      sum += d < 0 ? -d : d;
    }
    if (sum > threshold) return sum;
    cur += s;
    ref += s;
  }
  return sum;
}

}  // namespace

extern "C" {
#define TWEENER_DEFINE_SAD_C(B, fx, fy)                                                   \
  int32_t TWEENER_SUBPEL_NAME(Sad##B##_C, fx, fy)(const uint8_t* cur, const uint8_t* ref, \
                                                  int32_t stride, int32_t threshold) {    \
    return SadBlockC<B, fx, fy>(cur, ref, stride, threshold);                             \
  }
#define TWEENER_DEFINE_SAD8_C(fx, fy) TWEENER_DEFINE_SAD_C(8, fx, fy)
#define TWEENER_DEFINE_SAD16_C(fx, fy) TWEENER_DEFINE_SAD_C(16, fx, fy)
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_SAD8_C)
TWEENER_SUBPEL_MEMBERS(TWEENER_DEFINE_SAD16_C)
}
