// Portable row kernels: exact 32-bit sums, the reference for every SIMD member.
#include <string.h>

#include "resample/row_kernels.h"

namespace {

// The vertical pass accumulates a chunk of the row tap by tap, so each source
// row is read in order; the chunk lives on the stack (kernels never allocate).
constexpr int kChunk = 512;

// Works through the row in chunks, so 1300 bytes are done as 512, 512 and 276. Each chunk starts
// again from the first tap's row, offset by the bytes already done.
void VFilterBytes(int32_t bytes, int32_t taps, const int16_t* coefs, const int32_t* row_steps,
                  const uint8_t* src, uint8_t* dst) {
  int32_t acc[kChunk];
  for (int32_t at = 0; at < bytes; at += kChunk) {
    const int32_t n = bytes - at < kChunk ? bytes - at : kChunk;
    const uint8_t* p = src + at;
    for (int32_t k = 0; k < n; ++k) acc[k] = 0;
    for (int32_t j = 0; j < taps; ++j) {
      const int32_t c = coefs[j];
      for (int32_t k = 0; k < n; ++k) acc[k] += c * p[k];
      if (j + 1 < taps) p += row_steps[j];
    }
    // Rounding waits until all taps are in. Rounding each product would add up errors, and
    // clamping early would lose negative lobes that later taps balance.
    for (int32_t k = 0; k < n; ++k) dst[at + k] = Resampler_RoundSum(acc[k]);
  }
}

// Each channel is summed on its own by striding over whole pixels, so channels never mix. The
// window pointer carries over between outputs, and a step of 0 reuses the same window.
template <int kBpp>
void HFilter(int32_t dst_width, int32_t taps, const int16_t* coefs, const int16_t* window_steps,
             const uint8_t* row, uint8_t* dst) {
  const uint8_t* p = row;
  for (int32_t x = 0; x < dst_width; ++x, coefs += taps, dst += kBpp) {
    p += window_steps[x];
    for (int k = 0; k < kBpp; ++k) {
      int32_t sum = 0;
      for (int32_t j = 0; j < taps; ++j) sum += coefs[j] * p[j * kBpp + k];
      dst[k] = Resampler_RoundSum(sum);
    }
  }
}

// The row must have room for margin + width + margin pixels, with width at least 1. With margin 2
// and width 3 the picture sits at pixels 2 to 4; pixels 0 and 1 become copies of pixel 2, and 5
// and 6 copies of pixel 4. A margin of 0 writes nothing.
template <int kBpp>
void Pad(int32_t width, uint8_t* row, int32_t margin) {
  const uint8_t* first = row + margin * kBpp;
  const uint8_t* last = row + (margin + width - 1) * kBpp;
  uint8_t* after = row + (margin + width) * kBpp;
  for (int32_t i = 0; i < margin; ++i) {
    memcpy(row + i * kBpp, first, kBpp);
    memcpy(after + i * kBpp, last, kBpp);
  }
}

}  // namespace

KA_RESAMPLER_PAD(Resampler_Pad8_Portable) { Pad<1>(width, row, margin); }
KA_RESAMPLER_PAD(Resampler_Pad24_Portable) { Pad<3>(width, row, margin); }
KA_RESAMPLER_PAD(Resampler_Pad32_Portable) { Pad<4>(width, row, margin); }

KA_RESAMPLER_VFILTER(Resampler_VFilter8_Portable) {
  VFilterBytes(width, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter24_Portable) {
  VFilterBytes(width * 3, taps, coefs, row_steps, src, dst);
}
KA_RESAMPLER_VFILTER(Resampler_VFilter32_Portable) {
  VFilterBytes(width * 4, taps, coefs, row_steps, src, dst);
}

KA_RESAMPLER_HFILTER(Resampler_HFilter8_Portable) {
  HFilter<1>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter24_Portable) {
  HFilter<3>(dst_width, taps, coefs, window_steps, row, dst);
}
KA_RESAMPLER_HFILTER(Resampler_HFilter32_Portable) {
  HFilter<4>(dst_width, taps, coefs, window_steps, row, dst);
}
