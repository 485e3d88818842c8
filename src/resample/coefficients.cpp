#include "resample/coefficients.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "platform/memory/aligned_block.h"

ResamplerResult Resampler_ComputeAxis(uint32_t s, uint32_t d, double support, ResamplerAxis* axis) {
  if (!(support >= 0.0)) return kResamplerBadArgument;  // negative or not a number
  ResamplerAxis a;
  a.scale = double(s) / double(d);
  a.factor = s > d ? double(s) / double(d) : 1.0;
  a.excess = double(s - 1) - double(d - 1) * a.scale;
  a.half = a.excess > 0.0 ? ceil(a.excess * 0.5) : 0.0;
  a.reach = ceil(support * a.factor);
  if (!(a.reach <= kResamplerMaxReach)) return kResamplerBadSize;
  a.margin = static_cast<int32_t>(a.reach - a.half);
  a.taps = 2 * static_cast<int32_t>(a.reach);
  // A changing axis needs a window, and output 0's window may not start past
  // the first sample, or the temporary row would have no room for it.
  if (s != d && (a.taps < 2 || a.margin < 0)) return kResamplerBadArgument;
  *axis = a;
  return kResamplerOk;
}

// A coefficient as the table holds it: truncated toward zero and kept to its
// low 16 bits; values beyond 32 bits and NaN become 0.
static int16_t ToCoefficient(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v))));
}

ResamplerResult Resampler_BuildCoefficients(int32_t L, ResamplerKernelFn kernel, void* ctx,
                                            int32_t T, int32_t addend, int32_t first,
                                            int16_t* coefs, void* starts, int32_t* wide,
                                            int starts16, double scale, double factor,
                                            double centre) {
  double* w = static_cast<double*>(malloc(sizeof(double) * static_cast<size_t>(T > 0 ? T : 1)));
  if (!w) return kResamplerOutOfMemory;
  int32_t is_wide = 0;
  ResamplerResult result = kResamplerOk;
  for (int32_t i = 0; i < L && result == kResamplerOk; ++i) {
    const double inv = 1.0 / factor;
    double sum = 0.0;
    for (int32_t j = 0; j < T; ++j) {
      const double x = (double(first + j) - centre) * inv;
      w[j] = kernel(x, ctx) * inv;
      sum = w[j] + sum;
    }
    const double m = (1.0 / sum) * 128.0;
    int16_t* c = coefs + static_cast<size_t>(i) * T;
    int32_t total = 0, best = 0;
    for (int32_t j = 0; j < T; ++j) {
      c[j] = ToCoefficient(w[j] * m);
      total += c[j];
      if (abs(c[j]) > abs(c[best])) best = j;  // a tie stays with the earlier tap
    }
    c[best] = static_cast<int16_t>(static_cast<uint16_t>(c[best] + (128 - total)));

    // Sums over 8-bit samples lie between 255 x (the sum of the negative coefficients) and
    // 255 x (the sum of the positive ones), whatever the samples and whatever the
    // order of the taps. Past 32 bits no kernel sums exactly; past 16 bits the
    // 16-bit kernels would wrap, so the axis needs the wide ones.
    int64_t acc = 64, pos = 0, neg = 0;
    for (int32_t j = 0; j < T; ++j) {
      acc += 255 * int64_t(c[j]);
      if (acc < INT32_MIN || acc > INT32_MAX) {
        result = kResamplerBadSize;
        break;
      }
      if (acc < -32768 || acc > 32767) is_wide = 1;
      (c[j] > 0 ? pos : neg) += c[j];
    }
    if (result != kResamplerOk) break;
    if (64 + 255 * pos > INT32_MAX || 255 * neg < INT32_MIN) {
      result = kResamplerBadSize;
      break;
    }
    if (255 * pos > 32767 || 255 * neg < -32768) is_wide = 1;

    const int32_t start = first + addend;
    if (starts16) {
      if (start < 0 || start > 65535) {
        result = kResamplerBadSize;
        break;
      }
      static_cast<uint16_t*>(starts)[i] = static_cast<uint16_t>(start);
    } else {
      static_cast<int32_t*>(starts)[i] = start;
    }
    centre = scale + centre;
    first = static_cast<int32_t>(floor(centre)) - T / 2 + 1;
  }
  free(w);
  if (result == kResamplerOk) *wide = is_wide;
  return result;
}

void* Resampler_AlignedAlloc(uint64_t bytes, uint32_t alignment) {
  if (bytes == 0 || bytes > 0x7FFFFFFFu) return nullptr;
  uint32_t log2 = 0;
  while ((uint32_t(1) << log2) < alignment) ++log2;
  return kaplat::AlignedBlockAlloc(bytes, log2);
}

void Resampler_AlignedFree(void* p) { kaplat::AlignedBlockFree(p); }

uint32_t Resampler_VerticalRows(const PlaneScaler* scaler, int t) {
  return t == kResamplerFrame ? scaler->dst_height : scaler->dst_height / 2;
}

// One table: coefficients first, then starts, as the scaler frees them.
static ResamplerResult BuildTable(int16_t** coefs, void** starts, uint32_t L, int32_t T,
                                  size_t start_bytes, ResamplerKernelFn kernel, void* ctx,
                                  int32_t addend, int32_t first, int32_t* wide, int starts16,
                                  const ResamplerAxis& axis, double centre) {
  if (L == 0) return kResamplerOk;  // a one-row destination has empty field tables
  *coefs = static_cast<int16_t*>(Resampler_AlignedAlloc(uint64_t(L) * uint32_t(T) * 2, 64));
  if (!*coefs) return kResamplerOutOfMemory;
  *starts = Resampler_AlignedAlloc(uint64_t(L) * start_bytes, 64);
  if (!*starts) return kResamplerOutOfMemory;
  int32_t table_wide = 0;
  ResamplerResult r =
      Resampler_BuildCoefficients(static_cast<int32_t>(L), kernel, ctx, T, addend, first, *coefs,
                                  *starts, &table_wide, starts16, axis.scale, axis.factor, centre);
  *wide |= table_wide;
  return r;
}

static ResamplerAxis AxisOf(const PlaneScaler* s, bool horizontal) {
  ResamplerAxis a{};
  a.scale = horizontal ? s->scale_x : s->scale_y;
  a.factor = horizontal ? s->factor_x : s->factor_y;
  a.excess = horizontal ? s->excess_x : s->excess_y;
  a.margin = horizontal ? s->margin_x : s->margin_y;
  a.taps = horizontal ? s->taps_x : s->taps_y;
  return a;
}

ResamplerResult Resampler_AllocPlaneTables(PlaneScaler* s, const ResamplerFilterDesc* desc) {
  ResamplerResult r;
  if (s->filter_x) {
    const ResamplerAxis ax = AxisOf(s, true);
    void* starts = nullptr;
    r = BuildTable(&s->coefs_x, &starts, s->dst_width, ax.taps, sizeof(uint16_t), desc->kernel_x,
                   desc->ctx, ax.margin, -ax.margin, &s->wide_x, 1, ax, ax.excess * 0.5);
    s->window_steps = static_cast<int16_t*>(starts);
    if (r != kResamplerOk) return r;
  }
  if (s->filter_y) {
    const ResamplerAxis ay = AxisOf(s, false);
    const double centres[kResamplerTableCount] = {ay.excess * 0.5,
                                                  ay.excess * 0.5 + s->field_shift * 0.5,
                                                  ay.excess * 0.5 + (-s->field_shift) * 0.5};
    for (int t = 0; t < kResamplerTableCount; ++t) {
      void* starts = nullptr;
      r = BuildTable(&s->coefs_y[t], &starts, Resampler_VerticalRows(s, t), ay.taps,
                     sizeof(int32_t), desc->kernel_y, desc->ctx, 0, -ay.margin, &s->wide_y, 0, ay,
                     centres[t]);
      s->row_deltas[t] = static_cast<int32_t*>(starts);
      if (r != kResamplerOk) return r;
    }
  }
  return kResamplerOk;
}

ResamplerResult Resampler_ColumnStartsToDeltas(PlaneScaler* s) {
  const int32_t bpp = s->bits_per_pixel / 8;
  const int32_t row_pixels = int32_t(s->src_width) + 2 * s->margin_x;
  int32_t previous = 0;
  for (uint32_t x = 0; x < s->dst_width; ++x) {
    const int32_t start = reinterpret_cast<const uint16_t*>(s->window_steps)[x];
    const int32_t step = (start - previous) * bpp;
    // The kernels walk 16-bit steps and read T pixels from each window start.
    if (step < -32768 || step > 32767 || start + s->taps_x > row_pixels) return kResamplerBadSize;
    s->window_steps[x] = static_cast<int16_t>(step);
    previous = start;
  }
  return kResamplerOk;
}

// Bytes between the rows that table t reads; field tables skip every other
// row. Wraps like the int32 it is stored in; such strides are refused before
// any field is processed.
static int32_t RowBytes(const PlaneScaler* s, int t) {
  const uint32_t r = uint32_t(s->src_stride) * (t == kResamplerFrame ? 1u : 2u);
  return static_cast<int32_t>(r);
}

static int32_t SourceRows(const PlaneScaler* s, int t) {
  return static_cast<int32_t>(t == kResamplerFrame ? s->src_height : s->src_height / 2);
}

void Resampler_BuildRowSteps(PlaneScaler* s) {
  const int32_t T = s->taps_y;
  for (int t = 0; t < kResamplerTableCount; ++t) {
    const uint32_t L = Resampler_VerticalRows(s, t);
    if (L == 0 || !s->row_steps[t]) continue;
    const int32_t* first = s->row_deltas[t];  // still window starts here
    const int32_t H = SourceRows(s, t);
    const int32_t r = RowBytes(s, t);
    int32_t* steps = s->row_steps[t];
    // The step after each tap moves to the next tap's row while that row is
    // inside the picture; rows above repeat row 0, rows below repeat row H - 1.
    // The step after an output's last tap is never used for a read.
    for (uint32_t i = 0; i < L; ++i) {
      for (int32_t j = 0; j < T; ++j) {
        int32_t next;
        if (j + 1 < T) next = first[i] + j + 1;
        else if (i + 1 < L) next = first[i + 1];
        else next = 0;  // after the last output
        steps[size_t(i) * T + j] = (next >= 1 && next <= H - 1) ? r : 0;
      }
    }
  }
}

void Resampler_RowStartsToDeltas(PlaneScaler* s) {
  for (int t = 0; t < kResamplerTableCount; ++t) {
    const uint32_t L = Resampler_VerticalRows(s, t);
    int32_t* table = s->row_deltas[t];
    if (L == 0 || !table) continue;
    const uint32_t r = uint32_t(RowBytes(s, t));
    int32_t previous = 0;
    for (uint32_t i = 0; i < L; ++i) {
      const int32_t clamped = table[i] > 0 ? table[i] : 0;
      table[i] = static_cast<int32_t>(uint32_t(clamped - previous) * r);
      previous = clamped;
    }
  }
}
