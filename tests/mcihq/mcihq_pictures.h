// 4:2:0 pictures for the interface tests: YV12 (three planes) or NV12 (luma
// and interleaved pairs) inside canaries, with the chroma stride the
// interpolator derives from the luma stride, and readers of the private
// frames that a context holds.
#pragma once
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "kernel_check.h"
#include "mcihq/mcihq_context.h"

namespace mcihqtest {

struct Picture {
  uint32_t fourcc;
  int w, h, cw, ch, stride;
  kacheck::GuardedPlane y, u, v;  // v is empty for NV12

  // `stride` 0 picks the smallest even stride that holds the chroma rows.
  Picture(uint32_t fourcc_, int w_, int h_, int stride_ = 0, int misalign = 0)
      : fourcc(fourcc_), w(w_), h(h_), cw((w_ + 1) / 2), ch((h_ + 1) / 2),
        stride(stride_ ? stride_ : 2 * cw + 16),
        y(w_, h_, misalign, false, stride - w_),
        u(Nv12() ? 2 * cw : cw, ch, misalign, false, ChromaStride() - (Nv12() ? 2 * cw : cw)),
        v(Nv12() ? 0 : cw, Nv12() ? 0 : ch, misalign, false, Nv12() ? 16 : ChromaStride() - cw) {}

  bool Nv12() const { return fourcc == MCIHQ_FOURCC_NV12; }
  int ChromaStride() const { return Nv12() ? stride : stride / 2; }
  uint8_t* Y() { return y.origin(); }
  uint8_t* U() { return u.origin(); }
  uint8_t* V() { return Nv12() ? nullptr : v.origin(); }

  void Fill(unsigned seed) {
    kacheck::Rng rng(seed);
    y.Fill(kacheck::Pattern::kRandom, rng);
    u.Fill(kacheck::Pattern::kRandom, rng);
    if (!Nv12()) v.Fill(kacheck::Pattern::kRandom, rng);
  }
  // Chroma sample (x, y) of component k (0 U, 1 V).
  int Chroma(int k, int x, int yy) const {
    return Nv12() ? u.row(yy)[2 * x + k] : (k ? v : u).row(yy)[x];
  }
  bool SameAs(const Picture& o) const {
    return y.FirstDifference(o.y).empty() && u.FirstDifference(o.u).empty() &&
           (Nv12() || v.FirstDifference(o.v).empty());
  }
  bool GuardsIntact() const { return y.GuardsIntact() && u.GuardsIntact() && v.GuardsIntact(); }
  // The NV12 picture with the same samples.
  void InterleaveFrom(const Picture& yv12) {
    for (int r = 0; r < h; ++r) memcpy(y.row(r), yv12.y.row(r), w);
    for (int r = 0; r < ch; ++r)
      for (int x = 0; x < cw; ++x) u.row(r)[2 * x] = yv12.u.row(r)[x], u.row(r)[2 * x + 1] = yv12.v.row(r)[x];
  }
};

// Sample (x, y) of a private frame, counted from its picture origin.
inline int PrivateLuma(const MciHqContext* c, const uint8_t* const origins[3], int x, int y) {
  return origins[0][static_cast<ptrdiff_t>(y) * c->P + x];
}
inline int PrivateChroma(const MciHqContext* c, const uint8_t* const origins[3], int k, int x, int y) {
  if (c->step == 2) return origins[1][static_cast<ptrdiff_t>(y) * c->Cp + 2 * x + k];
  return origins[1 + k][static_cast<ptrdiff_t>(y) * c->Cp + x];
}

// Smooth texture: SADs fall towards the true vector, so the descents find it.
inline int Texture(int x, int y) {
  return 128 + static_cast<int>(lround(50 * sin(x * 0.31 + 0.2 * y) + 40 * cos(y * 0.27 - 0.1 * x)));
}

// The texture moved by (sx, sy) samples (chroma by half as much), or a flat picture.
inline void Draw(Picture& p, int sx, int sy, bool flat = false) {
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) p.y.row(y)[x] = static_cast<uint8_t>(flat ? 90 : Texture(x - sx, y - sy));
  for (int y = 0; y < p.ch; ++y)
    for (int x = 0; x < p.cw; ++x)
      for (int k = 0; k < 2; ++k) {
        uint8_t& s = p.Nv12() ? p.u.row(y)[2 * x + k] : (k ? p.v : p.u).row(y)[x];
        s = static_cast<uint8_t>(flat ? 100 : Texture(2 * x - sx + 7 * k, 2 * y - sy) / 2 + 64);
      }
}

inline void Process(MciHqContext* c, Picture& out, int32_t phase, int32_t den, Picture& earlier,
                    Picture& later, int32_t pair) {
  MciHq_Process(c, out.Y(), out.U(), out.V(), out.stride, phase, den, earlier.Y(), earlier.U(),
                earlier.V(), later.Y(), later.U(), later.V(), pair);
}

}  // namespace mcihqtest
