/*
 * Builds and frees the upscaling context, stores incoming frames in its ring and runs the upscale
 * of one stored frame. Every buffer is entered in one list in the context, so a half-built context
 * and a finished one are freed the same way. Adding a frame copies its planes and repeats their
 * edges outwards; upscaling points the current planes at a ring entry and runs interpolation,
 * motion search, composition and synthesis over them. The two calls share the ring but move
 * separate write and read indices, both starting at entry 0, so the caller's order of calls
 * decides which frame an upscale sees.
 */
#include "superres/superres_context.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/cpu/cpu_probe.h"

namespace {

// Its address is the consumed tag: no caller value can equal it.
const char kConsumed = 0;

constexpr int32_t kPadding = 12;       // pixels and lines copied around a plane
constexpr int32_t kRingOriginLine = 24;
constexpr int32_t kOriginColumn = 16;
// 24 of these lines lie above the origin and at least 24 below the picture. That holds the 12
// lines of top padding and the 12 to 19 lines of bottom padding.
constexpr int32_t kRingExtraLines = 48;
constexpr int32_t kDoubledOriginLine = 16;
constexpr int32_t kDoubledExtraLines = 96;
// Larger pictures would overflow the 32-bit plane sizes.
constexpr int32_t kMaxSide = 8192;

int32_t Align16(int32_t v) { return (v + 15) & ~15; }
int32_t RoundUpEven(int32_t v) { return (v + 1) & ~1; }

// Zeroed, so that bytes no pass writes read the same in every context.
void* Allocate(SuperRes2xContext* ctx, size_t bytes) {
  // A buffer that could not be listed would never be freed, so a full list counts as a failed
  // allocation.
  if (ctx->bufferCount >= kSrMaxBuffers) return nullptr;
  // A request for zero bytes asks for one, because calloc may answer zero with null, which the
  // callers take for failure.
  void* p = std::calloc(1, bytes ? bytes : 1);
  if (p) ctx->buffers[ctx->bufferCount++] = p;
  return p;
}

// The result points inside the buffer, at pixel (0, 0), so it must not be passed to free; the list
// keeps the base address. Negative offsets reach the padding above and to the left.
uint8_t* AllocatePlane(SuperRes2xContext* ctx, int32_t pitch, int32_t lines, int32_t originLine) {
  uint8_t* p = static_cast<uint8_t*>(Allocate(ctx, size_t(pitch) * size_t(lines)));
  return p ? p + originLine * pitch + kOriginColumn : nullptr;
}

void FreeAll(SuperRes2xContext* ctx) {
  for (int32_t i = 0; i < ctx->bufferCount; ++i) std::free(ctx->buffers[i]);
  std::free(ctx);
}

// Stops at the first failure and leaves what it already got in the list; the caller must then call
// FreeAll.
bool AllocateAll(SuperRes2xContext* ctx) {
  const int32_t w = ctx->width, h = ctx->height;
  const int32_t lp = ctx->lumaPitch, cp = ctx->chromaPitch;
  const int32_t lumaLines = Align16(h) + kRingExtraLines;
  const int32_t chromaLines = Align16(h / 2) + kRingExtraLines;
  const size_t lumaWindows = size_t(ctx->lumaRows) * ctx->lumaCols;
  const size_t chromaWindows = size_t(ctx->chromaRows) * ctx->chromaCols;
  (void)w;

  for (int i = 0; i < 2; ++i)
    if (!(ctx->composeBlock[i] = static_cast<uint8_t*>(Allocate(ctx, 256)))) return false;
  // A band is 16 lines of twice the plane pitch, hence 32 x pitch. Band 0 has the luma pitch
  // because it serves luma and then U; band 1 holds only V.
  if (!(ctx->band[0] = static_cast<uint8_t*>(Allocate(ctx, size_t(32) * lp)))) return false;
  if (!(ctx->band[1] = static_cast<uint8_t*>(Allocate(ctx, size_t(32) * cp)))) return false;
  ctx->ring = static_cast<SuperRes2xRingEntry*>(
      Allocate(ctx, sizeof(SuperRes2xRingEntry) * size_t(ctx->ringSize)));
  if (!ctx->ring) return false;
  for (int plane = 0; plane < 3; ++plane)
    for (int phase = 0; phase < 3; ++phase) {
      // Four entries per window, one for each quadrant, indexed window * 4 + quadrant. The zeroed
      // table starts with null positions, which composition reads as no sample.
      const size_t n = 4 * (plane == 0 ? lumaWindows : chromaWindows);
      ctx->samplePos[plane][phase] =
          static_cast<const uint8_t**>(Allocate(ctx, n * sizeof(const uint8_t*)));
      if (!ctx->samplePos[plane][phase]) return false;
    }
  for (int kind = 0; kind < 2; ++kind)
    for (int phase = 0; phase < 3; ++phase) {
      const size_t n = 4 * (kind == 0 ? lumaWindows : chromaWindows);
      ctx->sampleCost[kind][phase] = static_cast<int32_t*>(Allocate(ctx, n * sizeof(int32_t)));
      if (!ctx->sampleCost[kind][phase]) return false;
    }
  // These planes share pitch and origin with the ring planes, so composition uses one offset for
  // both.
  uint8_t** phases[3] = {ctx->rightPhase, ctx->downPhase, ctx->diagPhase};
  for (uint8_t** phase : phases)
    for (int plane = 0; plane < 3; ++plane) {
      phase[plane] = plane == 0 ? AllocatePlane(ctx, lp, lumaLines, kRingOriginLine)
                                : AllocatePlane(ctx, cp, chromaLines, kRingOriginLine);
      if (!phase[plane]) return false;
    }
  for (int32_t i = 0; i < ctx->ringSize; ++i) {
    SuperRes2xRingEntry& e = ctx->ring[i];
    e.Y = AllocatePlane(ctx, lp, lumaLines, kRingOriginLine);
    e.U = AllocatePlane(ctx, cp, chromaLines, kRingOriginLine);
    e.V = AllocatePlane(ctx, cp, chromaLines, kRingOriginLine);
    e.lumaVectors = static_cast<SuperRes2xVector*>(
        Allocate(ctx, lumaWindows * sizeof(SuperRes2xVector)));
    e.chromaVectors = static_cast<SuperRes2xVector*>(
        Allocate(ctx, chromaWindows * sizeof(SuperRes2xVector)));
    if (!e.Y || !e.U || !e.V || !e.lumaVectors || !e.chromaVectors) return false;
    // An entry that was never filled hands back the consumed tag.
    e.tag = &kConsumed;
  }
  uint8_t** doubled[2] = {ctx->planesA, ctx->planesB};
  for (uint8_t** planes : doubled) {
    planes[0] = AllocatePlane(ctx, 2 * lp, 2 * Align16(h) + kDoubledExtraLines, kDoubledOriginLine);
    planes[1] =
        AllocatePlane(ctx, 2 * cp, 2 * Align16(h / 2) + kDoubledExtraLines, kDoubledOriginLine);
    planes[2] =
        AllocatePlane(ctx, 2 * cp, 2 * Align16(h / 2) + kDoubledExtraLines, kDoubledOriginLine);
    if (!planes[0] || !planes[1] || !planes[2]) return false;
  }
  return true;
}

void CopyPlane(uint8_t* dst, int32_t dstPitch, const uint8_t* src, int32_t srcStride,
               int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(dst + y * dstPitch, src + ptrdiff_t(y) * srcStride, size_t(width));
}

// Current-frame selection: the entry being upscaled becomes the current
// frame whose planes the stages of the pass read.
void SuperRes2xSelectCurrent(SuperRes2xContext* ctx, const SuperRes2xRingEntry& e) {
  ctx->curPlanes[0] = e.Y;
  ctx->curPlanes[1] = e.U;
  ctx->curPlanes[2] = e.V;
}

// The test is called afresh each time, up to four times in one upscale.
bool StopAsked(SuperRes2xContext* ctx) { return ctx->stop && ctx->stop(ctx->stopUser) != 0; }

// Runs one step of an upscale unless a stop was asked first.
bool Step(SuperRes2xContext* ctx, void (*step)(SuperRes2xContext*)) {
  if (StopAsked(ctx)) return false;
  step(ctx);
  return true;
}

}  // namespace

extern "C" const void* const SuperRes2xConsumedTag = &kConsumed;

// Leaves 12 bytes on the left and at least 20 on the right. Width 100 gives 112 + 32 = 144, of
// which 32 are right padding.
int32_t SuperRes2xPlanePitch(int32_t width) { return Align16(width) + 32; }

// Returns 12 to 19, the least that makes height plus padding a multiple of 8: height 20 gives 12
// (32 lines), height 21 gives 19 (40 lines).
int32_t SuperRes2xBottomPadding(int32_t height) {
  int32_t c = kPadding;
  while ((height + c) % 8 != 0) ++c;
  return c;
}

void SuperRes2xPadPlane(uint8_t* origin, int32_t pitch, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  // Each line's right padding runs up to where the next line's left padding
  // starts, so the padded lines form one continuous run of bytes.
  const int32_t right = pitch - kPadding - width;
  // The sides come first: the rows added above and below are copies of whole lines with their side
  // padding already in place.
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* line = origin + y * pitch;
    std::memset(line - kPadding, line[0], kPadding);
    std::memset(line + width, line[width - 1], size_t(right));
  }
  const uint8_t* first = origin - kPadding;
  for (int32_t y = 1; y <= kPadding; ++y)
    std::memcpy(origin - kPadding - y * pitch, first, size_t(pitch));
  const uint8_t* last = origin - kPadding + (height - 1) * pitch;
  const int32_t below = SuperRes2xBottomPadding(height);
  for (int32_t y = 1; y <= below; ++y)
    std::memcpy(origin - kPadding + (height - 1 + y) * pitch, last, size_t(pitch));
}

SuperRes2xContext* SuperRes2x_CreateWithFeatures(int32_t width, int32_t height, int32_t history,
                                                 uint32_t edx) {
  // A side of 1 would leave the chroma planes with a side of 0.
  if (width < 2 || height < 2 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (history < 0) history = 0;
  if (history > kSrMaxHistory) history = kSrMaxHistory;
  // Zeroing also sets both ring indices and the frame count to 0 and the stop test to null.
  SuperRes2xContext* ctx =
      static_cast<SuperRes2xContext*>(std::calloc(1, sizeof(SuperRes2xContext)));
  if (!ctx) return nullptr;
  SuperRes2xFillTable(&ctx->dsp, edx);
  ctx->width = width;
  ctx->height = height;
  ctx->chromaCols = SuperRes2xWindowCount(width / 2);
  ctx->chromaRows = RoundUpEven(SuperRes2xWindowCount(height / 2));
  ctx->lumaCols = SuperRes2xWindowCount(width);
  ctx->lumaRows = RoundUpEven(SuperRes2xWindowCount(height));
  ctx->lumaPitch = SuperRes2xPlanePitch(width);
  ctx->chromaPitch = SuperRes2xPlanePitch(width / 2);
  ctx->ringSize = history + 1;
  if (!AllocateAll(ctx)) {
    FreeAll(ctx);
    return nullptr;
  }
  return ctx;
}

extern "C" SuperRes2xContext* SuperRes2x_Create(int32_t width, int32_t height, int32_t history) {
  // Without CPUID the feature word is empty: the portable kernels only.
  return SuperRes2x_CreateWithFeatures(width, height, history, kaplat::ReadCpuid().edx1);
}

extern "C" void SuperRes2x_Destroy(SuperRes2xContext* ctx) {
  if (ctx) FreeAll(ctx);
}

extern "C" int32_t SuperRes2x_AddFrame(SuperRes2xContext* ctx, const uint8_t* const planes[3],
                                       int32_t lumaStride, void* tag, int32_t interlaced) {
  // Fields would be read with twice the pitch, beyond the planes' padding.
  if (!ctx || !planes || !planes[0] || !planes[1] || !planes[2] || interlaced) return -1;
  SuperRes2xRingEntry& e = ctx->ring[ctx->writeIndex];
  const int32_t w = ctx->width, h = ctx->height;
  const int32_t chromaStride = lumaStride / 2;
  CopyPlane(e.Y, ctx->lumaPitch, planes[0], lumaStride, w, h);
  CopyPlane(e.U, ctx->chromaPitch, planes[1], chromaStride, w / 2, h / 2);
  CopyPlane(e.V, ctx->chromaPitch, planes[2], chromaStride, w / 2, h / 2);
  // Padding repeats the edge pixels, so it must follow the copy.
  SuperRes2xPadPlane(e.Y, ctx->lumaPitch, w, h);
  SuperRes2xPadPlane(e.U, ctx->chromaPitch, w / 2, h / 2);
  SuperRes2xPadPlane(e.V, ctx->chromaPitch, w / 2, h / 2);
  e.tag = tag;
  e.interlaced = 0;
  // Once the ring is full, the next frame overwrites the oldest entry, tag included.
  ctx->writeIndex = (ctx->writeIndex + 1) % ctx->ringSize;
  ++ctx->frameCount;
  return 0;
}

extern "C" void SuperRes2x_SetStop(SuperRes2xContext* ctx, SuperRes2xStopFn stop, void* user) {
  if (!ctx) return;
  ctx->stop = stop;
  ctx->stopUser = user;
}

extern "C" int32_t SuperRes2x_Upscale(SuperRes2xContext* ctx, uint8_t* const out[3],
                                      void** tagOut, int32_t outStride) {
  if (!ctx || !out || !out[0] || !out[1] || !out[2]) return -1;
  // A narrower stride would make the doubled lines overlap in the caller's
  // buffer; a wider one of either sign is the caller's layout.
  const int64_t magnitude = outStride < 0 ? -int64_t(outStride) : outStride;
  // The 64-bit magnitude keeps the negation of the smallest int32 from overflowing. For width 720,
  // strides of 1440 and -1440 pass and 1439 is refused.
  if (magnitude < 2 * int64_t(ctx->width)) return -1;
  SuperRes2xRingEntry& e = ctx->ring[ctx->readIndex];
  ctx->interlaced = 0;
  for (int i = 0; i < 3; ++i) ctx->outPlanes[i] = out[i];
  // Create rounded the row counts up to even when it sized the tables; the pass walks the exact
  // counts, so 5 rows of windows use 5 of 6 allocated.
  ctx->lumaRows = SuperRes2xWindowCount(ctx->height);
  ctx->chromaRows = SuperRes2xWindowCount(ctx->height / 2);
  SuperRes2xSelectCurrent(ctx, e);
  // Each step takes about a quarter of the upscale: a caller that gives up
  // waits for one step at most.
  const bool whole = Step(ctx, SuperRes2xInterpolateFrame) && Step(ctx, SuperRes2xMotionSearch) &&
                     Step(ctx, SuperRes2xCompose) && !StopAsked(ctx);
  if (whole) SuperRes2xSynthesize(ctx, outStride);
  // Called on the stopped path too, before either return; the table may have no such function.
  if (ctx->dsp.endSimd) ctx->dsp.endSimd();
  // Tag and read index are untouched, so the next call starts again on the same entry.
  if (!whole) return -2;
  if (tagOut) *tagOut = const_cast<void*>(e.tag);
  // Must follow the hand-back above, or the caller would get the marker. Only the tag changes; the
  // entry keeps its pixels for the upscales of other frames.
  e.tag = &kConsumed;
  ctx->readIndex = (ctx->readIndex + 1) % ctx->ringSize;
  // With 3 entries, successive upscales return 0, 0, 1; with history 0 each completed one returns
  // 1.
  return ctx->readIndex == 0 ? 1 : 0;
}
