// Vertical-temporal methods: the missing lines come from the output's own
// field and the field just before it in time (the woven frame W), through a
// fixed linear filter (vtlin), a three-value median (vtmed) or a per-pixel
// choice between the temporal pixel and the spatial mean (kpad).
#include <string.h>

#include "deinterlace/deint_planes.h"
#include "deinterlace/line_average.h"
#include "deinterlace/method_table.h"
#include "deinterlace/simple_state.h"

namespace {

using kdeint::PlaneJob;
using kdeint::Row;

// Line y of the woven frame: own lines from the current frame, the other
// lines from the previous frame for output A and the current one for B.
const uint8_t* WovenRow(const PlaneJob& j, int y) {
  const uint8_t* src = (!kdeint::IsOwnLine(j, y) && j.output == 0) ? j.prev : j.cur;
  return Row(src, j.src_stride, y);
}

// Lines outside the plane move by 2 towards it: the nearest line of the
// same parity.
int FoldLine(int y, int h) {
  while (y < 0) y += 2;
  while (y >= h) y -= 2;
  return y;
}

uint8_t ClampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void VtlinPlane(const PlaneJob& j) {
  kdeint::CopyOwnLines(j, j.cur);
  const int h = j.height;
  for (int y = j.own_even ? 1 : 0; y < h; y += 2) {
    const uint8_t* t = WovenRow(j, y);
    const uint8_t* b1 = WovenRow(j, FoldLine(y + 1, h));
    const uint8_t* a2 = WovenRow(j, FoldLine(y - 2, h));
    const uint8_t* b2 = WovenRow(j, FoldLine(y + 2, h));
    const uint8_t* a3 = WovenRow(j, FoldLine(y - 3, h));
    const uint8_t* b3 = WovenRow(j, FoldLine(y + 3, h));
    uint8_t* out = Row(j.dst, j.dst_stride, y);
    for (int x = 0; x < j.width; ++x) {
      const int v = 226 * b1[x] + 142 * t[x] + 14 * (a3[x] + b3[x]) - 70 * (a2[x] + b2[x]) + 128;
      out[x] = ClampByte(v >> 8);
    }
  }
}

uint8_t Median3(int a, int b, int c) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return static_cast<uint8_t>(c < lo ? lo : c > hi ? hi : c);
}

void VtmedPlane(const PlaneJob& j) {
  kdeint::CopyOwnLines(j, j.cur);
  for (int y = j.own_even ? 1 : 0; y < j.height; y += 2) {
    if (kdeint::CopyEdgeMissingLine(j, y)) continue;
    const uint8_t *a = WovenRow(j, y - 1), *t = WovenRow(j, y), *b = WovenRow(j, y + 1);
    uint8_t* out = Row(j.dst, j.dst_stride, y);
    for (int x = 0; x < j.width; ++x) out[x] = Median3(a[x], b[x], t[x]);
  }
}

void KpadPlane(const PlaneJob& j, int32_t threshold) {
  kdeint::CopyOwnLines(j, j.cur);
  for (int y = j.own_even ? 1 : 0; y < j.height; y += 2) {
    if (kdeint::CopyEdgeMissingLine(j, y)) continue;
    const uint8_t *a = WovenRow(j, y - 1), *t = WovenRow(j, y), *b = WovenRow(j, y + 1);
    uint8_t* out = Row(j.dst, j.dst_stride, y);
    for (int x = 0; x < j.width; ++x) {
      const int d1 = t[x] - a[x], d2 = t[x] - b[x];
      const bool keep = (d1 < 0 ? -d1 : d1) <= threshold || (d2 < 0 ? -d2 : d2) <= threshold ||
                        ((d1 < 0) != (d2 < 0));
      out[x] = keep ? t[x] : static_cast<uint8_t>((a[x] + b[x] + 1) >> 1);
    }
  }
}

enum class Vt { kLin, kMed, kPad };

template <Vt kind>
int32_t VtProcess(void* state, const DeintFrameRecord* r) {
  const kdeint::SimpleState& s = *static_cast<const kdeint::SimpleState*>(state);
  const int32_t threshold = (r->option_count == 1 && r->options) ? r->options[0] : 8;
  kdeint::ForEachOutputPlane(*r, s.width, s.height, s.fourcc, [&](const PlaneJob& j) {
    if (j.output == 0 && !j.prev) {
      kdeint::LineAverage(j);
    } else if (kind == Vt::kPad) {
      KpadPlane(j, threshold);
    } else if (j.plane != 0) {
      kdeint::LineAverage(j);
    } else if (kind == Vt::kLin) {
      VtlinPlane(j);
    } else {
      VtmedPlane(j);
    }
  });
  return 0;
}

}  // namespace

extern "C" const DeintMethodOps kVtlinMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                   VtProcess<Vt::kLin>, nullptr};
extern "C" const DeintMethodOps kVtmedMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                   VtProcess<Vt::kMed>, nullptr};
extern "C" const DeintMethodOps kKpadMethodOps = {kdeint::SimpleCreate, kdeint::SimpleDestroy,
                                                  VtProcess<Vt::kPad>, nullptr};
