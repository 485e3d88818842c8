// The interpolation of one field of the motion adaptive deinterlacer, timed
// alone on a field whose motion pass has run: in one band on the caller, in
// four bands, and in the bands the context chooses.
#include <stdint.h>

#include <vector>

#include "bench.h"
#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_bands.h"

namespace {

// A panning hashed texture: field t of a frame is moment t, so the search
// finds motion and the interpolation mixes temporal and spatial rows.
uint8_t Texel(int x, int y, int t) {
  uint32_t v = uint32_t(x - 3 * t) * 2654435761u ^ uint32_t(y) * 40503u;
  return uint8_t(((v >> 13) & 63) + 96 + (((x - 3 * t) >> 4) & 1) * 50);
}

// `bands` 0: the context's own choice.
void Interpolation(kabench::Run& run, int w, int h, int bands) {
  const int h2 = h / 2;
  // Three fields of w x h2 in 'YV12' layout (field-sized planes), one output frame.
  std::vector<uint8_t> fields[3], out(size_t(w) * h * 3 / 2);
  for (int t = 0; t < 3; ++t) {
    fields[t].assign(size_t(w) * h2 * 3 / 2, 128);
    for (int y = 0; y < h2; ++y)
      for (int x = 0; x < w; ++x) fields[t][size_t(y) * w + x] = Texel(x, 2 * y + (t & 1), t);
  }
  auto field = [&](std::vector<uint8_t>& m) {
    uint8_t* y = m.data();
    return KmadPlaneSet{y, y + size_t(w) * h2, y + size_t(w) * h2 * 5 / 4, 0, w};
  };
  uint8_t* oy = out.data();
  const KmadPlaneSet o = {oy, oy + size_t(w) * h, oy + size_t(w) * h * 5 / 4, 0, w};
  const KmadPlaneSet before = field(fields[0]), own = field(fields[1]), after = field(fields[2]);
  const uint32_t simd = KMAD_CPU_MMX | KMAD_CPU_SSE | KMAD_CPU_SSE2;
  KmadContext* c = kmad_Create(w, h, 1, 1, kKmadFourccYv12, simd);
  if (!c) return run.Fail("kmad_Create refused the size");
  kmad_ProcessField(c, &o, &own, &before, &after, 1);
  run.Measure([&] {
    if (bands > 0)
      kmad_InterpolateBands(c, bands);
    else
      kmad_Interpolate(c);
    c->k.end_simd();
    kabench::DoNotOptimize(oy);
  });
  kmad_Destroy(c);
}

}  // namespace

KA_BENCH("kmad/720x576_interpolation_one_band", KmadInterp576One) {
  Interpolation(run, 720, 576, 1);
}
KA_BENCH("kmad/720x576_interpolation_four_bands", KmadInterp576Four) {
  Interpolation(run, 720, 576, 4);
}
KA_BENCH("kmad/720x576_interpolation", KmadInterp576) { Interpolation(run, 720, 576, 0); }
KA_BENCH("kmad/1920x1080_interpolation_one_band", KmadInterp1080One) {
  Interpolation(run, 1920, 1080, 1);
}
KA_BENCH("kmad/1920x1080_interpolation_four_bands", KmadInterp1080Four) {
  Interpolation(run, 1920, 1080, 4);
}
KA_BENCH("kmad/1920x1080_interpolation", KmadInterp1080) { Interpolation(run, 1920, 1080, 0); }
