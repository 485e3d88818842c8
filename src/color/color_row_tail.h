// The last pixels of a SIMD row, by the portable kernel of the same slot:
// a copy of the row context advanced past the vector groups, so both paths
// write exactly the same pixels.
#pragma once

#include "color/color_kernels.h"

namespace kacolor {
// Internal linkage on purpose: files built for different instruction sets
// include this, and the linker must not hand one file's build to another.
namespace {

// Which line pointers a slot uses, and how many destination bytes a pixel
// takes, to advance a copy of the row context past the vector groups.
enum class Lines { kPacked, kInterleave, kDeinterleave };

template <Lines kLines, int kDstBytesPerPixel>
inline void FinishWithPortable(const KaColorRowContext* rc, int done, KaColorRowKernel portable) {
  if (done == rc->width) return;
  KaColorRowContext tail = *rc;
  tail.width = rc->width - done;
  switch (kLines) {
    case Lines::kPacked:
      tail.dst[0] += done * kDstBytesPerPixel;
      tail.src[0] += done;
      tail.src[1] += done / 2;
      tail.src[2] += done / 2;
      break;
    case Lines::kInterleave:
      tail.dst[1] += done;
      tail.src[1] += done / 2;
      tail.src[2] += done / 2;
      break;
    case Lines::kDeinterleave:
      tail.src[1] += done;
      tail.dst[1] += done / 2;
      tail.dst[2] += done / 2;
      break;
  }
  portable(&tail);
}

}  // namespace
}  // namespace kacolor
