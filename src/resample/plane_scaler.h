// One picture plane's scaler: its geometry, coefficient and addressing tables,
// temporary row and chosen row kernels.
#pragma once
#include <stdint.h>

#include "resample/resampler.h"
#include "resample/row_kernels.h"

// Vertical tables: the frame, then the top and the bottom field.
enum { kResamplerFrame = 0, kResamplerTop = 1, kResamplerBottom = 2, kResamplerTableCount = 3 };

struct PlaneScaler {
  uint32_t src_width, src_height;
  uint32_t dst_width, dst_height;
  int32_t src_stride;
  int32_t dst_stride;  // negative for bottom-up output
  int32_t bits_per_pixel;
  uint32_t flags;      // the create flags
  int32_t taps_x, taps_y;
  double scale_x, scale_y;
  double excess_x, excess_y;
  int32_t margin_x, margin_y;
  double field_shift;
  double factor_y, factor_x;
  int32_t wide_x, wide_y;
  // The axis is resampled: its size changes, or kResamplerFilterUnchanged.
  int32_t filter_x, filter_y;
  uint8_t* temp_row;       // (src_width + 2 * margin_x) pixels
  // Temporary rows of bands 1 and up, so that bands may run at once.
  uint8_t* band_rows[kResamplerMaxBands - 1];
  int32_t band_count;      // bands that have a temporary row of their own
  int16_t* coefs_x;        // dst_width x taps_x; only when the widths differ
  int16_t* coefs_y[kResamplerTableCount];
  int16_t* window_steps;   // byte step of each output's window in the temporary row
  int32_t* row_deltas[kResamplerTableCount];  // byte step of each output row's first source row
  int32_t* row_steps[kResamplerTableCount];   // taps_y steps per output row
  ResamplerVFilterFn vfilter;
  ResamplerPadFn pad;
  ResamplerHFilterFn hfilter;
  uint32_t cpu[4];         // CPUID leaf 1: EAX, EBX, ECX, EDX
};

// Returns 0, 1 (a support unusable for this geometry), 2 or 5.
ResamplerResult PlaneScaler_Create(PlaneScaler** out, uint32_t src_width, uint32_t src_height,
                                   uint32_t dst_width, uint32_t dst_height, int32_t src_stride,
                                   int32_t dst_stride, const ResamplerFilterDesc* desc,
                                   int32_t bits_per_pixel, uint32_t flags);

// Makes a temporary row for each of `bands` bands (at most
// kResamplerMaxBands). 0 or 2 (out of memory).
ResamplerResult PlaneScaler_SetBands(PlaneScaler* scaler, int32_t bands);

// Scales the output rows [first, end) of one plane, with band `band`'s
// temporary row; the rows are the bytes the whole call writes there, whatever
// the split. Mode 0 is the frame; 1 and 2 the top and bottom field with the
// source stride doubled and both heights halved. `dst_step` is the distance
// between written rows: a single-field call given the plain stride writes its
// rows one after another instead of every other row.
void PlaneScaler_ProcessRows(PlaneScaler* scaler, uint8_t* dst, int32_t dst_step,
                             const uint8_t* src, int mode, uint32_t first, uint32_t end,
                             int32_t band);
// Output rows of one call in the given mode.
uint32_t PlaneScaler_OutputRows(const PlaneScaler* scaler, int mode);

void PlaneScaler_Free(PlaneScaler* scaler);
