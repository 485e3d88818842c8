// Portable kernels of the super-resolution library: the reference every
// SIMD kernel reproduces byte for byte.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "superres/superres_dsp.h"
#include "superres/superres_median_network.h"

namespace {

// Weights in eighths of the existing sample across an 8-sample cross-fade.
const int32_t kOld[8] = {7, 6, 5, 4, 4, 3, 2, 1};

// The lower bound is a parameter because sharpening may yield 0 while the interpolators must stay
// at 1 or above.
uint8_t ClampByte(int32_t v, int32_t lo) { return uint8_t(v < lo ? lo : v > 255 ? 255 : v); }

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Sorts a short list in place (insertion sort; at most 8 entries).
void SortSmall(uint8_t* v, int n) {
  for (int i = 1; i < n; ++i) {
    const uint8_t x = v[i];
    int j = i - 1;
    // The index test has to come first, or v[-1] would be read when x is smaller than everything
    // before it.
    while (j >= 0 && v[j] > x) {
      v[j + 1] = v[j];
      --j;
    }
    v[j + 1] = x;
  }
}

// Works on a copy, so the caller's list keeps its order. An even count gives the mean of the two
// middle values rounded down: 10, 20, 30, 41, 50, 60 gives (30 + 41) >> 1 = 35.
template <int N>
uint8_t MedianOf(const uint8_t* list) {
  uint8_t v[N];
  std::memcpy(v, list, N);
  SortSmall(v, N);
  if (N & 1) return v[N / 2];
  return uint8_t((v[N / 2 - 1] + v[N / 2]) >> 1);
}

// Nine-tap filter along step, which is 1 for a line and the stride for a column. The weights add
// up to 64, so a flat area passes unchanged: for value 100, (6400 + 32) >> 6 = 100. The sum can
// leave the byte range on either side of an edge, hence the clamp.
int32_t Sharpen(const uint8_t* s, ptrdiff_t step, int32_t rounding) {
  const int32_t sum = -5 * s[-4 * step] + 7 * s[-3 * step] - 8 * s[-2 * step] + 9 * s[-step] +
                      58 * s[0] + 9 * s[step] - 8 * s[2 * step] + 7 * s[3 * step] -
                      5 * s[4 * step] + rounding;
  return ClampByte(sum >> 6, 0);
}

}  // namespace

// Columns 0 to 7 fade from the band's content to the block, columns 8 to 15 are stored plain. With
// 100 in the band and 20 in the block, column 0 gives (7 x 100 + 1 x 20 + 3) >> 3 = 90.
void SuperRes2xBlendBlockH_C(const uint8_t* block, uint8_t* band, int32_t bandStride) {
  for (int y = 0; y < 16; ++y) {
    uint8_t* d = band + y * bandStride;
    const uint8_t* s = block + y * 16;
    for (int x = 0; x < 8; ++x) d[x] = uint8_t((kOld[x] * d[x] + (8 - kOld[x]) * s[x] + 3) >> 3);
    std::memcpy(d + 8, s + 8, 8);
  }
}

void SuperRes2xCopyBlock_C(const uint8_t* block, uint8_t* band, int32_t bandStride) {
  for (int y = 0; y < 16; ++y) std::memcpy(band + y * bandStride, block + y * 16, 16);
}

void SuperRes2xBlendBand_C(uint8_t* plane, const uint8_t* band, int32_t stride, int32_t width) {
  for (int y = 0; y < 8; ++y) {
    uint8_t* d = plane + y * stride;
    const uint8_t* s = band + y * stride;
    // The two middle lines have equal weights but round halves up, unlike the other lines and the
    // middle columns of the block blend. For 1 and 0 this gives 1, where (4 x 1 + 4 x 0 + 3) >> 3
    // would give 0. A SIMD version has to keep this difference.
    if (y == 3 || y == 4) {
      for (int32_t x = 0; x < width; ++x) d[x] = uint8_t((d[x] + s[x] + 1) >> 1);
    } else {
      const int32_t wo = kOld[y], wn = 8 - kOld[y];
      for (int32_t x = 0; x < width; ++x) d[x] = uint8_t((wo * d[x] + wn * s[x] + 3) >> 3);
    }
  }
  // These lines replace whatever the plane held.
  for (int y = 8; y < 16; ++y) std::memcpy(plane + y * stride, band + y * stride, size_t(width));
}

void SuperRes2xCopyBandFirst_C(uint8_t* plane, const uint8_t* band, int32_t stride,
                               int32_t width) {
  for (int y = 0; y < 16; ++y) std::memcpy(plane + y * stride, band + y * stride, size_t(width));
}

void SuperRes2xSad3_C(const uint8_t* c0, const uint8_t* c1, const uint8_t* c2, const uint8_t* ref,
                      int32_t pitch, int32_t out[3]) {
  const uint8_t* c[3] = {c0, c1, c2};
  for (int k = 0; k < 3; ++k) {
    int32_t sum = 0;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) sum += Abs(c[k][y * pitch + x] - ref[y * pitch + x]);
    out[k] = sum;
  }
}

void SuperRes2xSadQuad_C(const uint8_t* a, const uint8_t* b, int32_t pitch, int32_t out[4]) {
  for (int q = 0; q < 4; ++q) {
    // Bit 1 of q selects the lower half and bit 0 the right half, so q = 2 starts at 4 * pitch,
    // the bottom left.
    const int32_t o = 4 * (q >> 1) * pitch + 4 * (q & 1);
    int32_t sum = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) sum += Abs(a[o + y * pitch + x] - b[o + y * pitch + x]);
    out[q] = sum;
  }
}

int32_t SuperRes2xSsd4x4_C(const uint8_t* a, const uint8_t* b, int32_t pitch) {
  int32_t sum = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int32_t d = a[y * pitch + x] - b[y * pitch + x];
      sum += d * d;
    }
  return sum;
}

void SuperRes2xQuadVariance_C(const uint8_t* a, int32_t pitch, int32_t out[4]) {
  for (int q = 0; q < 4; ++q) {
    const uint8_t* p = a + 4 * (q >> 1) * pitch + 4 * (q & 1);
    int32_t sum = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) sum += p[y * pitch + x];
    // Rounds to nearest with halves down: a sum of 24 gives 31 >> 4 = 1, a sum of 25 gives 32 >> 4
    // = 2. The rounding affects every deviation below, so it is part of the exact result.
    const int32_t mean = (sum + 7) >> 4;
    int32_t var = 0;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int32_t d = p[y * pitch + x] - mean;
        var += d * d;
      }
    out[q] = var;
  }
}

// An empty list gives 0 without being read.
uint8_t SuperRes2xMedian0_C(const uint8_t*) { return 0; }
uint8_t SuperRes2xMedian1_C(const uint8_t* list) { return list[0]; }
// The lengths without a SIMD twin sort by network: hole filling calls them
// for most of its positions, and a sort's branches mispredict there. The two
// lengths that have a branch-free twin keep the plain sort as its reference.
uint8_t SuperRes2xMedian2_C(const uint8_t* list) { return uint8_t((list[0] + list[1]) >> 1); }
uint8_t SuperRes2xMedian3_C(const uint8_t* list) { return superres_median::Median3(list); }
uint8_t SuperRes2xMedian4_C(const uint8_t* list) { return superres_median::Median4(list); }
uint8_t SuperRes2xMedian5_C(const uint8_t* list) { return superres_median::Median5(list); }
uint8_t SuperRes2xMedian6_C(const uint8_t* list) { return MedianOf<6>(list); }
uint8_t SuperRes2xMedian7_C(const uint8_t* list) { return superres_median::Median7(list); }
uint8_t SuperRes2xMedian8_C(const uint8_t* list) { return MedianOf<8>(list); }

// Compares each pixel k to the right on one line with the pixel k to the left on the line below,
// for the six line pairs from (-1, 0) to (4, 5). A low sum means the picture continues along that
// slant.
int32_t SuperRes2xDirCostH_C(const uint8_t* s, int32_t pitch, int32_t k) {
  int32_t sum = 0;
  for (int y = 0; y < 6; ++y)
    for (int x = -1; x < 5; ++x) sum += Abs(s[(y - 1) * pitch + x + k] - s[y * pitch + x - k]);
  return sum;
}

// Compares horizontal neighbours, the left one raised and the right one lowered by offset. With
// offset equal to pitch, the pixel one line up at x meets the pixel one line down at x + 1; a
// negative offset mirrors the slant.
int32_t SuperRes2xDirCostV_C(const uint8_t* s, int32_t pitch, int32_t offset) {
  int32_t sum = 0;
  for (int y = -1; y < 5; ++y)
    for (int x = -1; x < 5; ++x) {
      const uint8_t* p = s + y * pitch + x;
      sum += Abs(p[-offset] - p[1 + offset]);
    }
  return sum;
}

// Makes the sample halfway between x and x + 1, with the taps slanted by offset lines. The weights
// -1, 9, 9, -1 add up to 16. The clamp starts at 1, so the result never equals the 0 that
// SuperRes2xComposeGrid_C puts in unfilled positions.
void SuperRes2xInterpV_C(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t offset) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = src + y * pitch + x;
      const int32_t v = 9 * (p[-offset] + p[1 + offset]) - p[-1 - 2 * offset] - p[2 + 2 * offset];
      dst[y * pitch + x] = ClampByte((v + 8) >> 4, 1);
    }
}

// The same filter turned to the gap between line y and the line below, with the taps slanted by k
// pixels.
void SuperRes2xInterpH_C(const uint8_t* src, uint8_t* dst, int32_t pitch, int32_t k) {
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = src + y * pitch + x;
      const int32_t v =
          9 * (p[k] + p[pitch - k]) - p[-pitch + 2 * k] - p[2 * pitch - 2 * k];
      // Adds 7 where SuperRes2xInterpV_C adds 8, so exact halves round down here and up there: v =
      // 24 gives 1 here and 2 there.
      dst[y * pitch + x] = ClampByte((v + 7) >> 4, 1);
    }
}

void SuperRes2xSharpenV_C(const uint8_t* src, uint8_t* dst, int32_t stride, int32_t width,
                          int32_t lines) {
  for (int32_t y = 0; y < lines; ++y)
    for (int32_t x = 0; x < width; ++x)
      dst[y * stride + x] = uint8_t(Sharpen(src + y * stride + x, stride, 32));
}

void SuperRes2xSharpenH_C(uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                          int32_t width, int32_t lines) {
  // Without this, s[width - 1] would lie outside the line.
  if (width <= 0) return;
  for (int32_t y = 0; y < lines; ++y) {
    // The stride is widened first so that the product can't overflow 32 bits where pointers are 64
    // bits wide.
    uint8_t* s = src + ptrdiff_t(y) * srcStride;
    uint8_t* d = dst + ptrdiff_t(y) * dstStride;
    // Repeats the edge pixels so that the nine taps stay on valid data. The source stride must be
    // at least width + 4, or the right padding would overwrite the start of the next line before
    // it is filtered.
    std::memset(s - 4, s[0], 4);
    std::memset(s + width, s[width - 1], 4);
    // Rounds with 31, where the vertical pass uses 32, so exact halves go down. dst must not
    // overlap src, since the taps still read pixels to the left.
    for (int32_t x = 0; x < width; ++x) d[x] = uint8_t(Sharpen(s + x, 1, 31));
  }
}

void SuperRes2xComposeGrid_C(uint8_t* block, const uint8_t* window, int32_t pitch) {
  std::memset(block, 0, 256);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) block[2 * i * 16 + 2 * j] = window[i * pitch + j];
}

void SuperRes2xComposeInterpolated_C(uint8_t* quadrant, const uint8_t* right, const uint8_t* down,
                                     const uint8_t* diag, int32_t pitch) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      // b is an even position already holding a grid sample, which is left alone. Offsets 1, 16
      // and 17 are its right, lower and diagonal neighbours in the 16-byte lines.
      uint8_t* b = quadrant + 2 * i * 16 + 2 * j;
      b[1] = right[i * pitch + j];
      b[16] = down[i * pitch + j];
      b[17] = diag[i * pitch + j];
    }
}

void SuperRes2xInitKernelsC(SuperRes2xDspTable* dsp) {
  dsp->blendBlockH = SuperRes2xBlendBlockH_C;
  dsp->copyBlock = SuperRes2xCopyBlock_C;
  dsp->blendBand = SuperRes2xBlendBand_C;
  dsp->copyBandFirst = SuperRes2xCopyBandFirst_C;
  // Clears any earlier value, so a table with portable kernels alone has no end call.
  dsp->endSimd = nullptr;
  const SrMedianFn medians[9] = {SuperRes2xMedian0_C, SuperRes2xMedian1_C, SuperRes2xMedian2_C,
                                 SuperRes2xMedian3_C, SuperRes2xMedian4_C, SuperRes2xMedian5_C,
                                 SuperRes2xMedian6_C, SuperRes2xMedian7_C, SuperRes2xMedian8_C};
  for (int i = 0; i < 9; ++i) dsp->median[i] = medians[i];
  dsp->dirCostH = SuperRes2xDirCostH_C;
  dsp->dirCostV = SuperRes2xDirCostV_C;
  dsp->interpV = SuperRes2xInterpV_C;
  dsp->interpH = SuperRes2xInterpH_C;
  dsp->sharpenV = SuperRes2xSharpenV_C;
  dsp->sharpenH = SuperRes2xSharpenH_C;
  dsp->composeGrid = SuperRes2xComposeGrid_C;
  dsp->composeInterpolated = SuperRes2xComposeInterpolated_C;
}

void SuperRes2xInitTable2C(SuperRes2xDspTable* dsp) {
  dsp->sad3 = SuperRes2xSad3_C;
  dsp->sadQuad = SuperRes2xSadQuad_C;
  dsp->ssd4x4 = SuperRes2xSsd4x4_C;
  dsp->quadVariance = SuperRes2xQuadVariance_C;
}
