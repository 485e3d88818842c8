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

// Times the interpolator at two levels. Pass walks the block grid of a context that LoadedPair has
// filled through one MciHq_Process call and runs a single table entry on each window, so the
// kernels read the context's own planes and strides. PairTime times MciHq_Process as a whole, and
// whether it advances the pair number decides if a new pair or a repeated one is measured. Both
// levels run with a zero feature mask and with every bit set.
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
    // V comes before U in YV12. Each chroma plane takes 1920 * 1080 / 4 = 518400 bytes, so V
    // starts at 2073600 and U at 2592000.
    uint8_t* v = y + kW * kH;
    uint8_t* u = v + kW * kH / 4;
    uint8_t* oy = out.data();
    // The output is thrown away; the call is made to fill c->earlier and c->later. Both sides get
    // the same frame.
    MciHq_Process(c, oy, oy + kW * kH, oy + kW * kH * 5 / 4, kW, 1, 2, y, u, v, y, u, v, 0);
  }
  ~LoadedPair() { MciHq_Destroy(c); }
  // Windows start every 8 samples, so neighbouring 16x16 windows overlap by half: bx 3, by 2
  // starts at row 16, column 24.
  const uint8_t* Y(int bx, int by, int which) const {
    return (which ? c->later : c->earlier)[0] + (8 * by) * c->P + 8 * bx;
  }
  // k is 0 or 1 and picks plane 1 or 2. The step is half the luma step, so bx 3, by 2 starts at
  // row 8, column 12.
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
            // One call predicts both chroma blocks; the second goes 64 bytes on, just past the 8x8
            // samples of the first.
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
    // The sum leaves the loop only here, which keeps the SAD results in use.
    kabench::DoNotOptimize(&sum);
  });
}

constexpr uint32_t kPortable = 0, kSimd = 0xFFFFFFFFu;

}  // namespace

// The name is both quoted and pasted into an identifier, so it must be a valid, unique token.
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

// --- whole pairs -------------------------------------------------------------
//
// Milliseconds per pair (load, estimate, one output) and per further output of
// the same pair, on a smooth texture panning one sample per frame.

namespace {

struct Yv12 {
  int w, h;
  std::vector<uint8_t> mem;
  // Width and height must be even for the three planes to fill the buffer exactly: 720x576 gives
  // 414720 + 2 * 103680 = 622080 bytes.
  Yv12(int w_, int h_) : w(w_), h(h_), mem(static_cast<size_t>(w_) * h_ * 3 / 2) {}
  uint8_t* Y() { return mem.data(); }
  uint8_t* V() { return mem.data() + w * h; }
  uint8_t* U() { return mem.data() + w * h + (w / 2) * (h / 2); }
};

void Pan(Yv12& f, int shift) {
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      const int gx = x - shift;
      // The sum stays within 69 to 179, so the cast never wraps; the values below 76 come from gx
      // = -1 at the left edge of the shifted frame.
      f.Y()[y * f.w + x] = static_cast<uint8_t>(128 + ((gx * 7 + y * 3) % 64) + ((gx / 16 + y / 16) & 1) * 40 - 52);
    }
  for (size_t i = static_cast<size_t>(f.w) * f.h; i < f.mem.size(); ++i) f.mem[i] = 128;
}

void Call(MciHqContext* c, Yv12& out, int32_t phase, int32_t den, Yv12& e, Yv12& l, int32_t pair) {
  MciHq_Process(c, out.Y(), out.U(), out.V(), out.w, phase, den, e.Y(), e.U(), e.V(), l.Y(), l.U(), l.V(), pair);
}

void PairTime(kabench::Run& run, int w, int h, uint32_t mask, bool outputOnly) {
  Yv12 a(w, h), b(w, h), out(w, h);
  Pan(a, 0);
  Pan(b, 1);
  MciHqContext* c = MciHq_Create(w, h, w, mask, MCIHQ_FOURCC_YV12);
  if (!c) return;
  int32_t pair = 0;
  // This untimed call loads pair 0, so the output-only case repeats a pair already seen.
  Call(c, out, 1, 2, a, b, pair);
  run.Measure([&] {
    if (!outputOnly) ++pair;
    // Swapping by parity makes the later frame of one pair the earlier frame of the next, as in a
    // running clip: pair 1 goes b to a, pair 2 a to b.
    Yv12& e = pair & 1 ? b : a;
    Yv12& l = pair & 1 ? a : b;
    Call(c, out, 1, 2, e, l, pair);
    kabench::DoNotOptimize(out.Y());
  });
  MciHq_Destroy(c);
}

}  // namespace

KA_BENCH("mcihq/pair_720x576_portable", Pair576Portable) { PairTime(run, 720, 576, kPortable, false); }
KA_BENCH("mcihq/pair_720x576_simd", Pair576Simd) { PairTime(run, 720, 576, kSimd, false); }
KA_BENCH("mcihq/output_720x576_portable", Out576Portable) { PairTime(run, 720, 576, kPortable, true); }
KA_BENCH("mcihq/output_720x576_simd", Out576Simd) { PairTime(run, 720, 576, kSimd, true); }
KA_BENCH("mcihq/pair_1920x1080_portable", Pair1080Portable) { PairTime(run, 1920, 1080, kPortable, false); }
KA_BENCH("mcihq/pair_1920x1080_simd", Pair1080Simd) { PairTime(run, 1920, 1080, kSimd, false); }
KA_BENCH("mcihq/output_1920x1080_portable", Out1080Portable) { PairTime(run, 1920, 1080, kPortable, true); }
KA_BENCH("mcihq/output_1920x1080_simd", Out1080Simd) { PairTime(run, 1920, 1080, kSimd, true); }
