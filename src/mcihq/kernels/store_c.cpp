// Portable block stores into the band buffers and band flushes into the
// output picture. A store writes one window (16x16 luma, 8x8 per chroma
// component) at its band position, alone or as the average of two
// predictions, optionally cross-faded over the columns it shares with the
// window on its left; a flush writes the band into the output, the later
// bands cross-faded over the rows they share with the band above.
#include "mcihq/kernels/mcihq_kernels.h"
#include "mcihq/kernels/ramp.h"

namespace {

using namespace mcihq;

// Shape of one window: `rows` rows of `bytes` bytes, prediction row stride
// `bytes`; the first `rampBytes` bytes fade with weights[x >> weightShift].
struct Window {
  int rows, bytes, rampBytes;
  const int* weights;
  int weightShift;
  int round;
};

constexpr Window kLuma = {16, 16, 8, kLumaRamp, 0, kLumaColRound};
constexpr Window kChromaPlane = {8, 8, 4, kChromaRamp, 0, kChromaRound};
constexpr Window kChromaPairs = {8, 16, 8, kChromaRamp, 1, kChromaRound};

template <bool kAvg, bool kRamp>
void Store(const Window& win, const uint8_t* p1, const uint8_t* p2, uint8_t* band, int32_t pitch) {
  for (int y = 0; y < win.rows; ++y, band += pitch, p1 += win.bytes, p2 += win.bytes) {
    for (int x = 0; x < win.bytes; ++x) {
      const int fresh = kAvg ? Avg(p1[x], p2[x]) : p1[x];
      band[x] = kRamp && x < win.rampBytes
                    ? Fade(band[x], fresh, win.weights[x >> win.weightShift], win.round)
                    : static_cast<uint8_t>(fresh);
    }
  }
}

template <bool kAvg, bool kRamp>
void StoreYv12(const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU, const uint8_t* p1V,
               const uint8_t* p2V, uint8_t* bV, int32_t pitch) {
  Store<kAvg, kRamp>(kChromaPlane, p1U, p2U, bU, pitch);
  Store<kAvg, kRamp>(kChromaPlane, p1V, p2V, bV, pitch);
}

// Copies `rows` rows, then (for a later band) fades the overlap rows first.
void FlushPlane(uint8_t* out, const uint8_t* band, int32_t bandPitch, int bytes, int rows,
                int32_t outStride, int rampRows, const int* weights, const int* rounds) {
  for (int r = 0; r < rows; ++r, out += outStride, band += bandPitch) {
    if (r < rampRows)
      FadeRow(out, band, bytes, weights[r], rounds[r]);
    else
      CopyRow(out, band, bytes);
  }
}

constexpr int kChromaRounds[4] = {kChromaRound, kChromaRound, kChromaRound, kChromaRound};

}  // namespace

extern "C" {

void MciHqStoreLuma_C(const uint8_t* p, uint8_t* band, int32_t pitch) {
  Store<false, false>(kLuma, p, p, band, pitch);
}
void MciHqStoreLumaAvg_C(const uint8_t* p1, const uint8_t* p2, uint8_t* band, int32_t pitch) {
  Store<true, false>(kLuma, p1, p2, band, pitch);
}
void MciHqStoreLumaRamp_C(const uint8_t* p, uint8_t* band, int32_t pitch) {
  Store<false, true>(kLuma, p, p, band, pitch);
}
void MciHqStoreLumaAvgRamp_C(const uint8_t* p1, const uint8_t* p2, uint8_t* band, int32_t pitch) {
  Store<true, true>(kLuma, p1, p2, band, pitch);
}

void MciHqFlushLumaFirst_C(uint8_t* out, const uint8_t* band, int32_t bandPitch, int32_t width,
                           int32_t rows, int32_t outStride) {
  FlushPlane(out, band, bandPitch, width, Min(rows, 16), outStride, 0, kLumaRamp, kLumaRowRound);
}
void MciHqFlushLuma_C(uint8_t* out, const uint8_t* band, int32_t bandPitch, int32_t width,
                      int32_t rows, int32_t outStride) {
  FlushPlane(out, band, bandPitch, width, Min(rows, 16), outStride, 8, kLumaRamp, kLumaRowRound);
}

void MciHqStoreChroma_C_YV12(const uint8_t* pU, uint8_t* bU, const uint8_t* pV, uint8_t* bV,
                             int32_t pitch) {
  StoreYv12<false, false>(pU, pU, bU, pV, pV, bV, pitch);
}
void MciHqStoreChroma_C_NV12(const uint8_t* p, uint8_t* band, const uint8_t*, uint8_t*,
                             int32_t pitch) {
  Store<false, false>(kChromaPairs, p, p, band, pitch);
}
void MciHqStoreChromaAvg_C_YV12(const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU,
                                const uint8_t* p1V, const uint8_t* p2V, uint8_t* bV,
                                int32_t pitch) {
  StoreYv12<true, false>(p1U, p2U, bU, p1V, p2V, bV, pitch);
}
void MciHqStoreChromaAvg_C_NV12(const uint8_t* p1, const uint8_t* p2, uint8_t* band,
                                const uint8_t*, const uint8_t*, uint8_t*, int32_t pitch) {
  Store<true, false>(kChromaPairs, p1, p2, band, pitch);
}
void MciHqStoreChromaRamp_C_YV12(const uint8_t* pU, uint8_t* bU, const uint8_t* pV, uint8_t* bV,
                                 int32_t pitch) {
  StoreYv12<false, true>(pU, pU, bU, pV, pV, bV, pitch);
}
void MciHqStoreChromaRamp_C_NV12(const uint8_t* p, uint8_t* band, const uint8_t*, uint8_t*,
                                 int32_t pitch) {
  Store<false, true>(kChromaPairs, p, p, band, pitch);
}
void MciHqStoreChromaAvgRamp_C_YV12(const uint8_t* p1U, const uint8_t* p2U, uint8_t* bU,
                                    const uint8_t* p1V, const uint8_t* p2V, uint8_t* bV,
                                    int32_t pitch) {
  StoreYv12<true, true>(p1U, p2U, bU, p1V, p2V, bV, pitch);
}
void MciHqStoreChromaAvgRamp_C_NV12(const uint8_t* p1, const uint8_t* p2, uint8_t* band,
                                    const uint8_t*, const uint8_t*, uint8_t*, int32_t pitch) {
  Store<true, true>(kChromaPairs, p1, p2, band, pitch);
}

// A chroma band has 8 rows, so neither flush writes more than 8.
void MciHqFlushChromaFirst_C_YV12(uint8_t* oU, const uint8_t* bU, uint8_t* oV, const uint8_t* bV,
                                  int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  FlushPlane(oU, bU, bandPitch, cw, Min(rows, 8), outStride, 0, kChromaRamp, kChromaRounds);
  FlushPlane(oV, bV, bandPitch, cw, Min(rows, 8), outStride, 0, kChromaRamp, kChromaRounds);
}
void MciHqFlushChromaFirst_C_NV12(uint8_t* o, const uint8_t* b, uint8_t*, const uint8_t*,
                                  int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  FlushPlane(o, b, bandPitch, 2 * cw, Min(rows, 8), outStride, 0, kChromaRamp, kChromaRounds);
}
void MciHqFlushChroma_C_YV12(uint8_t* oU, const uint8_t* bU, uint8_t* oV, const uint8_t* bV,
                             int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  FlushPlane(oU, bU, bandPitch, cw, Min(rows, 8), outStride, 4, kChromaRamp, kChromaRounds);
  FlushPlane(oV, bV, bandPitch, cw, Min(rows, 8), outStride, 4, kChromaRamp, kChromaRounds);
}
void MciHqFlushChroma_C_NV12(uint8_t* o, const uint8_t* b, uint8_t*, const uint8_t*,
                             int32_t bandPitch, int32_t cw, int32_t rows, int32_t outStride) {
  FlushPlane(o, b, bandPitch, 2 * cw, Min(rows, 8), outStride, 4, kChromaRamp, kChromaRounds);
}

}  // extern "C"
