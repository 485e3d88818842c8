// Edge adaptive deinterlacing ("kead"), the engine's default. Each missing
// luma pixel mixes an edge-directed spatial value with the temporal value of
// the neighbouring fields, by how much those fields differ: still areas keep
// the temporal value within a narrow range around the spatial neighbours,
// moving areas take the spatial value. Chroma is line-averaged.
#include <string.h>

#include "deinterlace/deint_planes.h"
#include "deinterlace/kead_rows.h"
#include "deinterlace/line_average.h"
#include "deinterlace/method_table.h"

namespace {

using kdeint::PlaneJob;
using kdeint::Row;

struct KeadState {
  kdeint::KeadDiffRowFn diff_row;
  kdeint::KeadInterpRowFn interp_row;
  int32_t width, height;
  uint32_t fourcc;
  int32_t row_pitch;
  uint8_t* work;  // six rows of row_pitch bytes: five difference rows, the spatial line
  kdeint::KeadRows rows;
};

// Narrower planes have no interior column; they take the line average.
constexpr int kKeadMinWidth = 4;

void KeadDestroy(void* state) {
  KeadState* s = static_cast<KeadState*>(state);
  if (!s) return;
  Kdeint_AlignedFree(s->work);
  Kdeint_AlignedFree(s);
}

void* KeadCreate(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu,
                 const int32_t*, int32_t) {
  if (!kdeint::AcceptsGeometry(width, height, fourcc)) return nullptr;
  KeadState* s = static_cast<KeadState*>(Kdeint_AlignedMalloc(sizeof(KeadState), 16));
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->width = width;
  s->height = height;
  s->fourcc = fourcc;
  const kdeint::KeadKernels kernels = kdeint::SelectKeadKernels(cpu, width);
  s->diff_row = kernels.diff_row;
  s->interp_row = kernels.interp_row;
  const int64_t pitch = (static_cast<int64_t>(width) + 15) & ~int64_t(15);
  const int64_t bytes = 6 * pitch;
  if (bytes > INT32_MAX) {
    KeadDestroy(s);
    return nullptr;
  }
  s->row_pitch = static_cast<int32_t>(pitch);
  s->work = static_cast<uint8_t*>(Kdeint_AlignedMalloc(static_cast<int32_t>(bytes), 64));
  if (!s->work) {
    KeadDestroy(s);
    return nullptr;
  }
  memset(s->work, 0, static_cast<size_t>(bytes));
  for (int d = 0; d < 5; ++d) {
    uint8_t* r = s->work + d * pitch;
    s->rows.diff[d] = r;
    if (d == 2 || width < kKeadMinWidth) continue;
    r[0] = r[1] = r[width - 2] = r[width - 1] = 255;
  }
  s->rows.spatial = s->work + 5 * pitch;
  return s;
}

void KeadPlane(const KeadState& s, const PlaneJob& j, const uint8_t* pf, const uint8_t* nf) {
  kdeint::CopyOwnLines(j, j.cur);
  const int w = j.width, h = j.height;
  for (int y = j.own_even ? 1 : 0; y < h; y += 2) {
    uint8_t* out = Row(j.dst, j.dst_stride, y);
    if (y == 0) {  // no own line above: the field before has this line
      memcpy(out, Row(pf, j.src_stride, 0), w);
      continue;
    }
    if (y == h - 1) {  // no own line below: the field after has this line
      memcpy(out, Row(nf, j.src_stride, y), w);
      continue;
    }
    const uint8_t* up = Row(j.cur, j.src_stride, y - 1);
    const uint8_t* dn = Row(j.cur, j.src_stride, y + 1);
    const uint8_t* p = Row(pf, j.src_stride, y);
    const uint8_t* n = Row(nf, j.src_stride, y);
    for (int d = -2; d <= 2; ++d) s.diff_row(s.rows.diff[d + 2], up, dn, d, w);
    const int edge[4] = {0, 1, w - 2, w - 1};
    for (int c : edge) out[c] = static_cast<uint8_t>((up[c] + dn[c] + 1) >> 1);
    s.interp_row(out, up, dn, p, n, s.rows, w);
  }
}

int32_t KeadProcess(void* state, const DeintFrameRecord* r) {
  const KeadState& s = *static_cast<const KeadState*>(state);
  kdeint::ForEachOutputPlane(*r, s.width, s.height, s.fourcc, [&](const PlaneJob& j) {
    const uint8_t* neighbour = j.output == 0 ? j.prev : j.next;
    if (j.plane != 0 || !neighbour || j.width < kKeadMinWidth) {
      kdeint::LineAverage(j);
      return;
    }
    const uint8_t* pf = j.output == 0 ? j.prev : j.cur;
    const uint8_t* nf = j.output == 0 ? j.cur : j.next;
    KeadPlane(s, j, pf, nf);
  });
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kKeadMethodOps = {KeadCreate, KeadDestroy, KeadProcess, nullptr};
