// Overlapped block rendering: for every output block the best candidate into
// each frame, by how well its window fits the picture already rendered above
// and to the left and the windows its right and lower neighbours will take,
// with a penalty that favours the frame nearer in time; then the window from
// one frame or the average of both, cross-faded into the band of its block
// row, and the band cross-faded into the output.
#include "mcihq/mcihq_render.h"

namespace {

constexpr int32_t kStartCost = 0x100000;
// Compared with the cost including the nearness penalty. At p = 2 the penalties are 100 and 300,
// so only the backward list can stop early.
constexpr int32_t kGoodEnough = 200;
constexpr int32_t kTryDiagonals = 1000;
constexpr int32_t kBidirectional = 1500;
constexpr int32_t kNearnessPenalty = 50;

// Interleaved chroma has rows as long as luma rows; a planar chroma plane has half that stride.
int32_t OutChromaStride(const MciHqContext* c) {
  return c->step == 2 ? c->outStride : c->outStride >> 1;
}

// Full-pel windows of a quarter-pel vector, rounded to the nearest sample.
struct Window {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;  // null for NV12
};

Window FullPel(const MciHqContext* c, uint8_t* const frame[3], int32_t vx, int32_t vy, int32_t x8,
               int32_t y8) {
  // Adding half a unit before the shift rounds to nearest, also for negative vectors: vx = -7 is
  // -1.75 luma samples and gives -2. Chroma has half the resolution, so its full sample is 8
  // units, and the same vector gives -1.
  const ptrdiff_t luma = static_cast<ptrdiff_t>(y8 + ((vy + 2) >> 2)) * c->P + x8 + ((vx + 2) >> 2);
  const ptrdiff_t chroma = static_cast<ptrdiff_t>(y8 / 2 + ((vy + 4) >> 3)) * c->Cp +
                           static_cast<ptrdiff_t>(x8 / 2 + ((vx + 4) >> 3)) * c->step;
  return {frame[0] + luma, frame[1] + chroma, frame[2] ? frame[2] + chroma : nullptr};
}

// The neighbour's window at its own position, weighed by `weight` eighths.
int32_t NeighbourTerm(int32_t luma, int32_t chroma, int32_t weight) {
  return (((chroma >> 1) + (luma >> 1)) * weight) >> 3;
}

bool Same(MciHqVector a, MciHqVector b) { return a.dx == b.dx && a.dy == b.dy; }

}  // namespace

extern "C" {

// Returns as soon as the sum reaches `limit`, so a result at or above it may be partial and only
// says that the candidate lost. Below `limit` it is the full cost.
int32_t MciHqOverlapCost(MciHqContext* c, int32_t vx, int32_t vy, int32_t bx, int32_t by,
                         uint8_t* const frame[3], int32_t b, int32_t limit, int32_t p) {
  const MciHqCostTable& k = c->cost;
  const int32_t P = c->P, Cp = c->Cp, step = c->step, os = c->outStride, ocs = OutChromaStride(c);
  const Window a = FullPel(c, frame, vx, vy, 8 * bx, 8 * by);
  int32_t cost = 0;
  // The previous row's flush has already put its lower half at these output rows. The comparison
  // is 16 samples wide, so it is skipped where fewer columns remain.
  if (by > 0 && c->w - 8 * bx >= 16) {
    const ptrdiff_t luma = static_cast<ptrdiff_t>(8 * by) * os + 8 * bx;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(4 * by) * ocs + 4 * bx * step;
    cost += k.sad16x8(a.y, P, c->out[0] + luma, os);
    cost += k.sadChroma8x4(a.u, a.v, Cp, c->out[1] + chroma,
                           c->out[2] ? c->out[2] + chroma : nullptr, ocs);
    if (cost >= limit) return cost;
  }
  // The left block's window is 16 wide on a grid of 8, so its right half already lies in the band
  // at this block's columns.
  if (bx > 0) {
    cost += k.sad8x16(a.y, P, c->lumaBand + 8 * bx, P);
    cost += k.sadChroma4x8(a.u, a.v, Cp, c->chromaBand + 4 * bx * step,
                           c->chromaBandV ? c->chromaBandV + 4 * bx : nullptr, Cp);
    if (cost >= limit) return cost;
  }
  // The right and lower halves of this window, which the next blocks will overlap. Those blocks
  // are not rendered yet, so the first entry of each of their lists stands in for their choice.
  const Window right = {a.y + 8, a.u + 4 * step, a.v ? a.v + 4 : nullptr};
  const Window lower = {a.y + 8 * P, a.u + 4 * Cp, a.v ? a.v + 4 * Cp : nullptr};
  // Backward comes first with weight 8 - p, then forward with p, so the frame nearer in time
  // counts more. In the last column there is no neighbour and nothing is added.
  for (int forward = 0; forward < 2; ++forward) {
    if (bx >= c->bw - 1) break;
    const MciHqCandidateRecord& n = c->candidates[b + 1];
    const MciHqVector r = forward ? n.forward[0] : n.backward[0];
    const Window o = FullPel(c, forward ? c->later : c->earlier, r.dx, r.dy, 8 * bx + 8, 8 * by);
    cost += NeighbourTerm(k.sad8x16(right.y, P, o.y, P),
                          k.sadChroma4x8(right.u, right.v, Cp, o.u, o.v, Cp), forward ? p : 8 - p);
    if (cost >= limit) return cost;
  }
  for (int forward = 0; forward < 2; ++forward) {
    if (by >= c->bh - 1) break;
    const MciHqCandidateRecord& n = c->candidates[b + c->bw];
    const MciHqVector l = forward ? n.forward[0] : n.backward[0];
    const Window o = FullPel(c, forward ? c->later : c->earlier, l.dx, l.dy, 8 * bx, 8 * by + 8);
    cost += NeighbourTerm(k.sad16x8(lower.y, P, o.y, P),
                          k.sadChroma8x4(lower.u, lower.v, Cp, o.u, o.v, Cp), forward ? p : 8 - p);
    if (cost >= limit) return cost;
  }
  return cost;
}

namespace {

// Sub-pel predictions of one window into the prediction area `second` (0 or 1).
void Predict(MciHqContext* c, int32_t vx, int32_t vy, int32_t bx, int32_t by,
             uint8_t* const frame[3], int second) {
  const ptrdiff_t luma = static_cast<ptrdiff_t>(8 * by + (vy >> 2)) * c->P + 8 * bx + (vx >> 2);
  const ptrdiff_t chroma = static_cast<ptrdiff_t>(4 * by + (vy >> 3)) * c->Cp +
                           static_cast<ptrdiff_t>(4 * bx + (vx >> 3)) * c->step;
  // The shifts round down and the low bits select the filter, so -1 reads from sample -1 with
  // fraction 3/4. Chroma keeps only half-sample precision: vx = 7 is 0.875 chroma samples and is
  // predicted at 0.5.
  c->predict.predLuma[(vx & 3) + 4 * (vy & 3)](c->lumaPred + 256 * second, frame[0] + luma, c->P);
  uint8_t* pu = c->chromaPred + 128 * second;
  c->predict.predChroma[((vx >> 2) & 1) + 2 * ((vy >> 2) & 1)](
      pu, frame[1] + chroma, pu + 64, frame[2] ? frame[2] + chroma : nullptr, c->Cp);
}

uint8_t* BandU(const MciHqContext* c, int32_t bx) { return c->chromaBand + 4 * bx * c->step; }
uint8_t* BandV(const MciHqContext* c, int32_t bx) {
  return c->chromaBandV ? c->chromaBandV + 4 * bx : nullptr;
}

}  // namespace

// Must be called from left to right within a row, since the ramp blends with what the left block
// stored in the band.
void MciHqRenderBlock(MciHqContext* c, int32_t vx, int32_t vy, int32_t bx, int32_t by,
                      uint8_t* const frame[3], int32_t sameAsLeft) {
  Predict(c, vx, vy, bx, by, frame, 0);
  const MciHqPredictTable& t = c->predict;
  uint8_t* pu = c->chromaPred;
  // With the same frame and vector as on the left, the window simply continues that block's
  // picture and needs no fade. At bx = 0 the band still holds the previous row, which must be
  // overwritten, not blended.
  if (!sameAsLeft && bx > 0) {
    t.storeLumaRamp(c->lumaPred, c->lumaBand + 8 * bx, c->P);
    t.storeChromaRamp(pu, BandU(c, bx), pu + 64, BandV(c, bx), c->Cp);
  } else {
    t.storeLuma(c->lumaPred, c->lumaBand + 8 * bx, c->P);
    t.storeChroma(pu, BandU(c, bx), pu + 64, BandV(c, bx), c->Cp);
  }
}

// The last parameter is ignored, so the phase does not enter here. Unlike the single-frame case,
// each block after the first in a row is faded in.
void MciHqRenderBidirectional(MciHqContext* c, int32_t bvx, int32_t bvy, int32_t fvx, int32_t fvy,
                              int32_t bx, int32_t by, int32_t) {
  Predict(c, bvx, bvy, bx, by, c->earlier, 0);
  Predict(c, fvx, fvy, bx, by, c->later, 1);
  const MciHqPredictTable& t = c->predict;
  uint8_t* pu = c->chromaPred;
  if (bx > 0) {
    t.storeLumaAvgRamp(c->lumaPred, c->lumaPred + 256, c->lumaBand + 8 * bx, c->P);
    t.storeChromaAvgRamp(pu, pu + 128, BandU(c, bx), pu + 64, pu + 192, BandV(c, bx), c->Cp);
  } else {
    t.storeLumaAvg(c->lumaPred, c->lumaPred + 256, c->lumaBand + 8 * bx, c->P);
    t.storeChromaAvg(pu, pu + 128, BandU(c, bx), pu + 64, pu + 192, BandV(c, bx), c->Cp);
  }
}

void MciHqRender(MciHqContext* c, int32_t phase, int32_t denominator) {
  const int32_t p = MciHqPhaseEighths(phase, denominator);
  // The penalty grows with the distance in time: p = 2 is close to the earlier frame, so backward
  // pays 100 and forward 300.
  const int32_t penaltyB = kNearnessPenalty * p, penaltyF = kNearnessPenalty * (8 - p);
  const int32_t os = c->outStride, ocs = OutChromaStride(c);
  const int32_t cw = MciHqChromaWidth(c->w), ch = MciHqChromaHeight(c->h);
  for (int32_t by = 0; by < c->bh; ++by) {
    // 1 is backward, 2 forward, 3 both, and 0 marks the start of a row. After a 3 lastV is stale,
    // but it is only compared after a 1 or 2 of the same kind.
    int lastMode = 0;
    MciHqVector lastV = {0, 0};
    for (int32_t bx = 0; bx < c->bw; ++bx) {
      const int32_t b = by * c->bw + bx;
      const MciHqCandidateRecord& rec = c->candidates[b];
      MciHqVector vB = {0, 0}, vF = {0, 0};
      int32_t cB = kStartCost, cF = kStartCost;
      // The limit has the penalty taken off because it is added to the result afterwards; a search
      // cut short therefore returns at least cB and cannot win.
      auto tryBackward = [&](MciHqVector v) {
        const int32_t cost =
            MciHqOverlapCost(c, v.dx, v.dy, bx, by, c->earlier, b, cB - penaltyB, p) + penaltyB;
        if (cost < cB) vB = v, cB = cost;
        return cost;
      };
      auto tryForward = [&](MciHqVector v) {
        const int32_t cost =
            MciHqOverlapCost(c, v.dx, v.dy, bx, by, c->later, b, cF - penaltyF, p) + penaltyF;
        if (cost < cF) vF = v, cF = cost;
        return cost;
      };
      for (int32_t i = 0; i < rec.backwardCount; ++i)
        if (tryBackward(rec.backward[i]) < kGoodEnough) break;
      for (int32_t i = 0; i < rec.forwardCount; ++i)
        if (tryForward(rec.forward[i]) < kGoodEnough) break;

      int32_t m = 0;
      // Also reached when both lists are empty, as the start costs exceed the threshold. The
      // diagonal blocks then supply the only candidates.
      if (cB > kTryDiagonals && cF > kTryDiagonals) {
        int32_t diagonals[4], n = 0;
        if (bx > 0) {
          if (by > 0) diagonals[n++] = b - c->bw - 1;
          if (by < c->bh - 1) diagonals[n++] = b + c->bw - 1;
        }
        if (bx < c->bw - 1) {
          if (by > 0) diagonals[n++] = b - c->bw + 1;
          if (by < c->bh - 1) diagonals[n++] = b + c->bw + 1;
        }
        for (int32_t i = 0; i < n; ++i) {
          MciHqVector f = c->candidates[diagonals[i]].forward[0],
                      bk = c->candidates[diagonals[i]].backward[0];
          // The vector was clamped for the neighbour's position and could point too far outside
          // the picture from this one.
          MciHqClampVector(&f, bx, by, c->h, c->w);
          tryForward(f);
          MciHqClampVector(&bk, bx, by, c->h, c->w);
          tryBackward(bk);
        }
        const Window wb = FullPel(c, c->earlier, vB.dx, vB.dy, 8 * bx, 8 * by);
        const Window wf = FullPel(c, c->later, vF.dx, vF.dy, 8 * bx, 8 * by);
        // Half the difference between the two chosen windows, a measure of how well the frames
        // agree, taken after the diagonals may have changed either choice.
        m = (c->cost.sadLuma[0](wb.y, wf.y, c->P) +
             c->cost.sadChroma[0](wb.u, wf.u, wb.v, wf.v, c->Cp)) >>
            1;
      }

      // Averaging needs two poor fits that agree better with each other than either fits its
      // surroundings. With costs 1800 and 1700, a difference of 3000 gives m = 1500 and averages;
      // 3600 gives 1800 and renders forward. If m was not computed, one cost is at most 1000 and
      // this fails. Equal costs go to forward.
      if (cB > kBidirectional && cF > kBidirectional && m < cB && m < cF) {
        MciHqRenderBidirectional(c, vB.dx, vB.dy, vF.dx, vF.dy, bx, by, p);
        lastMode = 3;
      } else if (cB < cF) {
        MciHqRenderBlock(c, vB.dx, vB.dy, bx, by, c->earlier, lastMode == 1 && Same(lastV, vB));
        lastMode = 1, lastV = vB;
      } else {
        MciHqRenderBlock(c, vF.dx, vF.dy, bx, by, c->later, lastMode == 2 && Same(lastV, vF));
        lastMode = 2, lastV = vF;
      }
    }
    const MciHqPredictTable& t = c->predict;
    uint8_t* outV = c->out[2];
    // The flush must come before the next row, which reads this output in its overlap cost and
    // reuses the band. The first row has nothing above it to fade with; later rows pass the height
    // that remains below their start.
    if (by == 0) {
      t.flushLumaFirst(c->out[0], c->lumaBand, c->P, c->w, c->h, os);
      t.flushChromaFirst(c->out[1], c->chromaBand, outV, c->chromaBandV, c->Cp, cw, ch < 8 ? ch : 8,
                         ocs);
    } else {
      const ptrdiff_t chroma = static_cast<ptrdiff_t>(4 * by) * ocs;
      t.flushLuma(c->out[0] + static_cast<ptrdiff_t>(8 * by) * os, c->lumaBand, c->P, c->w,
                  c->h - 8 * by, os);
      t.flushChroma(c->out[1] + chroma, c->chromaBand, outV ? outV + chroma : nullptr,
                    c->chromaBandV, c->Cp, cw, ch - 4 * by, ocs);
    }
  }
}

}  // extern "C"
