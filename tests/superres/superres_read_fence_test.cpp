// Every kernel of the super-resolution library, portable and SIMD under each
// CPU mask, reads only the bytes its formula names: each source is a window
// of exactly those bytes whose rows end at no-access pages, with no-access
// rows above and below, so a read one column or one row further faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel_check.h"
#include "platform/cpu/cpu_probe.h"
#include "superres/superres_context.h"

using kacheck::Fence;
using kacheck::FencedWindow;

namespace {

uint32_t ProcessorEdx() { return kaplat::ReadCpuid().edx1; }

// The tables to run: portable, then each feature set the processor has.
std::vector<std::pair<std::string, SuperRes2xDspTable>> Tables() {
  const std::pair<const char*, uint32_t> masks[] = {{"portable", 0},
                                                     {"mmx", kSrCpuMmx},
                                                     {"mmx+sse", kSrCpuMmx | kSrCpuSse},
                                                     {"cmov", kSrCpuCmov},
                                                     {"all", 0xFFFFFFFFu}};
  std::vector<std::pair<std::string, SuperRes2xDspTable>> tables;
  for (const auto& m : masks) {
    SuperRes2xDspTable t;
    SuperRes2xFillTable(&t, m.second & ProcessorEdx());
    tables.push_back({m.first, t});
  }
  return tables;
}

// The bytes a kernel may touch around one pointer argument: columns x0 ..
// x0 + cols - 1 and rows y0 .. y0 + rows - 1, relative to the pointer, in a
// window whose rows sit RowFencedStride() apart.
struct Footprint {
  int x0, y0, cols, rows;
};

class Fenced {
 public:
  explicit Fenced(const Footprint& f)
      : window_(f.cols, f.rows, kacheck::RowFencedStride(), Fence::kEveryRow) {
    kacheck::Rng rng(uint32_t(f.cols * 131 + f.rows));
    window_.Fill(kacheck::Pattern::kRandom, rng);
    at_ = window_.row(-f.y0) - f.x0;
  }
  uint8_t* at() { return at_; }

 private:
  FencedWindow window_;
  uint8_t* at_;
};

int32_t Pitch() { return int32_t(kacheck::RowFencedStride()); }

// One fenced call: the footprints of its pointer arguments and the call.
struct FenceCase {
  std::string name;
  std::vector<Footprint> footprints;
  std::function<void(const SuperRes2xDspTable&, uint8_t* const*)> call;
};

std::vector<FenceCase> Cases() {
  std::vector<FenceCase> cases;
  const Footprint block = {0, 0, 16, 16}, window8 = {0, 0, 8, 8}, square4 = {0, 0, 4, 4};
  // Blocks have a row stride of 16: fenced as one row of 256 bytes.
  const Footprint wholeBlock = {0, 0, 256, 1};
  cases.push_back({"blendBlockH", {wholeBlock, block}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     k.blendBlockH(p[0], p[1], Pitch());
                   }});
  cases.push_back({"copyBlock", {wholeBlock, block}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     k.copyBlock(p[0], p[1], Pitch());
                   }});
  cases.push_back({"composeGrid", {wholeBlock, window8}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     k.composeGrid(p[0], p[1], Pitch());
                   }});
  // The bottom-right quadrant: its last byte is the block's last.
  cases.push_back({"composeInterpolated",
                   {wholeBlock, square4, square4, square4},
                   [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     std::memset(p[0], 0, 256);
                     k.composeInterpolated(p[0] + 8 * 16 + 8, p[1], p[2], p[3], Pitch());
                   }});
  for (int w : {1, 3, 7, 8, 9, 17, 31}) {
    const Footprint band = {0, 0, w, 16};
    cases.push_back({"blendBand w" + std::to_string(w), {band, band},
                     [w](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.blendBand(p[0], p[1], Pitch(), w);
                     }});
    cases.push_back({"copyBandFirst w" + std::to_string(w), {band, band},
                     [w](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.copyBandFirst(p[0], p[1], Pitch(), w);
                     }});
  }
  cases.push_back({"sad3", {window8, window8, window8, window8},
                   [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     int32_t out[3];
                     k.sad3(p[0], p[1], p[2], p[3], Pitch(), out);
                   }});
  cases.push_back({"sadQuad", {window8, window8}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     int32_t out[4];
                     k.sadQuad(p[0], p[1], Pitch(), out);
                   }});
  cases.push_back({"ssd4x4", {square4, square4}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     k.ssd4x4(p[0], p[1], Pitch());
                   }});
  cases.push_back({"quadVariance", {window8}, [](const SuperRes2xDspTable& k, uint8_t* const* p) {
                     int32_t out[4];
                     k.quadVariance(p[0], Pitch(), out);
                   }});
  for (int m = 1; m <= 8; ++m)
    cases.push_back({"median" + std::to_string(m), {{0, 0, m, 1}},
                     [m](const SuperRes2xDspTable& k, uint8_t* const* p) { k.median[m](p[0]); }});
  for (int off = -2; off <= 2; ++off) {
    const int a = off < 0 ? -off : off;
    const std::string o = " offset " + std::to_string(off);
    // Pairs one line apart, shifted by the offset in opposite directions.
    cases.push_back({"dirCostH" + o, {{-1 - a, -1, 6 + 2 * a, 7}},
                     [off](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.dirCostH(p[0], Pitch(), off);
                     }});
    cases.push_back({"dirCostV" + o, {{-1, -1 - a, 7, 6 + 2 * a}},
                     [off](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.dirCostV(p[0], Pitch(), off * Pitch());
                     }});
    cases.push_back({"interpV" + o, {{-1, -2 * a, 7, 4 + 4 * a}, square4},
                     [off](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.interpV(p[0], p[1], Pitch(), off * Pitch());
                     }});
    cases.push_back({"interpH" + o, {{-2 * a, -1, 4 + 4 * a, 7}, square4},
                     [off](const SuperRes2xDspTable& k, uint8_t* const* p) {
                       k.interpH(p[0], p[1], Pitch(), off);
                     }});
  }
  for (int w : {1, 3, 4, 5, 6, 7, 9, 14, 17})
    for (int lines : {1, 3}) {
      const std::string s = " " + std::to_string(w) + "x" + std::to_string(lines);
      cases.push_back({"sharpenV" + s, {{0, -4, w, lines + 8}, {0, 0, w, lines}},
                       [w, lines](const SuperRes2xDspTable& k, uint8_t* const* p) {
                         k.sharpenV(p[0], p[1], Pitch(), w, lines);
                       }});
      // The source's four bytes on either side of a line are rewritten too.
      cases.push_back({"sharpenH" + s, {{-4, 0, w + 8, lines}, {0, 0, w, lines}},
                       [w, lines](const SuperRes2xDspTable& k, uint8_t* const* p) {
                         k.sharpenH(p[0], p[1], Pitch(), Pitch(), w, lines);
                       }});
    }
  return cases;
}

TEST(SuperResReadFence, KernelsReadOnlyTheirFormulasBytes) {
  const auto tables = Tables();
  for (const FenceCase& c : Cases()) {
    std::vector<std::unique_ptr<Fenced>> windows;
    std::vector<uint8_t*> pointers;
    for (const Footprint& f : c.footprints) {
      windows.emplace_back(new Fenced(f));
      pointers.push_back(windows.back()->at());
    }
    for (const auto& t : tables) {
      kacheck::ReadFenceLabel() = c.name + " with the " + t.first + " table";
      c.call(t.second, pointers.data());
      if (t.second.endSimd) t.second.endSimd();
    }
  }
  kacheck::ReadFenceLabel().clear();
}

}  // namespace
