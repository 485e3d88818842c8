// Projection of the pair's accepted vectors to the output phase: every vector
// is carried along its path to the output time and dropped on the output
// block it passes through, as one candidate toward each frame. Blocks that
// no vector reaches borrow from their neighbours; every list is clamped to
// the picture, led by its median and cleared of full-pel duplicates.
#include <string.h>

#include "mcihq/mcihq_motion.h"
#include "mcihq/mcihq_render.h"

namespace {

// Quarter-pel length to whole blocks of 8 samples, halves away from zero.
int32_t BlocksOf(int32_t r) { return r > 0 ? (r + 16) / 32 : -((16 - r) / 32); }

int32_t ClampToGrid(int32_t v, int32_t count) { return v < 0 ? 0 : v >= count ? count - 1 : v; }

// t * v in quarter-pel (v in half-pel): 64-bit, since v * phase overflows 32 bits
// for long gaps.
int32_t Scale(int32_t v, int32_t num, int32_t den) {
  return static_cast<int32_t>(static_cast<int64_t>(v) * num * 2 / den);
}

struct List {
  MciHqVector* v;
  int32_t* count;
};
List Backward(MciHqCandidateRecord* r) { return {r->backward, &r->backwardCount}; }
List Forward(MciHqCandidateRecord* r) { return {r->forward, &r->forwardCount}; }

void Append(List l, MciHqVector v, int32_t limit) {
  if (*l.count < limit) l.v[(*l.count)++] = v;
}

bool SameFullPel(MciHqVector a, MciHqVector b) {
  return (a.dx & ~3) == (b.dx & ~3) && (a.dy & ~3) == (b.dy & ~3);
}

void Prepare(List l, int32_t bx, int32_t by, int32_t h, int32_t w) {
  const int32_t n = *l.count;
  for (int32_t i = 0; i < n; ++i) MciHqClampVector(&l.v[i], bx, by, h, w);
  if (n < 2) return;
  l.v[n] = l.v[0];
  l.v[0] = MciHqMedianVector(l.v + 1, n);
  int32_t kept = 1;
  for (int32_t i = 1; i <= n; ++i) {
    bool dup = false;
    for (int32_t j = 0; j < kept && !dup; ++j) dup = SameFullPel(l.v[i], l.v[j]);
    if (!dup) l.v[kept++] = l.v[i];
  }
  *l.count = kept;
}

// The output block lies at the input block moved back by `path`, the
// candidate that leads away from the vector's own frame.
void Drop(MciHqContext* c, int32_t bx, int32_t by, MciHqVector backward, MciHqVector forward,
          MciHqVector path) {
  const int32_t tx = ClampToGrid(bx - BlocksOf(path.dx), c->bw);
  const int32_t ty = ClampToGrid(by - BlocksOf(path.dy), c->bh);
  MciHqCandidateRecord* r = &c->candidates[ty * c->bw + tx];
  Append(Backward(r), backward, 4);
  Append(Forward(r), forward, 4);
  r->hit = 1;
}

// A list of fewer than two entries borrows the first entries of its neighbours.
void Complete(MciHqContext* c, int32_t bx, int32_t by, List (*pick)(MciHqCandidateRecord*)) {
  MciHqCandidateRecord* rec = c->candidates;
  const int32_t b = by * c->bw + bx;
  List l = pick(&rec[b]);
  if (*l.count >= 2) return;
  const bool up = by > 0, left = bx > 0, right = bx < c->bw - 1, down = by < c->bh - 1;
  if (up && rec[b - c->bw].hit) Append(l, pick(&rec[b - c->bw]).v[0], 5);
  if (left && rec[b - 1].hit) Append(l, pick(&rec[b - 1]).v[0], 5);
  if (right && rec[b + 1].hit) Append(l, pick(&rec[b + 1]).v[0], 5);
  if (down && rec[b + c->bw].hit) Append(l, pick(&rec[b + c->bw]).v[0], 4);
  if (*l.count == 0) {
    if (up) Append(l, pick(&rec[b - c->bw]).v[0], 5);
    if (left) Append(l, pick(&rec[b - 1]).v[0], 5);
  }
  Prepare(l, bx, by, c->h, c->w);
}

}  // namespace

extern "C" {

void MciHqClampVector(MciHqVector* v, int32_t bx, int32_t by, int32_t h, int32_t w) {
  if (v->dy < -32 * (by + 1))
    v->dy = -32 * (by + 1);
  else if ((v->dy >> 2) + 8 * by >= h)
    v->dy = 4 * (h - 8 * by) - 4;
  if (v->dx < -32 * (bx + 1))
    v->dx = -32 * (bx + 1);
  else if ((v->dx >> 2) + 8 * bx >= w)
    v->dx = 4 * (w - 8 * bx) - 4;
}

void MciHqPrepareCandidatesBwd(MciHqCandidateRecord* r, int32_t bx, int32_t by, int32_t h,
                               int32_t w) {
  Prepare(Backward(r), bx, by, h, w);
}

void MciHqPrepareCandidatesFwd(MciHqCandidateRecord* r, int32_t bx, int32_t by, int32_t h,
                               int32_t w) {
  Prepare(Forward(r), bx, by, h, w);
}

void MciHqProjectVectors(MciHqContext* c, int32_t phase, int32_t denominator) {
  const int32_t blocks = c->bw * c->bh;
  memset(c->candidates, 0, static_cast<size_t>(blocks) * sizeof(MciHqCandidateRecord));
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t bx = b % c->bw, by = b / c->bw, flags = c->modeFlags[b];
    if (flags & kMciHqLaterAccepted) {
      const MciHqVector v = c->fieldLaterToEarlier[b];
      const MciHqVector s = {Scale(v.dx, phase, denominator), Scale(v.dy, phase, denominator)};
      const MciHqVector f = {s.dx - 2 * v.dx, s.dy - 2 * v.dy};
      Drop(c, bx, by, s, f, f);
    }
    if (flags & kMciHqEarlierAccepted) {
      const MciHqVector v = c->fieldEarlierToLater[b];
      const MciHqVector s = {Scale(v.dx, denominator - phase, denominator),
                             Scale(v.dy, denominator - phase, denominator)};
      const MciHqVector f = {s.dx - 2 * v.dx, s.dy - 2 * v.dy};
      Drop(c, bx, by, f, s, f);
    }
  }
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t bx = b % c->bw, by = b / c->bw;
    MciHqCandidateRecord* r = &c->candidates[b];
    if (r->forwardCount > 0) MciHqPrepareCandidatesFwd(r, bx, by, c->h, c->w);
    if (r->backwardCount > 0) MciHqPrepareCandidatesBwd(r, bx, by, c->h, c->w);
  }
  for (int32_t b = 0; b < blocks; ++b) {
    const int32_t bx = b % c->bw, by = b / c->bw;
    Complete(c, bx, by, Backward);
    Complete(c, bx, by, Forward);
  }
}

}  // extern "C"
