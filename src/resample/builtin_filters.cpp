#include "resample/builtin_filters.h"

#include <math.h>

// The constants are exact doubles and the products run left to right, so the
// tables built from these kernels are the same on every machine (given
// 53-bit arithmetic, which the table builder sets up).

double Resampler_FilterTriangle(double x, void*) {
  const double a = fabs(x);
  return 1.0 >= a ? 1.0 - a : 0.0;
}

double Resampler_FilterMitchell(double x, void*) {
  const double a = fabs(x);
  if (a < 1.0) return (a * 1.1666666666666667 * a * a - a * 2.0 * a) + 0.8888888888888888;
  // Three of these constants are one unit in the last place below the nearest
  // doubles of 2, 7/18 and 10/3; they are kept so the tables stay as they were.
  if (a <= 2.0)
    return ((a * 1.9999999999999998 * a - a * 0.38888888888888884 * a * a) -
            a * 3.333333333333333) +
           1.7777777777777777;
  return 0.0;
}

double Resampler_FilterLanczos3(double x, void*) {
  const double pi = 3.141592653589793;
  const double a = fabs(x);
  const double s = x == 0.0 ? 1.0 : sin(x * pi) / (x * pi);
  if (!(3.0 > a)) return s * 0.0;
  const double t = x / 3.0;
  if (t == 0.0) return s * 1.0;
  return s * (sin(t * pi) / (t * pi));
}

ResamplerResult Resampler_GetBuiltinFilter(int32_t filter, ResamplerFilterDesc* desc) {
  if (!desc) return kResamplerBadArgument;
  ResamplerKernelFn kernel;
  double support;
  switch (filter) {
    case kResamplerFilterTriangle: kernel = Resampler_FilterTriangle; support = 1.0; break;
    case kResamplerFilterMitchell: kernel = Resampler_FilterMitchell; support = 2.0; break;
    case kResamplerFilterLanczos3: kernel = Resampler_FilterLanczos3; support = 3.0; break;
    default: return kResamplerUnsupported;
  }
  desc->kernel_x = desc->kernel_y = kernel;
  desc->support_x = desc->support_y = support;
  return kResamplerOk;
}
