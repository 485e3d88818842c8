// Context lifetime and the conversion entry point: converter cache, matrix
// selection, the two-step path through a temporary YV12 picture, and the
// checks that keep a bad record from touching memory.
#include <string.h>

#include "color/color_context.h"

using namespace kacolor;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(ColorConvertRecord) == 25 * 4, "25 32-bit words");
#endif

namespace {

constexpr size_t kContextAlignment = 64;
constexpr size_t kTempAlignment = 256;

// The planes of a format and the bytes of one line of each, for a picture
// `w` pixels wide.
struct PlaneRows {
  int count;
  int64_t bytes[3];
};

bool RowsOf(int32_t code, int64_t w, PlaneRows* rows) {
  switch (code) {
    case PIXEL_YUY2: case PIXEL_UYVY: case PIXEL_HDYC: *rows = {1, {2 * w}}; return true;
    case PIXEL_YV12: case PIXEL_IYUV: case PIXEL_I420: *rows = {3, {w, w / 2, w / 2}}; return true;
    case PIXEL_NV12: *rows = {2, {w, w & ~int64_t(1)}}; return true;
    case PIXEL_RGB32: case PIXEL_ARGB32: *rows = {1, {4 * w}}; return true;
    case PIXEL_RGB24: *rows = {1, {3 * w}}; return true;
    case PIXEL_RGB565: case PIXEL_RGB555: *rows = {1, {2 * w}}; return true;
    case PIXEL_RGB1: *rows = {1, {(w + 7) / 8}}; return true;
    case PIXEL_RGB4: *rows = {1, {(w + 1) / 2}}; return true;
    case PIXEL_RGB8: case PIXEL_GREY8: *rows = {1, {w}}; return true;
    default: return false;
  }
}

bool SideIsUsable(int32_t code, const uint8_t* const planes[3], const int32_t strides[3],
                  int32_t width) {
  PlaneRows rows;
  if (!RowsOf(code, width, &rows)) return false;
  for (int p = 0; p < rows.count; ++p) {
    if (!planes[p]) return false;
    const int64_t pitch = strides[p] < 0 ? -int64_t(strides[p]) : int64_t(strides[p]);
    if (pitch < rows.bytes[p]) return false;
  }
  return true;
}

bool RecordIsUsable(const ColorConvertRecord* rec) {
  if (rec->width <= 0 || rec->height <= 0) return false;
  const uint8_t* const dst[3] = {rec->dstPlane[0], rec->dstPlane[1], rec->dstPlane[2]};
  return SideIsUsable(rec->dstCode, dst, rec->dstStride, rec->width) &&
         SideIsUsable(rec->srcCode, rec->srcPlane, rec->srcStride, rec->width);
}

void ForgetConverter(KaColorContext* ctx) {
  ctx->converter = nullptr;
  ctx->secondStep = nullptr;
}

// Takes the coefficients the selector names; returns false for a selector
// that names no block (the previous coefficients stay).
bool SelectMatrix(KaColorContext* ctx, uint32_t selector) {
  if (selector == ctx->lastSelector) return true;
  int range = kDefaultRange, matrix = kDefaultMatrix;
  if (selector & 0xFF) {
    range = (selector >> 8) & 0xFF;
    matrix = (selector >> 16) & 0xFF;
    if (range > 1 || matrix < 1 || matrix > 7) return false;
  }
  ctx->coef = ColorMatrixBlock(range, matrix);
  ctx->lastSelector = selector;
  return true;
}

int64_t Align32(int32_t w) { return (static_cast<int64_t>(w) + 31) & ~int64_t(31); }

// Makes sure the temporary YV12 picture holds width x height; sizes are
// computed in 64 bits so a huge picture fails instead of wrapping.
bool ReserveTemp(KaColorContext* ctx, int32_t width, int32_t height) {
  const int64_t need = Align32(width) * height * 3 / 2;
  if (need > INT32_MAX) return false;
  if (ctx->temp && ctx->tempCapacity < need) {
    KaColor_AlignedFree(ctx->temp);
    ctx->temp = nullptr;
    ctx->tempCapacity = 0;
  }
  if (!ctx->temp) {
    ctx->temp =
        static_cast<uint8_t*>(KaColor_AlignedMalloc(static_cast<size_t>(need), kTempAlignment));
    if (!ctx->temp) return false;
    ctx->tempCapacity = static_cast<int32_t>(need);
  }
  return true;
}

void RunTwoSteps(KaColorContext* ctx, const ColorConvertRecord* rec) {
  const int32_t pitch =
      static_cast<int32_t>(Align32(rec->width));  // fits: the picture was reserved
  const intptr_t lumaBytes = static_cast<intptr_t>(pitch) * rec->height;
  ColorConvertRecord first = *rec;
  first.dstCode = PIXEL_YV12;
  first.dstPlane[0] = ctx->temp;
  first.dstPlane[2] = ctx->temp + lumaBytes;  // Cr behind the luma, as YV12 lays it out
  first.dstPlane[1] = ctx->temp + lumaBytes + static_cast<intptr_t>(rec->height / 2) * (pitch / 2);
  first.dstStride[0] = pitch;
  first.dstStride[1] = first.dstStride[2] = pitch / 2;
  first.dstBottomUp = 0;
  first.dstPalette = nullptr;
  first.dstPaletteCount = 0;
  first.fieldMask = 0;  // the whole picture: the caller's mask applies to the result

  ColorConvertRecord second = *rec;
  second.srcCode = first.dstCode;
  for (int p = 0; p < 3; ++p) {
    second.srcPlane[p] = first.dstPlane[p];
    second.srcStride[p] = first.dstStride[p];
  }
  second.srcBottomUp = 0;
  second.srcPalette = nullptr;
  second.srcPaletteCount = 0;

  // The first step leaves an odd last column and line alone, and the second
  // step reads them: clear the picture first, so that they hold zeros rather
  // than whatever an earlier picture or the heap left there.
  if ((rec->width | rec->height) & 1) memset(ctx->temp, 0, static_cast<size_t>(lumaBytes * 3 / 2));
  ctx->converter(ctx, &first);
  ctx->secondStep(ctx, &second);
}

}  // namespace

uint32_t KaColor_InterfaceVersion(void) { return KACOLOR_INTERFACE_VERSION; }

KaColorContext* KaColor_Create(const uint32_t* cpuMask) {
  if (KaColor_InterfaceVersion() != KACOLOR_INTERFACE_VERSION) return nullptr;
  KaColorContext* ctx = static_cast<KaColorContext*>(
      KaColor_AlignedMalloc(sizeof(KaColorContext), kContextAlignment));
  if (!ctx) return nullptr;
  memset(static_cast<void*>(ctx), 0, sizeof *ctx);
  ctx->coef = ColorMatrixBlock(kDefaultRange, kDefaultMatrix);
  const uint32_t mask = cpuMask ? *cpuMask : 0xFFFFFFFFu;
  ctx->cpu = KaColor_DetectCpu();
  KaColor_InitKernels(&ctx->dsp, ctx->cpu & mask);
  return ctx;
}

void KaColor_Destroy(KaColorContext* ctx) {
  if (!ctx) return;
  KaColor_AlignedFree(ctx->temp);
  KaColor_AlignedFree(ctx);
}

int32_t KaColor_Convert(KaColorContext* ctx, const ColorConvertRecord* rec) {
  if (!ctx) return KACOLOR_ERR_NULL_CONTEXT;
  if (!rec) return KACOLOR_ERR_BAD_PICTURE;
  if (rec->dstCode != ctx->lastDstCode || rec->srcCode != ctx->lastSrcCode) ForgetConverter(ctx);
  if (!SelectMatrix(ctx, rec->matrixSelector)) return KACOLOR_ERR_BAD_MATRIX;
  if (ctx->secondStep && (rec->width != ctx->lastWidth || rec->height != ctx->lastHeight))
    ForgetConverter(ctx);
  if ((rec->fieldMask & 3) == 3) return KACOLOR_OK;  // every line stays as it is

  if (!ctx->converter) {
    ctx->secondStep = nullptr;
    ctx->converter = KaColor_SelectConverter(rec->dstCode, rec->srcCode);
    ctx->lastDstCode = rec->dstCode;
    ctx->lastSrcCode = rec->srcCode;
  }
  if (!ctx->converter) {
    KaColorConverter first = KaColor_SelectConverter(PIXEL_YV12, rec->srcCode);
    KaColorConverter second = KaColor_SelectConverter(rec->dstCode, PIXEL_YV12);
    if (!first || !second) return KACOLOR_ERR_NO_CONVERTER;
    if (!RecordIsUsable(rec)) return KACOLOR_ERR_BAD_PICTURE;
    if (!ReserveTemp(ctx, rec->width, rec->height)) {
      ForgetConverter(ctx);
      return KACOLOR_ERR_OUT_OF_MEMORY;
    }
    ctx->converter = first;
    ctx->secondStep = second;
    ctx->lastWidth = rec->width;
    ctx->lastHeight = rec->height;
  } else if (!RecordIsUsable(rec)) {
    return KACOLOR_ERR_BAD_PICTURE;
  }

  if (ctx->secondStep)
    RunTwoSteps(ctx, rec);
  else
    ctx->converter(ctx, rec);
  ctx->dsp.endSimd();
  return KACOLOR_OK;
}
