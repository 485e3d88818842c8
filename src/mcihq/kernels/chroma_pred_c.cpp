// Portable chroma predictors at the four chroma half-pel phases, and the two
// row operations of the border replication. YV12 works on two planes of
// 8x8 blocks; NV12 on one plane of U,V pairs, where the horizontal neighbour
// of a byte is the byte two further on, so U and V never mix.
#include <string.h>

#include "mcihq/kernels/halfpel.h"
#include "mcihq/kernels/mcihq_kernels.h"

namespace {

// 8 rows of `bytes` bytes from a plane whose samples of one component lie
// `step` bytes apart, into a block of row stride `bytes`.
template <int kHx, int kHy>
void Predict(uint8_t* dst, const uint8_t* src, int32_t pitch, int bytes, int step) {
  for (int y = 0; y < 8; ++y, dst += bytes, src += pitch) {
    for (int x = 0; x < bytes; ++x)
      dst[x] = static_cast<uint8_t>(mcihq::HalfPel<kHx, kHy>(src, src + pitch, x, step));
  }
}

template <int kHx, int kHy>
void PredictYv12(uint8_t* dU, const uint8_t* sU, uint8_t* dV, const uint8_t* sV, int32_t pitch) {
  Predict<kHx, kHy>(dU, sU, pitch, 8, 1);
  Predict<kHx, kHy>(dV, sV, pitch, 8, 1);
}

template <int kHx, int kHy>
void PredictNv12(uint8_t* dUV, const uint8_t* sUV, uint8_t*, const uint8_t*, int32_t pitch) {
  Predict<kHx, kHy>(dUV, sUV, pitch, 16, 2);
}

}  // namespace

extern "C" {

void MciHqPredChroma0_C_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictYv12<0, 0>(a, b, c, d, p);
}
void MciHqPredChroma1_C_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictYv12<1, 0>(a, b, c, d, p);
}
void MciHqPredChroma2_C_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictYv12<0, 1>(a, b, c, d, p);
}
void MciHqPredChroma3_C_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictYv12<1, 1>(a, b, c, d, p);
}
void MciHqPredChroma0_C_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictNv12<0, 0>(a, b, c, d, p);
}
void MciHqPredChroma1_C_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictNv12<1, 0>(a, b, c, d, p);
}
void MciHqPredChroma2_C_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictNv12<0, 1>(a, b, c, d, p);
}
void MciHqPredChroma3_C_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                             int32_t p) {
  PredictNv12<1, 1>(a, b, c, d, p);
}

void MciHqFillChromaEdge_C_YV12(uint8_t* dU, const uint8_t* sU, uint8_t* dV, const uint8_t* sV,
                                int32_t count) {
  if (count <= 0) return;
  memset(dU, *sU, count);
  memset(dV, *sV, count);
}

void MciHqFillChromaEdge_C_NV12(uint8_t* dUV, const uint8_t* sUV, uint8_t*, const uint8_t*,
                                int32_t count) {
  const uint8_t u = sUV[0], v = sUV[1];
  for (int32_t i = 0; i < count; ++i) {
    dUV[2 * i] = u;
    dUV[2 * i + 1] = v;
  }
}

void MciHqCopyChromaRow_C_YV12(uint8_t* dU, const uint8_t* sU, uint8_t* dV, const uint8_t* sV,
                               int32_t count) {
  if (count <= 0) return;
  memcpy(dU, sU, count);
  memcpy(dV, sV, count);
}

void MciHqCopyChromaRow_C_NV12(uint8_t* dUV, const uint8_t* sUV, uint8_t*, const uint8_t*,
                               int32_t count) {
  if (count <= 0) return;
  memcpy(dUV, sUV, static_cast<size_t>(count) * 2);
}

}  // extern "C"
