// RGB repacking, palette expansion and copies, and RGB32 to YUY2: one row
// kernel (or copy) per line, no detour through YUV.
#include <string.h>

#include "color/color_context.h"

using namespace kacolor;

namespace {

enum class MaskOrder {
  kTopDown,  // field mask bits refer to top-down lines of the picture
  kMemory,   // field mask bits refer to the parity of destination lines in memory
};

// The destination is walked forward in memory; the source backwards when
// exactly one side is stored bottom-up, which shows the picture the same way
// up on both sides.
template <class LineOp>
void WalkRgbLines(const ColorConvertRecord* rec, bool flipSource, MaskOrder order, LineOp op) {
  const LineWalk src = TopDown(rec->srcPlane[0], rec->srcStride[0], rec->height, flipSource);
  int32_t mask = rec->fieldMask;
  if (order == MaskOrder::kTopDown && rec->dstBottomUp)
    mask = ((mask & KACOLOR_KEEP_EVEN_LINES) << 1) | ((mask & KACOLOR_KEEP_ODD_LINES) >> 1);
  for (int y = 0; y < rec->height; ++y) {
    // A kept line never reaches op, so its destination bytes stay as they were.
    if (LineKept(mask, y)) continue;
    // Widening y first does the multiplication at pointer width, so offsets in large pictures
    // don't overflow 32 bits.
    op(rec->dstPlane[0] + static_cast<intptr_t>(y) * rec->dstStride[0],
       src.first + static_cast<intptr_t>(y) * src.step);
  }
}

bool SidesDiffer(const ColorConvertRecord* rec) {
  // Comparing with 0 first makes any two nonzero flags equal. Two bottom-up sides therefore count
  // as alike and are copied without a flip.
  return (rec->srcBottomUp != 0) != (rec->dstBottomUp != 0);
}

void CopyLines(const ColorConvertRecord* rec, size_t bytesPerPixel) {
  // Only pixel bytes are copied, so stride padding in the destination is untouched: 5 pixels of 3
  // bytes move 15 bytes.
  const size_t bytes = bytesPerPixel * static_cast<size_t>(rec->width);
  WalkRgbLines(rec, SidesDiffer(rec), MaskOrder::kTopDown,
               [bytes](uint8_t* d, const uint8_t* s) { memcpy(d, s, bytes); });
}

void RunRowKernel(KaColorContext* ctx, const ColorConvertRecord* rec, KaColorRowKernel kernel,
                  bool flipSource, MaskOrder order, uint32_t alpha) {
  // One context serves the whole picture; width and alpha are set once, and the lambda changes
  // just the two line pointers before each kernel call.
  KaColorRowContext rc = RowContextFor(ctx);
  rc.width = rec->width;
  rc.alpha = alpha;
  WalkRgbLines(rec, flipSource, order, [&](uint8_t* d, const uint8_t* s) {
    rc.dst[0] = d;
    rc.src[0] = s;
    kernel(&rc);
  });
}

void Repack(KaColorContext* ctx, const ColorConvertRecord* rec, KaColorRowKernel kernel,
            uint32_t alpha) {
  RunRowKernel(ctx, rec, kernel, SidesDiffer(rec), MaskOrder::kTopDown, alpha);
}

// Working palette for expansion: B, G, R of the source's first entries and
// the destination's fourth byte; later entries keep earlier contents.
void ExpandPalette(KaColorContext* ctx, const ColorConvertRecord* rec, KaColorRowKernel kernel,
                   int maxEntries, uint8_t fourth) {
  // A null palette counts as zero entries. The lines are still converted, using whatever
  // ctx->palette already holds.
  int n = rec->srcPalette ? rec->srcPaletteCount : 0;
  if (n > maxEntries) n = maxEntries;
  for (int i = 0; i < n; ++i) {
    // Three bytes are copied so that the source's own fourth byte can't replace the value the
    // caller chose.
    memcpy(ctx->palette + 4 * i, rec->srcPalette + 4 * i, 3);
    ctx->palette[4 * i + 3] = fourth;
  }
  // The palette must be filled before this call, because ctx->palette is shared with the Y, Cb, Cr
  // table built for 4:2:0 output.
  RunRowKernel(ctx, rec, kernel, SidesDiffer(rec), MaskOrder::kMemory, 0);
}

void CopyPalettePicture(const ColorConvertRecord* rec, size_t lineBytes, int maxEntries) {
  // Neither bottom-up flag is consulted: lines keep their memory order.
  WalkRgbLines(rec, false, MaskOrder::kMemory,
               [lineBytes](uint8_t* d, const uint8_t* s) { memcpy(d, s, lineBytes); });
  if (!rec->dstPalette || !rec->srcPalette) return;
  // The smallest of the three limits wins: room for 256, a maximum of 16 and 10 source entries
  // copy 10 entries, or 40 bytes.
  int n = rec->dstPaletteCount;
  if (n > maxEntries) n = maxEntries;
  if (n > rec->srcPaletteCount) n = rec->srcPaletteCount;
  // A negative count would turn into a huge size_t, hence the test.
  if (n > 0) memcpy(rec->dstPalette, rec->srcPalette, 4 * static_cast<size_t>(n));
}

constexpr uint32_t kOpaque = 0xFFFFFFFFu;

}  // namespace

// The fourth byte of each pixel is copied along unchanged.
void KaColor_Cvt_RGB32ToRGB32(KaColorContext*, const ColorConvertRecord* rec) { CopyLines(rec, 4); }
void KaColor_Cvt_RGB24ToRGB24(KaColorContext*, const ColorConvertRecord* rec) { CopyLines(rec, 3); }
void KaColor_Cvt_RGB565ToRGB565(KaColorContext*, const ColorConvertRecord* rec) {
  CopyLines(rec, 2);
}

void KaColor_Cvt_RGB32ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Repack(ctx, rec, ctx->dsp.copy32SetAlpha, kOpaque);
}
void KaColor_Cvt_RGB32ToRGB24(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Repack(ctx, rec, ctx->dsp.rgb32To24, 0);
}
void KaColor_Cvt_RGB24ToRGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Repack(ctx, rec, ctx->dsp.rgb24To32, 0);
}
void KaColor_Cvt_RGB24ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  Repack(ctx, rec, ctx->dsp.rgb24To32Alpha, kOpaque);
}

void KaColor_Cvt_RGB1ToRGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal1To32, 2, 0);
}
void KaColor_Cvt_RGB4ToRGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal4To32, 16, 0);
}
void KaColor_Cvt_RGB8ToRGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal8To32, 256, 0);
}
// Same kernel as for RGB32; the opaque value travels in the palette's fourth byte, since
// ExpandPalette passes alpha as 0.
void KaColor_Cvt_RGB1ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal1To32, 2, 0xFF);
}
void KaColor_Cvt_RGB4ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal4To32, 16, 0xFF);
}
void KaColor_Cvt_RGB8ToARGB32(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal8To32, 256, 0xFF);
}
void KaColor_Cvt_RGB1ToRGB24(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal1To24, 2, 0xFF);
}
void KaColor_Cvt_RGB4ToRGB24(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal4To24, 16, 0xFF);
}
void KaColor_Cvt_RGB8ToRGB24(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ExpandPalette(ctx, rec, ctx->dsp.pal8To24, 256, 0xFF);
}

void KaColor_Cvt_RGB1ToRGB1(KaColorContext*, const ColorConvertRecord* rec) {
  // Rounds up to whole bytes: 10 pixels take 2 bytes, and the 6 spare bits are copied too.
  CopyPalettePicture(rec, (static_cast<size_t>(rec->width) + 7) >> 3, 2);
}
void KaColor_Cvt_RGB4ToRGB4(KaColorContext*, const ColorConvertRecord* rec) {
  CopyPalettePicture(rec, (static_cast<size_t>(rec->width) + 1) >> 1, 16);
}
void KaColor_Cvt_RGB8ToRGB8(KaColorContext*, const ColorConvertRecord* rec) {
  CopyPalettePicture(rec, static_cast<size_t>(rec->width), 256);
}

// Only the source's flag counts: YUY2 has no bottom-up form.
void KaColor_Cvt_RGB32ToYUY2(KaColorContext* ctx, const ColorConvertRecord* rec) {
  // The destination is never flipped, so memory order and top-down order are the same here and the
  // mask needs no swap.
  RunRowKernel(ctx, rec, ctx->dsp.rgb32ToYuy2, rec->srcBottomUp != 0, MaskOrder::kMemory, 0);
}
