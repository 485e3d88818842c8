/*
 * Supplies the resampler's weighting curves and the per-axis settings they are evaluated with.
 * ScaleKernel_Setup picks a curve and its reach for each axis, and ScaleKernel_MoveCentre may then
 * shift the sampling centre. ScaleKernel_Eval and ScaleKernel_EvalShaped read the resulting pair
 * through their ctx pointer, so it must be set up first and stay alive while they are in use.
 */
#include "engine/scale/scale_kernels.h"

#include <math.h>

double Kernel_Triangle(double x) {
  const double a = fabs(x);
  return a <= 1.0 ? 1.0 - a : 0.0;
}

double Kernel_Mitchell(double x) {
  const double a = fabs(x);
  // The Mitchell-Netravali cubic with B = C = 1/3. Its peak is 8/9, not 1, so it softens slightly
  // even at the original size.
  if (a < 1.0) return 1.1666666666666667 * a * a * a - 2.0 * a * a + 0.8888888888888888;
  if (a <= 2.0)
    return 1.9999999999999998 * a * a - 0.38888888888888884 * a * a * a - 3.333333333333333 * a +
           1.7777777777777777;
  return 0.0;
}

static double Sinc(double t) {
  // Avoids 0/0 at the centre; the result is within 2e-11 of 1.
  if (fabs(t) <= 1e-5) return 1.0 - t * t / 6.0;
  const double pt = 3.1415926536 * t;
  return sin(pt) / pt;
}

double Kernel_Lanczos3(double x) {
  if (fabs(x) >= 3.0) return 0.0;
  return Sinc(x) * Sinc(x / 3.0);
}

// The pieces give 1 at 0 and 0 at 1, 2 and 3, so samples that fall exactly on source pixels keep
// their value.
double Kernel_Spline36(double x) {
  const double a = fabs(x);
  if (a < 1.0) return ((13.0 / 11.0 * a - 453.0 / 209.0) * a - 3.0 / 209.0) * a + 1.0;
  if (a < 2.0) {
    const double u = a - 1.0;
    return ((270.0 / 209.0 - 6.0 / 11.0 * u) * u - 156.0 / 209.0) * u;
  }
  if (a < 3.0) {
    const double u = a - 2.0;
    return ((1.0 / 11.0 * u - 45.0 / 209.0) * u + 26.0 / 209.0) * u;
  }
  return 0.0;
}

ScaleKernelChoice ScaleKernel_ForCode(int code) {
  switch (code) {
    case 0:
    case 2: return {Kernel_Mitchell, 2.0};
    case 3: return {Kernel_Lanczos3, 3.0};
    case 4: return {Kernel_Spline36, 3.0};
    // Code 1 and unknown codes land here.
    default: return {Kernel_Triangle, 1.0};
  }
}

void ScaleKernel_Setup(ScaleKernelPair* pair, int horizontalCode, int verticalCode,
                       unsigned sourceHeight, unsigned targetHeight) {
  const ScaleKernelChoice h = ScaleKernel_ForCode(horizontalCode);
  const ScaleKernelChoice v = ScaleKernel_ForCode(verticalCode);
  pair->horizontal = h.kernel;
  pair->horizontalSupport = h.support;
  pair->vertical = v.kernel;
  double d = targetHeight ? double(sourceHeight) / double(targetHeight) : 1.0;
  if (d > 1.0) d = 1.0;
  pair->shapeWidth = d;
  pair->horizontalShift = pair->verticalShift = 0.0;
  // Doubling the height gives d = 0.5 and the plain kernel; 720 to 1080 gives 0.667 and a reach
  // widened by 0.333.
  if (d > 0.5) {
    pair->shape = 3;
    pair->verticalSupport = v.support + d / 2.0 - 1e-7;
  } else {
    pair->shape = 0;
    pair->verticalSupport = v.support - 1e-7;
  }
}

void ScaleKernel_MoveCentre(ScaleKernelPair* pair, double shift, unsigned cw, unsigned tw,
                            unsigned ch, unsigned th) {
  // The kernels see distances in source pixels divided by the stretch of a
  // shrinking axis, and so must the move.
  const double sx = cw > tw ? double(tw) / double(cw) : 1.0;
  const double sy = ch > th ? double(th) / double(ch) : 1.0;
  if (ch == th && pair->shape == 3) {
    // The two-point average only keeps interlaced detail from aliasing as
    // lines are resampled; a move alone would only blur with it.
    pair->shape = 0;
    // Takes back the half width that ScaleKernel_Setup added for the average.
    pair->verticalSupport -= pair->shapeWidth / 2.0;
  }
  // Centred off the output sample, a kernel reaches that much further on
  // one side.
  pair->horizontalShift = -shift * sx;
  pair->verticalShift = -shift * sy;
  // The reach accumulates while the shift is overwritten, so call this once per setup.
  pair->horizontalSupport += fabs(shift * sx);
  pair->verticalSupport += fabs(shift * sy);
}

double ScaleKernel_Eval(double x, void* ctx) {
  const ScaleKernelPair* pair = static_cast<ScaleKernelPair*>(ctx);
  return pair->horizontal(x + pair->horizontalShift);
}

double ScaleKernel_EvalShaped(double x, void* ctx) {
  const ScaleKernelPair* pair = static_cast<ScaleKernelPair*>(ctx);
  x += pair->verticalShift;
  if (pair->shape != 3) return pair->vertical(x);
  const double half = pair->shapeWidth / 2.0;
  // With the triangle and a width of 1, the weights at -1, 0 and 1 are 0.25, 0.5 and 0.25.
  return 0.5 * pair->vertical(x - half) + 0.5 * pair->vertical(x + half);
}
