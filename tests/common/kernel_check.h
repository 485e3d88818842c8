// Harness for checking a SIMD kernel byte for byte against its portable twin.
//
// A test builds the same input twice (or shares one input), runs the portable
// kernel into one GuardedPlane and the SIMD kernel into another, and compares.
// Planes sit inside guard bytes, with the row padding guarded too, so a kernel
// that reads or writes past its width or its last row is caught. Cases vary the
// width (odd sizes around every vector width), the misalignment of the first
// byte, the sign of the stride and the data (random and adversarial patterns).
#pragma once
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kacheck {

constexpr uint8_t kGuard = 0xA5;
constexpr int kGuardBytes = 64;

enum class Pattern { kRandom, kZero, kMax, kAlternate, kExtremes, kRamp };

inline const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::kRandom: return "random";
    case Pattern::kZero: return "zero";
    case Pattern::kMax: return "max";
    case Pattern::kAlternate: return "alternate";
    case Pattern::kExtremes: return "extremes";
    case Pattern::kRamp: return "ramp";
  }
  return "?";
}

// Deterministic generator so a failing case can be replayed.
using Rng = std::mt19937;

class GuardedPlane {
 public:
  // `width_bytes` visible bytes per row, `rows` rows, the first visible byte
  // `misalign` bytes past a 64-byte boundary, `pad` guarded bytes after each row.
  GuardedPlane(int width_bytes, int rows, int misalign = 0, bool negative_stride = false, int pad = 16)
      : width_(width_bytes), rows_(rows), pitch_(width_bytes + pad), negative_(negative_stride) {
    const size_t body = static_cast<size_t>(pitch_) * (rows > 0 ? rows : 1);
    mem_.assign(body + 2 * kGuardBytes + 128, kGuard);
    uintptr_t base = reinterpret_cast<uintptr_t>(mem_.data()) + kGuardBytes;
    base = (base + 63) & ~uintptr_t(63);
    first_ = reinterpret_cast<uint8_t*>(base) + misalign;
  }

  int width() const { return width_; }
  int rows() const { return rows_; }
  // Row y as the kernel sees it: with a negative stride row 0 is the last row in memory.
  uint8_t* row(int y) { return first_ + static_cast<ptrdiff_t>(negative_ ? rows_ - 1 - y : y) * pitch_; }
  const uint8_t* row(int y) const { return const_cast<GuardedPlane*>(this)->row(y); }
  uint8_t* origin() { return row(0); }
  ptrdiff_t stride() const { return negative_ ? -static_cast<ptrdiff_t>(pitch_) : pitch_; }

  void Fill(Pattern p, Rng& rng) {
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 1);
    for (int y = 0; y < rows_; ++y) {
      uint8_t* r = row(y);
      for (int x = 0; x < width_; ++x) {
        switch (p) {
          case Pattern::kRandom: r[x] = static_cast<uint8_t>(byte(rng)); break;
          case Pattern::kZero: r[x] = 0; break;
          case Pattern::kMax: r[x] = 255; break;
          case Pattern::kAlternate: r[x] = ((x + y) & 1) ? 255 : 0; break;
          case Pattern::kExtremes: r[x] = coin(rng) ? 255 : 0; break;
          case Pattern::kRamp: r[x] = static_cast<uint8_t>(x * 7 + y * 13); break;
        }
      }
    }
  }

  // Copies the visible bytes of another plane of the same size.
  void CopyFrom(const GuardedPlane& o) {
    for (int y = 0; y < rows_; ++y) memcpy(row(y), o.row(y), width_);
  }

  // True when no byte outside the visible area changed.
  bool GuardsIntact() const {
    const uint8_t* lo = first_;
    const uint8_t* hi = first_ + static_cast<ptrdiff_t>(pitch_) * rows_;
    for (const uint8_t* p = mem_.data(); p < mem_.data() + mem_.size(); ++p) {
      if (p >= lo && p < hi) {
        if ((p - lo) % pitch_ < width_) continue;
      }
      if (*p != kGuard) return false;
    }
    return true;
  }

  // Index "x,y" of the first visible byte that differs, or "" when equal.
  std::string FirstDifference(const GuardedPlane& o) const {
    for (int y = 0; y < rows_; ++y)
      for (int x = 0; x < width_; ++x)
        if (row(y)[x] != o.row(y)[x]) {
          char buf[96];
          snprintf(buf, sizeof buf, "x=%d y=%d: %d vs %d", x, y, row(y)[x], o.row(y)[x]);
          return buf;
        }
    return "";
  }

 private:
  int width_, rows_, pitch_;
  bool negative_;
  std::vector<uint8_t> mem_;
  uint8_t* first_;
};

struct KernelCase {
  int width;      // in pixels; the test scales to bytes
  int height;
  int misalign;   // bytes past a 64-byte boundary
  bool negative;  // negative stride
  Pattern pattern;
  unsigned seed;
};

inline std::string Describe(const KernelCase& c) {
  char buf[128];
  snprintf(buf, sizeof buf, "%dx%d misalign=%d stride=%s data=%s seed=%u", c.width, c.height,
           c.misalign, c.negative ? "neg" : "pos", PatternName(c.pattern), c.seed);
  return buf;
}

// Widths around every vector width from 1 to 64 pixels, plus wide odd rows.
inline const std::vector<int>& OddWidths() {
  static const std::vector<int> w = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33,
                                     47, 63, 64, 65, 127, 129, 257, 721};
  return w;
}

// The standard table: every odd width with rotating misalignment, stride sign
// and data pattern, so each property meets each other one somewhere.
inline std::vector<KernelCase> StandardCases(int height = 5) {
  static const Pattern patterns[] = {Pattern::kRandom, Pattern::kExtremes, Pattern::kMax,
                                     Pattern::kZero, Pattern::kAlternate, Pattern::kRamp};
  std::vector<KernelCase> cases;
  unsigned seed = 1;
  int i = 0;
  for (int w : OddWidths()) {
    for (int variant = 0; variant < 3; ++variant, ++i) {
      KernelCase c;
      c.width = w;
      c.height = height;
      c.misalign = (i * 5) % 17;  // 0, 5, 10, 15, 3, ...: aligned and unaligned starts
      c.negative = (i % 3) == 2;
      c.pattern = variant == 0 ? Pattern::kRandom : patterns[i % 6];
      c.seed = seed++;
      cases.push_back(c);
    }
  }
  return cases;
}

}  // namespace kacheck
