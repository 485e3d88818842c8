// The interpolator's motion search, one pass per frame pair, on a pan of a
// smooth texture: 720x576 with 8x8 blocks and 1920x1080 with 16x16 blocks,
// portable SADs against SSE2.
#include <stdlib.h>

#include <vector>

#include "bench.h"
#include "tweener_texture.h"
#include "interp/api/tweener.h"

namespace {

// A texture moved by (3, 1) pixels between the two pictures of the pair.
void MotionPerPair(kabench::Run& run, int w, int h, uint32_t cpu_mask) {
  const int tw = w + 8, th = h + 8;
  const std::vector<uint8_t> tex = kabench::BlurredNoise(tw, th, 7);
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<uint8_t> earlier(size, 128), later(size, 128);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      earlier[size_t(y) * w + x] = tex[size_t(y + 4) * tw + x + 4];
      later[size_t(y) * w + x] = tex[size_t(y + 3) * tw + x + 1];
    }
  auto desc = [&](std::vector<uint8_t>& p) {
    TweenerFrameDesc d = {};
    d.plane[0] = p.data();
    d.plane[2] = p.data() + size_t(w) * h;
    d.plane[1] = d.plane[2] + size_t(w / 2) * (h / 2);
    d.stride = w;
    d.fourcc = TWEENER_FOURCC_YV12;
    return d;
  };
  const TweenerFrameDesc e = desc(earlier), l = desc(later);
  TweenerContext* ctx = Tweener_Create(w, h, 0, cpu_mask, 1, nullptr, nullptr);
  int32_t index = 0;
  // Settle the estimate first, so that the timed passes are steady state.
  for (int i = 0; i < 4; ++i) Tweener_Process(ctx, &l, &e, nullptr, 0, 0, index++, 0, 0);
  run.Measure([&] { Tweener_Process(ctx, &l, &e, nullptr, 0, 0, index++, 0, 0); });
  Tweener_Destroy(ctx);
}

}  // namespace

KA_BENCH("tweener/motion_720x576_8x8_c", MotionSd_C) { MotionPerPair(run, 720, 576, 0); }
KA_BENCH("tweener/motion_720x576_8x8_sse2", MotionSd_Sse2) { MotionPerPair(run, 720, 576, ~0u); }
KA_BENCH("tweener/motion_1920x1080_16x16_c", MotionHd_C) { MotionPerPair(run, 1920, 1080, 0); }
KA_BENCH("tweener/motion_1920x1080_16x16_sse2", MotionHd_Sse2) { MotionPerPair(run, 1920, 1080, ~0u); }
