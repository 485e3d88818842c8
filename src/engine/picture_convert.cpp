/*
 * Builds colour-conversion calls from picture descriptions and can spread one conversion over a
 * thread pool. Picture_Convert fills a library record and makes a single call, while
 * Picture_ConvertBands cuts the picture into horizontal strips that the pool hands to ConvertBand,
 * which goes back through Picture_Convert with that strip's own context. PictureBands_Convert sits
 * on top, keeps the contexts between calls and falls back to one call when there is no pool or
 * only one band. Bands report failure through an atomic flag in a shared job record.
 */
#include "engine/picture_convert.h"

#include <atomic>

#include "platform/sync/work_pool.h"

namespace {

// Codes outside 1 to 16 reach the library as 0: 16 passes unchanged, 17 does not.
int32_t LibraryCode(int32_t code) { return code >= 1 && code <= 16 ? code : 0; }

}  // namespace

PictureRef Picture_FromDesc(const BufferDescriptor& desc, const VideoFormat& format) {
  PictureRef p;
  p.pixelCode = format.pixelCode;
  p.planes[0] = desc.plane0;
  p.planes[1] = desc.plane1;
  p.planes[2] = desc.plane2;
  p.lumaPitch = desc.lumaPitch;
  p.chromaPitch = desc.chromaPitch;
  p.palette = format.palette;
  p.paletteCount = format.paletteCount;
  p.interlaced = desc.fieldMode == FIELD_TOP_FIRST || desc.fieldMode == FIELD_BOTTOM_FIRST;
  return p;
}

int32_t Picture_EnsureColor(KaColorContext** context) {
  if (!*context) *context = KaColor_Create(nullptr);
  return *context ? KVPROC_OK : KVPROC_E_MEMORY;
}

int32_t Picture_Convert(KaColorContext* context, const PictureRef& dst, const PictureRef& src,
                        int32_t width, int32_t height, int32_t fieldMask) {
  ColorConvertRecord rec = {};
  rec.dstCode = LibraryCode(dst.pixelCode);
  for (int i = 0; i < 3; ++i) rec.dstPlane[i] = dst.planes[i];
  rec.dstStride[0] = dst.lumaPitch;
  rec.dstStride[1] = rec.dstStride[2] = dst.chromaPitch;
  rec.dstPalette = const_cast<uint8_t*>(dst.palette);
  rec.dstPaletteCount = dst.paletteCount;
  rec.srcCode = LibraryCode(src.pixelCode);
  for (int i = 0; i < 3; ++i) rec.srcPlane[i] = src.planes[i];
  rec.srcStride[0] = src.lumaPitch;
  rec.srcStride[1] = rec.srcStride[2] = src.chromaPitch;
  rec.srcPalette = src.palette;
  rec.srcPaletteCount = src.paletteCount;
  rec.width = width;
  rec.height = height;
  rec.interlaced = src.interlaced;
  rec.matrixSelector = 0;  // the library's default coefficients
  rec.fieldMask = fieldMask;
  return KaColor_Convert(context, &rec) == KACOLOR_OK ? KVPROC_OK : KVPROC_E_PROCESS;
}

namespace {

bool HasHalfHeightChroma(int32_t code) {
  return code == PIXEL_YV12 || code == PIXEL_IYUV || code == PIXEL_I420 || code == PIXEL_NV12;
}

// The picture from line y on (y even).
PictureRef FromLine(const PictureRef& p, int32_t y) {
  PictureRef band = p;
  // Null planes stay null. With y = 8 the first plane moves 8 luma rows and 4:2:0 chroma moves 4
  // rows.
  if (band.planes[0]) band.planes[0] += ptrdiff_t(p.lumaPitch) * y;
  if (HasHalfHeightChroma(p.pixelCode))
    for (int i = 1; i < 3; ++i)
      if (band.planes[i]) band.planes[i] += ptrdiff_t(p.chromaPitch) * (y / 2);
  return band;
}

// Holds pointers into the caller's frame, so it must outlive every band; Picture_ConvertBands
// keeps it on its stack across WorkPool_Run.
struct ConvertBands {
  KaColorContext* const* contexts;
  const PictureRef* dst;
  const PictureRef* src;
  int32_t width, height, fieldMask;
  const PictureBandWork* also;
  std::atomic<int32_t> failed;
};

// First line of band b of n: a multiple of 4.
int32_t BandStart(int32_t height, int32_t band, int32_t count) {
  // For 1080 lines in 4 bands the starts are 0, 268, 540 and 808. The 64-bit product cannot
  // overflow.
  return int32_t(int64_t(height / 4) * band / count) * 4;
}

void ConvertBand(void* context, int32_t band, int32_t count) {
  ConvertBands* job = static_cast<ConvertBands*>(context);
  const int32_t first = BandStart(job->height, band, count);
  // The last band runs to the full height, so it also takes the one to three lines left when the
  // height is no multiple of 4.
  const int32_t end = band + 1 == count ? job->height : BandStart(job->height, band + 1, count);
  if (end > first &&
      Picture_Convert(job->contexts[band], FromLine(*job->dst, first), FromLine(*job->src, first),
                      job->width, end - first, job->fieldMask) != KVPROC_OK)
    job->failed.store(1);
  // Runs even when this band's conversion failed, so the extra work is complete whatever the
  // result.
  if (job->also) job->also->fn(job->also->context, band, count);
}

}  // namespace

int32_t Picture_ConvertBands(ka::WorkPool* pool, KaColorContext* const* contexts, int32_t bands,
                             const PictureRef& dst, const PictureRef& src, int32_t width,
                             int32_t height, int32_t fieldMask, const PictureBandWork* also) {
  // Gives every band at least 4 lines; a picture under 8 lines goes through in one call.
  if (bands > height / 4) bands = height / 4;
  if (bands <= 1) {
    const int32_t result = Picture_Convert(contexts[0], dst, src, width, height, fieldMask);
    if (also) also->fn(also->context, 0, 1);
    return result;
  }
  ConvertBands job = {contexts, &dst, &src, width, height, fieldMask, also, {0}};
  ka::WorkPool_Run(pool, bands, ConvertBand, &job);
  return job.failed.load() ? KVPROC_E_PROCESS : KVPROC_OK;
}

namespace {

// The bands made, making them on first use.
int32_t EnsureBands(PictureBands* bands, KaColorContext* own, ka::WorkPool* pool) {
  if (bands->count == 0) {
    // Set before anything is made, so a failure below leaves the count at 1 and later calls stay
    // with one band instead of trying again.
    bands->count = 1;
    const int32_t made = ka::WorkPool_Threads(pool);
    for (int32_t b = 1; b < made; ++b)
      if (Picture_EnsureColor(&bands->colors[b]) != KVPROC_OK) return 1;
    bands->pool = pool;
    bands->count = made;
  }
  // Refreshed on each call that gets this far, because the caller owns this context and may pass
  // another.
  bands->colors[0] = own;
  return bands->count;
}

}  // namespace

int32_t PictureBands_Convert(PictureBands* bands, KaColorContext* own, ka::WorkPool* pool,
                             const PictureRef& dst, const PictureRef& src, int32_t width,
                             int32_t height, int32_t fieldMask, const PictureBandWork* also) {
  if (!pool || EnsureBands(bands, own, pool) <= 1)
    return Picture_ConvertBands(nullptr, &own, 1, dst, src, width, height, fieldMask, also);
  return Picture_ConvertBands(bands->pool, bands->colors, bands->count, dst, src, width, height,
                              fieldMask, also);
}

void PictureBands_Destroy(PictureBands* bands) {
  // Walks the whole array rather than count, since a failed setup leaves count at 1 with some
  // contexts already made.
  for (int32_t b = 1; b < ka::kWorkPoolMaxThreads; ++b) KaColor_Destroy(bands->colors[b]);
  *bands = PictureBands();
}
