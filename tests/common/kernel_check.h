// Harness for checking a SIMD kernel byte for byte against its portable twin.
//
// A test builds the same input twice (or shares one input), runs the portable
// kernel into one GuardedPlane and the SIMD kernel into another, and compares.
// Planes sit inside guard bytes, with the row padding guarded too, so a kernel
// that reads or writes past its width or its last row is caught. Cases vary the
// width (odd sizes around every vector width), the misalignment of the first
// byte, the sign of the stride and the data (random and adversarial patterns).
//
// Reads that must stay inside a window are fenced with FencedWindow: the
// window ends at a no-access page, so a read past its last column or its last
// row faults at once, and the fault report names the case that ReadFenceLabel
// holds at that moment.
#pragma once
#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <utility>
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

// The byte of pattern p at column x, row y.
inline uint8_t PatternByte(Pattern p, int x, int y, Rng& rng) {
  switch (p) {
    case Pattern::kRandom: return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(rng));
    case Pattern::kZero: return 0;
    case Pattern::kMax: return 255;
    case Pattern::kAlternate: return ((x + y) & 1) ? 255 : 0;
    case Pattern::kExtremes: return std::uniform_int_distribution<int>(0, 1)(rng) ? 255 : 0;
    case Pattern::kRamp: return static_cast<uint8_t>(x * 7 + y * 13);
  }
  return 0;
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

  void Fill(Pattern p, Rng& rng) {
    for (int y = 0; y < rows_; ++y) {
      uint8_t* r = row(y);
      for (int x = 0; x < width_; ++x) r[x] = PatternByte(p, x, y, rng);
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

// ---- Read fences -------------------------------------------------------------

// The case a fault report names: set it before each call of a kernel under
// test. One label per process, for the thread that runs the checks.
inline std::string& ReadFenceLabel() {
  static std::string label;
  return label;
}

namespace detail {

inline size_t PageSize() {
#ifdef _WIN32
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// The fenced allocations alive now, so that only faults inside them are
// reported as fence hits.
struct FencePages {
  std::mutex lock;
  std::vector<std::pair<uintptr_t, uintptr_t>> ranges;  // [begin, end)
};
inline FencePages& Fences() {
  static FencePages f;
  return f;
}
inline void AddFence(const uint8_t* p, size_t bytes) {
  std::lock_guard<std::mutex> hold(Fences().lock);
  Fences().ranges.push_back({reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + bytes});
}
inline void RemoveFence(const uint8_t* p) {
  std::lock_guard<std::mutex> hold(Fences().lock);
  auto& r = Fences().ranges;
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].first == reinterpret_cast<uintptr_t>(p)) {
      r.erase(r.begin() + i);
      return;
    }
}
// Read without the lock: the handler runs on the faulting thread, and no
// kernel runs while a thread changes the list.
inline bool OnFence(uintptr_t a) {
  for (const auto& r : Fences().ranges)
    if (a >= r.first && a < r.second) return true;
  return false;
}

// Names the case and ends the process at once: a fenced read is a fault of
// the kernel under test, and nothing after it can be trusted.
[[noreturn]] inline void ReportFenceHit(uintptr_t address) {
  fprintf(stderr, "\nread fence hit at 0x%lx by: %s\n", static_cast<unsigned long>(address),
          ReadFenceLabel().c_str());
  fflush(stderr);
  _exit(3);
}

#ifdef _WIN32
inline LONG CALLBACK FenceHandler(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD* e = info->ExceptionRecord;
  if (e->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && e->NumberParameters >= 2 && OnFence(e->ExceptionInformation[1]))
    ReportFenceHit(e->ExceptionInformation[1]);
  return EXCEPTION_CONTINUE_SEARCH;
}
inline void InstallFenceReporter() {
  static void* handler = AddVectoredExceptionHandler(1, FenceHandler);
  (void)handler;
}
inline uint8_t* MapPages(size_t bytes) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}
inline void LockPage(uint8_t* page, size_t bytes) {
  DWORD old;
  VirtualProtect(page, bytes, PAGE_NOACCESS, &old);
}
inline void UnlockPage(uint8_t* page, size_t bytes) {
  DWORD old;
  VirtualProtect(page, bytes, PAGE_READWRITE, &old);
}
inline void UnmapPages(uint8_t* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }
#else
inline void FenceSignal(int sig, siginfo_t* si, void*) {
  if (OnFence(reinterpret_cast<uintptr_t>(si->si_addr))) ReportFenceHit(reinterpret_cast<uintptr_t>(si->si_addr));
  signal(sig, SIG_DFL);
  raise(sig);
}
inline void InstallFenceReporter() {
  static bool done = [] {
    struct sigaction sa = {};
    sa.sa_sigaction = FenceSignal;
    sa.sa_flags = SA_SIGINFO;
    sigaction(SIGSEGV, &sa, nullptr);
    return true;
  }();
  (void)done;
}
inline uint8_t* MapPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}
inline void LockPage(uint8_t* page, size_t bytes) { mprotect(page, bytes, PROT_NONE); }
inline void UnlockPage(uint8_t* page, size_t bytes) { mprotect(page, bytes, PROT_READ | PROT_WRITE); }
inline void UnmapPages(uint8_t* p, size_t bytes) { munmap(p, bytes); }
#endif

}  // namespace detail

// A rows x cols window of bytes with a signed row stride, fenced by
// no-access pages so that a read past it faults. Two layouts:
// - Fence::kEnd, any stride with cols <= |stride| < one page: the window is
//   packed between two no-access pages. With a positive stride its last
//   byte (last row, last column) is the last byte before a fence, so reading
//   a further column on the last row, or any byte of a further row, faults;
//   with a negative stride the lowest row in memory (the last row) starts
//   right after a fence, so reading a further row faults.
// - Fence::kEveryRow, stride +-RowFencedStride(): every row ends at the end
//   of its own page and a no-access page follows it, and the rows before the
//   first and after the last are no-access too, so a read one column past
//   any row, or one row past either end, faults.
enum class Fence { kEnd, kEveryRow };

inline ptrdiff_t RowFencedStride() { return static_cast<ptrdiff_t>(2 * detail::PageSize()); }

class FencedWindow {
 public:
  FencedWindow(int cols, int rows, ptrdiff_t stride, Fence fence = Fence::kEnd)
      : cols_(cols), rows_(rows), stride_(stride) {
    detail::InstallFenceReporter();
    const size_t page = detail::PageSize();
    const size_t magnitude = static_cast<size_t>(stride < 0 ? -stride : stride);
    if (fence == Fence::kEveryRow) {
      // Slots -1 .. rows of two pages each, only the first page of slots
      // 0 .. rows - 1 readable.
      bytes_ = static_cast<size_t>(rows + 2) * 2 * page;
      base_ = detail::MapPages(bytes_);
      if (!base_) {
        Fail();
        return;
      }
      detail::LockPage(base_, bytes_);
      for (int slot = 0; slot < rows; ++slot) detail::UnlockPage(base_ + (2 * slot + 2) * page, page);
      const int first_slot = stride >= 0 ? 0 : rows - 1;
      origin_ = base_ + (2 * first_slot + 3) * page - cols;
    } else {
      const size_t span = static_cast<size_t>(rows - 1) * magnitude + cols;
      const size_t data_pages = (span + page - 1) / page;
      bytes_ = (data_pages + 2) * page;
      base_ = detail::MapPages(bytes_);
      if (!base_) {
        Fail();
        return;
      }
      uint8_t* high_fence = base_ + (data_pages + 1) * page;
      detail::LockPage(base_, page);
      detail::LockPage(high_fence, page);
      origin_ = stride >= 0 ? high_fence - span : base_ + page + static_cast<size_t>(rows - 1) * magnitude;
    }
    detail::AddFence(base_, bytes_);
  }
  ~FencedWindow() {
    if (!base_) return;
    detail::RemoveFence(base_);
    detail::UnmapPages(base_, bytes_);
  }
  FencedWindow(const FencedWindow&) = delete;
  FencedWindow& operator=(const FencedWindow&) = delete;

  int cols() const { return cols_; }
  int rows() const { return rows_; }
  ptrdiff_t stride() const { return stride_; }
  uint8_t* origin() { return origin_; }
  uint8_t* row(int y) { return origin_ + y * stride_; }
  const uint8_t* row(int y) const { return origin_ + y * stride_; }
  uint8_t& at(int x, int y) { return row(y)[x]; }

  void Fill(Pattern p, Rng& rng) {
    for (int y = 0; y < rows_; ++y)
      for (int x = 0; x < cols_; ++x) row(y)[x] = PatternByte(p, x, y, rng);
  }
  void FillConstant(uint8_t v) {
    for (int y = 0; y < rows_; ++y) memset(row(y), v, cols_);
  }

 private:
  void Fail() {
    ADD_FAILURE() << "no memory for a fenced window";
    base_ = nullptr;
  }

  int cols_, rows_;
  ptrdiff_t stride_;
  size_t bytes_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* origin_ = nullptr;
};

// A pointer into a no-access page, for the fields of a kernel's argument
// record that the kernel must not read: a read faults and names the case.
inline const uint8_t* NoAccessPointer() {
  static FencedWindow window(1, 1, 1, Fence::kEnd);
  return window.origin() + 1 + 64;  // well inside the fence after the window
}

}  // namespace kacheck
