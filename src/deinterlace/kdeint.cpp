// Instances of the deinterlacing library: method lookup, geometry rounding,
// record checks, the history substitution and the end-of-SIMD hook.
#include <string.h>

#include "deinterlace/deint_planes.h"
#include "deinterlace/end_hook.h"
#include "deinterlace/history_copy.h"
#include "deinterlace/kdeint.h"
#include "deinterlace/method_kmad.h"
#include "deinterlace/method_table.h"

// The record is part of the binary interface: 26 words on the 32-bit target.
static_assert(sizeof(void*) != 4 || sizeof(DeintFrameRecord) == 26 * 4, "DeintFrameRecord layout");

struct KdeintContext {
  void* state;
  DeintMethodOps ops;
  void (*end_hook)();
  kdeint::History history;
  int32_t width, height;
  uint32_t fourcc;
  DeintFrameRecord record_copy;  // the record handed on when the copy is the previous frame
};

namespace {

int32_t ResetNothing(void*) { return 0; }

int64_t RowBytes(uint32_t fourcc, int width) {
  return fourcc == KDEINT_FOURCC_YUY2 ? 2 * static_cast<int64_t>(width) : width;
}

int64_t Magnitude(int32_t v) { return v < 0 ? -static_cast<int64_t>(v) : v; }

bool PictureComplete(const DeintPlaneSet& s, uint32_t fourcc) {
  if (!s.luma) return true;  // absent pictures are allowed (except cur, checked apart)
  if (fourcc == KDEINT_FOURCC_YV12) return s.chroma1 && s.chroma2;
  if (fourcc == KDEINT_FOURCC_NV12) return s.chroma1 && s.chroma2;  // both name the one plane
  return true;
}

// A record the methods can work on without reading or writing outside its
// planes: a current frame, every present picture with its chroma planes, and
// strides that hold a row.
bool RecordUsable(const KdeintContext& c, const DeintFrameRecord& r) {
  if (!r.cur.luma) return false;
  const DeintPlaneSet* sets[] = {&r.out_a, &r.out_b, &r.prev, &r.cur, &r.next};
  for (const DeintPlaneSet* s : sets)
    if (!PictureComplete(*s, c.fourcc)) return false;
  const int64_t row = RowBytes(c.fourcc, c.width);
  if (Magnitude(r.in_stride) < row) return false;
  if ((r.out_a.luma || r.out_b.luma) && Magnitude(r.out_stride) < row) return false;
  return true;
}

}  // namespace

extern "C" KdeintContext* Kdeint_Create(int32_t method_id, int32_t width, int32_t height,
                                        uint32_t fourcc, const int32_t* options,
                                        int32_t option_count) {
  return Kdeint_CreateEx(method_id, width, height, fourcc, 0xFFFFFFFFu, options, option_count);
}

extern "C" KdeintContext* Kdeint_CreateEx(int32_t method_id, int32_t width, int32_t height,
                                          uint32_t fourcc, uint32_t cpu_mask,
                                          const int32_t* options, int32_t option_count) {
  const DeintMethodEntry* entry = kdeint::FindMethod(method_id);
  if (!entry) return nullptr;
  KdeintContext* c = static_cast<KdeintContext*>(Kdeint_AlignedMalloc(sizeof(KdeintContext), 16));
  if (!c) return nullptr;
  memset(c, 0, sizeof *c);
  c->ops = *entry->ops;
  c->end_hook = kdeint::EndHookNothing;
  const KdeintCpuFlags cpu = Kdeint_DetectCpu();
  if (cpu & KDEINT_CPU_MMX) c->end_hook = kdeint::EndHookEmms;
  if (!c->ops.reset) c->ops.reset = ResetNothing;

  if (fourcc == KDEINT_FOURCC_YV12 || fourcc == KDEINT_FOURCC_NV12) {
    width &= ~1;
    height &= ~1;
  } else if (fourcc == KDEINT_FOURCC_YUY2) {
    width &= ~1;
  }
  if (width < 0 || height < 0) {
    Kdeint_Destroy(c);
    return nullptr;
  }
  c->state = c->ops.create(width, height, fourcc, cpu & cpu_mask, options, option_count);
  if (!c->state) {
    Kdeint_Destroy(c);
    return nullptr;
  }
  c->width = width;
  c->height = height;
  c->fourcc = fourcc;
  return c;
}

extern "C" int32_t Kdeint_Process(KdeintContext* c, const DeintFrameRecord* record) {
  if (!c) return -1;
  if (!record) return -2;
  if (!RecordUsable(*c, *record)) return -2;

  const DeintFrameRecord* used = record;
  if (kdeint::HistoryMatches(c->history, *record)) {
    c->record_copy = *record;
    c->record_copy.prev.luma = c->history.planes[0];
    c->record_copy.prev.chroma1 = c->history.planes[1];
    c->record_copy.prev.chroma2 = c->history.planes[2];
    used = &c->record_copy;
  }
  const int32_t result = c->ops.process(c->state, used);
  if (used->flags & DEINT_KEEP_HISTORY)
    kdeint::HistoryUpdate(c->history, *used, c->width, c->height, c->fourcc);
  c->end_hook();
  return result;
}

extern "C" void Kdeint_Destroy(KdeintContext* c) {
  if (!c) return;
  if (c->state) c->ops.destroy(c->state);
  kdeint::HistoryFree(c->history);
  Kdeint_AlignedFree(c);
}

void Kdeint_UseWorkPool(KdeintContext* c, ka::WorkPool* pool) {
  // Only method 9 splits its work; the others run on the caller anyway.
  if (c && c->ops.process == kKmadMethodOps.process)
    kmad_UsePool(static_cast<KmadMethodState*>(c->state)->kmad, pool);
}
