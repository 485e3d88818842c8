#include "engine/scale/scale_geometry.h"

#include <math.h>

#include <algorithm>

#include "platform/fpu/double_precision.h"

namespace {

// Nearest even integer, halves up.
double Even(double v) { return 2.0 * floor(v / 2.0 + 0.5); }

uint32_t ToSize(double v) { return v <= 0.0 ? 0u : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(v); }

}  // namespace

bool ScaleRule_Compute(const ScaleRuleInput& in, ScalePass pass, ScalePlacement* out) {
  if (!out || !in.srcWidth || !in.srcHeight || !in.outWidth || !in.outHeight) return false;
  // The decisions below compare exact products; x87 extended precision would
  // move some of them across an even boundary.
  kaplat::ScopedDoublePrecision precision;

  double A = in.srcWidth, B = in.srcHeight;
  const bool swap = pass == kScalePassMid && (in.outRotation == 1 || in.outRotation == 3);
  if (swap) std::swap(A, B);
  const double W = in.outWidth, H = in.outHeight;

  const double s = in.srcParY ? double(in.srcParX) / double(in.srcParY) : 1.0;
  const double D = A * s / B;
  const double E =
      (in.outParY && in.outParX) ? W * (double(in.outParX) / double(in.outParY)) / H : D;
  const double z = std::min(1.0, std::max(0.0, in.zoom));
  const double r = D / E;
  const double g = (r - 1.0) * z + 1.0;

  double tw, th, cw, ch;
  if (r > 1.0) {
    tw = W;
    th = Even(H * g / r);
    cw = Even(A / std::max(1.0, th * r / H));
    ch = B;
  } else {
    th = H;
    tw = Even(W * r / g);
    ch = Even(B * std::min(1.0, r * W / tw));
    cw = A;
  }
  // Rounding to even can step one past an odd size; never crop more than the
  // frame has, nor place a picture larger than the frame it goes into.
  tw = std::min(tw, W);
  th = std::min(th, H);
  cw = std::min(cw, A);
  ch = std::min(ch, B);
  if (swap) {
    std::swap(tw, th);
    std::swap(cw, ch);
  }
  out->targetWidth = ToSize(tw);
  out->targetHeight = ToSize(th);
  out->cropWidth = ToSize(cw);
  out->cropHeight = ToSize(ch);
  out->swapped = swap;
  return true;
}

bool ScaleRule_ShouldScale(const ScalePlacement& p, ScalePass pass, int32_t fieldMode,
                           int32_t deintMethod, int32_t frameRotation, int32_t outRotation) {
  const uint64_t cw = p.cropWidth, ch = p.cropHeight, tw = p.targetWidth, th = p.targetHeight;
  switch (pass) {
    case kScalePassPre:
      return 7 * cw / 8 > tw && (fieldMode == 2 || fieldMode == 3) && deintMethod != 1 &&
             frameRotation == outRotation;
    case kScalePassMid:
      return 7 * cw * ch / 8 > tw * th;
    case kScalePassFinal:
      return cw != tw || ch != th;
  }
  return false;
}
