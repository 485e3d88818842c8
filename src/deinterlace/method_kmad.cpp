// Method 9 of the deinterlacing library: maps frame records onto fields and
// numbers the fields so that the motion map survives between calls.
#include <stdlib.h>

#include "deinterlace/kdeint.h"
#include "deinterlace/kmad/kmad.h"
#include "deinterlace/method_kmad.h"

namespace {

// Interleaved NV12 chroma rows are as long as the luma rows, while each YV12 chroma plane has rows
// half as long.
int32_t ChromaStride(uint32_t fourcc, int32_t luma_stride) {
  return fourcc == KDEINT_FOURCC_NV12 ? luma_stride : luma_stride >> 1;
}

// The field of `frame` whose lines have parity `odd`, as a kmad plane set.
KmadPlaneSet FieldOf(const DeintPlaneSet& frame, int32_t stride, uint32_t fourcc, int odd) {
  // An odd field starts one line down, and the doubled stride below steps over the other field:
  // stride 720 puts odd lines at 720, 2160 and so on. No pixels are copied, so the set is valid
  // only while the frame's pictures are.
  const intptr_t luma_off = odd ? stride : 0;
  const intptr_t chroma_off = odd ? ChromaStride(fourcc, stride) : 0;
  KmadPlaneSet s = {};
  s.luma = frame.luma + luma_off;
  s.chroma2 = frame.chroma2 ? frame.chroma2 + chroma_off : nullptr;
  s.chroma1 = frame.chroma1 ? frame.chroma1 + chroma_off : nullptr;
  s.stride = 2 * stride;
  return s;
}

void* KmadCreate(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu,
                 const int32_t* options, int32_t count) {
  if (fourcc != KDEINT_FOURCC_YV12 && fourcc != KDEINT_FOURCC_NV12) return nullptr;
  if ((count > 0 && !options) || count > 1) return nullptr;
  if (width < KDEINT_KMAD_MIN_SIZE || height < KDEINT_KMAD_MIN_SIZE) return nullptr;
  int32_t mode = 3;
  // Values outside 0..3 are clamped, so 7 gives 3 and -2 gives 0.
  if (count == 1) mode = options[0] < 1 ? 0 : options[0] > 3 ? 3 : options[0];
  uint32_t mask = 0xFFFFFFFFu;
  if (!(cpu & KDEINT_CPU_MMX)) mask &= ~uint32_t(KMAD_CPU_MMX);
  if (!(cpu & KDEINT_CPU_SSE)) mask &= ~uint32_t(KMAD_CPU_SSE);
  if (!(cpu & KDEINT_CPU_SSE2)) mask &= ~uint32_t(KMAD_CPU_SSE2);
  if (!(cpu & 0x2)) mask &= ~0x40000000u;
  KmadMethodState* s = static_cast<KmadMethodState*>(malloc(sizeof(KmadMethodState)));
  if (!s) return nullptr;
  s->kmad = kmad_Create(width, height, mode & 1, (mode >> 1) & 1, fourcc, mask);
  if (!s->kmad) {
    free(s);
    return nullptr;
  }
  // A stream that begins at frame 0 has field 0 first, which follows -1 without a reset.
  s->last_field = -1;
  s->mode = mode;
  s->fourcc = fourcc;
  return s;
}

void KmadDestroy(void* state) {
  KmadMethodState* s = static_cast<KmadMethodState*>(state);
  if (!s) return;
  kmad_Destroy(s->kmad);
  free(s);
}

int32_t KmadProcess(void* state, const DeintFrameRecord* rec) {
  KmadMethodState* s = static_cast<KmadMethodState*>(state);
  if (!s || !s->kmad) return -1;
  // A mode given with one record stays in force for later records that carry none.
  if (rec->option_count == 1 && rec->options && rec->options[0] != s->mode) {
    kmad_SetMode(s->kmad, rec->options[0] & 1, (rec->options[0] >> 1) & 1);
    s->mode = rec->options[0];
  }
  const int p = rec->flags & DEINT_TOP_FIELD_FIRST ? 1 : 0;
  const int32_t st = rec->in_stride;
  // The first field in time is the even lines when the top field comes first.
  const KmadPlaneSet cur_first = FieldOf(rec->cur, st, s->fourcc, !p);
  const KmadPlaneSet cur_second = FieldOf(rec->cur, st, s->fourcc, p);
  for (int o = 0; o < 2; ++o) {
    const DeintPlaneSet& out = o == 0 ? rec->out_a : rec->out_b;
    if (!out.luma) continue;
    const int32_t field = rec->frame_number * 2 + o;
    // Frame 10 has fields 20 and 21, and frame 11 continues with 22. A repeat, a jump or a skipped
    // output breaks the sequence, and the context is reset so that motion from unrelated fields is
    // not carried over.
    if (field != s->last_field + 1) kmad_Reset(s->kmad);
    s->last_field = field;
    KmadPlaneSet before, after;
    const KmadPlaneSet& own = o == 0 ? cur_first : cur_second;
    bool has_before, has_after;
    // Output A lies between the previous frame's second field and this frame's second; output B
    // lies between this frame's first field and the next frame's first.
    if (o == 0) {
      has_before = rec->prev.luma != nullptr;
      if (has_before) before = FieldOf(rec->prev, st, s->fourcc, p);
      after = cur_second;
      has_after = true;
    } else {
      before = cur_first;
      has_before = true;
      has_after = rec->next.luma != nullptr;
      if (has_after) after = FieldOf(rec->next, st, s->fourcc, !p);
    }
    // Only output A can lack a field before. The current frame's second field then stands in for
    // it and is not passed again as the field after.
    if (!has_before) {
      before = after;
      has_after = false;
    }
    KmadPlaneSet out_set = {};
    out_set.luma = out.luma;
    out_set.chroma2 = out.chroma2;
    out_set.chroma1 = out.chroma1;
    out_set.stride = rec->out_stride;
    // 1 when the own field is the odd lines: output B when the top field comes first (p = 1),
    // otherwise output A.
    const int32_t parity = o == p ? 1 : 0;
    const uint32_t has_field = o == 0 ? DEINT_A_HAS_FIELD : DEINT_B_HAS_FIELD;
    const KmadPlaneSet* after_ptr = has_after ? &after : nullptr;
    if (rec->flags & has_field)
      kmad_ProcessFieldInPlace(s->kmad, &out_set, &own, &before, after_ptr, parity);
    else
      kmad_ProcessField(s->kmad, &out_set, &own, &before, after_ptr, parity);
  }
  return 0;
}

int32_t KmadReset(void* state) {
  KmadMethodState* s = static_cast<KmadMethodState*>(state);
  if (!s || !s->kmad) return -1;
  kmad_Reset(s->kmad);
  return 0;
}

}  // namespace

// The reset entry is filled because the motion map outlives a call.
extern "C" const DeintMethodOps kKmadMethodOps = {KmadCreate, KmadDestroy, KmadProcess, KmadReset};
