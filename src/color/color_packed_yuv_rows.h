// Packed 4:2:2 (YUY2, UYVY) to planar 4:2:0 rows, pair by pair: the portable
// row groups run it over a whole row, the SSE2 ones over the pairs after
// their vector groups, so both write exactly the same bytes.
#pragma once
#include <stdint.h>
#include <string.h>

#include "color/color_kernels.h"

namespace kacolor {
// Internal linkage on purpose: files built for different instruction sets
// include this, and the linker must not hand one file's build to another.
namespace {

// Packed 4:2:2 pairs read as little-endian 32-bit words: where the two luma
// and the two chroma bytes sit, as two 16-bit lanes each.
struct Yuy2Order {
  static constexpr int kLumaByte = 0;  // of each 16-bit lane
  static uint32_t Luma(uint32_t w) { return w & 0x00FF00FFu; }           // Y0, Y1
  static uint32_t Chroma(uint32_t w) { return (w >> 8) & 0x00FF00FFu; }  // Cb, Cr
};
struct UyvyOrder {
  static constexpr int kLumaByte = 1;
  static uint32_t Luma(uint32_t w) { return (w >> 8) & 0x00FF00FFu; }
  static uint32_t Chroma(uint32_t w) { return w & 0x00FF00FFu; }
};

inline uint32_t LoadPair(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}
inline void StoreLuma(uint8_t* d, uint32_t lanes) {
  d[0] = static_cast<uint8_t>(lanes);
  d[1] = static_cast<uint8_t>(lanes >> 16);
}

// Pairs `first` .. width / 2 - 1 of source lines L0, L1 into luma lines D0,
// D1 and one chroma line each (shape S). Both chroma samples of a pair are
// averaged at once, one per 16-bit lane.
template <class O, class S>
void PackedYuvPairs(const KaColorRowContext* rc, int first) {
  const uint8_t* l0 = rc->src[0];
  const uint8_t* l1 = rc->src[0] + rc->srcStride[0];
  uint8_t* d0 = rc->dst[0];
  uint8_t* d1 = rc->dst[0] + rc->dstStride[0];
  uint8_t *cb = rc->dst[1], *cr = rc->dst[2];
  for (int i = first, pairs = rc->width / 2; i < pairs; ++i) {
    const uint32_t p = LoadPair(l0 + 4 * i), q = LoadPair(l1 + 4 * i);
    if (S::luma0) StoreLuma(d0 + 2 * i, O::Luma(p));
    if (S::luma1) StoreLuma(d1 + 2 * i, O::Luma(q));
    if (S::chroma) {
      const uint32_t avg = (O::Chroma(p) + O::Chroma(q) + 0x00010001u) >> 1;
      cb[i] = static_cast<uint8_t>(avg);
      cr[i] = static_cast<uint8_t>(avg >> 16);
    }
  }
}

}  // namespace
}  // namespace kacolor
