// The motion adaptive deinterlacer at double rate: one interlaced YV12 frame
// in, two progressive frames out, portable kernels against SIMD, and the
// motion pass's wavefront against its caller alone.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "bench.h"
#include "kmad_frames.h"
#include "deinterlace/kmad/kmad.h"
#include "platform/sync/work_pool.h"
#include "deinterlace/method_kmad.h"

namespace {

using Frames = std::vector<std::vector<uint8_t>>;

Frames NoiseFrames(int w, int h) { return kabench::MovingNoiseFrames(w, h, 3); }

// The raw 4:2:0 frames (Y, U, V) of kmad_<w>x<h>.yuv in the folder named by
// KA_KMAD_CLIPS, which bench/kmad_vs_yadif.sh fills with ffmpeg; empty when
// there is none.
Frames ClipFrames(int w, int h) {
  const char* dir = getenv("KA_KMAD_CLIPS");
  Frames frames;
  if (!dir) return frames;
  const std::string path =
      std::string(dir) + "\\kmad_" + std::to_string(w) + "x" + std::to_string(h) + ".yuv";
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return frames;
  const size_t size = size_t(w) * h * 3 / 2;
  for (;;) {
    std::vector<uint8_t> f(size);
    if (fread(f.data(), 1, size, in) != size) break;
    frames.push_back(std::move(f));
  }
  fclose(in);
  return frames;
}

// Each iteration processes the next frame of `frames` (after the last the
// first again) with its neighbours as the frames before and after.
// `workers` 0: the machine's pool, as an engine lends it.
void KmadFrames(kabench::Run& run, const Frames& frames, int w, int h, KdeintCpuFlags cpu,
                int workers = 0) {
  if (frames.size() < 3) {
    run.Fail("no frames");
    return;
  }
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<uint8_t> out[2];
  for (auto& o : out) o.resize(size);
  // The file's planes are Y, U (chroma 1), V (chroma 2).
  auto set = [&](const std::vector<uint8_t>& m) {
    uint8_t* y = const_cast<uint8_t*>(m.data());
    return DeintPlaneSet{y, y + size_t(w) * h, y + size_t(w) * h * 5 / 4, nullptr};
  };
  void* s = kKmadMethodOps.create(w, h, KDEINT_FOURCC_YV12, cpu, nullptr, 0);
  if (!s) {
    run.Fail("create failed");
    return;
  }
  KmadContext* k = static_cast<KmadMethodState*>(s)->kmad;
  ka::WorkPool* pool = workers > 0 ? ka::WorkPool_Create(workers) : ka::WorkPool_CreateDefault();
  kmad_UsePool(k, pool);
  if (workers > 0) k->motion_threads = workers;
  DeintFrameRecord r = {};
  r.out_a = set(out[0]);
  r.out_b = set(out[1]);
  r.out_stride = r.in_stride = w;
  r.flags = DEINT_TOP_FIELD_FIRST;
  const size_t n = frames.size();
  size_t i = 1;
  int number = 1;
  run.Measure([&] {
    r.prev = set(frames[(i + n - 1) % n]);
    r.cur = set(frames[i]);
    r.next = set(frames[(i + 1) % n]);
    r.frame_number = number++;  // consecutive frames: the motion map carries on
    kKmadMethodOps.process(s, &r);
    kabench::DoNotOptimize(out[1].data());
    i = (i + 1) % n;
  });
  kKmadMethodOps.destroy(s);
  ka::WorkPool_Destroy(pool);
}

void KmadNoise(kabench::Run& run, int w, int h, KdeintCpuFlags cpu, int workers = 0) {
  KmadFrames(run, NoiseFrames(w, h), w, h, cpu, workers);
}

// Without the script's clip the noise frames stand in, and the case says so.
void KmadClip(kabench::Run& run, int w, int h, int workers) {
  Frames frames = ClipFrames(w, h);
  if (frames.size() < 3) {
    printf("no %dx%d clip in KA_KMAD_CLIPS (bench/kmad_vs_yadif.sh makes one): noise frames\n", w, h);
    frames = NoiseFrames(w, h);
  }
  KmadFrames(run, frames, w, h, KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2, workers);
}

const KdeintCpuFlags kAll = KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2;

}  // namespace

KA_BENCH("kmad/720x576_portable", Kmad576Portable) { KmadNoise(run, 720, 576, 0); }
KA_BENCH("kmad/720x576_simd", Kmad576Simd) { KmadNoise(run, 720, 576, kAll); }
KA_BENCH("kmad/1920x1080_portable", Kmad1080Portable) { KmadNoise(run, 1920, 1080, 0); }
KA_BENCH("kmad/1920x1080_simd", Kmad1080Simd) { KmadNoise(run, 1920, 1080, kAll); }
KA_BENCH("kmad/720x576_simd_one_worker", Kmad576SimdOne) { KmadNoise(run, 720, 576, kAll, 1); }
KA_BENCH("kmad/1920x1080_simd_one_worker", Kmad1080SimdOne) { KmadNoise(run, 1920, 1080, kAll, 1); }

// The same frames as ffmpeg's yadif in bench/kmad_vs_yadif.sh.
KA_BENCH("kmad_clip/720x576i_double_rate", KmadClip576) { KmadClip(run, 720, 576, 0); }
KA_BENCH("kmad_clip/720x576i_double_rate_one_worker", KmadClip576One) { KmadClip(run, 720, 576, 1); }
KA_BENCH("kmad_clip/1920x1080i_double_rate", KmadClip1080) { KmadClip(run, 1920, 1080, 0); }
KA_BENCH("kmad_clip/1920x1080i_double_rate_one_worker", KmadClip1080One) { KmadClip(run, 1920, 1080, 1); }
