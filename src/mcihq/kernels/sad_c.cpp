// Portable cost kernels: sums of absolute differences, with the reference
// interpolated at a half-pel phase or not at all, and the block activity.
// Half-pel samples are byte averages, the centre the average of the two row
// averages, exactly as the predictors make them.
#include "mcihq/kernels/halfpel.h"
#include "mcihq/kernels/mcihq_kernels.h"

namespace {

inline int Abs(int v) { return v < 0 ? -v : v; }

// `cols` bytes by `rows` rows; the neighbour of a sample lies `step` bytes on.
template <int kHx, int kHy>
int32_t SadHalfPel(const uint8_t* ref, const uint8_t* block, int32_t stride, int cols, int rows,
                   int step) {
  // The largest total, a 16x16 block off by 255 at each sample, is 65280, far inside 32 bits. The
  // row below is passed for every phase, but it counts only in the vertical ones, which need one
  // reference row more than `rows`; the horizontal ones need `step` bytes more than `cols`.
  int32_t sum = 0;
  for (int y = 0; y < rows; ++y, ref += stride, block += stride) {
    for (int x = 0; x < cols; ++x)
      sum += Abs(mcihq::HalfPel<kHx, kHy>(ref, ref + stride, x, step) - block[x]);
  }
  return sum;
}

// Distance between two areas without interpolation. Each side has its own stride, so the two may
// lie in buffers of different pitch. Widths are in bytes, which for interleaved chroma is twice
// the number of pairs.
int32_t SadArea(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, int cols, int rows) {
  int32_t sum = 0;
  for (int y = 0; y < rows; ++y, a += sa, b += sb)
    for (int x = 0; x < cols; ++x) sum += Abs(a[x] - b[x]);
  return sum;
}

// The arguments alternate reference and block, first for U and then for V, and one stride serves
// all four planes.
template <int kHx, int kHy>
int32_t ChromaYv12(const uint8_t* rU, const uint8_t* bU, const uint8_t* rV, const uint8_t* bV,
                   int32_t stride) {
  return SadHalfPel<kHx, kHy>(rU, bU, stride, 8, 8, 1) +
         SadHalfPel<kHx, kHy>(rV, bV, stride, 8, 8, 1);
}

// U and V alternate in one plane, so 8 pairs make 16 bytes a row and the next sample of the same
// component lies 2 bytes on; a step of 1 would average U with V. The unnamed pointers keep the
// parameter list equal to that of the planar form.
template <int kHx, int kHy>
int32_t ChromaNv12(const uint8_t* r, const uint8_t* b, const uint8_t*, const uint8_t*,
                   int32_t stride) {
  return SadHalfPel<kHx, kHy>(r, b, stride, 16, 8, 2);
}

}  // namespace

extern "C" {

// The digit in the name is the phase, the horizontal half plus twice the vertical half: 0 takes
// the reference as it is, 1 is horizontal, 2 vertical and 3 the centre. The chroma kernels below
// are numbered alike.
int32_t MciHqSadLuma0_C(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<0, 0>(r, b, s, 16, 16, 1);
}
int32_t MciHqSadLuma1_C(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<1, 0>(r, b, s, 16, 16, 1);
}
int32_t MciHqSadLuma2_C(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<0, 1>(r, b, s, 16, 16, 1);
}
int32_t MciHqSadLuma3_C(const uint8_t* r, const uint8_t* b, int32_t s) {
  return SadHalfPel<1, 1>(r, b, s, 16, 16, 1);
}

int32_t MciHqSadChroma0_C_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaYv12<0, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma1_C_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaYv12<1, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma2_C_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaYv12<0, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma3_C_YV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaYv12<1, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma0_C_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaNv12<0, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma1_C_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaNv12<1, 0>(a, b, c, d, s);
}
int32_t MciHqSadChroma2_C_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaNv12<0, 1>(a, b, c, d, s);
}
int32_t MciHqSadChroma3_C_NV12(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                               const uint8_t* d, int32_t s) {
  return ChromaNv12<1, 1>(a, b, c, d, s);
}

// A flat block gives 0. With 128 samples of 10 and 128 of 13 the sum is 2944, the mean (2944 +
// 128) >> 8 = 12, and the activity 128 * 2 + 128 * 1 = 384.
int32_t MciHqBlockActivity_C(const uint8_t* p, int32_t stride) {
  int32_t sum = 0;
  const uint8_t* row = p;
  for (int y = 0; y < 16; ++y, row += stride)
    for (int x = 0; x < 16; ++x) sum += row[x];
  // There are 256 samples, so adding 128 before the shift rounds to nearest; the mean cannot
  // exceed 255.
  const int mean = (sum + 128) >> 8;
  int32_t activity = 0;
  row = p;
  for (int y = 0; y < 16; ++y, row += stride)
    for (int x = 0; x < 16; ++x) activity += Abs(row[x] - mean);
  return activity;
}

int32_t MciHqSad16x8_C(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SadArea(a, sa, b, sb, 16, 8);
}
int32_t MciHqSad8x16_C(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SadArea(a, sa, b, sb, 8, 16);
}

// Unlike the half-pel kernels, these take both planes of one side with their stride, then both
// planes of the other.
int32_t MciHqSadChroma8x4_C_YV12(const uint8_t* aU, const uint8_t* aV, int32_t sa,
                                 const uint8_t* bU, const uint8_t* bV, int32_t sb) {
  return SadArea(aU, sa, bU, sb, 8, 4) + SadArea(aV, sa, bV, sb, 8, 4);
}
int32_t MciHqSadChroma8x4_C_NV12(const uint8_t* a, const uint8_t*, int32_t sa, const uint8_t* b,
                                 const uint8_t*, int32_t sb) {
  return SadArea(a, sa, b, sb, 16, 4);
}
int32_t MciHqSadChroma4x8_C_YV12(const uint8_t* aU, const uint8_t* aV, int32_t sa,
                                 const uint8_t* bU, const uint8_t* bV, int32_t sb) {
  return SadArea(aU, sa, bU, sb, 4, 8) + SadArea(aV, sa, bV, sb, 4, 8);
}
// Four pairs are 8 bytes a row, so one pass covers both components.
int32_t MciHqSadChroma4x8_C_NV12(const uint8_t* a, const uint8_t*, int32_t sa, const uint8_t* b,
                                 const uint8_t*, int32_t sb) {
  return SadArea(a, sa, b, sb, 8, 8);
}

}  // extern "C"
