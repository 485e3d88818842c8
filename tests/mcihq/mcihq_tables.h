// Kernel tables as the interpolator fills them, one context per CPU mask and
// format, for the kernel tests: every slot runs under every mask, so each
// SIMD member meets its portable twin and the reference of its formula.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "kernel_check.h"
#include "mcihq/mcihq_context.h"

namespace mcihqtest {

constexpr uint32_t kYV12 = MCIHQ_FOURCC_YV12, kNV12 = MCIHQ_FOURCC_NV12;

// No SIMD, MMX, SSE, both, SSE2, all three the tables test, everything.
inline const std::vector<uint32_t>& Masks() {
  static const std::vector<uint32_t> m = {0, 0x2, 0x20, 0x22, 0x80, 0xA2, 0xFFFFFFFFu};
  return m;
}

struct Tables {
  uint32_t mask;
  const MciHqContext* ctx;
};

// One context per mask for `fourcc`, created once and kept for the process;
// destroyed at its exit, so that a leak check sees only real leaks.
inline const std::vector<Tables>& TablesFor(uint32_t fourcc) {
  struct Kept {
    std::vector<Tables> t;
    ~Kept() {
      for (const Tables& x : t) MciHq_Destroy(const_cast<MciHqContext*>(x.ctx));
    }
  };
  static Kept yv12, nv12;
  std::vector<Tables>& t = (fourcc == kNV12 ? nv12 : yv12).t;
  if (t.empty())
    for (uint32_t m : Masks()) t.push_back({m, MciHq_Create(32, 32, 32, m, fourcc)});
  return t;
}

inline std::string MaskName(uint32_t mask) {
  char b[32];
  snprintf(b, sizeof b, "mask=0x%X", mask);
  return b;
}

// Reference rounding of two samples.
inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

// Data patterns and fence tails of the source tables: tail 0 proves the
// right edge of each read, the others move the start address.
struct SourceCase {
  kacheck::Pattern pattern;
  int tail;
  bool negative;
  unsigned seed;
};

inline std::vector<SourceCase> SourceCases() {
  using kacheck::Pattern;
  return {{Pattern::kRandom, 0, false, 1},   {Pattern::kRandom, 0, true, 2},
          {Pattern::kRandom, 3, false, 3},   {Pattern::kExtremes, 1, true, 4},
          {Pattern::kMax, 0, false, 5},      {Pattern::kZero, 5, false, 6},
          {Pattern::kAlternate, 0, true, 7}, {Pattern::kRamp, 7, false, 8},
          {Pattern::kExtremes, 0, false, 9}, {Pattern::kRandom, 2, true, 10}};
}

inline std::string Describe(const SourceCase& c) {
  char b[96];
  snprintf(b, sizeof b, "data=%s tail=%d stride=%s seed=%u", kacheck::PatternName(c.pattern), c.tail,
           c.negative ? "neg" : "pos", c.seed);
  return b;
}

// A source whose rows are fenced one by one (the harness's every-row fence):
// each row ends `tail` bytes before a no-access page, and the rows above the
// first and below the last are no-access too. A tail of 0 proves the right
// edge of a read; other tails give other start addresses.
class FencedRows {
 public:
  FencedRows(int bytes, int rows, int tail = 0, bool negative = false)
      : window_(bytes + tail, rows, negative ? -kacheck::RowFencedStride() : kacheck::RowFencedStride(),
                kacheck::Fence::kEveryRow),
        bytes_(bytes) {}
  bool ok() const { return window_.row(0) != nullptr; }
  int width() const { return bytes_; }
  int rows() const { return window_.rows(); }
  uint8_t* row(int y) { return window_.row(y); }
  const uint8_t* row(int y) const { return window_.row(y); }
  uint8_t* origin() { return window_.origin(); }
  int32_t stride() const { return static_cast<int32_t>(window_.stride()); }
  void Fill(kacheck::Pattern p, kacheck::Rng& rng) {
    for (int y = 0; y < rows(); ++y)
      for (int x = 0; x < bytes_; ++x) row(y)[x] = kacheck::PatternByte(p, x, y, rng);
  }

 private:
  kacheck::FencedWindow window_;
  int bytes_;
};

// A fenced source filled for a case.
struct Source {
  FencedRows rect;
  Source(int bytes, int rows, const SourceCase& c, unsigned salt = 0)
      : rect(bytes, rows, c.tail, c.negative) {
    kacheck::Rng rng(c.seed * 131 + salt);
    rect.Fill(c.pattern, rng);
  }
  const uint8_t* at(int x, int y) const { return rect.row(y) + x; }
};

}  // namespace mcihqtest
