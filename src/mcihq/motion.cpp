// Bidirectional block motion estimation, once per pair: for every block of
// the grid, where the later frame's window came from in the earlier frame
// (direction 1) and where the earlier frame's window went to in the later
// frame (direction 2), in half-pel units. A few predicted candidates are
// tested at full-pel precision, then descents refine them; the cost is the
// luma SAD, a penalty on the distance from a predictor, and the chroma SAD.
#include <stdlib.h>

#include <algorithm>

#include "mcihq/mcihq_motion.h"

namespace {

// Start value of bestCost. A vector replaces the best only when strictly cheaper, so if no test
// beats this value, the zero vector from SetUp stands.
constexpr int32_t kStartCost = 0x1000000;
constexpr int32_t kFlatActivity = 100;
// Slack over the window's own activity in the first pass: at activity 600 a search result is
// accepted up to a cost of 2599.
constexpr int32_t kAcceptMargin = 2000;
constexpr int32_t kRecheckAccept = 5000;

// Offset in half-pel units from the centre of the round. Bit i of `mask` allows points[i] in the
// next round if this point wins; in both tables below it holds the winner and its two neighbours
// on the ring. In the hexagon, 35 = 1 + 2 + 32 lets points 0, 1 and 5 follow a win of (-4, 0).
struct Point {
  int32_t dx, dy, mask;
};

// Tests `points` around the best vector until a round improves nothing; a
// round only tests the points in the mask that the last winner passed on.
template <int N>
void Descend(MciHqSearchState* s, const Point (&points)[N], int32_t mask) {
  while (mask) {
    // The centre is copied because a win moves s->best in mid-round, which would shift the points
    // still to be tested. Each win strictly lowers bestCost, so the loop ends with the first round
    // that leaves winMask at 0.
    const int32_t cx = s->best.dx, cy = s->best.dy;
    s->winMask = 0;
    for (int i = 0; i < N; ++i)
      if (mask & (1 << i)) MciHqTestVector(cx + points[i].dx, cy + points[i].dy, s, points[i].mask);
    mask = s->winMask;
  }
}

MciHqVector* Field(MciHqContext* c, int d) {
  return d == 1 ? c->fieldLaterToEarlier : c->fieldEarlierToLater;
}
MciHqVector* Opposite(MciHqContext* c, int d) {
  return d == 1 ? c->fieldEarlierToLater : c->fieldLaterToEarlier;
}
int32_t OwnAccepted(int d) { return d == 1 ? kMciHqLaterAccepted : kMciHqEarlierAccepted; }
int32_t OppositeAccepted(int d) { return d == 1 ? kMciHqEarlierAccepted : kMciHqLaterAccepted; }

// Resets what belongs to one block and direction. The penalty shift is left to the caller, and the
// strides and cost functions must already be in the state.
void SetUp(MciHqContext* c, int d, int bx, int by, MciHqSearchState* s) {
  uint8_t* const* ref = d == 1 ? c->earlier : c->later;
  uint8_t* const* blk = d == 1 ? c->later : c->earlier;
  const ptrdiff_t luma = static_cast<ptrdiff_t>(8 * by) * c->P + 8 * bx;
  const ptrdiff_t chroma = static_cast<ptrdiff_t>(4 * by) * c->Cp + 4 * bx * c->step;
  s->refY = ref[0] + luma;
  s->blockY = blk[0] + luma;
  s->refU = ref[1] + chroma;
  s->blockU = blk[1] + chroma;
  s->refV = ref[2] ? ref[2] + chroma : nullptr;
  s->blockV = blk[2] ? blk[2] + chroma : nullptr;
  // Limits in half-pel units, relative to the block: the window may start anywhere from 16 samples
  // before the picture to its far edge. For bx = 3 the block is at 24 and minX = -80 is -40
  // samples, a start at -16. The frames therefore need readable borders.
  s->maxX = 2 * (c->w - 8 * bx);
  s->maxY = 2 * (c->h - 8 * by);
  s->minX = -16 * (bx + 2);
  s->minY = -16 * (by + 2);
  s->best = {0, 0};
  s->pred = {0, 0};
  s->bestCost = kStartCost;
  s->winMask = 0;
}

// Each candidate once, at full-pel precision, in list order.
void TestCandidates(MciHqSearchState* s, const MciHqVector* v, int n) {
  for (int i = 0; i < n; ++i) {
    // Clearing bit 0 rounds down, also below zero: 5 becomes 4 and -5 becomes -6. The descents
    // step by even offsets, so they stay at full-pel until the refinement with r = 1.
    const int32_t x = v[i].dx & ~1, y = v[i].dy & ~1;
    bool seen = false;
    for (int j = 0; j < i && !seen; ++j) seen = (v[j].dx & ~1) == x && (v[j].dy & ~1) == y;
    if (!seen) MciHqTestVector(x, y, s, 0);
  }
}

MciHqVector Negated(MciHqVector v) { return {-v.dx, -v.dy}; }

}  // namespace

extern "C" {

// Makes (x, y) the best vector if it is in range and strictly cheaper; on a tie the earlier one
// stays. Since each part only adds to the cost, the chroma SAD is computed only when luma and
// penalty alone still beat the best.
void MciHqTestVector(int32_t x, int32_t y, MciHqSearchState* s, int32_t mask) {
  if (x < s->minX || x > s->maxX || y < s->minY || y > s->maxY) return;
  int32_t cost =
      s->sadLuma[2 * (y & 1) + (x & 1)](s->refY + (y >> 1) * s->P + (x >> 1), s->blockY, s->P);
  cost += (abs(x - s->pred.dx) + abs(y - s->pred.dy)) << s->shift;
  if (cost >= s->bestCost) return;
  // One luma half-pel is a quarter of a chroma sample, and chroma is read at half-sample
  // precision, so bit 0 is dropped: x = 7 is 1.75 chroma samples and reads at 1.5.
  const ptrdiff_t c =
      static_cast<ptrdiff_t>(x >> 2) * s->step + static_cast<ptrdiff_t>(y >> 2) * s->Cp;
  cost += s->sadChroma[((x >> 1) & 1) | (y & 2)](s->refU + c, s->blockU,
                                                 s->refV ? s->refV + c : nullptr, s->blockV, s->Cp);
  if (cost >= s->bestCost) return;
  s->best = {x, y};
  s->bestCost = cost;
  s->winMask = mask;
}

void MciHqHexagonSearch(MciHqSearchState* s) {
  static const Point kHexagon[6] = {{-4, 0, 35}, {-2, 4, 7},  {2, 4, 14},
                                    {4, 0, 28},  {2, -4, 56}, {-2, -4, 49}};
  Descend(s, kHexagon, 0x3F);
}

void MciHqSquareRefine(MciHqSearchState* s, int32_t r) {
  // One round around a fixed centre, however many of the eight points win.
  const int32_t cx = s->best.dx, cy = s->best.dy;
  const int32_t offsets[8][2] = {{-r, -r}, {-r, 0}, {-r, r}, {0, r},
                                 {r, r},   {r, 0},  {r, -r}, {0, -r}};
  for (const auto& o : offsets) MciHqTestVector(cx + o[0], cy + o[1], s, 0);
}

void MciHqSquareDescent(MciHqSearchState* s) {
  static const Point kSquare[8] = {{-2, 0, 0x83}, {-2, 2, 0x07}, {0, 2, 0x0E},  {2, 2, 0x1C},
                                   {2, 0, 0x38},  {2, -2, 0x70}, {0, -2, 0xE0}, {-2, -2, 0xC1}};
  Descend(s, kSquare, 0xFF);
}

// Takes the median of each component separately, so the result need not be one of the inputs: (0,
// 4), (2, 0), (6, 2) give (2, 2). Entries past the fifteenth are ignored, and an empty list gives
// the zero vector.
MciHqVector MciHqMedianVector(const MciHqVector* v, int32_t count) {
  if (count <= 0) return {0, 0};
  if (count == 1) return v[0];
  const int n = count < 15 ? count : 15;
  int32_t xs[15], ys[15];
  for (int i = 0; i < n; ++i) xs[i] = v[i].dx, ys[i] = v[i].dy;
  std::sort(xs, xs + n);
  std::sort(ys, ys + n);
  const int k = n / 2;
  if (n & 1) return {xs[k], ys[k]};
  return {(xs[k - 1] + xs[k]) >> 1, (ys[k - 1] + ys[k]) >> 1};
}

// First pass. The predictor stays zero, so at shift 4 each half-pel of length costs 16, and the
// returned cost includes that. Left and upper vectors are taken without looking at their flags,
// which relies on blocks being visited in raster order.
int32_t MciHqSearchBlock(MciHqContext* c, int32_t d, int32_t bx, int32_t by, int32_t b,
                         MciHqSearchState* s) {
  SetUp(c, d, bx, by, s);
  s->shift = 4;
  MciHqVector* field = Field(c, d);
  MciHqVector cand[4];
  int n = 0;
  cand[n++] = {0, 0};
  // Motion is assumed to be steady: the reverse of the opposite vector at the same grid position
  // is a good guess. Direction 2 runs first and has no such vector for this pair yet, so it uses
  // the previous pair's.
  cand[n++] = Negated(d == 1 ? c->fieldEarlierToLater[b] : c->fieldPrevLaterToEarlier[b]);
  if (bx > 0) cand[n++] = field[b - 1];
  if (by > 0) cand[n++] = field[b - c->bw];
  TestCandidates(s, cand, n);
  MciHqHexagonSearch(s);
  MciHqSquareRefine(s, 2);
  MciHqSquareRefine(s, 1);
  field[b] = s->best;
  return s->bestCost;
}

int32_t MciHqRecheckBlock(MciHqContext* c, int32_t d, int32_t bx, int32_t by, int32_t b,
                          MciHqSearchState* s) {
  SetUp(c, d, bx, by, s);
  MciHqVector* field = Field(c, d);
  const int32_t own = OwnAccepted(d);
  MciHqVector cand[7];
  int n = 0;
  cand[n++] = field[b];
  // In direction 1 this vector has already been rechecked by direction 2, while the flag still is
  // the first pass's, as the caller stores new flags only after both directions.
  if (c->modeFlags[b] & OppositeAccepted(d)) cand[n++] = Negated(Opposite(c, d)[b]);
  // Neighbours in the grid only: an index that wraps into the next row is none.
  const bool left = bx > 0, up = by > 0, right = bx < c->bw - 1, down = by < c->bh - 1;
  const int32_t bw = c->bw;
  const struct {
    bool exists;
    int32_t index;
  } neighbours[5] = {
      {left, b - 1}, {up, b - bw}, {right, b + 1}, {down, b + bw}, {down && right, b + bw + 1}};
  for (const auto& nb : neighbours)
    if (nb.exists && (c->modeFlags[nb.index] & own)) cand[n++] = field[nb.index];
  // A quarter of the first pass's penalty: ten half-pels away from the predictor cost 40 instead
  // of 160.
  s->shift = 2;
  s->pred = MciHqMedianVector(cand, n - 1);
  TestCandidates(s, cand, n);
  MciHqSquareDescent(s);
  MciHqSquareRefine(s, 1);
  field[b] = s->best;
  return s->bestCost;
}

void MciHqEstimateMotion(MciHqContext* c) {
  MciHqSearchState s = {};
  s.P = c->P;
  s.Cp = c->Cp;
  s.step = c->step;
  for (int i = 0; i < 4; ++i)
    s.sadLuma[i] = c->cost.sadLuma[i], s.sadChroma[i] = c->cost.sadChroma[i];

  int32_t good = 0, bad = 0;
  for (int32_t by = 0; by < c->bh; ++by)
    for (int32_t bx = 0; bx < c->bw; ++bx) {
      const int32_t b = by * c->bw + bx;
      const ptrdiff_t offset = static_cast<ptrdiff_t>(8 * by) * c->P + 8 * bx;
      const int32_t activity[2] = {c->cost.activity(c->later[0] + offset, c->P),
                                   c->cost.activity(c->earlier[0] + offset, c->P)};
      int32_t flags = 0;
      // Earlier window first (direction 2): its vector is direction 1's temporal candidate.
      for (int32_t d : {2, 1}) {
        const int32_t act = activity[d == 1 ? 0 : 1];
        if (act > kFlatActivity) {
          const int32_t cost = MciHqSearchBlock(c, d, bx, by, b, &s);
          const MciHqVector v = Field(c, d)[b];
          if (cost < act + kAcceptMargin) {
            flags |= OwnAccepted(d);
            // Only accepted vectors of at most one sample per component count as good; longer
            // accepted ones count on neither side.
            if (abs(v.dx) < 3 && abs(v.dy) < 3) ++good;
          } else {
            flags |= d == 1 ? kMciHqLaterRejected : kMciHqEarlierRejected;
            ++bad;
          }
        } else {
          Field(c, d)[b] = {0, 0};
          flags |= d == 1 ? kMciHqLaterFlat : kMciHqEarlierFlat;
        }
      }
      c->modeFlags[b] = flags;
    }
  // Also taken when both counts are zero, as for an entirely flat pair. The fields and flags then
  // stay as the first pass left them.
  if (bad >= good) {
    c->fallback = 1;
    return;
  }
  c->fallback = 0;
  // Runs backwards, so the right and lower neighbours bring rechecked vectors and flags, the left
  // and upper ones those of the first pass.
  for (int32_t b = c->bw * c->bh - 1; b >= 0; --b) {
    const int32_t bx = b % c->bw, by = b / c->bw;
    // Only the flat bits survive; acceptance is decided anew, and flat blocks get their first
    // search here.
    int32_t flags = c->modeFlags[b] & (kMciHqEarlierFlat | kMciHqLaterFlat);
    flags |= MciHqRecheckBlock(c, 2, bx, by, b, &s) < kRecheckAccept ? kMciHqEarlierAccepted
                                                                     : kMciHqEarlierRejected;
    flags |= MciHqRecheckBlock(c, 1, bx, by, b, &s) < kRecheckAccept ? kMciHqLaterAccepted
                                                                     : kMciHqLaterRejected;
    c->modeFlags[b] = flags;
  }
}

}  // extern "C"
