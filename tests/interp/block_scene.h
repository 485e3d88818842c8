// Sources of one block-kernel case: for refA and refB a fenced window of
// every shape a member may read (B or B + 1 columns, B or B + 1 rows), and
// fenced B x B windows for P1, P2 and the current block of a SAD, all with
// the case's one source stride. The windows of one source hold the same
// pixels, so every member of a family sees the same picture and a member
// that reads one byte beyond its own window faults. A stride of
// +-kacheck::RowFencedStride() fences every row; any other stride fences
// the end of each window.
#pragma once
#include <memory>

#include "kernel_check.h"
#include "kernel_reference.h"

namespace interptest {

// Which pixels a case puts where.
enum class Probe {
  kRandom,     // every source random
  kExtremes,   // every source 0 or 255 at random
  kOnlyA,      // refB 0, blend 255: the median is A' alone
  kOnlyB,      // refA 0, blend 255: the median is B' alone
  kOnlyBlend,  // refA 0, refB 255: the median is the blend alone
};

inline const char* ProbeName(Probe p) {
  switch (p) {
    case Probe::kRandom: return "random";
    case Probe::kExtremes: return "extremes";
    case Probe::kOnlyA: return "only A";
    case Probe::kOnlyB: return "only B";
    case Probe::kOnlyBlend: return "only blend";
  }
  return "?";
}

class BlockScene {
 public:
  // `stride` must be at least block + 1 in magnitude.
  BlockScene(int block, ptrdiff_t stride, Probe probe, unsigned seed) : block_(block), stride_(stride) {
    kacheck::Rng rng(seed);
    const int n = block + 1;
    auto grid = [&](int v) {
      std::vector<uint8_t> g(n * n);
      const kacheck::Pattern p = probe == Probe::kExtremes ? kacheck::Pattern::kExtremes : kacheck::Pattern::kRandom;
      for (int i = 0; i < n * n; ++i) g[i] = v >= 0 ? static_cast<uint8_t>(v) : kacheck::PatternByte(p, i % n, i / n, rng);
      return g;
    };
    const int kRand = -1;
    ga_ = grid(probe == Probe::kOnlyB || probe == Probe::kOnlyBlend ? 0 : kRand);
    gb_ = grid(probe == Probe::kOnlyA ? 0 : probe == Probe::kOnlyBlend ? 255 : kRand);
    gp1_ = grid(probe == Probe::kOnlyA || probe == Probe::kOnlyB ? 255 : kRand);
    gp2_ = grid(probe == Probe::kOnlyA || probe == Probe::kOnlyB ? 255 : kRand);
    for (int shape = 0; shape < 4; ++shape) {
      a_[shape] = Window(ga_, block + (shape & 1), block + (shape >> 1));
      b_[shape] = Window(gb_, block + (shape & 1), block + (shape >> 1));
    }
    p1_ = Window(gp1_, block, block);
    p2_ = Window(gp2_, block, block);
  }

  int block() const { return block_; }
  ptrdiff_t stride() const { return stride_; }
  // The window a source at q may read.
  kacheck::FencedWindow& A(Position q) { return *a_[Shape(q)]; }
  kacheck::FencedWindow& B(Position q) { return *b_[Shape(q)]; }
  kacheck::FencedWindow& P1() { return *p1_; }
  kacheck::FencedWindow& P2() { return *p2_; }

 private:
  static int Shape(Position q) { return (q.fx != 0) | ((q.fy != 0) << 1); }
  std::unique_ptr<kacheck::FencedWindow> Window(const std::vector<uint8_t>& g, int cols, int rows) {
    const bool every_row = stride_ == kacheck::RowFencedStride() || stride_ == -kacheck::RowFencedStride();
    auto w = std::make_unique<kacheck::FencedWindow>(cols, rows, stride_,
                                                     every_row ? kacheck::Fence::kEveryRow : kacheck::Fence::kEnd);
    const int n = block_ + 1;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) w->at(x, y) = g[y * n + x];
    return w;
  }

  int block_;
  ptrdiff_t stride_;
  std::vector<uint8_t> ga_, gb_, gp1_, gp2_;
  std::unique_ptr<kacheck::FencedWindow> a_[4], b_[4], p1_, p2_;
};

}  // namespace interptest
