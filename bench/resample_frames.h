// A source and a destination YV12 frame with tight rows for the resampler
// benches: smooth content in the source, the plane pointers the resampler
// takes, and one timed frame per iteration.
#pragma once
#include <math.h>
#include <stdint.h>

#include <vector>

#include "bench.h"
#include "resample/resampler.h"

namespace kabench {

struct ResampleFrames {
  uint32_t sw, sh, dw, dh;
  std::vector<uint8_t> src, dst;
  const uint8_t* in[3];
  uint8_t* out[3];
  ResampleFrames(uint32_t sw_, uint32_t sh_, uint32_t dw_, uint32_t dh_)
      : sw(sw_), sh(sh_), dw(dw_), dh(dh_), src(size_t(sw_) * sh_ * 3 / 2), dst(size_t(dw_) * dh_ * 3 / 2) {
    for (size_t i = 0; i < src.size(); ++i)
      src[i] = uint8_t(128 + 90 * sin(double(i % sw) / 29.0) * cos(double(i / sw) / 17.0));
    in[0] = src.data(), in[1] = src.data() + size_t(sw) * sh, in[2] = src.data() + size_t(sw) * sh * 5 / 4;
    out[0] = dst.data(), out[1] = dst.data() + size_t(dw) * dh, out[2] = dst.data() + size_t(dw) * dh * 5 / 4;
  }
  ResamplerGeometry from() const { return {int32_t(sw), sw, sh}; }
  ResamplerGeometry to() const { return {int32_t(dw), dw, dh}; }
  // Times one frame through h, then destroys h.
  void Measure(Run& run, ResamplerHandle* h) {
    run.Measure([&] {
      Resampler_Process(h, in, out, 0);
      DoNotOptimize(dst.data());
    });
    Resampler_Destroy(h);
  }
};

}  // namespace kabench
