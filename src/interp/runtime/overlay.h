// The debug overlay: drawing primitives on 8-bit planes, the built-in bitmap
// font, a bounded text formatter, and the three overlays that a render task
// draws into its output luma plane (split-screen divider, motion vectors,
// statistics text).
#pragma once
#include <stdint.h>

struct TweenerWorker;

// The font in the BFF2 layout: magic 0xBF 0xF2, image width, image height,
// cell width, cell height (int32 little-endian each), bits per pixel, the
// code of cell 0, 256 advance widths, then the 8-bit glyph image row by row.
enum {
  kTweenerFontHeaderBytes = 276,
  kTweenerFontImageWidth = 256,
  kTweenerFontImageHeight = 128,
  kTweenerFontBytes = kTweenerFontHeaderBytes + kTweenerFontImageWidth * kTweenerFontImageHeight,
};
struct TweenerFontData {
  uint8_t bytes[kTweenerFontBytes];
};
extern const TweenerFontData TweenerFont;

// Clip limits W and H compare as unsigned, so negative positions are never
// drawn. The glyph paints its whole width x cell-height box: ink in colour,
// background 0. Returns the advance width, 0 for a character without a cell.
int32_t TweenerDrawGlyph(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x, int32_t y,
                         int8_t c, uint8_t colour);
// Bresenham line of max(|dx|, |dy|) + 1 samples from p; no clipping.
void TweenerDrawLine(uint8_t* p, int32_t stride, int32_t dx, int32_t dy, uint8_t value);
// Columns x0 .. x1 - 1 of rows y0 .. y1 - 1, clipped to W x H.
void TweenerFillRect(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1, uint8_t value);
// Lines end at a line feed; every glyph is followed by one black column and
// every ended line by a black strip two rows high. A character without a
// glyph ends the text.
void TweenerDrawText(uint8_t* plane, int32_t stride, int32_t W, int32_t H, int32_t x, int32_t y,
                     const char* text, uint8_t colour);
// printf-style into at most size bytes including the NUL: the characters
// written, or -1 when the format fails or the text does not fit (the buffer
// then holds a NUL-terminated prefix when size > 0).
int32_t TweenerFormatText(char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void TweenerDrawMotionVectors(TweenerWorker* worker);
void TweenerDrawStats(TweenerWorker* worker);
void TweenerDrawSplitDivider(TweenerWorker* worker);
