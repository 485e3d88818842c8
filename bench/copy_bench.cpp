// The yardstick: copying one 1920x1080 YV12 frame, plane by plane.
#include <cstring>
#include <vector>

#include "bench.h"

KA_BENCH("copy/yv12_1920x1080", CopyYv12Frame) {
  const int w = 1920, h = 1080;
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<unsigned char> src(size, 0x40), dst(size);
  run.Measure([&] {
    memcpy(dst.data(), src.data(), size_t(w) * h);                       // Y
    memcpy(dst.data() + w * h, src.data() + w * h, size_t(w / 2) * (h / 2));  // V
    memcpy(dst.data() + w * h * 5 / 4, src.data() + w * h * 5 / 4, size_t(w / 2) * (h / 2));  // U
    kabench::DoNotOptimize(dst.data());
  });
}
