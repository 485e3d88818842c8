// Block search in the other frames of the ring and registration of the
// matches as samples of the current frame's half-pixel phases.
#include "superres/superres_context.h"

#include <cstddef>
#include <cstring>

namespace {

// Above any real cost: an 8x8 window over two planes reaches at most 2 * 64 * 255 = 32640, so the
// first candidate in bounds wins.
constexpr int32_t kNoCost = 16777216;
constexpr int32_t kLumaFlat = 1000;
constexpr int32_t kChromaFlat = 2000;
constexpr int32_t kLumaStatic = 50;
constexpr int32_t kChromaStatic = 100;
constexpr int32_t kWalkSkip = 21;      // a zero vector this good needs no walk
constexpr int32_t kRegisterBelow = 5000;

struct SuperRes2xSearchState {
  int32_t xMax, yMax, xMin, yMin;
  const uint8_t* ref[2];  // co-located window in the searched frame (luma; or U, V)
  const uint8_t* cur[2];  // the current frame's diagonal-phase window
  int32_t planes;         // 1 for luma, 2 for chroma
  int32_t pitch;
  SrSad3Fn sad3;
  int32_t bestCost;
  int32_t bestDx, bestDy;
  int32_t bestDir;
  int32_t quadVar[4];
};

// The three-candidate test, of luma and chroma alike (the sums run over the
// planes of the search): measures three vectors and keeps the best one
// inside the bounds.
void SuperRes2xTest3(SuperRes2xSearchState* s, const SuperRes2xVector (&v)[3],
                     const int32_t (&tag)[3]) {
  int32_t sad[3] = {0, 0, 0};
  for (int32_t p = 0; p < s->planes; ++p) {
    const uint8_t* r = s->ref[p];
    int32_t one[3];
    s->sad3(r + v[0].dy * s->pitch + v[0].dx, r + v[1].dy * s->pitch + v[1].dx,
            r + v[2].dy * s->pitch + v[2].dx, s->cur[p], s->pitch, one);
    for (int k = 0; k < 3; ++k) sad[k] += one[k];
  }
  for (int k = 0; k < 3; ++k) {
    if (sad[k] < s->bestCost && v[k].dx >= s->xMin && v[k].dx <= s->xMax && v[k].dy >= s->yMin &&
        v[k].dy <= s->yMax) {
      s->bestCost = sad[k];
      s->bestDx = v[k].dx;
      s->bestDy = v[k].dy;
      s->bestDir = tag[k];
    }
  }
}

// Ordered round the circle, so dir + 1 and dir - 1 modulo 8 are the adjacent directions and dir +
// 4 is the opposite one.
const SuperRes2xVector kDirections[8] = {{-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                         {1, 0},  {1, -1}, {0, -1}, {-1, -1}};

SuperRes2xVector Step(int32_t dx, int32_t dy, int32_t dir) {
  return {dx + kDirections[dir].dx, dy + kDirections[dir].dy};
}

// Descends from the best vector through its neighbours while they improve.
void SuperRes2xNeighbourWalk(SuperRes2xSearchState* s) {
  s->bestDir = -1;
  const int32_t sx = s->bestDx, sy = s->bestDy;
  SuperRes2xTest3(s, {Step(sx, sy, 0), {sx, sy}, Step(sx, sy, 4)}, {0, -1, 4});
  SuperRes2xTest3(s, {Step(sx, sy, 1), Step(sx, sy, 2), Step(sx, sy, 3)}, {1, 2, 3});
  SuperRes2xTest3(s, {Step(sx, sy, 5), Step(sx, sy, 6), Step(sx, sy, 7)}, {5, 6, 7});
  while (s->bestDir >= 0) {
    const int32_t t = s->bestDir;
    s->bestDir = -1;
    const int32_t bx = s->bestDx, by = s->bestDy;
    const int32_t a = (t + 7) & 7, c = (t + 1) & 7;
    SuperRes2xTest3(s, {Step(bx, by, a), Step(bx, by, t), Step(bx, by, c)}, {a, t, c});
  }
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

SuperRes2xVector Clamped(SuperRes2xVector v, const SuperRes2xSearchState& s) {
  return {Clamp(v.dx, s.xMin, s.xMax), Clamp(v.dy, s.yMin, s.yMax)};
}

// Sample recording: keeps the better sample per quadrant and phase; on equal
// cost the later one.
void SuperRes2xRecordSamples(SuperRes2xContext* ctx, int32_t window, const int32_t phase[4],
                             const int32_t cost[4], const uint8_t* const* pos[2], bool chroma) {
  for (int q = 0; q < 4; ++q) {
    const int32_t ph = phase[q];
    if (ph == kSrPhaseDropped) continue;
    const int32_t i = window * 4 + q;
    const int plane0 = chroma ? 1 : 0;
    int32_t* costs = ctx->sampleCost[chroma ? 1 : 0][ph];
    const uint8_t** record = ctx->samplePos[plane0][ph];
    if (record[i] && costs[i] < cost[q]) continue;
    costs[i] = cost[q];
    record[i] = pos[0][q];
    if (chroma) ctx->samplePos[2][ph][i] = pos[1][q];
  }
}

// The current frame's candidate windows of one plane at window offset o:
// 0 diagonal, 1 right, 2 down phase, 3 grid, 4 grid one line lower, 5 one
// pixel right, 6 both.
void CandidateWindows(const SuperRes2xContext* ctx, int plane, int32_t o, int32_t pitch,
                      const uint8_t* out[7]) {
  // Indexes 0 to 2 double as phase numbers, which lets Register look up the window by phase[q].
  const uint8_t* grid = ctx->curPlanes[plane] + o;
  out[0] = ctx->diagPhase[plane] + o;
  out[1] = ctx->rightPhase[plane] + o;
  out[2] = ctx->downPhase[plane] + o;
  out[3] = grid;
  out[4] = grid + pitch;
  out[5] = grid + 1;
  out[6] = grid + pitch + 1;
}

// Quadrant SADs summed over the planes of the search.
void SadQuadSum(const SuperRes2xDspTable& dsp, int planes, const uint8_t* const a[2],
                ptrdiff_t shift, const uint8_t* const b[2], int32_t pitch, int32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  for (int p = 0; p < planes; ++p) {
    int32_t one[4];
    dsp.sadQuad(a[p] + shift, b[p], pitch, one);
    for (int q = 0; q < 4; ++q) out[q] += one[q];
  }
}

// Registration of a luma or a chroma block: decides the phase of every
// quadrant of the best match and records it.
void SuperRes2xRegisterBlock(SuperRes2xContext* ctx, int32_t window, int32_t o,
                             const SuperRes2xSearchState& s, bool chroma) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  const int planes = chroma ? 2 : 1;
  const int first = chroma ? 1 : 0;
  const int32_t pitch = s.pitch;
  const uint8_t* match[2];
  const uint8_t* windows[2][7];
  for (int p = 0; p < planes; ++p) {
    match[p] = s.ref[p] + s.bestDy * pitch + s.bestDx;
    CandidateWindows(ctx, first + p, o, pitch, windows[p]);
  }
  int32_t best[4] = {kNoCost, kNoCost, kNoCost, kNoCost};
  int32_t phase[4] = {kSrPhaseDropped, kSrPhaseDropped, kSrPhaseDropped, kSrPhaseDropped};
  ptrdiff_t shift[4] = {0, 0, 0, 0};
  int32_t sad[4];
  auto consider = [&](int k, ptrdiff_t at, int32_t ph) {
    const uint8_t* b[2] = {windows[0][k], planes > 1 ? windows[1][k] : nullptr};
    SadQuadSum(dsp, planes, match, at, b, pitch, sad);
    for (int q = 0; q < 4; ++q)
      if (sad[q] < best[q]) {
        phase[q] = ph;
        if (ph != kSrPhaseDropped) {
          best[q] = sad[q];
          shift[q] = at;
        }
      }
  };
  for (int k = 0; k < 3; ++k) consider(k, 0, k);
  consider(kSrPhaseRight, -1, kSrPhaseRight);
  consider(kSrPhaseDown, -pitch, kSrPhaseDown);
  // A match closer to the grid itself brings nothing new.
  for (int k = 3; k <= 6; ++k) consider(k, 0, kSrPhaseDropped);

  int32_t cost[4] = {0, 0, 0, 0};
  const uint8_t* pos[2][4] = {};
  for (int q = 0; q < 4; ++q) {
    if (phase[q] == kSrPhaseDropped) continue;
    const int32_t qo = 4 * (q >> 1) * pitch + 4 * (q & 1);
    for (int p = 0; p < planes; ++p) {
      pos[p][q] = match[p] + shift[q];
      cost[q] += dsp.ssd4x4(pos[p][q] + qo, windows[p][phase[q]] + qo, pitch);
    }
    // It survives only while 5 x SSD <= 3 x variance.
    if (3 * s.quadVar[q] < 5 * cost[q]) phase[q] = kSrPhaseDropped;
  }
  const uint8_t* const* positions[2] = {pos[0], pos[1]};
  SuperRes2xRecordSamples(ctx, window, phase, cost, positions, chroma);
}

// The block search of a luma or a chroma window: searches window (c, r) of the
// current frame in ring entry e.
void SuperRes2xSearchBlock(SuperRes2xContext* ctx, int32_t c, int32_t r, int32_t window,
                           SuperRes2xSearchState* s, int32_t e, bool chroma) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  SuperRes2xRingEntry& entry = ctx->ring[e];
  const int32_t pitch = s->pitch;
  const int32_t o = (pitch * r + c) * 4;
  const int first = chroma ? 1 : 0;
  const uint8_t* grids[2];
  if (chroma) {
    s->ref[0] = entry.U + o;
    s->ref[1] = entry.V + o;
  } else {
    s->ref[0] = entry.Y + o;
  }
  for (int p = 0; p < s->planes; ++p) grids[p] = ctx->curPlanes[first + p] + o;
  SuperRes2xVector* vectors = chroma ? entry.chromaVectors : entry.lumaVectors;
  const int32_t cols = chroma ? ctx->chromaCols : ctx->lumaCols;

  int32_t sad[4];
  SadQuadSum(dsp, s->planes, s->ref, 0, grids, pitch, sad);
  const int32_t still = chroma ? kChromaStatic : kLumaStatic;
  if (sad[0] < still && sad[1] < still && sad[2] < still && sad[3] < still) {
    vectors[window] = {0, 0};
    return;
  }

  s->bestCost = kNoCost;
  s->bestDx = s->bestDy = 0;
  s->bestDir = -1;
  const int32_t w = chroma ? ctx->width / 2 : ctx->width;
  const int32_t h = chroma ? ctx->height / 2 : ctx->height;
  // Chroma may start one pixel further out at each end.
  const int32_t reach = chroma ? 1 : 0;
  s->xMin = -3 - reach - 4 * c;
  s->xMax = w - 4 * c - 1 + reach;
  s->yMin = -3 - reach - 4 * r;
  s->yMax = h - 4 * r - 1 + reach;
  SuperRes2xVector first3 = {0, 0};
  if (chroma) {
    const SuperRes2xVector l = entry.lumaVectors[2 * (ctx->lumaCols * r + c)];
    first3 = {l.dx / 2, l.dy / 2};  // toward zero
  }
  const SuperRes2xVector left = c > 0 ? Clamped(vectors[window - 1], *s) : SuperRes2xVector{0, 0};
  const SuperRes2xVector up = r > 0 ? Clamped(vectors[window - cols], *s) : SuperRes2xVector{0, 0};
  SuperRes2xTest3(s, {first3, left, up}, {0, 1, 2});
  if (!(s->bestDx == 0 && s->bestDy == 0 && s->bestCost < kWalkSkip)) SuperRes2xNeighbourWalk(s);
  vectors[window] = {s->bestDx, s->bestDy};
  if (s->bestCost < kRegisterBelow) SuperRes2xRegisterBlock(ctx, window, o, *s, chroma);
}

// Every luma or every chroma window of the pass, in raster order.
void SearchWindows(SuperRes2xContext* ctx, bool chroma) {
  const SuperRes2xDspTable& dsp = ctx->dsp;
  const int32_t rows = chroma ? ctx->chromaRows : ctx->lumaRows;
  const int32_t cols = chroma ? ctx->chromaCols : ctx->lumaCols;
  const int32_t pitch = chroma ? ctx->chromaPitch : ctx->lumaPitch;
  const int first = chroma ? 1 : 0;
  SuperRes2xSearchState s;
  std::memset(&s, 0, sizeof s);
  s.pitch = pitch;
  s.sad3 = dsp.sad3;
  s.planes = chroma ? 2 : 1;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const int32_t window = r * cols + c;
      const int32_t o = (pitch * r + c) * 4;
      for (int p = first; p < first + s.planes; ++p)
        for (int ph = 0; ph < 3; ++ph)
          for (int q = 0; q < 4; ++q) ctx->samplePos[p][ph][window * 4 + q] = nullptr;
      for (int q = 0; q < 4; ++q) s.quadVar[q] = 0;
      for (int p = 0; p < s.planes; ++p) {
        s.cur[p] = ctx->diagPhase[first + p] + o;
        int32_t var[4];
        dsp.quadVariance(s.cur[p], pitch, var);
        for (int q = 0; q < 4; ++q) s.quadVar[q] += var[q];
      }
      // A window this flat is left to interpolation.
      if (s.quadVar[0] + s.quadVar[1] + s.quadVar[2] + s.quadVar[3] <=
          (chroma ? kChromaFlat : kLumaFlat)) {
        for (int32_t i = 0; i < ctx->ringSize; ++i) {
          SuperRes2xVector* v = chroma ? ctx->ring[i].chromaVectors : ctx->ring[i].lumaVectors;
          v[window] = {0, 0};
        }
        continue;
      }
      for (int32_t i = 0; i < ctx->ringSize && i < ctx->frameCount; ++i)
        if (i != ctx->readIndex) SuperRes2xSearchBlock(ctx, c, r, window, &s, i, chroma);
    }
}

}  // namespace

void SuperRes2xMotionSearch(SuperRes2xContext* ctx) {
  SearchWindows(ctx, false);
  SearchWindows(ctx, true);
}
