// Planar 4:2:0 to packed YUV and RGB: one kernel call per destination line,
// the chroma line chosen by progressive pairs or by field ownership.
#include "color/color_context.h"

using namespace kacolor;

namespace {

// Chroma line of top-down line y. Progressive: lines 2k and 2k+1 share
// chroma line k. Interlaced: field f = y & 1 owns chroma lines f, f + 2, ...
// and its rows use them in pairs.
int ChromaLineOf(int y, bool interlaced, int chromaLines) {
  if (!interlaced) return y >> 1;
  const int f = y & 1;
  int c = 2 * (y >> 2) + f;
  // When the height is 2 mod 4, field 1's last line has no chroma line of
  // its own (it would be one past the plane); it reuses the field's previous
  // one. A two-line picture has only line 0.
  if (c >= chromaLines) c -= 2;
  return c < 0 ? 0 : c;
}

void Yuv420ToPacked(KaColorContext* ctx, const ColorConvertRecord* rec, KaColorRowKernel kernel,
                    bool honourBottomUp, uint32_t alpha) {
  const int h = rec->height & ~1;  // an odd last line has no chroma of its own: left alone
  const bool interlaced = rec->interlaced != 0;
  const LineWalk dst =
      TopDown(rec->dstPlane[0], rec->dstStride[0], rec->height, honourBottomUp && rec->dstBottomUp);
  KaColorRowContext rc = RowContextFor(ctx);
  rc.width = rec->width;
  rc.alpha = alpha;
  for (int y = 0; y < h; ++y) {
    // Field f of an interlaced picture is its lines of parity f, so one test
    // serves both kinds of picture.
    if (LineKept(rec->fieldMask, y)) continue;
    const int c = ChromaLineOf(y, interlaced, h / 2);
    rc.dst[0] = dst.first + static_cast<intptr_t>(y) * dst.step;
    rc.src[0] = rec->srcPlane[0] + static_cast<intptr_t>(y) * rec->srcStride[0];
    rc.src[1] = rec->srcPlane[1] + static_cast<intptr_t>(c) * rec->srcStride[1];
    rc.src[2] = rec->srcPlane[2] + static_cast<intptr_t>(c) * rec->srcStride[2];
    kernel(&rc);
  }
}

}  // namespace

void KaColor_Cvt_YV12ToYUY2(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToYuy2, false, 0);
}
void KaColor_Cvt_YV12ToUYVY(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToUyvy, false, 0);
}
void KaColor_Cvt_YV12ToRGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToRgb32, true, 0);
}
void KaColor_Cvt_YV12ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToArgb32, true, 0xFFFFFFFFu);
}
void KaColor_Cvt_YV12ToRGB24(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToRgb24, true, 0);
}
void KaColor_Cvt_YV12ToRGB555(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToRgb555, true, 0);
}
void KaColor_Cvt_YV12ToRGB565(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Yuv420ToPacked(ctx, rec, ctx->dsp.yuv420ToRgb565, true, 0);
}
