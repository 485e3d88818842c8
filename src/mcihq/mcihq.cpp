// The interface of the high-quality interpolator: creation with every buffer
// it will need, the per-call order of work, and destruction.
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "mcihq/mcihq_context.h"
#include "mcihq/mcihq_render.h"

namespace {

// Every buffer size is worked out in 64 bits; larger ones are refused.
constexpr uint64_t kMaxBytes = uint64_t(1) << 31;
constexpr int32_t kDefaultDenominator = 4096;

// Zero bytes (no blocks) is a valid size, not a failed allocation.
void* Allocate(uint64_t bytes, bool zeroed) {
  const size_t n = bytes ? static_cast<size_t>(bytes) : 1;
  return zeroed ? calloc(n, 1) : malloc(n);
}

uint8_t* Align128(void* p) {
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + 127) & ~uintptr_t(127));
}

struct Sizes {
  uint64_t frame, line, vectors, candidates, flags;
  int64_t P, Cp, H, Q, blocks;
};

// False when the picture cannot be handled: no samples, strides too short for
// a row (the chroma rows of an odd width need the width rounded up to even),
// or a buffer over 2 GiB.
bool WorkOutSizes(int32_t w, int32_t h, int32_t stride, bool nv12, Sizes* s) {
  if (w < 1 || h < 1) return false;
  if (static_cast<int64_t>(stride) < ((static_cast<int64_t>(w) + 1) & ~int64_t(1))) return false;
  s->P = ((static_cast<int64_t>(w) + 15) & ~int64_t(15)) + 32;
  s->Cp = nv12 ? s->P : s->P >> 1;
  s->H = ((static_cast<int64_t>(h) + 15) & ~int64_t(15)) + 32;
  s->Q = (s->H >> 1) * s->Cp;
  s->blocks = static_cast<int64_t>((w - 1) >> 3) * ((h - 1) >> 3);
  s->frame = 6 * static_cast<uint64_t>(s->Q) + 128;
  s->line = 16 * static_cast<uint64_t>(s->P + (s->P >> 1) + 56);
  s->vectors = 3 * static_cast<uint64_t>(s->blocks) * sizeof(MciHqVector);
  s->candidates = static_cast<uint64_t>(s->blocks) * sizeof(MciHqCandidateRecord);
  s->flags = static_cast<uint64_t>(s->blocks) * sizeof(int32_t);
  for (uint64_t b : {s->frame, s->line, s->vectors, s->candidates, s->flags})
    if (b > kMaxBytes) return false;
  return true;
}

void LayOut(MciHqContext* c, const Sizes& s) {
  uint8_t* line = Align128(c->lineAlloc);
  c->lumaPred = line;
  c->chromaPred = line + 512;
  c->lumaBand = line + 768;
  c->chromaBand = c->lumaBand + 16 * c->P;
  // NV12 pairs fill the 8 rows; the line buffer has no room for a second half.
  c->chromaBandV = c->step == 1 ? c->chromaBand + 8 * c->Cp : nullptr;

  const size_t blocks = static_cast<size_t>(s.blocks);
  MciHqVector* v = static_cast<MciHqVector*>(c->vectorAlloc);
  c->fieldLaterToEarlier = v;
  c->fieldEarlierToLater = v + blocks;
  c->fieldPrevLaterToEarlier = v + 2 * blocks;

  const size_t Q = static_cast<size_t>(s.Q);
  for (int i = 0; i < 2; ++i) {
    uint8_t* base = Align128(c->frameAlloc[i]);
    c->planes[i][0] = base;
    c->planes[i][1] = base + 4 * Q;
    c->planes[i][2] = c->step == 1 ? base + 5 * Q : nullptr;
    uint8_t** origins = i == 0 ? c->earlier : c->later;
    origins[0] = base + 16 * c->P + 16;
    origins[1] = c->planes[i][1] + 8 * c->Cp + 8 * c->step;
    origins[2] = c->planes[i][2] ? c->planes[i][2] + 8 * c->Cp + 8 : nullptr;
  }
}

void CopyNearer(MciHqContext* c, int32_t phase, int32_t denominator,
                const uint8_t* const earlier[3], const uint8_t* const later[3]) {
  MciHqCopyFrame(c, 2 * static_cast<int64_t>(phase) <= denominator ? earlier : later);
}

// The pair index step that decides whether the old later frame is reused.
int32_t PairDelta(int32_t pairIndex, int32_t last) {
  const int64_t d = static_cast<int64_t>(pairIndex) - last;
  return d > 2 ? 2 : static_cast<int32_t>(d);
}

}  // namespace

extern "C" {

MciHqContext* MciHq_Create(int32_t width, int32_t height, int32_t sourceStride, uint32_t cpuMask,
                           uint32_t fourcc) {
  MciHqContext* c = static_cast<MciHqContext*>(calloc(1, sizeof(MciHqContext)));
  if (!c) return nullptr;
  c->cpuDetected = MciHqDetectCpu();
  c->cpuMask = cpuMask;
  c->cpu = c->cpuDetected & cpuMask;

  const bool nv12 = fourcc == MCIHQ_FOURCC_NV12;
  Sizes s;
  if ((fourcc != MCIHQ_FOURCC_YV12 && !nv12) ||
      !WorkOutSizes(width, height, sourceStride, nv12, &s)) {
    MciHq_Destroy(c);
    return nullptr;
  }
  c->fourcc = fourcc;
  MciHqInitPredictTable(c);
  MciHqInitCostTable(c);
  MciHqInitPredictTableSimd(c);
  MciHqInitCostTableSse(c);

  c->srcStride = sourceStride;
  c->w = width;
  c->h = height;
  c->step = nv12 ? 2 : 1;
  c->bw = (width - 1) >> 3;
  c->bh = (height - 1) >> 3;
  c->P = static_cast<int32_t>(s.P);
  c->Cp = static_cast<int32_t>(s.Cp);

  c->lineAlloc = Allocate(s.line, false);
  c->vectorAlloc = Allocate(s.vectors, true);
  c->candidates = static_cast<MciHqCandidateRecord*>(Allocate(s.candidates, false));
  c->modeFlags = static_cast<int32_t*>(Allocate(s.flags, false));
  // Zeroed, so that rows the loads never write read the same on every run.
  c->frameAlloc[0] = Allocate(s.frame, true);
  c->frameAlloc[1] = Allocate(s.frame, true);
  c->lastPair = -2;
  if (!c->lineAlloc || !c->vectorAlloc || !c->candidates || !c->modeFlags || !c->frameAlloc[0] ||
      !c->frameAlloc[1]) {
    MciHq_Destroy(c);
    return nullptr;
  }
  LayOut(c, s);
  return c;
}

void MciHq_Process(MciHqContext* c, uint8_t* outY, uint8_t* outU, uint8_t* outV, int32_t outStride,
                   int32_t phase, int32_t denominator, const uint8_t* earlierY,
                   const uint8_t* earlierU, const uint8_t* earlierV, const uint8_t* laterY,
                   const uint8_t* laterU, const uint8_t* laterV, int32_t pairIndex) {
  const uint8_t* const earlier[3] = {earlierY, earlierU, earlierV};
  const uint8_t* const later[3] = {laterY, laterU, laterV};
  c->out[0] = outY;
  c->out[1] = outU;
  c->out[2] = outV;
  c->outStride = outStride;

  // Times outside the pair are held to its ends; a pair without a length gets the default one.
  if (denominator <= 0) denominator = kDefaultDenominator;
  if (phase < 0) phase = 0;
  if (phase > denominator) phase = denominator;

  if (phase == 0) {
    MciHqCopyFrame(c, earlier);
  } else if (phase == denominator) {
    MciHqCopyFrame(c, later);
  } else {
    if (pairIndex != c->lastPair) {
      MciHqVector* t = c->fieldPrevLaterToEarlier;
      c->fieldPrevLaterToEarlier = c->fieldLaterToEarlier;
      c->fieldLaterToEarlier = t;
      int32_t delta = PairDelta(pairIndex, c->lastPair);
      if (c->heldLaterIsEarlier && delta == 1) delta = 0;
      MciHqLoadFrames(c, earlier, later, delta);
      c->heldLaterIsEarlier = laterY == earlierY;
      MciHqEstimateMotion(c);
      c->lastPair = pairIndex;
    }
    if (c->fallback) {
      CopyNearer(c, phase, denominator, earlier, later);
    } else {
      MciHqProjectVectors(c, phase, denominator);
      MciHqRender(c, phase, denominator);
    }
  }
  if (c->endHook) c->endHook();
}

void MciHq_Destroy(MciHqContext* c) {
  if (!c) return;
  free(c->lineAlloc);
  free(c->vectorAlloc);
  free(c->modeFlags);
  free(c->candidates);
  free(c->frameAlloc[0]);
  free(c->frameAlloc[1]);
  free(c);
}

}  // extern "C"
