// Portable luma sub-pel predictors: each phase weighs the 2x2 neighbourhood
// a = s(x, y), b = s(x + 1, y), c = s(x, y + 1), d = s(x + 1, y + 1) of every
// source sample with its own small kernel. A zero weight is never read, so
// phases without a horizontal (vertical) fraction stay inside 16 columns (rows).
#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/kernels/halfpel.h"

namespace {

template <int A, int B, int C, int D, int Round, int Shift>
void Weighted(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch) {
    const uint8_t* below = src + pitch;
    for (int x = 0; x < 16; ++x) {
      int sum = A * src[x] + Round;
      if (B) sum += B * src[x + 1];
      if (C) sum += C * below[x];
      if (D) sum += D * below[x + 1];
      dst[x] = static_cast<uint8_t>(sum >> Shift);
    }
  }
}

// The centre: the average of the two horizontal half-pel averages.
void Centre(uint8_t* dst, const uint8_t* src, int32_t pitch) {
  for (int y = 0; y < 16; ++y, dst += 16, src += pitch)
    for (int x = 0; x < 16; ++x)
      dst[x] = static_cast<uint8_t>(mcihq::HalfPel<1, 1>(src, src + pitch, x, 1));
}

}  // namespace

extern "C" {

void MciHqPredLuma0_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<1, 0, 0, 0, 0, 0>(d, s, p);
}
void MciHqPredLuma1_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 1, 0, 0, 3, 2>(d, s, p);
}
void MciHqPredLuma2_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<1, 1, 0, 0, 1, 1>(d, s, p);
}
void MciHqPredLuma3_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<1, 3, 0, 0, 3, 2>(d, s, p);
}
void MciHqPredLuma4_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 0, 1, 0, 3, 2>(d, s, p);
}
void MciHqPredLuma5_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<8, 3, 3, 2, 7, 4>(d, s, p);
}
void MciHqPredLuma6_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<5, 5, 3, 3, 7, 4>(d, s, p);
}
void MciHqPredLuma7_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 8, 2, 3, 7, 4>(d, s, p);
}
void MciHqPredLuma8_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<1, 0, 1, 0, 1, 1>(d, s, p);
}
void MciHqPredLuma9_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<5, 3, 5, 3, 7, 4>(d, s, p);
}
void MciHqPredLuma10_C(uint8_t* d, const uint8_t* s, int32_t p) { Centre(d, s, p); }
void MciHqPredLuma11_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 5, 3, 5, 7, 4>(d, s, p);
}
void MciHqPredLuma12_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<1, 0, 3, 0, 3, 2>(d, s, p);
}
void MciHqPredLuma13_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 2, 8, 3, 7, 4>(d, s, p);
}
void MciHqPredLuma14_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<3, 3, 5, 5, 7, 4>(d, s, p);
}
void MciHqPredLuma15_C(uint8_t* d, const uint8_t* s, int32_t p) {
  Weighted<2, 3, 3, 8, 7, 4>(d, s, p);
}

}  // extern "C"
