// The motion adaptive deinterlacer at double rate: one interlaced YV12 frame
// in, two progressive frames out, portable kernels against SIMD, and the
// motion pass's wavefront against its caller alone.
#include <stdlib.h>

#include <vector>

#include "bench.h"
#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_workers.h"
#include "deinterlace/method_kmad.h"

namespace {

// Three interlaced frames of a moving noise texture, processed as the middle
// frame of a sequence.
// `workers` 0 keeps the count the context chose.
void KmadFrame(kabench::Run& run, int w, int h, KdeintCpuFlags cpu, int workers = 0) {
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<uint8_t> frames[3], out[2];
  srand(1);
  std::vector<uint8_t> tex(size_t(w + 64) * h);
  for (uint8_t& v : tex) v = uint8_t(rand());
  for (int f = 0; f < 3; ++f) {
    frames[f].resize(size);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) frames[f][size_t(y) * w + x] = tex[size_t(y) * (w + 64) + x + 4 * f + 2 * (y & 1)];
    for (size_t i = size_t(w) * h; i < size; ++i) frames[f][i] = uint8_t(128 + (i + f) % 7);
  }
  for (auto& o : out) o.resize(size);
  auto set = [&](std::vector<uint8_t>& m) {
    uint8_t* y = m.data();
    return DeintPlaneSet{y, y + size_t(w) * h, y + size_t(w) * h * 5 / 4, nullptr};
  };
  void* s = kKmadMethodOps.create(w, h, KDEINT_FOURCC_YV12, cpu, nullptr, 0);
  if (workers > 0) static_cast<KmadMethodState*>(s)->kmad->motion_threads = workers;
  DeintFrameRecord r = {};
  r.out_a = set(out[0]);
  r.out_b = set(out[1]);
  r.prev = set(frames[0]);
  r.cur = set(frames[1]);
  r.next = set(frames[2]);
  r.out_stride = r.in_stride = w;
  r.flags = DEINT_TOP_FIELD_FIRST;
  int n = 1;
  run.Measure([&] {
    r.frame_number = n++;  // consecutive frames: the motion map carries on
    kKmadMethodOps.process(s, &r);
    kabench::DoNotOptimize(out[1].data());
  });
  kKmadMethodOps.destroy(s);
}

const KdeintCpuFlags kAll = KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2;

}  // namespace

KA_BENCH("kmad/720x576_portable", Kmad576Portable) { KmadFrame(run, 720, 576, 0); }
KA_BENCH("kmad/720x576_simd", Kmad576Simd) { KmadFrame(run, 720, 576, kAll); }
KA_BENCH("kmad/1920x1080_portable", Kmad1080Portable) { KmadFrame(run, 1920, 1080, 0); }
KA_BENCH("kmad/1920x1080_simd", Kmad1080Simd) { KmadFrame(run, 1920, 1080, kAll); }
KA_BENCH("kmad/720x576_simd_one_worker", Kmad576SimdOne) { KmadFrame(run, 720, 576, kAll, 1); }
KA_BENCH("kmad/1920x1080_simd_one_worker", Kmad1080SimdOne) { KmadFrame(run, 1920, 1080, kAll, 1); }

// The cost of handing a job to the motion pass's helpers and waiting for
// them: what every field pays before its first block.
KA_BENCH("kmad/workers_wake_7", KmadWake7) {
  KmadWorkers w(7);
  run.Measure([&] { w.Run(7, [] {}); });
}
