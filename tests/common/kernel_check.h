// Harness for checking a SIMD kernel byte for byte against its portable twin.
//
// A test builds the same input twice (or shares one input), runs the portable
// kernel into one GuardedPlane and the SIMD kernel into another, and compares.
// Planes sit inside guard bytes, with the row padding guarded too, so a kernel
// that reads or writes past its width or its last row is caught. Cases vary the
// width (odd sizes around every vector width), the misalignment of the first
// byte, the sign of the stride and the data (random and adversarial patterns).
//
// FencedRect proves a kernel's read rectangle: every row of a source ends
// right before a no-access page, and the rows above the first and below the
// last lie in no-access pages too, so one byte read past the rectangle faults.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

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

// Fills the visible rows of a plane (GuardedPlane or FencedRect) with a pattern.
template <class Plane>
void FillRows(Plane& plane, Pattern p, Rng& rng) {
  std::uniform_int_distribution<int> byte(0, 255), coin(0, 1);
  for (int y = 0; y < plane.rows(); ++y) {
    uint8_t* r = plane.row(y);
    for (int x = 0; x < plane.width(); ++x) {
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

  void Fill(Pattern p, Rng& rng) { FillRows(*this, p, rng); }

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

// A source rectangle of `width_bytes` by `rows` whose reads are fenced: each
// row sits at the end of its own page, `tail` accessible bytes before the
// next, no-access page (0 proves the right edge; other values give other
// start addresses). Rows are two pages apart, so the row above the first and
// the row below the last fall into no-access pages as well.
class FencedRect {
 public:
  FencedRect(int width_bytes, int rows, int tail = 0, bool negative_stride = false)
      : width_(width_bytes), rows_(rows), negative_(negative_stride) {
    ReportFaultsAndExit();
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    page_ = static_cast<int>(si.dwPageSize);
    const size_t pages = 2 * static_cast<size_t>(rows) + 3;
    mem_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * page_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    ok_ = mem_ != nullptr && width_bytes + tail <= page_;
    for (int r = 0; ok_ && r < rows; ++r) {
      DWORD old;
      ok_ = VirtualProtect(mem_ + static_cast<size_t>(2 + 2 * r) * page_, page_, PAGE_READWRITE, &old) != 0;
    }
    first_ = ok_ ? mem_ + 3 * static_cast<size_t>(page_) - tail - width_bytes : nullptr;
  }
  ~FencedRect() {
    if (mem_) VirtualFree(mem_, 0, MEM_RELEASE);
  }
  FencedRect(const FencedRect&) = delete;
  FencedRect& operator=(const FencedRect&) = delete;

  // A read of a fence ends the test program at once with the faulting
  // address, instead of waiting for a debugger that never comes.
  static void ReportFaultsAndExit() {
    static const bool installed = (SetUnhandledExceptionFilter(ExitOnFault), true);
    (void)installed;
  }
  static LONG WINAPI ExitOnFault(EXCEPTION_POINTERS* e) {
    fprintf(stderr, "kernel_check: exception 0x%08lX reading or writing %p\n",
            static_cast<unsigned long>(e->ExceptionRecord->ExceptionCode),
            e->ExceptionRecord->NumberParameters > 1
                ? reinterpret_cast<void*>(e->ExceptionRecord->ExceptionInformation[1])
                : nullptr);
    fflush(stderr);
    ExitProcess(3);
    return EXCEPTION_EXECUTE_HANDLER;
  }

  bool ok() const { return ok_; }
  int width() const { return width_; }
  int rows() const { return rows_; }
  // Row y as the kernel sees it: with a negative stride row 0 is the last row in memory.
  uint8_t* row(int y) { return first_ + static_cast<ptrdiff_t>(negative_ ? rows_ - 1 - y : y) * 2 * page_; }
  const uint8_t* row(int y) const { return const_cast<FencedRect*>(this)->row(y); }
  uint8_t* origin() { return row(0); }
  int stride() const { return negative_ ? -2 * page_ : 2 * page_; }

  void Fill(Pattern p, Rng& rng) { FillRows(*this, p, rng); }

 private:
  int width_, rows_, page_ = 4096;
  bool negative_;
  bool ok_ = false;
  uint8_t* mem_ = nullptr;
  uint8_t* first_ = nullptr;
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
