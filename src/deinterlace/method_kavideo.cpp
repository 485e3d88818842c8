// Comb-detecting deinterlacing ("kavideo"): weave the output's field with the
// field before it in time, then replace the combed pixels of the own lines by
// the mean of the other field's pixels above and below. Where nothing combs,
// the output is the woven frame.
//
// Work happens in two planar scratch frames with a 16-byte pitch, so that the
// comb kernel can run over whole groups of 8 pixels: frame 0 holds the woven
// frame, frame 1 the result.
#include <stdlib.h>
#include <string.h>

#include "deinterlace/comb_rows.h"
#include "deinterlace/deint_planes.h"
#include "deinterlace/line_average.h"
#include "deinterlace/method_table.h"

namespace {

using kdeint::PlaneJob;
using kdeint::Row;

struct KavideoState {
  int32_t width, height;
  uint32_t fourcc;
  int32_t threshold;  // 0..255
  int32_t view;
  uint8_t* scratch[2];
  int32_t pitch;
  kdeint::CombRowFn comb_row;
};

// A scratch plane: luma at `pitch`, then chroma 2, then chroma 1, each of
// half height at half pitch.
struct ScratchPlane {
  uint8_t* base;
  ptrdiff_t pitch;
  int width, height;
};

ScratchPlane ScratchPlaneOf(const KavideoState& s, int frame, int plane) {
  uint8_t* luma = s.scratch[frame];
  uint8_t* chroma2 = luma + static_cast<ptrdiff_t>(s.pitch) * s.height;
  uint8_t* chroma1 = chroma2 + static_cast<ptrdiff_t>(s.pitch / 2) * (s.height / 2);
  if (plane == 0) return {luma, s.pitch, s.width, s.height};
  return {plane == 1 ? chroma1 : chroma2, s.pitch / 2, s.width / 2, s.height / 2};
}

int32_t ClampThreshold(int32_t t) { return t < 0 ? 0 : t > 255 ? 255 : t; }

void KavideoDestroy(void* state) {
  KavideoState* s = static_cast<KavideoState*>(state);
  if (!s) return;
  Kdeint_AlignedFree(s->scratch[0]);
  Kdeint_AlignedFree(s->scratch[1]);
  free(s);
}

void* KavideoCreate(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu,
                    const int32_t* options, int32_t option_count) {
  if (fourcc != KDEINT_FOURCC_YV12 && fourcc != KDEINT_FOURCC_NV12) return nullptr;
  if (!kdeint::AcceptsGeometry(width, height, fourcc)) return nullptr;
  if ((option_count > 0 && !options) || option_count > 2) return nullptr;
  const int64_t pitch = (static_cast<int64_t>(width) + 15) & ~int64_t(15);
  const int64_t bytes = pitch * height * 3 / 2;
  if (bytes > INT32_MAX) return nullptr;

  KavideoState* s = static_cast<KavideoState*>(calloc(1, sizeof(KavideoState)));
  if (!s) return nullptr;
  s->width = width;
  s->height = height;
  s->fourcc = fourcc;
  s->threshold = option_count >= 1 ? ClampThreshold(options[0]) : 5;
  s->view = option_count == 2 ? options[1] : 0;
  s->pitch = static_cast<int32_t>(pitch);
  s->comb_row = kdeint::SelectCombRow(cpu);
  for (uint8_t*& frame : s->scratch) {
    frame = static_cast<uint8_t*>(Kdeint_AlignedMalloc(static_cast<int32_t>(bytes), 64));
    if (!frame) {
      KavideoDestroy(s);
      return nullptr;
    }
    memset(frame, 0, static_cast<size_t>(bytes));
  }
  return s;
}

// Source row y of plane p of a picture, with 'NV12' chroma split into
// its first (plane 1) and second (plane 2) byte of each pair.
void ReadRow(uint8_t* dst, const KavideoState& s, const uint8_t* src, ptrdiff_t stride, int plane,
             int y, int width) {
  const uint8_t* row = Row(src, stride, y);
  if (plane == 0 || s.fourcc == KDEINT_FOURCC_YV12) {
    memcpy(dst, row, width);
    return;
  }
  const int offset = plane == 1 ? 0 : 1;
  for (int x = 0; x < width; ++x) dst[x] = row[2 * x + offset];
}

void WriteRow(uint8_t* row, const KavideoState& s, const uint8_t* src, int plane, int width) {
  if (plane == 0 || s.fourcc == KDEINT_FOURCC_YV12) {
    memcpy(row, src, width);
    return;
  }
  const int offset = plane == 1 ? 0 : 1;
  for (int x = 0; x < width; ++x) row[2 * x + offset] = src[x];
}

int32_t KavideoProcess(void* state, const DeintFrameRecord* r) {
  KavideoState& s = *static_cast<KavideoState*>(state);
  const bool per_call = r->option_count == 2 && r->options;
  const int32_t threshold = per_call ? ClampThreshold(r->options[0]) : s.threshold;
  const int32_t view = per_call ? r->options[1] : s.view;
  const bool nv12 = s.fourcc == KDEINT_FOURCC_NV12;

  for (int o = 0; o < 2; ++o) {
    const DeintPlaneSet& out = o ? r->out_b : r->out_a;
    if (!out.luma) continue;
    const int own_even =
        static_cast<int>((r->flags & DEINT_TOP_FIELD_FIRST) ^ static_cast<uint32_t>(o));
    const bool write_own = (r->flags & (o ? DEINT_B_HAS_FIELD : DEINT_A_HAS_FIELD)) == 0;
    if (o == 0 && !r->prev.luma) {
      DeintFrameRecord only_a = *r;
      only_a.out_b.luma = nullptr;
      kdeint::ForEachOutputPlane(only_a, s.width, s.height, s.fourcc, kdeint::LineAverage);
      continue;
    }
    const DeintPlaneSet& before = o == 0 ? r->prev : r->cur;

    for (int p = 0; p < 3; ++p) {
      const ScratchPlane w = ScratchPlaneOf(s, 0, p), t = ScratchPlaneOf(s, 1, p);
      // 'NV12' chroma is read from and written to chroma 1, both bytes of each pair.
      const int src_plane = nv12 && p > 0 ? 1 : p;
      const ptrdiff_t src_stride = kdeint::PlaneStride(s.fourcc, r->in_stride, src_plane);
      const bool own_row_even = own_even != 0;
      // Woven frame: own lines from the current frame, others from the field before.
      for (int y = 0; y < w.height; ++y) {
        const bool own = ((y & 1) == 0) == own_row_even;
        const DeintPlaneSet& from = own ? r->cur : before;
        ReadRow(Row(w.base, w.pitch, y), s, kdeint::PlanePointer(from, src_plane), src_stride, p, y,
                w.width);
      }
      // Comb pass: other-field lines and own lines at the plane's edges as
      // they are, the inner own lines corrected.
      const uint64_t mask = p == 0 ? static_cast<uint64_t>(static_cast<int64_t>(view) - 1) : ~0ull;
      for (int y = 0; y < w.height; ++y) {
        const bool own = ((y & 1) == 0) == own_row_even;
        uint8_t* dst = Row(t.base, t.pitch, y);
        if (!own || y == 0 || y == w.height - 1) {
          memcpy(dst, Row(w.base, w.pitch, y), w.pitch);
          continue;
        }
        s.comb_row(dst, Row(w.base, w.pitch, y - 1), Row(w.base, w.pitch, y),
                   Row(w.base, w.pitch, y + 1), static_cast<int>(w.pitch), threshold, mask);
      }
      // Copy-out: the whole plane, or only the missing lines when the output
      // already holds its own field.
      uint8_t* dst_plane = kdeint::PlanePointer(out, src_plane);
      const ptrdiff_t dst_stride = kdeint::PlaneStride(s.fourcc, r->out_stride, src_plane);
      for (int y = 0; y < t.height; ++y) {
        const bool own = ((y & 1) == 0) == own_row_even;
        if (own && !write_own) continue;
        WriteRow(Row(dst_plane, dst_stride, y), s, Row(t.base, t.pitch, y), p, t.width);
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kKavideoMethodOps = {KavideoCreate, KavideoDestroy, KavideoProcess,
                                                     nullptr};
