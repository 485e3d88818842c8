// Deinterlacing: one interlaced YV12 frame into both of its progressive
// frames (double rate), per input frame, on the portable and the SIMD path.
#include <stdint.h>

#include <random>
#include <vector>

#include "bench.h"
#include "deinterlace/kdeint.h"

namespace {

// One contiguous picture and the plane pointers into it. The pointers refer to mem's own storage,
// so a copy of this struct would still point into the original.
struct Yv12Frame {
  std::vector<uint8_t> mem;
  DeintPlaneSet set;
  Yv12Frame(int w, int h, unsigned seed) : mem(static_cast<size_t>(w) * h * 3 / 2) {
    std::mt19937 rng(seed);
    for (uint8_t& b : mem) b = static_cast<uint8_t>(rng() & 0x3F) + 96;  // mild noise around grey
    set.luma = mem.data();
    // The plane right after luma is chroma2, and chroma1 follows a quarter of the luma size later:
    // at 720x576 they start at bytes 414720 and 518400.
    set.chroma2 = mem.data() + static_cast<size_t>(w) * h;
    set.chroma1 = set.chroma2 + static_cast<size_t>(w / 2) * (h / 2);
    set.reserved = nullptr;
  }
};

// Each input gets its own seed, so the three pictures differ in time as well as in space. The same
// record is processed on every iteration, and all five frames outlive the context that works on
// them.
void DeinterlaceFrame(kabench::Run& run, int32_t method, int w, int h, uint32_t cpu_mask) {
  Yv12Frame prev(w, h, 1), cur(w, h, 2), next(w, h, 3), a(w, h, 4), b(w, h, 5);
  KdeintContext* c = Kdeint_CreateEx(method, w, h, KDEINT_FOURCC_YV12, cpu_mask, nullptr, 0);
  if (!c) {
    run.Fail("Kdeint_CreateEx refused the case");
    return;
  }
  DeintFrameRecord r{};
  r.out_a = a.set;
  r.out_b = b.set;
  r.prev = prev.set;
  r.cur = cur.set;
  r.next = next.set;
  r.out_stride = r.in_stride = w;
  r.flags = DEINT_TOP_FIELD_FIRST;
  run.Measure([&] {
    Kdeint_Process(c, &r);
    kabench::DoNotOptimize(a.mem.data());
  });
  Kdeint_Destroy(c);
}

// Masks for cpu_mask: zero leaves no feature bit set, all ones withholds none.
constexpr uint32_t kPortable = 0, kSimd = 0xFFFFFFFFu;

}  // namespace

// Method 8 is the kead case and 2 the blend case. A 720x576 frame has 622080 bytes, exactly a
// fifth of a 1920x1080 one, so five times the small time compares directly with the large.
KA_BENCH("deint/kead_yv12_1920x1080_simd", KeadHdSimd) { DeinterlaceFrame(run, 8, 1920, 1080, kSimd); }
KA_BENCH("deint/kead_yv12_1920x1080_portable", KeadHdPortable) { DeinterlaceFrame(run, 8, 1920, 1080, kPortable); }
KA_BENCH("deint/kead_yv12_720x576_simd", KeadSdSimd) { DeinterlaceFrame(run, 8, 720, 576, kSimd); }
KA_BENCH("deint/kead_yv12_720x576_portable", KeadSdPortable) { DeinterlaceFrame(run, 8, 720, 576, kPortable); }
KA_BENCH("deint/blend_yv12_1920x1080_simd", BlendHdSimd) { DeinterlaceFrame(run, 2, 1920, 1080, kSimd); }
KA_BENCH("deint/blend_yv12_1920x1080_portable", BlendHdPortable) { DeinterlaceFrame(run, 2, 1920, 1080, kPortable); }
KA_BENCH("deint/blend_yv12_720x576_simd", BlendSdSimd) { DeinterlaceFrame(run, 2, 720, 576, kSimd); }
KA_BENCH("deint/blend_yv12_720x576_portable", BlendSdPortable) { DeinterlaceFrame(run, 2, 720, 576, kPortable); }
