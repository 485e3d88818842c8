/*
 * Checks a scaling request, builds the plane scalers for its picture format and then runs pictures
 * through them, whole or band by band. Creation settles sizes, strides and the filter once, so a
 * process call only has to turn its flags into a mode and choose start pointers. From there each
 * plane goes through ScalePlane, which decides on whole frame or fields, and ScaleRows, which cuts
 * out the band's rows. Planar pictures use one scaler for luma and a second, half-sized one for
 * both chroma planes in turn. Resampler_SetBands has to come before any band above 0.
 */
#include "resample/resampler.h"

#include <stddef.h>
#include <string.h>

#include "resample/builtin_filters.h"
#include "resample/coefficients.h"
#include "resample/plane_scaler.h"

// The code is stored before the first test, so it reads kResamplerBadSize even when the function
// returns false. Only the return value tells whether the sizes are usable, and Resampler_Create
// overwrites the code afterwards.
static bool SizeUnusable(const ResamplerGeometry* src, const ResamplerGeometry* dst, int32_t format,
                         ResamplerResult* code) {
  const uint32_t sizes[4] = {src->width, src->height, dst->width, dst->height};
  *code = kResamplerBadSize;
  for (uint32_t v : sizes)
    if (v == 0) return true;
  // The source needs two pixels on each axis, while a packed destination may be a single pixel
  // wide or high.
  if (src->width < 2 || src->height < 2) return true;
  for (uint32_t v : sizes)
    if (v > 65535) return true;
  // Chroma planes take exactly half of each luma size, so an odd size would lose a column or row
  // in the division.
  if (format == kResamplerFormatPlanar420)
    for (uint32_t v : sizes)
      if (v & 1) return true;
  // Direction is given by kResamplerBottomUp and not by the sign of the stride, and the plane
  // sizes are computed from the stride as an unsigned number.
  if (src->stride < 0 || dst->stride < 0) return true;
  return false;
}

// Filter 3 takes the caller's kernels; only the axes that are filtered need
// one: those that change size, or every axis with kResamplerFilterUnchanged.
static ResamplerResult CheckCustom(const ResamplerGeometry* src, const ResamplerGeometry* dst,
                                   uint32_t flags, const ResamplerFilterDesc* custom) {
  if (!custom) return kResamplerBadArgument;
  const bool every_axis = (flags & kResamplerFilterUnchanged) != 0;
  if ((every_axis || src->width != dst->width) && (custom->support_x == 0.0 || !custom->kernel_x))
    return kResamplerBadArgument;
  if ((every_axis || src->height != dst->height) &&
      (custom->support_y == 0.0 || !custom->kernel_y))
    return kResamplerBadArgument;
  // A negative or not-a-number support would size the temporary row's
  // margins below zero, on an unchanged axis as well.
  if (!(custom->support_x >= 0.0) || !(custom->support_y >= 0.0)) return kResamplerBadArgument;
  return kResamplerOk;
}

// Also serves as the cleanup for a creation that fails part way. Pointers to scalers the format
// does not use are still null from the memset in Resampler_Create.
ResamplerResult Resampler_Destroy(ResamplerHandle* handle) {
  if (!handle) return kResamplerBadArgument;
  PlaneScaler_Free(handle->luma);
  PlaneScaler_Free(handle->chroma);
  PlaneScaler_Free(handle->packed32);
  PlaneScaler_Free(handle->packed24);
  Resampler_AlignedFree(handle);
  return kResamplerOk;
}

// On success the caller owns the handle and releases it with Resampler_Destroy. On failure *out is
// left as it was, so the return code has to be checked before the pointer is used.
ResamplerResult Resampler_Create(ResamplerHandle** out, int32_t format,
                                 const ResamplerGeometry* src, const ResamplerGeometry* dst,
                                 int32_t filter, uint32_t flags,
                                 const ResamplerFilterDesc* custom) {
  if (!src || !dst || !out) return kResamplerBadArgument;
  ResamplerResult r;
  if (SizeUnusable(src, dst, format, &r)) return r;

  ResamplerFilterDesc desc;
  if (filter == kResamplerFilterCustom) {
    r = CheckCustom(src, dst, flags, custom);
    if (r != kResamplerOk) return r;
    desc = *custom;
  } else {
    memset(&desc, 0, sizeof desc);
    r = Resampler_GetBuiltinFilter(filter, &desc);
    if (r != kResamplerOk) return r;
  }

  ResamplerHandle* h =
      static_cast<ResamplerHandle*>(Resampler_AlignedAlloc(sizeof(ResamplerHandle), 16));
  if (!h) return kResamplerOutOfMemory;
  // Has to precede the first failure exit below, because Resampler_Destroy hands all four scaler
  // pointers to PlaneScaler_Free, whichever of them were set.
  memset(h, 0, sizeof *h);
  h->src_plane_bytes = src->height * uint32_t(src->stride);
  h->dst_plane_bytes = dst->height * uint32_t(dst->stride);
  h->src_stride = src->stride;
  h->bottom_up = flags & kResamplerBottomUp;
  // Only the stride changes sign; dst_plane_bytes keeps the positive one. Resampler_ProcessBand
  // needs both to find the last row.
  h->dst_stride = h->bottom_up ? -dst->stride : dst->stride;
  h->format = format;

  switch (format) {
    case kResamplerFormatPlanar420:
      r = PlaneScaler_Create(&h->luma, src->width, src->height, dst->width, dst->height,
                             src->stride, h->dst_stride, &desc, 8, flags);
      // Runs only if luma succeeded, so that an earlier error is not overwritten. Halving
      // truncates toward zero, so a stride of -16 becomes -8 and keeps its direction.
      if (r == kResamplerOk)
        r = PlaneScaler_Create(&h->chroma, src->width / 2, src->height / 2, dst->width / 2,
                               dst->height / 2, src->stride / 2, h->dst_stride / 2, &desc, 8,
                               flags);
      break;
    case kResamplerFormat32:
      r = PlaneScaler_Create(&h->packed32, src->width, src->height, dst->width, dst->height,
                             src->stride, h->dst_stride, &desc, 32, flags);
      break;
    case kResamplerFormat24:
      r = PlaneScaler_Create(&h->packed24, src->width, src->height, dst->width, dst->height,
                             src->stride, h->dst_stride, &desc, 24, flags);
      break;
    default:
      r = kResamplerUnsupported;
      break;
  }
  // A planar handle may already hold its luma scaler when chroma fails, so the whole handle is
  // torn down and not just its own memory.
  if (r != kResamplerOk) {
    Resampler_Destroy(h);
    return r;
  }
  *out = h;
  return kResamplerOk;
}

// Rows [first, end) of a call's output, `band` of `count`.
static void BandRows(const PlaneScaler* s, int mode, int32_t band, int32_t count, uint32_t* first,
                     uint32_t* end) {
  // The end of one band and the start of the next come from the same expression, so bands neither
  // overlap nor leave gaps. Ten rows in three bands give [0, 3), [3, 6) and [6, 10); with more
  // bands than rows some are empty. The 64-bit type keeps the product from wrapping before the
  // division.
  const uint64_t rows = PlaneScaler_OutputRows(s, mode);
  *first = uint32_t(rows * uint32_t(band) / uint32_t(count));
  *end = uint32_t(rows * uint32_t(band + 1) / uint32_t(count));
}

static void ScaleRows(PlaneScaler* s, uint8_t* dst, int32_t dst_step, const uint8_t* src, int mode,
                      int32_t band, int32_t count) {
  uint32_t first, end;
  BandRows(s, mode, band, count, &first, &end);
  PlaneScaler_ProcessRows(s, dst, dst_step, src, mode, first, end, band);
}

// Scales band `band` of `count` of one plane in the call's mode. `single`
// writes one field's rows one after another, a plane stride apart (halving
// and doubling the stride would misplace the rows of a plane with an odd
// stride); otherwise mode 1 means both fields, interleaved.
static void ScalePlane(PlaneScaler* s, uint8_t* dst, const uint8_t* src, int32_t src_field_offset,
                       int32_t dst_stride, int mode, bool single, int32_t band, int32_t count) {
  // Doubled as unsigned because this line runs in mode 0 too, where the stride has no upper limit
  // and a signed product could overflow. Negative strides still come out right: -16 gives -32.
  const int32_t doubled = int32_t(uint32_t(s->dst_stride) * 2);
  if (mode == 0) {
    ScaleRows(s, dst, s->dst_stride, src, 0, band, count);
  } else if (single) {
    // The bottom field starts one row down in the source, but its output starts at the top of dst,
    // since no other field shares that plane.
    if (mode == 2) src += src_field_offset;
    ScaleRows(s, dst, dst_stride, src, mode, band, count);
  } else {
    // The top field lands in rows 0, 2, 4 and the bottom field in rows 1, 3, 5. Each band does its
    // share of both fields, so it makes two calls.
    ScaleRows(s, dst, doubled, src, 1, band, count);
    ScaleRows(s, dst + dst_stride, doubled, src + src_field_offset, 2, band, count);
  }
}

// Planes the format does not use are null and skipped. The loop stops at the first scaler that
// fails, and any such failure is reported as out of memory.
ResamplerResult Resampler_SetBands(ResamplerHandle* handle, int32_t bands) {
  if (!handle || bands < 1 || bands > kResamplerMaxBands) return kResamplerBadArgument;
  PlaneScaler* const planes[4] = {handle->luma, handle->chroma, handle->packed32, handle->packed24};
  for (PlaneScaler* p : planes)
    if (p && PlaneScaler_SetBands(p, bands) != kResamplerOk) return kResamplerOutOfMemory;
  return kResamplerOk;
}

ResamplerResult Resampler_Process(ResamplerHandle* handle, const uint8_t* const src[3],
                                  uint8_t* const dst[3], uint32_t flags) {
  // Band 0 of 1 covers all rows and passes the band check without a prior Resampler_SetBands.
  return Resampler_ProcessBand(handle, src, dst, flags, 0, 1);
}

ResamplerResult Resampler_ProcessBand(ResamplerHandle* handle, const uint8_t* const src[3],
                                      uint8_t* const dst[3], uint32_t flags, int32_t band,
                                      int32_t count) {
  if (!src || !src[0] || !dst || !dst[0] || !handle) return kResamplerBadArgument;
  if (count < 1 || band < 0 || band >= count) return kResamplerBadArgument;
  if (band > 0) {
    // Band b > 0 needs a temporary row of its own.
    const PlaneScaler* const planes[4] = {handle->luma, handle->chroma, handle->packed32,
                                          handle->packed24};
    for (const PlaneScaler* p : planes)
      if (p && p->band_count < band) return kResamplerBadArgument;
  }
  const bool field_mode = (flags & 7) != 0;
  // Field output steps over two rows at a time; 0x3FFFFFFF doubled is 0x7FFFFFFE, which still fits
  // in int32_t.
  if (field_mode && (handle->src_stride > 0x3FFFFFFF || handle->dst_stride > 0x3FFFFFFF))
    return kResamplerBadSize;
  PlaneScaler* plane0;
  switch (handle->format) {
    case kResamplerFormatPlanar420:
      if (!src[1] || !dst[1] || !src[2] || !dst[2]) return kResamplerBadArgument;
      plane0 = handle->luma;
      // Luma height must divide by 4 because chroma has half the rows and must itself split into
      // two fields: 6 luma rows would leave 3 chroma rows.
      if (field_mode && ((plane0->src_height & 3) || (plane0->dst_height & 3)))
        return kResamplerBadFields;
      break;
    case kResamplerFormat32:
    case kResamplerFormat24:
      plane0 = handle->format == kResamplerFormat32 ? handle->packed32 : handle->packed24;
      if (field_mode && ((plane0->src_height & 1) || (plane0->dst_height & 1)))
        return kResamplerBadFields;
      break;
    default:
      return kResamplerUnsupported;
  }

  // The bottom flag wins over the other two. Top alone and both fields share mode 1, and `single`
  // tells them apart, so a top flag combined with kResamplerBothFields yields just the top field.
  const int mode = (flags & kResamplerBottomField)                         ? 2
                   : (flags & (kResamplerTopField | kResamplerBothFields)) ? 1
                                                                           : 0;
  const bool single = (flags & (kResamplerBottomField | kResamplerTopField)) != 0;
  const int32_t S = handle->src_stride;
  const int32_t D = handle->dst_stride;
  const uint32_t B = handle->dst_plane_bytes;

  // Bottom-up output starts at the last row and walks back. With 4 rows of 16 bytes, B is 64 and D
  // is -16, so the start is byte 48, which is row 3.
  uint8_t* d0 = dst[0] + (handle->bottom_up ? ptrdiff_t(B) + D : 0);
  ScalePlane(plane0, d0, src[0], S, D, mode, single, band, count);
  if (handle->format == kResamplerFormatPlanar420) {
    for (int k = 1; k <= 2; ++k) {
      // A chroma plane has half the rows at half the stride, hence a quarter of the bytes. For the
      // same 4 rows of 16 bytes this gives 16 - 8 = 8, the second of two chroma rows.
      uint8_t* dk = dst[k] + (handle->bottom_up ? ptrdiff_t(B / 4) + D / 2 : 0);
      ScalePlane(handle->chroma, dk, src[k], S / 2, D / 2, mode, single, band, count);
    }
  }
  return kResamplerOk;
}
