/*
 * Builds a scaler for one picture plane and runs it over ranges of output rows. Creation computes
 * the axis numbers and coefficient tables, turns window starts into steps and deltas, and picks
 * the row kernels last, since that choice depends on the tables. Each output row is then made in
 * two passes: source rows are filtered vertically into a temporary row, whose edges are padded
 * before it is filtered horizontally into the destination. An axis that is not filtered skips its
 * pass, and with neither filtered the rows are plain copies. The tables are only read while rows
 * are processed, so bands can share one scaler as long as each has its own temporary row.
 */
#include "resample/plane_scaler.h"

#include <stddef.h>
#include <string.h>

#include "resample/coefficients.h"
#include "platform/fpu/double_precision.h"

// Axis numbers and coefficient tables come from floating-point steps whose
// results must be those of IEEE double arithmetic, so they run at 53-bit x87
// precision; the caller's setting comes back afterwards.
static ResamplerResult BuildTables(PlaneScaler* s, const ResamplerFilterDesc* desc) {
  kaplat::ScopedDoublePrecision precision;
  ResamplerAxis ax, ay;
  ResamplerResult r = Resampler_ComputeAxis(s->src_width, s->dst_width, desc->support_x, &ax);
  if (r != kResamplerOk) return r;
  r = Resampler_ComputeAxis(s->src_height, s->dst_height, desc->support_y, &ay);
  if (r != kResamplerOk) return r;
  // An unchanged axis that is filtered needs a window as much as any other.
  if ((s->filter_x && ax.taps < 2) || (s->filter_y && ay.taps < 2)) return kResamplerBadArgument;
  // The axis numbers go into the scaler before the tables are built, because
  // Resampler_AllocPlaneTables receives only the scaler and the filter description.
  s->scale_x = ax.scale;
  s->factor_x = ax.factor;
  s->excess_x = ax.excess;
  s->margin_x = ax.margin;
  s->taps_x = ax.taps;
  s->scale_y = ay.scale;
  s->factor_y = ay.factor;
  s->excess_y = ay.excess;
  s->margin_y = ay.margin;
  s->taps_y = ay.taps;
  // A quarter of the vertical excess, negated. Shrinking 480 rows to 240 gives scale 2 and excess
  // 479 - 239 x 2 = 1, so the shift is -0.25.
  s->field_shift = ay.excess * -0.5 * 0.5;
  return Resampler_AllocPlaneTables(s, desc);
}

ResamplerResult PlaneScaler_Create(PlaneScaler** out, uint32_t src_width, uint32_t src_height,
                                   uint32_t dst_width, uint32_t dst_height, int32_t src_stride,
                                   int32_t dst_stride, const ResamplerFilterDesc* desc,
                                   int32_t bits_per_pixel, uint32_t flags) {
  PlaneScaler* s = static_cast<PlaneScaler*>(Resampler_AlignedAlloc(sizeof(PlaneScaler), 16));
  if (!s) return kResamplerOutOfMemory;
  // The failure path hands a half-built scaler to PlaneScaler_Free, which reads every table
  // pointer and band_count, so they must start as null and 0.
  memset(s, 0, sizeof *s);
  s->src_width = src_width;
  s->src_height = src_height;
  s->dst_width = dst_width;
  s->dst_height = dst_height;
  s->src_stride = src_stride;
  s->dst_stride = dst_stride;
  s->bits_per_pixel = bits_per_pixel;
  s->flags = flags;
  const bool every_axis = (flags & kResamplerFilterUnchanged) != 0;
  s->filter_x = every_axis || src_width != dst_width;
  s->filter_y = every_axis || src_height != dst_height;
  const uint32_t bpp = uint32_t(bits_per_pixel) / 8;

  ResamplerResult r = BuildTables(s, desc);
  if (r == kResamplerOk) {
    // Computed in 64 bits so that a large width cannot wrap. A 640-pixel row with a margin of 3 at
    // 24 bits takes (640 + 6) x 3 = 1938 bytes.
    const uint64_t row_bytes = (uint64_t(src_width) + 2 * uint64_t(s->margin_x)) * bpp;
    s->temp_row = static_cast<uint8_t*>(Resampler_AlignedAlloc(row_bytes, 64));
    if (!s->temp_row) r = kResamplerOutOfMemory;
  }
  if (r == kResamplerOk && s->filter_y) {
    for (int t = 0; t < kResamplerTableCount && r == kResamplerOk; ++t) {
      const uint32_t rows = Resampler_VerticalRows(s, t);
      if (rows == 0) continue;  // nothing to step through
      s->row_steps[t] = static_cast<int32_t*>(
          Resampler_AlignedAlloc(uint64_t(rows) * uint32_t(s->taps_y) * sizeof(int32_t), 64));
      if (!s->row_steps[t]) r = kResamplerOutOfMemory;
    }
    if (r == kResamplerOk) {
      // The row steps are derived from the window starts, which the next call overwrites with
      // deltas, so these two calls cannot be swapped.
      Resampler_BuildRowSteps(s);
      Resampler_RowStartsToDeltas(s);
    }
  }
  if (r == kResamplerOk && s->filter_x) r = Resampler_ColumnStartsToDeltas(s);
  // Any failure above ends here: whatever was allocated is released and *out is left untouched.
  if (r != kResamplerOk) {
    PlaneScaler_Free(s);
    return r;
  }
  Resampler_SelectKernels(s, flags);
  *out = s;
  return kResamplerOk;
}

void PlaneScaler_Free(PlaneScaler* s) {
  if (!s) return;
  Resampler_AlignedFree(s->temp_row);
  // band_count covers only rows that were really allocated, even after PlaneScaler_SetBands
  // stopped halfway.
  for (int32_t b = 0; b < s->band_count; ++b) Resampler_AlignedFree(s->band_rows[b]);
  Resampler_AlignedFree(s->coefs_x);
  Resampler_AlignedFree(s->window_steps);
  for (int t = 0; t < kResamplerTableCount; ++t) {
    Resampler_AlignedFree(s->coefs_y[t]);
    Resampler_AlignedFree(s->row_deltas[t]);
    Resampler_AlignedFree(s->row_steps[t]);
  }
  Resampler_AlignedFree(s);
}

// Band 0 uses temp_row, so four bands need three extra rows and band_count ends at 3. A later call
// adds only the rows still lacking, and a smaller count frees nothing. After a failure the rows
// already made stay counted, for use or for PlaneScaler_Free.
ResamplerResult PlaneScaler_SetBands(PlaneScaler* s, int32_t bands) {
  if (bands > kResamplerMaxBands) bands = kResamplerMaxBands;
  const uint64_t row_bytes =
      (uint64_t(s->src_width) + 2 * uint64_t(s->margin_x)) * (uint32_t(s->bits_per_pixel) / 8);
  for (int32_t b = s->band_count; b + 1 < bands; ++b) {
    s->band_rows[b] = static_cast<uint8_t*>(Resampler_AlignedAlloc(row_bytes, 64));
    if (!s->band_rows[b]) return kResamplerOutOfMemory;
    s->band_count = b + 1;
  }
  return kResamplerOk;
}

uint32_t PlaneScaler_OutputRows(const PlaneScaler* s, int mode) {
  if (!s->filter_x && !s->filter_y)
    return mode == 0 ? s->src_height : s->src_height / 2;
  // A field gets half the rows, rounded down: a height of 5 gives 2.
  return mode == 0 ? s->dst_height : s->dst_height / 2;
}

void PlaneScaler_ProcessRows(PlaneScaler* s, uint8_t* dst, int32_t dst_step, const uint8_t* src,
                             int mode, uint32_t first, uint32_t end, int32_t band) {
  if (first >= end) return;
  const bool sse2_path = (s->cpu[3] & kResamplerEdxSse2) && !(s->flags & kResamplerNoSse2);
  // With both disabling flags set only portable kernels can have been chosen, so emms is not
  // needed; it also stays out on a processor with neither MMX nor SSE2.
  const bool simd_used = (s->cpu[3] & (kResamplerEdxSse2 | kResamplerEdxMmx)) &&
                         (s->flags & (kResamplerNoMmx | kResamplerNoSse2)) !=
                             (kResamplerNoMmx | kResamplerNoSse2);
  unsigned char simd_area[16];
  if (sse2_path) Resampler_SimdSave(simd_area);

  const uint32_t bpp = uint32_t(s->bits_per_pixel) / 8;
  // Doubled as unsigned, since signed overflow would be undefined; a negative stride still doubles
  // correctly.
  const int32_t src_step = mode == 0 ? s->src_stride : int32_t(uint32_t(s->src_stride) * 2);
  const size_t src_row_bytes = size_t(s->src_width) * bpp;
  const size_t dst_row_bytes = size_t(s->dst_width) * bpp;
  const bool same_width = !s->filter_x;
  const bool same_height = !s->filter_y;
  // Band n takes band_rows[n - 1]. Band 0 and any band without a row of its own fall back to
  // temp_row, so only one of those may run at a time.
  uint8_t* const temp_row =
      band > 0 && band <= s->band_count ? s->band_rows[band - 1] : s->temp_row;
  // Signed pointer arithmetic lets a negative dst_step walk upwards for bottom-up output.
  dst += ptrdiff_t(dst_step) * ptrdiff_t(first);

  if (same_width && same_height) {
    src += ptrdiff_t(src_step) * ptrdiff_t(first);
    for (uint32_t y = first; y < end; ++y, src += src_step, dst += dst_step)
      memcpy(dst, src, src_row_bytes);
  } else {
    const int t = mode == 0 ? kResamplerFrame : (mode == 1 ? kResamplerTop : kResamplerBottom);
    const int32_t taps = s->taps_y;
    const int16_t* coefs = s->coefs_y[t];
    const int32_t* deltas = s->row_deltas[t];
    const int32_t* steps = s->row_steps[t];
    if (same_height) {
      src += ptrdiff_t(src_step) * ptrdiff_t(first);
    } else {
      // Each output row's window starts where the previous one's did plus its
      // delta; a band starts from the sum of the deltas before it.
      for (uint32_t i = 0; i < first; ++i) src += deltas[i];
      // Coefficients and steps hold one group of taps per output row, so they can jump straight to
      // the band: starting at row 10 with 6 taps skips 60 entries of each.
      coefs += size_t(first) * size_t(taps);
      steps += size_t(first) * size_t(taps);
    }
    // Real pixels begin after the left margin: a margin of 3 at 32 bits puts them 12 bytes in.
    uint8_t* row_start = temp_row + size_t(s->margin_x) * bpp;
    for (uint32_t i = first; i < end; ++i) {
      if (same_height) {
        // The row is copied because padding needs room on both sides of it, which the source row
        // does not offer.
        memcpy(row_start, src, src_row_bytes);
        src += src_step;
      } else {
        // The delta is added before filtering, so entry 0 is the first window's own offset from
        // src.
        src += deltas[i];
        s->vfilter(int32_t(s->src_width), taps, coefs, steps, src, row_start);
        coefs += taps;
        steps += taps;
      }
      if (same_width) {
        memcpy(dst, row_start, dst_row_bytes);
      } else {
        // Padding must follow the vertical pass, as it repeats edge pixels that pass has just
        // written. Both calls take the buffer's start, not row_start, because the window steps
        // count from there with the margin included.
        s->pad(int32_t(s->src_width), temp_row, s->margin_x);
        s->hfilter(int32_t(s->dst_width), s->taps_x, s->coefs_x, s->window_steps, temp_row, dst);
      }
      dst += dst_step;
    }
  }

  if (sse2_path) Resampler_SimdRestore(simd_area);
  if (simd_used) Resampler_Emms();
}
