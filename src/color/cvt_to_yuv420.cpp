// Packed YUV, RGB and palette pictures to planar 4:2:0 (or RGB to grey):
// two source lines per kernel call, the kernel shape chosen by the field mask
// so that a kept field's luma and chroma lines stay untouched.
#include "color/color_context.h"

using namespace kacolor;

namespace {

enum class Dest { kYuv420, kGrey };

struct KernelPair {
  int first, second;  // slots for even and odd pairs
};

KernelPair ChooseKernels(const ColorConvertRecord* rec, Dest dest) {
  const bool grey = dest == Dest::kGrey;
  if (rec->interlaced)
    return grey ? KernelPair{kRowsLumaPair, kRowsLumaPair} : KernelPair{kRowsPair, kRowsPair};
  switch (rec->fieldMask) {
    case KACOLOR_KEEP_EVEN_LINES:
      return grey ? KernelPair{kRowsOddLuma, kRowsOddLuma}
                  : KernelPair{kRowsOddLuma, kRowsOddLumaChroma};
    case KACOLOR_KEEP_ODD_LINES:
      return grey ? KernelPair{kRowsEvenLuma, kRowsEvenLuma}
                  : KernelPair{kRowsEvenLumaChroma, kRowsEvenLuma};
    default:
      return grey ? KernelPair{kRowsLumaPair, kRowsLumaPair} : KernelPair{kRowsPair, kRowsPair + 1};
  }
}

struct Planes {
  LineWalk src;
  const ColorConvertRecord* rec;
  uint8_t* Luma(int y) const {
    return rec->dstPlane[0] + static_cast<intptr_t>(y) * rec->dstStride[0];
  }
  uint8_t* Chroma(int p, int c) const {
    return rec->dstPlane[p] + static_cast<intptr_t>(c) * rec->dstStride[p];
  }
  const uint8_t* Source(int y) const { return src.first + static_cast<intptr_t>(y) * src.step; }
};

// Points the row context at source lines y and y + gap and destination luma
// lines y and y + gap (gap 0: one line stands for both), with chroma line c.
void Aim(KaColorRowContext& rc, const Planes& pl, Dest dest, int y, int gap, int c) {
  rc.src[0] = pl.Source(y);
  rc.srcStride[0] = gap * pl.src.step;
  rc.dst[0] = pl.Luma(y);
  rc.dstStride[0] = gap * pl.rec->dstStride[0];
  if (dest == Dest::kYuv420) {
    rc.dst[1] = pl.Chroma(1, c);
    rc.dst[2] = pl.Chroma(2, c);
  }
}

void ToYuv420(KaColorContext* ctx, const ColorConvertRecord* rec, const KaColorRowTable* rows,
              bool honourBottomUp, Dest dest) {
  const int h = rec->height & ~1;  // an odd last line is left alone
  const Planes pl{
      TopDown(rec->srcPlane[0], rec->srcStride[0], rec->height, honourBottomUp && rec->srcBottomUp),
      rec};
  const KernelPair k = ChooseKernels(rec, dest);
  KaColorRowContext rc = RowContextFor(ctx);
  rc.width = rec->width;
  if (!rec->interlaced) {
    for (int i = 0; i < h / 2; ++i) {
      Aim(rc, pl, dest, 2 * i, 1, i);
      rows->kernel[(i & 1) ? k.second : k.first](&rc);
    }
    return;
  }
  // Field f holds lines f, f + 2, ...; its pair j reads lines 4j + f and
  // 4j + f + 2 and writes chroma line 2j + f.
  const int fieldLines = h / 2;
  for (int f = 0; f < 2; ++f) {
    if (LineKept(rec->fieldMask, f)) continue;
    const int pairs = fieldLines / 2;
    for (int j = 0; j < pairs; ++j) {
      Aim(rc, pl, dest, 4 * j + f, 2, 2 * j + f);
      rows->kernel[k.first](&rc);
    }
    if (fieldLines & 1) {
      // Height 2 mod 4: each field has one line without a partner. It is
      // converted on its own; field 0's also gives the last chroma line,
      // field 1 owns no chroma line there.
      const int y = 4 * pairs + f, c = 2 * pairs + f;
      const bool withChroma = dest == Dest::kYuv420 && c < h / 2;
      Aim(rc, pl, dest, y, 0, c);
      rows->kernel[withChroma ? kRowsPair : kRowsLumaPair](&rc);
    }
  }
}

// Fills the context's palette table with Y, Cb, Cr of the source palette's
// first entries; later entries keep what an earlier call left.
void BuildYuvPalette(KaColorContext* ctx, const ColorConvertRecord* rec, int maxEntries) {
  int n = rec->srcPalette ? rec->srcPaletteCount : 0;
  if (n > maxEntries) n = maxEntries;
  if (n <= 0) return;
  KaColorRowContext rc = RowContextFor(ctx);
  rc.src[0] = rec->srcPalette;
  rc.dst[0] = ctx->palette;
  rc.width = n;
  ctx->dsp.paletteToYuvLut(&rc);
}

}  // namespace

void KaColor_Cvt_YUY2ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.yuy2Rows, false, Dest::kYuv420);
}
void KaColor_Cvt_UYVYToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.uyvyRows, false, Dest::kYuv420);
}
void KaColor_Cvt_RGB32ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb32Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB24ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb24Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB555ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb555Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB565ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb565Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB1ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  BuildYuvPalette(ctx, rec, 2);
  ToYuv420(ctx, rec, ctx->dsp.pal1Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB4ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  BuildYuvPalette(ctx, rec, 16);
  ToYuv420(ctx, rec, ctx->dsp.pal4Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB8ToYV12(KaColorContext* ctx, const ColorConvertRecord* rec) {
  BuildYuvPalette(ctx, rec, 256);
  ToYuv420(ctx, rec, ctx->dsp.pal8Rows, true, Dest::kYuv420);
}
void KaColor_Cvt_RGB32ToGrey8(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb32Rows, true, Dest::kGrey);
}
void KaColor_Cvt_RGB24ToGrey8(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb24Rows, true, Dest::kGrey);
}
void KaColor_Cvt_RGB555ToGrey8(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb555Rows, true, Dest::kGrey);
}
void KaColor_Cvt_RGB565ToGrey8(KaColorContext* ctx, const ColorConvertRecord* rec) {
  ToYuv420(ctx, rec, ctx->dsp.rgb565Rows, true, Dest::kGrey);
}
