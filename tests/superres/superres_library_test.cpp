// The super-resolution library through its interface: geometry of the ring,
// ring sizes, refusals, and pictures checked against what they must be.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "superres/superres2x.h"
#include "superres/superres_context.h"

namespace {

struct ContextDeleter {
  void operator()(SuperRes2xContext* c) const { SuperRes2x_Destroy(c); }
};
using Context = std::unique_ptr<SuperRes2xContext, ContextDeleter>;

// A YV12 picture in one buffer with a luma stride of its own.
struct Picture {
  int w, h, stride;
  std::vector<uint8_t> bytes;
  Picture(int width, int height, int s = 0)
      : w(width), h(height), stride(s ? s : width), bytes(size_t(stride) * h * 3 / 2, 0) {}
  uint8_t* Y() { return bytes.data(); }
  uint8_t* U() { return bytes.data() + size_t(stride) * h; }
  uint8_t* V() { return U() + size_t(stride / 2) * (h / 2); }
  // The plane is chosen before it is indexed: GCC 12 with -fsanitize=shift
  // or signed-integer-overflow miscompiles (c ? p : q)[i] into an index that
  // ignores the line.
  uint8_t& At(int plane, int x, int y) {
    uint8_t* origin = plane == 0 ? Y() : plane == 1 ? U() : V();
    const int pitch = plane == 0 ? stride : stride / 2;
    return origin[y * pitch + x];
  }
  int PlaneW(int plane) const { return plane ? w / 2 : w; }
  int PlaneH(int plane) const { return plane ? h / 2 : h; }
};

void Add(SuperRes2xContext* c, Picture& p, void* tag = nullptr) {
  const uint8_t* planes[3] = {p.Y(), p.U(), p.V()};
  ASSERT_EQ(SuperRes2x_AddFrame(c, planes, p.stride, tag, 0), 0);
}

// Output of 2w x 2h with the given stride; bytes beyond the picture hold a
// guard value.
constexpr uint8_t kGuard = 0x5A;
Picture Upscale(SuperRes2xContext* c, int w, int h, int stride = 0, void** tag = nullptr) {
  Picture out(2 * w, 2 * h, stride);
  std::memset(out.bytes.data(), kGuard, out.bytes.size());
  uint8_t* planes[3] = {out.Y(), out.U(), out.V()};
  EXPECT_GE(SuperRes2x_Upscale(c, planes, tag, out.stride), 0);
  return out;
}

// A smooth texture with detail at several scales, different per plane.
uint8_t Texture(int plane, double x, double y) {
  const double v = 128 + 50 * std::sin(x * 0.31 + y * 0.17 + plane) +
                   35 * std::sin(x * 0.07 - y * 0.23 + 2 * plane) +
                   25 * std::cos((x + 2 * y) * 0.53);
  return uint8_t(std::lround(v < 1 ? 1 : v > 255 ? 255 : v));
}

Picture Textured(int w, int h, double dx = 0, double dy = 0) {
  Picture p(w, h);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < p.PlaneH(plane); ++y)
      for (int x = 0; x < p.PlaneW(plane); ++x) p.At(plane, x, y) = Texture(plane, x + dx, y + dy);
  return p;
}

// The sharpening of the final stage, written from its formula: the vertical
// pass rounds with 32, the horizontal with 31, edges repeated.
std::vector<uint8_t> SharpenReference(const std::vector<uint8_t>& src, int w, int h) {
  static const int kTaps[9] = {-5, 7, -8, 9, 58, 9, -8, 7, -5};
  auto clampi = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
  std::vector<uint8_t> v(src.size()), out(src.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 32;
      for (int t = 0; t < 9; ++t) sum += kTaps[t] * src[clampi(y + t - 4, 0, h - 1) * w + x];
      v[y * w + x] = uint8_t(clampi(sum >> 6, 0, 255));
    }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 31;
      for (int t = 0; t < 9; ++t) sum += kTaps[t] * v[y * w + clampi(x + t - 4, 0, w - 1)];
      out[y * w + x] = uint8_t(clampi(sum >> 6, 0, 255));
    }
  return out;
}

TEST(SuperResLibrary, PlaneGeometry) {
  struct Row {
    int height, bottom;
  };
  for (const Row& r : {Row{480, 16}, Row{482, 14}, Row{243, 13}, Row{360, 16}, Row{4, 12}})
    EXPECT_EQ(SuperRes2xBottomPadding(r.height), r.bottom) << r.height;
  struct Windows {
    int size, count;
  };
  for (const Windows& r : {Windows{640, 159}, Windows{360, 89}, Windows{482, 120}, Windows{8, 1},
                           Windows{4, 1}, Windows{1, 1}})
    EXPECT_EQ(SuperRes2xWindowCount(r.size), r.count) << r.size;
  EXPECT_EQ(SuperRes2xPlanePitch(640), 672);
  EXPECT_EQ(SuperRes2xPlanePitch(321), 368);
}

TEST(SuperResLibrary, AddedFramesArePaddedWithTheirEdges) {
  for (int h : {480, 482, 243}) {
    SCOPED_TRACE(h);
    const int w = 36;
    Context c(SuperRes2x_Create(w, h, 0));
    ASSERT_TRUE(c);
    Picture p = Textured(w, h);
    Add(c.get(), p);
    const SuperRes2xRingEntry& e = c->ring[0];
    for (int plane = 0; plane < 3; ++plane) {
      const uint8_t* origin = plane == 0 ? e.Y : plane == 1 ? e.U : e.V;
      const int32_t pitch = plane == 0 ? c->lumaPitch : c->chromaPitch;
      const int pw = p.PlaneW(plane), ph = p.PlaneH(plane);
      auto padded = [&](int x, int y) {  // the picture continued by its edge pixels
        x = x < 0 ? 0 : x >= pw ? pw - 1 : x;
        y = y < 0 ? 0 : y >= ph ? ph - 1 : y;
        return p.At(plane, x, y);
      };
      const int bottom = SuperRes2xBottomPadding(ph);
      for (int y = -12; y < ph + bottom; ++y)
        for (int x = -12; x < pitch - 12; ++x)
          ASSERT_EQ(origin[y * pitch + x], padded(x, y)) << "plane " << plane << " " << x << "," << y;
    }
  }
}

TEST(SuperResLibrary, RingSizeFollowsTheClampedHistory) {
  struct Row {
    int history, ring;
  };
  for (const Row& r : {Row{-1, 1}, Row{0, 1}, Row{4, 5}, Row{20, 21}, Row{25, 21}}) {
    Context c(SuperRes2x_Create(64, 32, r.history));
    ASSERT_TRUE(c) << r.history;
    EXPECT_EQ(c->ringSize, r.ring) << r.history;
    // Every entry is usable: a full turn of the ring adds and upscales.
    Picture p = Textured(64, 32);
    for (int i = 0; i < r.ring + 1; ++i) {
      Add(c.get(), p);
      Upscale(c.get(), 64, 32);
    }
  }
}

TEST(SuperResLibrary, RefusesWhatItCannotDo) {
  EXPECT_EQ(SuperRes2x_Create(0, 32, 4), nullptr);
  EXPECT_EQ(SuperRes2x_Create(64, -2, 4), nullptr);
  // Sides beyond the library's limit of 8192: refused on every host, before
  // anything is allocated.
  for (int side : {8193, 16384, INT32_MAX}) {
    EXPECT_EQ(SuperRes2x_Create(side, 64, 0), nullptr) << side;
    EXPECT_EQ(SuperRes2x_Create(64, side, 0), nullptr) << side;
  }
  // The largest sides with the longest ring need more than a 32-bit process
  // can hold: creation fails part way and every allocation made so far goes
  // back. A 64-bit host could hold it all, so only 32-bit builds ask.
  if (sizeof(void*) == 4) {
    Context huge(SuperRes2x_Create(8192, 8192, 20));
    EXPECT_FALSE(huge);
  }
  SuperRes2x_Destroy(nullptr);  // safe
  Context c(SuperRes2x_Create(64, 32, 4));
  ASSERT_TRUE(c);
  Picture p = Textured(64, 32);
  const uint8_t* planes[3] = {p.Y(), p.U(), p.V()};
  EXPECT_EQ(SuperRes2x_AddFrame(c.get(), planes, p.stride, nullptr, 1), -1);  // interlaced
  EXPECT_EQ(SuperRes2x_AddFrame(nullptr, planes, p.stride, nullptr, 0), -1);
  EXPECT_EQ(c->frameCount, 0);
  Add(c.get(), p);
  // An output stride below 2 x width would overlap the doubled lines.
  Picture out(128, 64, 128);
  uint8_t* o[3] = {out.Y(), out.U(), out.V()};
  EXPECT_EQ(SuperRes2x_Upscale(c.get(), o, nullptr, 127), -1);
  EXPECT_EQ(SuperRes2x_Upscale(c.get(), o, nullptr, -127), -1);
  EXPECT_EQ(c->readIndex, 0);
  EXPECT_EQ(SuperRes2x_Upscale(nullptr, o, nullptr, 128), -1);
  EXPECT_EQ(SuperRes2x_Upscale(c.get(), o, nullptr, 128), 0);
}

TEST(SuperResLibrary, TagsComeBackOnceThenTheConsumedTag) {
  Context c(SuperRes2x_Create(32, 16, 1));
  ASSERT_TRUE(c);
  Picture p = Textured(32, 16);
  int a = 0, b = 0;
  Add(c.get(), p, &a);
  Add(c.get(), p, &b);
  void* tag = nullptr;
  Upscale(c.get(), 32, 16, 0, &tag);
  EXPECT_EQ(tag, &a);
  Upscale(c.get(), 32, 16, 0, &tag);
  EXPECT_EQ(tag, &b);
  Upscale(c.get(), 32, 16, 0, &tag);  // entry 0 again, no add in between
  EXPECT_EQ(tag, SuperRes2xConsumedTag);
}

// The stop test is asked before each of the four steps: answered yes at any
// of them, the upscale gives up with -2, hands out no tag and leaves the read
// position, so the next upscale makes the same frame's whole picture.
int32_t StopAtQuery(void* user) {
  int* left = static_cast<int*>(user);
  return (*left)-- == 0;
}

TEST(SuperResLibrary, AStopBetweenStepsLeavesTheFrameForTheNextUpscale) {
  Picture p = Textured(40, 24), q = Textured(40, 24, 0.5, 0.25);
  Context reference(SuperRes2x_Create(40, 24, 1));
  ASSERT_TRUE(reference);
  Add(reference.get(), p);
  Add(reference.get(), q);
  const Picture want = Upscale(reference.get(), 40, 24);
  for (int queries = 0; queries < 4; ++queries) {
    SCOPED_TRACE(queries);
    Context c(SuperRes2x_Create(40, 24, 1));
    ASSERT_TRUE(c);
    int a = 0;
    Add(c.get(), p, &a);
    Add(c.get(), q);
    int left = queries;
    SuperRes2x_SetStop(c.get(), StopAtQuery, &left);
    Picture out(80, 48);
    uint8_t* planes[3] = {out.Y(), out.U(), out.V()};
    void* tag = nullptr;
    EXPECT_EQ(-2, SuperRes2x_Upscale(c.get(), planes, &tag, out.stride));
    EXPECT_EQ(nullptr, tag);
    SuperRes2x_SetStop(c.get(), nullptr, nullptr);
    EXPECT_TRUE(Upscale(c.get(), 40, 24, 0, &tag).bytes == want.bytes);
    EXPECT_EQ(&a, tag);
  }
}

// Every output byte of a flat picture keeps its value, whatever the size:
// pictures too small for a whole window, odd sides whose chroma holds one
// sample less than half the doubled side, and ordinary ones.
TEST(SuperResLibrary, FlatPictureStaysFlat) {
  struct Size {
    int w, h;
  };
  for (const Size& s : {Size{48, 32}, Size{2, 2}, Size{3, 5}, Size{4, 4}, Size{8, 8}, Size{9, 9},
                        Size{10, 10}, Size{11, 13}, Size{37, 22}, Size{36, 23}})
    for (int value : {1, 77, 255}) {
      SCOPED_TRACE(::testing::Message() << s.w << "x" << s.h << " value " << value);
      Context c(SuperRes2x_Create(s.w, s.h, 4));
      ASSERT_TRUE(c);
      Picture p(s.w, s.h);
      std::memset(p.bytes.data(), value, p.bytes.size());
      for (int i = 0; i < 3; ++i) Add(c.get(), p);
      Picture out = Upscale(c.get(), s.w, s.h);
      for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < out.PlaneH(plane); ++y)
          for (int x = 0; x < out.PlaneW(plane); ++x)
            ASSERT_EQ(out.At(plane, x, y), value) << plane << " " << x << "," << y;
    }
}

// Interpolation alone (history 0), two contexts, same bytes; and identical
// neighbours add nothing to it; and bytes beyond 2 x width stay untouched.
TEST(SuperResLibrary, InterpolationIsDeterministicAndIdenticalFramesAddNothing) {
  const int w = 70, h = 46, stride = 2 * w + 20;
  Picture p = Textured(w, h, 0.3, 0.7);
  Picture first(1, 1);
  for (int run = 0; run < 2; ++run) {
    Context c(SuperRes2x_Create(w, h, 0));
    ASSERT_TRUE(c);
    Add(c.get(), p);
    Picture out = Upscale(c.get(), w, h, stride);
    if (run == 0) first = out;
    else EXPECT_TRUE(out.bytes == first.bytes);
  }
  for (int y = 0; y < 2 * h; ++y)
    for (int x = 2 * w; x < stride; ++x) ASSERT_EQ(first.Y()[y * stride + x], kGuard);
  for (int y = 0; y < h; ++y)
    for (int x = w; x < stride / 2; ++x) {
      ASSERT_EQ(first.U()[y * (stride / 2) + x], kGuard);
      ASSERT_EQ(first.V()[y * (stride / 2) + x], kGuard);
    }
  Context c(SuperRes2x_Create(w, h, 4));
  for (int i = 0; i < 5; ++i) Add(c.get(), p);
  Upscale(c.get(), w, h);  // entry 0
  Picture out = Upscale(c.get(), w, h, stride);  // entry 1, four identical neighbours
  EXPECT_TRUE(out.bytes == first.bytes);

  // A bottom-up output (negative stride) gets the same lines in reverse order.
  Context flipped(SuperRes2x_Create(w, h, 0));
  Add(flipped.get(), p);
  Picture up(2 * w, 2 * h, stride);
  uint8_t* planes[3] = {up.Y() + (2 * h - 1) * stride, up.U() + (h - 1) * (stride / 2),
                        up.V() + (h - 1) * (stride / 2)};
  ASSERT_EQ(SuperRes2x_Upscale(flipped.get(), planes, nullptr, -stride), 1);
  for (int plane = 0; plane < 3; ++plane)
    for (int y = 0; y < up.PlaneH(plane); ++y)
      for (int x = 0; x < up.PlaneW(plane); ++x)
        ASSERT_EQ(up.At(plane, x, up.PlaneH(plane) - 1 - y), first.At(plane, x, y))
            << plane << " " << x << "," << y;
}

// A high-resolution picture split into its four phase pictures: the grid
// (even x, even y), and the samples halfway right, down and diagonally. With
// the other three in the ring, the grid frame's upscale puts registered
// samples back near where they came from: the output comes much closer to the
// original, sharpened, than interpolation alone.
TEST(SuperResLibrary, PhasePicturesReassembleTheOriginal) {
  const int w = 64, h = 48;
  Picture big = Textured(2 * w, 2 * h);
  Picture phase[4] = {Picture(w, h), Picture(w, h), Picture(w, h), Picture(w, h)};
  const int ox[4] = {0, 1, 0, 1}, oy[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k)
    for (int plane = 0; plane < 3; ++plane)
      for (int y = 0; y < phase[k].PlaneH(plane); ++y)
        for (int x = 0; x < phase[k].PlaneW(plane); ++x)
          phase[k].At(plane, x, y) = big.At(plane, 2 * x + ox[k], 2 * y + oy[k]);

  std::vector<uint8_t> original(big.Y(), big.Y() + 4 * w * h);
  const std::vector<uint8_t> expected = SharpenReference(original, 2 * w, 2 * h);
  // Mean absolute luma error away from the picture's edges.
  auto error = [&](Picture& out) {
    int64_t sum = 0, total = 0;
    for (int y = 16; y < 2 * h - 16; ++y)
      for (int x = 16; x < 2 * w - 16; ++x, ++total)
        sum += std::abs(out.Y()[y * 2 * w + x] - expected[y * 2 * w + x]);
    return double(sum) / double(total);
  };
  Context alone(SuperRes2x_Create(w, h, 0));
  Add(alone.get(), phase[0]);
  Picture interpolated = Upscale(alone.get(), w, h);
  Context ring(SuperRes2x_Create(w, h, 4));
  for (Picture& p : phase) Add(ring.get(), p);
  Picture reassembled = Upscale(ring.get(), w, h);
  const double got = error(reassembled), before = error(interpolated);
  EXPECT_LT(got, 0.6 * before) << "interpolation alone: " << before;
}

}  // namespace
