// A picture of any of the sixteen formats in guarded planes, for tests that
// drive KaColor_Convert: fill it, hand it to a record as source or
// destination, and check that nothing outside its visible bytes changed.
#pragma once
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "color/kacolor.h"
#include "kernel_check.h"

namespace colortest {

using kacheck::GuardedPlane;

// Visible bytes per line, not pixels, and the number of lines.
struct PlaneShape {
  int bytes, rows;
};

// The planes of a format, as the library's callers lay them out.
inline std::vector<PlaneShape> PlanesOf(int code, int w, int h) {
  switch (code) {
    case 1: case 2: case 14: return {{2 * w, h}};
    // Chroma rounds down, so an odd last column or line has no chroma of its own: 5x3 gives 2x1
    // planes.
    case 3: case 5: case 6: return {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
    // One Cb, Cr byte pair per two pixels: width 5 gives 4 bytes.
    case 4: return {{w, h}, {w & ~1, h / 2}};
    case 7: case 8: return {{4 * w, h}};
    case 9: return {{3 * w, h}};
    case 10: case 16: return {{2 * w, h}};
    // Packed indices round up to whole bytes: 9 one-bit pixels take 2 bytes, and 5 four-bit pixels
    // below take 3.
    case 11: return {{(w + 7) / 8, h}};
    case 12: return {{(w + 1) / 2, h}};
    case 13: case 15: return {{w, h}};
    default: return {};
  }
}

inline bool IsPaletteCode(int code) { return code >= 11 && code <= 13; }

// Owns its planes and palette. Records receive raw pointers into them, so a picture must outlive
// each conversion that uses it.
class TestPicture {
 public:
  TestPicture(int code, int w, int h, int misalign = 0, bool negative = false)
      : code_(code), w_(w), h_(h), palette_(256 * 4, 0) {
    for (const PlaneShape& s : PlanesOf(code, w, h))
      planes_.push_back(std::make_unique<GuardedPlane>(s.bytes, s.rows, misalign, negative));
  }

  int code() const { return code_; }
  int planeCount() const { return static_cast<int>(planes_.size()); }
  GuardedPlane& plane(int i) { return *planes_[i]; }
  const GuardedPlane& plane(int i) const { return *planes_[i]; }
  // Here x counts bytes, not pixels: pixel 4 of an RGB32 line is at x = 16.
  uint8_t* at(int p, int x, int y) { return planes_[p]->row(y) + x; }
  std::vector<uint8_t>& palette() { return palette_; }
  // Copied into the record by AsSource and AsDest, so change it before those calls. The buffer
  // holds 256 four-byte entries, which is the upper limit.
  int paletteCount = 256;

  void Fill(kacheck::Pattern pattern, kacheck::Rng& rng) {
    for (auto& p : planes_) p->Fill(pattern, rng);
    // The palette is random whatever the pattern, and is drawn after the planes from the same
    // generator, so equal seeds repeat the whole picture.
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : palette_) b = static_cast<uint8_t>(byte(rng));
  }
  void FillBytes(uint8_t v) {
    // Goes row by row over the visible width, leaving the guard bytes and the palette as they
    // were.
    for (auto& p : planes_)
      for (int y = 0; y < p->rows(); ++y) memset(p->row(y), v, p->width());
  }

  void AsSource(ColorConvertRecord& r) {
    r.srcCode = code_;
    // Sets only the planes this format has; the others keep what the record held, so start from
    // EmptyRecord.
    for (int i = 0; i < planeCount(); ++i) {
      r.srcPlane[i] = planes_[i]->origin();
      r.srcStride[i] = static_cast<int32_t>(planes_[i]->stride());
    }
    r.srcPalette = palette_.data();
    r.srcPaletteCount = paletteCount;
    r.width = w_;
    r.height = h_;
  }
  void AsDest(ColorConvertRecord& r) {
    r.dstCode = code_;
    for (int i = 0; i < planeCount(); ++i) {
      r.dstPlane[i] = planes_[i]->origin();
      r.dstStride[i] = static_cast<int32_t>(planes_[i]->stride());
    }
    r.dstPalette = palette_.data();
    r.dstPaletteCount = paletteCount;
    // Both sides write the one shared size and the later call wins, so source and destination need
    // equal dimensions.
    r.width = w_;
    r.height = h_;
  }

  bool GuardsIntact() const {
    for (const auto& p : planes_)
      if (!p->GuardsIntact()) return false;
    return true;
  }

  // "" when every visible byte equals the other picture's, else where not.
  std::string FirstDifference(const TestPicture& o) const {
    // Indexes the other picture by this one's plane count, so compare pictures of the same code.
    for (int i = 0; i < planeCount(); ++i) {
      const std::string d = planes_[i]->FirstDifference(*o.planes_[i]);
      if (!d.empty()) return "plane " + std::to_string(i) + ": " + d;
    }
    // Compared for every format, even those without a palette.
    if (palette_ != o.palette_) return "palette";
    return "";
  }

 private:
  int code_, w_, h_;
  std::vector<std::unique_ptr<GuardedPlane>> planes_;
  std::vector<uint8_t> palette_;
};

// All zero means progressive, no field mask, top-down on both sides and null planes; tests then
// set only what they vary.
inline ColorConvertRecord EmptyRecord() {
  ColorConvertRecord r;
  memset(&r, 0, sizeof r);
  return r;
}

// A context that frees itself.
struct ContextDeleter {
  void operator()(KaColorContext* c) const { KaColor_Destroy(c); }
};
using Context = std::unique_ptr<KaColorContext, ContextDeleter>;
// Mask 0 gives the portable kernels; all ones permits every SIMD class the host can run.
inline Context MakeContext(uint32_t mask) { return Context(KaColor_Create(&mask)); }

}  // namespace colortest
