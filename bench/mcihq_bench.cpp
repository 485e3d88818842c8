// High-quality interpolator kernels: one pass over every 16x16 window (8x8
// chroma window) of the block grid of a 1920x1080 YV12 pair, the way the
// rendering and the motion search walk it, on the portable and the SIMD
// tables. Each pass ends with the end-of-SIMD hook, as every call does.
#include <stdint.h>

#include <random>
#include <vector>

#include "bench.h"
#include "mcihq/mcihq_context.h"

namespace {

constexpr int kW = 1920, kH = 1080;

// A context with a loaded random pair, so the kernels read its private frames.
struct LoadedPair {
  MciHqContext* c = nullptr;
  explicit LoadedPair(uint32_t mask) {
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 3 / 2), out(frame.size());
    std::mt19937 rng(5);
    for (uint8_t& b : frame) b = static_cast<uint8_t>(rng());
    c = MciHq_Create(kW, kH, kW, mask, MCIHQ_FOURCC_YV12);
    if (!c) return;
    uint8_t* y = frame.data();
    uint8_t* v = y + kW * kH;
    uint8_t* u = v + kW * kH / 4;
    uint8_t* oy = out.data();
    MciHq_Process(c, oy, oy + kW * kH, oy + kW * kH * 5 / 4, kW, 1, 2, y, u, v, y, u, v, 0);
  }
  ~LoadedPair() { MciHq_Destroy(c); }
  const uint8_t* Y(int bx, int by, int which) const {
    return (which ? c->later : c->earlier)[0] + (8 * by) * c->P + 8 * bx;
  }
  const uint8_t* C(int k, int bx, int by, int which) const {
    return (which ? c->later : c->earlier)[1 + k] + (4 * by) * c->Cp + 4 * bx;
  }
  void EndCall() const {
    if (c->endHook) c->endHook();
  }
};

enum class Kernel { kPredLuma, kPredChroma, kSadLuma, kSadChroma };

void Pass(kabench::Run& run, Kernel k, int slot, uint32_t mask) {
  LoadedPair pair(mask);
  if (!pair.c) return;
  const MciHqContext* c = pair.c;
  run.Measure([&] {
    int32_t sum = 0;
    for (int by = 0; by < c->bh; ++by)
      for (int bx = 0; bx < c->bw; ++bx) {
        switch (k) {
          case Kernel::kPredLuma: c->predict.predLuma[slot](c->lumaPred, pair.Y(bx, by, 0), c->P); break;
          case Kernel::kPredChroma:
            c->predict.predChroma[slot](c->chromaPred, pair.C(0, bx, by, 0), c->chromaPred + 64,
                                        pair.C(1, bx, by, 0), c->Cp);
            break;
          case Kernel::kSadLuma: sum += c->cost.sadLuma[slot](pair.Y(bx, by, 0), pair.Y(bx, by, 1), c->P); break;
          case Kernel::kSadChroma:
            sum += c->cost.sadChroma[slot](pair.C(0, bx, by, 0), pair.C(0, bx, by, 1), pair.C(1, bx, by, 0),
                                           pair.C(1, bx, by, 1), c->Cp);
            break;
        }
      }
    pair.EndCall();
    kabench::DoNotOptimize(c->lumaPred);
    kabench::DoNotOptimize(&sum);
  });
}

constexpr uint32_t kPortable = 0, kSimd = 0xFFFFFFFFu;

}  // namespace

#define MCIHQ_BENCH(name, kernel, slot)                                                          \
  KA_BENCH("mcihq/" #name "_1080p_portable", name##Portable) { Pass(run, kernel, slot, kPortable); } \
  KA_BENCH("mcihq/" #name "_1080p_simd", name##Simd) { Pass(run, kernel, slot, kSimd); }

MCIHQ_BENCH(pred_luma0, Kernel::kPredLuma, 0)
MCIHQ_BENCH(pred_luma2, Kernel::kPredLuma, 2)
MCIHQ_BENCH(pred_luma5, Kernel::kPredLuma, 5)
MCIHQ_BENCH(pred_luma10, Kernel::kPredLuma, 10)
MCIHQ_BENCH(pred_chroma0, Kernel::kPredChroma, 0)
MCIHQ_BENCH(pred_chroma3, Kernel::kPredChroma, 3)
MCIHQ_BENCH(sad_luma0, Kernel::kSadLuma, 0)
MCIHQ_BENCH(sad_luma3, Kernel::kSadLuma, 3)
MCIHQ_BENCH(sad_chroma0, Kernel::kSadChroma, 0)
MCIHQ_BENCH(sad_chroma3, Kernel::kSadChroma, 3)
