// The built-in kernels: triangle (filter 0), Mitchell-Netravali with
// B = C = 1/3 (filter 1) and Lanczos-3 (filter 2). Each ignores ctx.
#pragma once
#include "resample/resampler.h"

double Resampler_FilterTriangle(double x, void* ctx);
double Resampler_FilterMitchell(double x, void* ctx);
double Resampler_FilterLanczos3(double x, void* ctx);

// Fills both axes of desc with the built-in kernel of filter 0, 1 or 2 and its
// support; ctx is left alone. Returns 0, 1 (null desc) or 3 (other filter).
ResamplerResult Resampler_GetBuiltinFilter(int32_t filter, ResamplerFilterDesc* desc);
