// The interpolator at work as the frame-rate stage drives it: per input frame
// pair one motion estimate and the pictures due between the pair, rendered
// on the workers. 720x576 25 -> 50 (one picture per pair, one worker) and
// 1920x1080 24000/1001 -> 60000/1001 (five pictures per two pairs) on one and
// on four workers; each iteration waits for its pictures.
#include <stdlib.h>

#include <atomic>
#include <vector>

#include "bench.h"
#include "tweener_texture.h"
#include "interp/api/tweener.h"

namespace {

struct Clip {
  int w, h;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<uint8_t> out;
};

// A textured picture panned by 3 pixels right and 1 down per frame.
Clip MakeClip(int w, int h, int count) {
  Clip c{w, h, {}, std::vector<uint8_t>(size_t(w) * h * 3 / 2 * 5, 0)};
  const int tw = w + 3 * count + 2, th = h + count + 2;
  const std::vector<uint8_t> tex = kabench::BlurredNoise(tw, th, 11);
  for (int n = 0; n < count; ++n) {
    std::vector<uint8_t> f(size_t(w) * h * 3 / 2, 128);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f[size_t(y) * w + x] = tex[size_t(y + count - n) * tw + x + 3 * (count - n)];
    c.frames.push_back(std::move(f));
  }
  return c;
}

TweenerFrameDesc Desc(uint8_t* p, int w, int h) {
  TweenerFrameDesc d = {};
  d.plane[0] = p;
  d.plane[2] = p + size_t(w) * h;
  d.plane[1] = d.plane[2] + size_t(w / 2) * (h / 2);
  d.stride = w;
  d.fourcc = TWEENER_FOURCC_YV12;
  return d;
}

int Ignore(void*, void*, void*) { return 0; }
int Done(void* user, void*, uint32_t) {
  static_cast<std::atomic<int>*>(user)->fetch_add(1);
  return 0;
}

// `pictures` output times per pair group, as fractions num / den of a pair.
void Convert(kabench::Run& run, int w, int h, int workers, const std::vector<std::pair<int, int>>& times) {
  Clip clip = MakeClip(w, h, 8);
  std::atomic<int> done{0};
  const TweenerCallbacks cb = {Ignore, Done, &done};
  TweenerContext* ctx = Tweener_Create(w, h, 0, ~0u, workers, &cb, nullptr);
  int32_t index = 0, frame = 0;
  const size_t picture = size_t(w) * h * 3 / 2;
  auto pair = [&](int outputs_from, int outputs_to) {
    const int n = frame % 7;
    TweenerFrameDesc earlier = Desc(clip.frames[n].data(), w, h), later = Desc(clip.frames[n + 1].data(), w, h);
    if (outputs_from == outputs_to) Tweener_Process(ctx, &later, &earlier, nullptr, 0, 1, index, 0, 0);
    for (int k = outputs_from; k < outputs_to; ++k) {
      TweenerFrameDesc out = Desc(clip.out.data() + picture * size_t(k), w, h);
      Tweener_Process(ctx, &later, &earlier, &out, times[k].first, times[k].second, index, 0, 0);
    }
    ++index;
    ++frame;
  };
  auto group = [&] {
    // 25 -> 50: one pair, one picture. 24 -> 60: two pairs, three and two pictures.
    if (times.size() == 1) {
      pair(0, 1);
    } else {
      pair(0, 3);
      pair(3, 5);
    }
    Tweener_Wait(ctx);
  };
  for (int i = 0; i < 3; ++i) group();
  run.Measure(group);
  Tweener_Destroy(ctx);
}

const std::vector<std::pair<int, int>> k25to50 = {{1, 2}};
// Outputs at 0, 0.4, 0.8 of the first pair and 0.2, 0.6 of the second.
const std::vector<std::pair<int, int>> k24to60 = {{0, 5}, {2, 5}, {4, 5}, {1, 5}, {3, 5}};

}  // namespace

KA_BENCH("tweener/frc_720x576_25to50_pair_1worker", Frc576) { Convert(run, 720, 576, 1, k25to50); }
KA_BENCH("tweener/frc_1920x1080_24to60_2pairs_1worker", Frc1080W1) { Convert(run, 1920, 1080, 1, k24to60); }
KA_BENCH("tweener/frc_1920x1080_24to60_2pairs_4workers", Frc1080W4) { Convert(run, 1920, 1080, 4, k24to60); }
