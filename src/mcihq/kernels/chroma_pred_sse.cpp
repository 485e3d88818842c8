// SSE chroma predictors at the half-pel phases: byte averages of a row with
// the row shifted by one component (1 byte in YV12, 2 in NV12) and with the
// next row, 8 bytes at a time.
#include <xmmintrin.h>

#include "mcihq/kernels/halfpel_sse.h"
#include "mcihq/kernels/mcihq_kernels.h"
#include "platform/simd/mmx_memory.h"

namespace {

using kasimd::Store64;
using mcihq::HalfPel8;

// Both planes share one pitch, and each block is written packed, 64 bytes at stride 8. A
// horizontal phase reads 9 bytes of a row and a vertical one a ninth row. The MMX state is left in
// use, so MciHqEmms has to run before x87 code.
template <int kHx, int kHy>
void PredictYv12(uint8_t* dU, const uint8_t* sU, uint8_t* dV, const uint8_t* sV, int32_t pitch) {
  for (int y = 0; y < 8; ++y) {
    Store64(dU + 8 * y, HalfPel8<kHx, kHy>(sU + y * pitch, pitch, 1));
    Store64(dV + 8 * y, HalfPel8<kHx, kHy>(sV + y * pitch, pitch, 1));
  }
}

// The V arguments are never read, since each 16-byte row already holds both components.
template <int kHx, int kHy>
void PredictNv12(uint8_t* d, const uint8_t* s, uint8_t*, const uint8_t*, int32_t pitch) {
  for (int y = 0; y < 8; ++y) {
    Store64(d + 16 * y, HalfPel8<kHx, kHy>(s + y * pitch, pitch, 2));
    // With a horizontal phase, bytes 14 and 15 average with 16 and 17, so 18 source bytes are read
    // per row.
    Store64(d + 16 * y + 8, HalfPel8<kHx, kHy>(s + y * pitch + 8, pitch, 2));
  }
}

}  // namespace

extern "C" {

void MciHqPredChroma1_SSE_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictYv12<1, 0>(a, b, c, d, p);
}
void MciHqPredChroma2_SSE_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictYv12<0, 1>(a, b, c, d, p);
}
// Each averaging step rounds up: a row 0, 1 above a row 0, 0 gives avg(1, 0) = 1, where (sum + 2)
// >> 2 would give 0.
void MciHqPredChroma3_SSE_YV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictYv12<1, 1>(a, b, c, d, p);
}
void MciHqPredChroma1_SSE_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictNv12<1, 0>(a, b, c, d, p);
}
void MciHqPredChroma2_SSE_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictNv12<0, 1>(a, b, c, d, p);
}
void MciHqPredChroma3_SSE_NV12(uint8_t* a, const uint8_t* b, uint8_t* c, const uint8_t* d,
                               int32_t p) {
  PredictNv12<1, 1>(a, b, c, d, p);
}

}  // extern "C"
