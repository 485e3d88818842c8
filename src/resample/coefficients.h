// Polyphase coefficient tables: per axis the window length and edge margin,
// per output a window of source samples with 7-bit fixed-point coefficients
// summing to 128, and the addressing tables the row kernels walk.
//
// Every number here follows from double-precision steps in a fixed order; run
// them with 53-bit x87 precision (kaplat::ScopedDoublePrecision) to get the same
// tables as IEEE double arithmetic.
#pragma once
#include <stdint.h>

#include "resample/plane_scaler.h"
#include "resample/resampler.h"

struct ResamplerAxis {
  double scale;   // source size / destination size
  double factor;  // how far the kernel is stretched: scale when shrinking, else 1
  double excess;  // (s - 1) - (d - 1) x scale
  double half;    // ceil(excess / 2) when excess > 0
  double reach;   // ceil(support x factor)
  int32_t margin; // edge copies before the first sample (P)
  int32_t taps;   // window length (T), always even
};

// The largest reach accepted; beyond it windows and margins stop fitting the
// 16-bit window starts and the tables grow without bound.
constexpr double kResamplerMaxReach = 65535.0;

// Fills the axis numbers for s source and d destination samples. Returns 1 for
// a negative or not-a-number support, or, on an axis that changes size, one
// too small to give a window (no taps or a negative margin); 5 for a reach
// above kResamplerMaxReach; else 0.
ResamplerResult Resampler_ComputeAxis(uint32_t s, uint32_t d, double support, ResamplerAxis* axis);

// Builds L rows of T coefficients and their window starts (start + addend).
// Output 0's window starts at `first`; each later one is centred on the
// running centre. Returns 0, 2 (no scratch memory) or 5 (a sum leaves 32 bits,
// or a 16-bit start leaves 0..65535). `wide` becomes 1 when some 16-bit sum
// over 8-bit samples could leave int16.
ResamplerResult Resampler_BuildCoefficients(int32_t L, ResamplerKernelFn kernel, void* ctx,
                                            int32_t T, int32_t addend, int32_t first,
                                            int16_t* coefs, void* starts, int32_t* wide,
                                            int starts16, double scale, double factor,
                                            double centre);

// Allocates and builds the horizontal table (widths differ) and the three
// vertical ones (heights differ), ORing each build's wide flag into its axis.
ResamplerResult Resampler_AllocPlaneTables(PlaneScaler* scaler, const ResamplerFilterDesc* desc);

// Turns the horizontal window starts into int16 byte steps. Returns 5 when a
// step leaves int16 or a window leaves the temporary row, else 0.
ResamplerResult Resampler_ColumnStartsToDeltas(PlaneScaler* scaler);
// Fills the row-step tables from the vertical window starts.
void Resampler_BuildRowSteps(PlaneScaler* scaler);
// Turns the vertical window starts into byte deltas between output rows.
void Resampler_RowStartsToDeltas(PlaneScaler* scaler);

// Output rows of vertical table t (frame, top, bottom).
uint32_t Resampler_VerticalRows(const PlaneScaler* scaler, int t);

void* Resampler_AlignedAlloc(uint64_t bytes, uint32_t alignment);
void Resampler_AlignedFree(void* p);
