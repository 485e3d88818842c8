// Sample moves without matrix arithmetic: planar 4:2:0 copies, NV12 to and
// from planar, grey to and from luma, packed 4:2:2 copies, and the blank
// palette pictures that stand in for YUV to palette conversion.
#include <string.h>

#include "color/color_context.h"

using namespace kacolor;

namespace {

inline uint8_t* Line(uint8_t* plane, int32_t stride, int y) {
  return plane + static_cast<intptr_t>(y) * stride;
}
inline const uint8_t* Line(const uint8_t* plane, int32_t stride, int y) {
  return plane + static_cast<intptr_t>(y) * stride;
}

// Walks a 4:2:0 picture in pairs of lines (an odd last line is left alone).
// The field mask keeps luma lines by parity and chroma lines by the field
// that owns them in interlaced 4:2:0 (chroma line k belongs to field k & 1),
// so one field of a picture can replace the same field of another.
template <class LumaOp, class ChromaOp>
void Walk420(const ColorConvertRecord* rec, LumaOp luma, ChromaOp chroma) {
  const int pairs = rec->height / 2;
  for (int i = 0; i < pairs; ++i) {
    for (int y = 2 * i; y < 2 * i + 2; ++y)
      if (!LineKept(rec->fieldMask, y)) luma(y);
    if (!LineKept(rec->fieldMask, i)) chroma(i);
  }
}

void CopyLumaLine(const ColorConvertRecord* rec, int y) {
  memcpy(Line(rec->dstPlane[0], rec->dstStride[0], y), Line(rec->srcPlane[0], rec->srcStride[0], y),
         rec->width);
}

// Single lines in memory order, each skipped by its parity.
template <class LineOp>
void WalkLines(const ColorConvertRecord* rec, LineOp op) {
  for (int y = 0; y < rec->height; ++y)
    if (!LineKept(rec->fieldMask, y)) op(y);
}

void BlankPalettePicture(const ColorConvertRecord* rec, int lineBytes) {
  WalkLines(rec,
            [&](int y) { memset(Line(rec->dstPlane[0], rec->dstStride[0], y), 0, lineBytes); });
  if (rec->dstPalette && rec->dstPaletteCount > 0) memset(rec->dstPalette, 0, 4);
}

}  // namespace

void KaColor_Cvt_YV12ToYV12(KaColorContext*, const ColorConvertRecord* rec) {
  const int cw = rec->width / 2;
  Walk420(rec, [&](int y) { CopyLumaLine(rec, y); },
          [&](int c) {
            for (int p = 1; p <= 2; ++p)
              memcpy(Line(rec->dstPlane[p], rec->dstStride[p], c),
                     Line(rec->srcPlane[p], rec->srcStride[p], c), cw);
          });
}

void KaColor_Cvt_YV12ToNV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  KaColorRowContext rc = RowContextFor(ctx);
  rc.width = rec->width;
  Walk420(rec, [&](int y) { CopyLumaLine(rec, y); },
          [&](int c) {
            rc.dst[1] = Line(rec->dstPlane[1], rec->dstStride[1], c);
            rc.src[1] = Line(rec->srcPlane[1], rec->srcStride[1], c);
            rc.src[2] = Line(rec->srcPlane[2], rec->srcStride[2], c);
            ctx->dsp.interleaveChroma(&rc);
          });
}

void KaColor_Cvt_NV12ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  KaColorRowContext rc = RowContextFor(ctx);
  rc.width = rec->width;
  Walk420(rec, [&](int y) { CopyLumaLine(rec, y); },
          [&](int c) {
            rc.src[1] = Line(rec->srcPlane[1], rec->srcStride[1], c);
            rc.dst[1] = Line(rec->dstPlane[1], rec->dstStride[1], c);
            rc.dst[2] = Line(rec->dstPlane[2], rec->dstStride[2], c);
            ctx->dsp.deinterleaveChroma(&rc);
          });
}

void KaColor_Cvt_NV12ToNV12(KaColorContext*, const ColorConvertRecord* rec) {
  const int chromaBytes = rec->width & ~1;
  Walk420(
      rec, [&](int y) { CopyLumaLine(rec, y); },
      [&](int c) {
        memcpy(Line(rec->dstPlane[1], rec->dstStride[1], c),
               Line(rec->srcPlane[1], rec->srcStride[1], c), chromaBytes);
      });
}

void KaColor_Cvt_YV12ToGrey8(KaColorContext*, const ColorConvertRecord* rec) {
  Walk420(rec, [&](int y) { CopyLumaLine(rec, y); }, [](int) {});
}

void KaColor_Cvt_Grey8ToYV12(KaColorContext*, const ColorConvertRecord* rec) {
  const int cw = rec->width / 2;
  Walk420(rec, [&](int y) { CopyLumaLine(rec, y); },
          [&](int c) {
            memset(Line(rec->dstPlane[1], rec->dstStride[1], c), 128, cw);
            memset(Line(rec->dstPlane[2], rec->dstStride[2], c), 128, cw);
          });
}

void KaColor_Cvt_YUY2ToYUY2(KaColorContext*, const ColorConvertRecord* rec) {
  const size_t bytes = static_cast<size_t>(rec->width) * 2;
  WalkLines(rec, [&](int y) {
    memcpy(Line(rec->dstPlane[0], rec->dstStride[0], y),
           Line(rec->srcPlane[0], rec->srcStride[0], y), bytes);
  });
}

void KaColor_Cvt_YV12ToRGB1(KaColorContext*, const ColorConvertRecord* rec) {
  BlankPalettePicture(rec, (rec->width + 7) / 8);
}
void KaColor_Cvt_YV12ToRGB4(KaColorContext*, const ColorConvertRecord* rec) {
  BlankPalettePicture(rec, (rec->width + 1) / 2);
}
void KaColor_Cvt_YV12ToRGB8(KaColorContext*, const ColorConvertRecord* rec) {
  BlankPalettePicture(rec, rec->width);
}
