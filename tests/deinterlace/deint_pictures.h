// Pictures and records for the deinterlacing tests.
#pragma once
#include <stdint.h>
#include <string.h>

#include <functional>
#include <random>
#include <vector>

#include "deinterlace/kdeint.h"

namespace deinttest {

constexpr uint32_t kYV12 = KDEINT_FOURCC_YV12;
constexpr uint32_t kNV12 = KDEINT_FOURCC_NV12;
constexpr uint32_t kY800 = KDEINT_FOURCC_Y800;

// A picture of one format with each plane in its own block; a negative
// stride stores the picture bottom-up. Bytes outside the visible rows and
// columns hold a sentinel so a test can see stray writes.
class Picture {
 public:
  static constexpr uint8_t kSentinel = 0xA5;

  // A stride of 0 means tightly packed rows. The picture keeps pointers into its own blocks, which
  // never change size after this constructor.
  Picture(uint32_t fourcc, int width, int height, int stride = 0)
      : fourcc_(fourcc), width_(width), height_(height), stride_(stride ? stride : width) {
    const int planes = fourcc == kY800 ? 1 : fourcc == kNV12 ? 2 : 3;
    for (int p = 0; p < planes; ++p) {
      const int rows = Rows(p);
      const int mag = StrideOf(p) < 0 ? -StrideOf(p) : StrideOf(p);
      // The 64 extra bytes make a guard of 32 in front of the rows and 32 behind them.
      mem_[p].assign(static_cast<size_t>(mag) * rows + 64, kSentinel);
      // Row 0 of a bottom-up plane is the last one in memory. With 4 rows and a stride of -64 the
      // origin is byte 32 + 3 * 64 = 224, and row 3 lands on byte 32, just behind the front guard.
      origin_[p] = mem_[p].data() + 32 + (StrideOf(p) < 0 ? static_cast<ptrdiff_t>(rows - 1) * mag : 0);
    }
    set_.luma = origin_[0];
    set_.chroma1 = fourcc == kYV12 ? origin_[1] : fourcc == kNV12 ? origin_[1] : nullptr;
    // NV12 keeps both chroma components in one interleaved plane, so both pointers name the same
    // block; Y800 has none.
    set_.chroma2 = fourcc == kYV12 ? origin_[2] : fourcc == kNV12 ? origin_[1] : nullptr;
    set_.reserved = nullptr;
  }

  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  // Moving keeps the plane blocks, so the origins stay valid.
  Picture(Picture&&) = default;
  Picture& operator=(Picture&&) = default;

  int planes() const { return fourcc_ == kY800 ? 1 : fourcc_ == kNV12 ? 2 : 3; }
  int Rows(int p) const { return p ? height_ / 2 : height_; }
  int Columns(int p) const { return (p && fourcc_ == kYV12) ? width_ / 2 : width_; }
  // The shift rounds down, also for negative strides: -721 gives -361, where a division would give
  // -360.
  int StrideOf(int p) const { return (p && fourcc_ == kYV12) ? (stride_ >> 1) : stride_; }
  int stride() const { return stride_; }
  const DeintPlaneSet& set() const { return set_; }

  uint8_t& at(int p, int x, int y) { return origin_[p][static_cast<ptrdiff_t>(y) * StrideOf(p) + x]; }
  uint8_t at(int p, int x, int y) const { return const_cast<Picture*>(this)->at(p, x, y); }
  const uint8_t* row(int p, int y) const { return &const_cast<Picture*>(this)->at(p, 0, y); }

  void Fill(const std::function<uint8_t(int p, int x, int y)>& value) {
    for (int p = 0; p < planes(); ++p)
      for (int y = 0; y < Rows(p); ++y)
        for (int x = 0; x < Columns(p); ++x) at(p, x, y) = value(p, x, y);
  }
  // One 32-bit draw fills four bytes, lowest byte first. The bytes depend on the seed, format and
  // size but not on the stride, so pictures with different strides can be filled alike and
  // compared.
  void FillRandom(unsigned seed) {
    std::mt19937 rng(seed);
    for (int p = 0; p < planes(); ++p)
      for (int y = 0; y < Rows(p); ++y)
        for (int x = 0; x < Columns(p); x += 4) {
          const uint32_t v = rng();
          for (int k = 0; k < 4 && x + k < Columns(p); ++k) at(p, x + k, y) = static_cast<uint8_t>(v >> (8 * k));
        }
  }
  void FillValue(uint8_t v) {
    Fill([&](int, int, int) { return v; });
  }
  // Equal visible bytes in every plane.
  bool SameAs(const Picture& o) const {
    // The other picture must have the same format and size. Strides may differ, as each row is
    // found through its own picture and padding is not compared.
    for (int p = 0; p < planes(); ++p)
      for (int y = 0; y < Rows(p); ++y)
        if (memcmp(row(p, y), o.row(p, y), Columns(p)) != 0) return false;
    return true;
  }
  // True when no byte outside the visible area changed.
  bool SentinelsIntact() const {
    for (int p = 0; p < planes(); ++p) {
      const ptrdiff_t mag = StrideOf(p) < 0 ? -StrideOf(p) : StrideOf(p);
      // The lowest address of the rows in either direction, so that the offset from it gives the
      // column by a plain remainder. With a stride of 80 and 64 columns, offset 150 is column 70
      // and must still hold the sentinel.
      const uint8_t* lo = origin_[p] - (StrideOf(p) < 0 ? (Rows(p) - 1) * mag : 0);
      for (size_t i = 0; i < mem_[p].size(); ++i) {
        const uint8_t* b = mem_[p].data() + i;
        const bool inside = b >= lo && b < lo + mag * Rows(p) && (b - lo) % mag < Columns(p);
        if (!inside && *b != kSentinel) return false;
      }
    }
    return true;
  }

 private:
  uint32_t fourcc_;
  int width_, height_, stride_;
  std::vector<uint8_t> mem_[3];
  uint8_t* origin_[3] = {nullptr, nullptr, nullptr};
  DeintPlaneSet set_;
};

// The record borrows the pictures' memory, so they must outlive it. A null picture leaves its
// plane pointers null. There is one stride for all inputs, taken from cur, and one for both
// outputs, so prev and next must be laid out like cur, and out_b like out_a.
inline DeintFrameRecord Record(Picture* out_a, Picture* out_b, const Picture* prev,
                               const Picture* cur, const Picture* next, uint32_t flags) {
  DeintFrameRecord r{};
  if (out_a) r.out_a = out_a->set();
  if (out_b) r.out_b = out_b->set();
  if (prev) r.prev = prev->set();
  if (cur) r.cur = cur->set();
  if (next) r.next = next->set();
  const Picture* out = out_a ? out_a : out_b;
  r.out_stride = out ? out->stride() : 0;
  r.in_stride = cur ? cur->stride() : 0;
  r.flags = flags;
  return r;
}

// Owns one instance.
struct Instance {
  // Null when creation was refused; the destructor passes that on to Kdeint_Destroy as well.
  KdeintContext* c;
  explicit Instance(KdeintContext* context) : c(context) {}
  ~Instance() { Kdeint_Destroy(c); }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
};

}  // namespace deinttest
