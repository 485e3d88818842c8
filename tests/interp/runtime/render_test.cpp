// The render task against the rendering rules written out here: block
// geometry in absolute quarter-pel positions, the kernels' arithmetic from
// the kernel reference, the time thresholds, the block-area modes, split
// screen, the right-edge strip, the rows below the blocks and the whole
// chroma, for YV12 and NV12 under each CPU mask. Then what only the full
// interface shows: drops, identical inputs, a converged pan, bottom-up
// pictures, and the same pictures from every processor path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "../kernel_reference.h"
#include "render_rig.h"

namespace {

using namespace tweentest;
using interptest::Blend;
using interptest::Low8;
using interptest::Median3;
using interptest::Sample;

// With mask 0 the cases run under the label "portable"; the full mask offers the context every CPU
// feature bit. ExpectedPicture does not depend on the mask, so both runs must give the same bytes.
constexpr uint32_t kAllFeatures = 0xFFFFFFFFu;
constexpr uint32_t kMasks[] = {0u, kAllFeatures};

// Fills the whole buffer, row padding included, so a stray write into padding shows up when
// complete buffers are compared. The same seed gives the same bytes for a buffer of the same size.
void FillRandom(Picture& p, uint32_t seed) {
  std::mt19937 rng(seed);
  for (uint8_t& b : p.bytes) b = uint8_t(rng());
}

// A textured picture: smooth luma, random chroma.
void FillTexture(Picture& p, uint32_t seed) {
  // The random fill has to come first: the luma rows then overwrite only the visible width, and
  // chroma and row padding keep their random bytes.
  FillRandom(p, seed);
  const std::vector<uint8_t> t = Texture(p.width, p.height, seed);
  for (int y = 0; y < p.height; ++y) std::copy_n(&t[size_t(y) * p.width], p.width, p.Luma(0, y));
}

int BlendPixel(int earlier, int later, int w) { return Low8(Blend(earlier, later, w)); }

// Nearest quarter pel of v * f / 256, halves upwards.
int ScaleToTime(int v, int f) { return int(std::floor(double(v) * f / 256.0 + 0.5)); }

struct Planes {
  uint8_t* p[3];
  ptrdiff_t stride;
};

// The picture the task must leave in `out` (which holds what the output held
// before), by the rendering rules.
void ExpectedPicture(RenderRig& rig, Picture& later, Picture& earlier, std::vector<uint8_t>& out_bytes,
                     const Picture& out, int tf, uint32_t flags) {
  const int W = later.width, H = later.height;
  const int bs = rig.cur.blockwidth, bpr = rig.cur.width_b, rows = rig.cur.height_b;
  const int w = 256 - tf;
  const bool split = flags & TWEENER_FLAG_SPLIT_SCREEN;
  const ptrdiff_t ss = later.stride, ds = out.stride;
  uint8_t* o = out_bytes.data();
  auto E = [&](int x, int y) { return int(*earlier.Luma(x, y)); };
  auto L = [&](int x, int y) { return int(*later.Luma(x, y)); };
  auto O = [&](int x, int y) -> uint8_t& { return o[y * ds + x]; };
  uint32_t mode = flags & 0x700;
  if (tf <= 12) mode = 0x400;
  if (tf >= 245) mode = 0x500;
  // Pixels without a vector: the time blend, the earlier picture on the left
  // half of a split screen, whatever the block area does.
  auto unmoved = [&](int x, int y) { return uint8_t(split && x < W / 2 ? E(x, y) : BlendPixel(E(x, y), L(x, y), w)); };
  for (int y = 0; y < rows * bs; ++y) {
    for (int x = bpr * bs; x < W; ++x) O(x, y) = unmoved(x, y);
    if (mode == 0x400 || mode == 0x500) {
      for (int x = 0; x < bpr * bs; ++x) O(x, y) = uint8_t(mode == 0x400 ? E(x, y) : L(x, y));
      continue;
    }
    if (mode != 0) continue;
    const int r = y / bs;
    for (int c = 0; c < bpr; ++c) {
      const int x0 = c * bs, y0 = r * bs;
      const MotionVectorEntry a = rig.Prev(r, c), b = rig.Cur(r, c);
      const int ax = std::clamp(4 * x0 + ScaleToTime(a.x, tf), 0, 4 * (W - bs));
      const int ay = std::clamp(4 * y0 + ScaleToTime(a.y, tf), 0, 4 * (H - bs));
      const int bx = std::clamp(4 * x0 + ScaleToTime(b.x, tf - 256), 0, 4 * (W - bs));
      const int by = std::clamp(4 * y0 + ScaleToTime(b.y, tf - 256), 0, 4 * (H - bs));
      for (int i = 0; i < bs; ++i) {
        const int x = x0 + i, j = y - y0;
        if (split && c < bpr / 2) {
          O(x, y) = uint8_t(E(x, y));
          continue;
        }
        const int A = Sample(earlier.Luma(ax / 4, ay / 4), ss, i, j, ax % 4, ay % 4);
        const int B = Sample(later.Luma(bx / 4, by / 4), ss, i, j, bx % 4, by % 4);
        O(x, y) = uint8_t(Median3(A, B, BlendPixel(E(x, y), L(x, y), w)));
      }
    }
  }
  for (int y = rows * bs; y < H; ++y)
    for (int x = 0; x < W; ++x) O(x, y) = unmoved(x, y);

  // Chroma: every sample of the (W + 1) / 2 x (H + 1) / 2 grid.
  const bool nv12 = later.fourcc == TWEENER_FOURCC_NV12;
  const int ch = (H + 1) / 2;
  const int cw = nv12 ? std::min<int>(2 * ((W + 1) / 2), later.stride) : (W + 1) / 2;
  const int copied = split ? (nv12 ? (bpr / 2) * bs : (bpr / 2) * (bs / 2)) : 0;
  const ptrdiff_t css = nv12 ? ss : ss / 2, cds = nv12 ? ds : ds / 2;
  for (int k = 1; k <= (nv12 ? 1 : 2); ++k) {
    const ptrdiff_t at = out.desc.plane[k] - out.desc.plane[0];
    for (int y = 0; y < ch; ++y)
      for (int x = 0; x < cw; ++x) {
        const int e = earlier.desc.plane[k][y * css + x], l = later.desc.plane[k][y * css + x];
        o[at + y * cds + x] = uint8_t(x < copied ? e : BlendPixel(e, l, w));
      }
  }
  if (split) {
    const int m = (bpr / 2) * bs;
    for (int y = 0; y < H; ++y)
      for (int x = std::max(0, m - 2); x < std::min(W, m + 2); ++x) O(x, y) = 0;
  }
}

// Index of the first unequal byte, or SIZE_MAX if there is none. The length comes from `a`, so `b`
// must be at least as long.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return i;
  return SIZE_MAX;
}

// One row of the table below; tf is the time in 256ths, and vector_range is in quarter pels.
struct RenderCase {
  const char* name;
  int width, height;
  uint32_t fourcc;
  int pitch;  // 0: the width
  int tf;
  uint32_t flags;
  int vector_range;  // 0: zero motion
};

// With 8x8 blocks, 75 x 50 leaves three columns and two rows over, so the strip and the lower rows
// are exercised along with the blocks. The times 12, 13, 244 and 245 sit on both sides of the two
// thresholds.
const RenderCase kCases[] = {
    {"tf0", 75, 50, TWEENER_FOURCC_YV12, 76, 0, 0, 24},
    {"tf12_copies_earlier", 75, 50, TWEENER_FOURCC_YV12, 76, 12, 0, 24},
    {"tf13_kernels", 75, 50, TWEENER_FOURCC_YV12, 76, 13, 0, 24},
    {"tf128", 75, 50, TWEENER_FOURCC_YV12, 76, 128, 0, 24},
    {"tf244_kernels", 75, 50, TWEENER_FOURCC_YV12, 76, 244, 0, 24},
    {"tf245_copies_later", 75, 50, TWEENER_FOURCC_YV12, 76, 245, 0, 24},
    {"tf255", 75, 50, TWEENER_FOURCC_YV12, 76, 255, 0, 24},
    {"zero_motion_is_the_blend", 75, 50, TWEENER_FOURCC_YV12, 76, 100, 0, 0},
    {"far_vectors", 96, 64, TWEENER_FOURCC_YV12, 0, 77, 0, 4000},
    {"mode_earlier", 75, 50, TWEENER_FOURCC_YV12, 76, 100, 0x400, 24},
    {"mode_later", 75, 50, TWEENER_FOURCC_YV12, 76, 100, 0x500, 24},
    {"mode_later_below_threshold", 75, 50, TWEENER_FOURCC_YV12, 76, 12, 0x500, 24},
    {"mode_unwritten_100", 75, 50, TWEENER_FOURCC_YV12, 76, 100, 0x100, 24},
    {"mode_unwritten_700", 75, 50, TWEENER_FOURCC_YV12, 76, 100, 0x700, 24},
    {"split_yv12", 75, 50, TWEENER_FOURCC_YV12, 76, 100, TWEENER_FLAG_SPLIT_SCREEN, 24},
    {"split_nv12", 75, 50, TWEENER_FOURCC_NV12, 80, 100, TWEENER_FLAG_SPLIT_SCREEN, 24},
    {"nv12", 75, 50, TWEENER_FOURCC_NV12, 80, 150, 0, 24},
    {"nv12_stride_of_odd_width", 75, 50, TWEENER_FOURCC_NV12, 75, 150, 0, 24},
    {"odd_height", 75, 51, TWEENER_FOURCC_YV12, 76, 90, 0, 24},
    {"aligned_chroma", 128, 64, TWEENER_FOURCC_YV12, 128, 60, 0, 24},
    {"blocks16", 752, 584, TWEENER_FOURCC_YV12, 768, 140, TWEENER_FLAG_SPLIT_SCREEN, 40},
};

TEST(TweenerRender, FollowsTheRenderingRules) {
  for (const RenderCase& c : kCases)
    for (uint32_t mask : kMasks) {
      SCOPED_TRACE(std::string(c.name) + (mask ? " all features" : " portable"));
      RenderRig rig(c.width, c.height, mask);
      ASSERT_TRUE(rig.ctx);
      // The seed depends only on the case, so both masks render the same vectors. A range of 0
      // skips this and keeps the zero vectors the rig starts with.
      if (c.vector_range) rig.RandomVectors(uint32_t(c.tf * 7 + c.width), c.vector_range);
      Picture later(c.width, c.height, c.fourcc, c.pitch), earlier(c.width, c.height, c.fourcc, c.pitch);
      Picture out(c.width, c.height, c.fourcc, c.pitch);
      FillTexture(later, 1);
      FillTexture(earlier, 2);
      FillRandom(out, 3);
      // The expectation starts from the output's random bytes, so bytes the rules do not mention,
      // row padding included, must come through unchanged.
      std::vector<uint8_t> want = out.bytes;
      ExpectedPicture(rig, later, earlier, want, out, c.tf, c.flags);
      rig.Bind(later, earlier, out, c.tf, c.flags);
      rig.Render();
      // The row and column in the message are counted in luma strides from the start of the
      // buffer, so a row number of at least the height points into chroma.
      const size_t d = FirstDifference(want, out.bytes);
      EXPECT_EQ(d, SIZE_MAX) << "byte " << d << " (row " << (d / size_t(out.stride)) << ", column "
                             << (d % size_t(out.stride)) << ")";
      // Bind cleared the job's flags, and rendering must not set any.
      EXPECT_EQ(rig.job.flags, 0u);
    }
}

// A bottom-up picture (last row first in memory, negative strides) renders
// the same picture as the top-down one.
TEST(TweenerRender, NegativeStrideIsTheFlippedPicture) {
  for (uint32_t fourcc : {TWEENER_FOURCC_YV12, TWEENER_FOURCC_NV12}) {
    SCOPED_TRACE(fourcc);
    const int W = 75, H = 50, S = 80;
    RenderRig rig(W, H, kAllFeatures);
    ASSERT_TRUE(rig.ctx);
    rig.RandomVectors(5, 24);
    Picture later(W, H, fourcc, S), earlier(W, H, fourcc, S), out(W, H, fourcc, S);
    FillTexture(later, 7);
    FillTexture(earlier, 8);
    FillRandom(out, 9);

    // The same pictures with their rows in reverse memory order.
    auto flip = [&](const Picture& src, Picture& dst) {
      const int chroma_rows = (H + 1) / 2;
      // Whole strides are copied, not just the visible width, because the final comparison covers
      // the padding as well.
      for (int y = 0; y < H; ++y) std::copy_n(src.desc.plane[0] + y * S, S, dst.desc.plane[0] + (H - 1 - y) * S);
      const int planes = fourcc == TWEENER_FOURCC_NV12 ? 1 : 2;
      const int cs = fourcc == TWEENER_FOURCC_NV12 ? S : S / 2;
      for (int k = 1; k <= planes; ++k)
        for (int y = 0; y < chroma_rows; ++y)
          std::copy_n(src.desc.plane[k] + y * cs, cs, dst.desc.plane[k] + (chroma_rows - 1 - y) * cs);
    };
    // Points each plane at its last row in memory, which after flip holds the picture's first row,
    // and negates the stride. It must run after flip, which takes the plane pointers as the start
    // of the memory.
    auto bottom_up = [&](Picture& p) {
      const int chroma_rows = (H + 1) / 2;
      const int cs = fourcc == TWEENER_FOURCC_NV12 ? S : S / 2;
      p.desc.plane[0] += (H - 1) * S;
      p.desc.plane[1] += (chroma_rows - 1) * cs;
      if (fourcc == TWEENER_FOURCC_YV12) p.desc.plane[2] += (chroma_rows - 1) * cs;
      else p.desc.plane[2] = p.desc.plane[1];
      p.desc.stride = -S;
    };
    Picture flater(W, H, fourcc, S), fearlier(W, H, fourcc, S), fout(W, H, fourcc, S), want(W, H, fourcc, S);
    flip(later, flater);
    flip(earlier, fearlier);
    // The output is flipped before either rendering, so bytes that no rendering writes start out
    // equal in both layouts.
    flip(out, fout);
    rig.Bind(later, earlier, out, 100, TWEENER_FLAG_SPLIT_SCREEN);
    rig.Render();
    // Turns the top-down result into the memory order of the bottom-up one, so that the two
    // buffers can be compared byte by byte.
    flip(out, want);
    bottom_up(flater);
    bottom_up(fearlier);
    bottom_up(fout);
    // Rebinding the same rig keeps its vectors. They are indexed by picture row, not by memory
    // row, so they are not flipped.
    rig.Bind(flater, fearlier, fout, 100, TWEENER_FLAG_SPLIT_SCREEN);
    rig.Render();
    EXPECT_EQ(FirstDifference(want.bytes, fout.bytes), SIZE_MAX);
  }
}

// --- through the public interface -------------------------------------

struct Sink {
  int releases = 0;
  std::vector<uint32_t> completes;
  static int Release(void* u, void*, void*) {
    ++static_cast<Sink*>(u)->releases;
    return 0;
  }
  static int Complete(void* u, void*, uint32_t flags) {
    static_cast<Sink*>(u)->completes.push_back(flags);
    return 0;
  }
  // Hands out `this` as the user pointer, so the Sink must stay in place and outlive the context
  // that calls it. The tests declare it before the context, which is therefore destroyed first.
  TweenerCallbacks callbacks() { return {Release, Complete, this}; }
};

TEST(TweenerRender, DropChangesNoByteAndStillReleases) {
  SeamScope seams;
  Sink sink;
  const TweenerCallbacks cb = sink.callbacks();
  Context ctx(Tweener_Create(96, 64, 0, kAllFeatures, 2, &cb, nullptr));
  ASSERT_TRUE(ctx);
  Picture later(96, 64), earlier(96, 64), out(96, 64);
  FillTexture(later, 1);
  FillTexture(earlier, 2);
  FillRandom(out, 3);
  const std::vector<uint8_t> before = out.bytes;
  // The drawing and split flags are set along with the drop to show that none of them marks the
  // output of a dropped frame.
  const uint32_t flags = TWEENER_FLAG_DROP | TWEENER_FLAG_DRAW_VECTORS | TWEENER_FLAG_DRAW_STATS |
                         TWEENER_FLAG_SPLIT_SCREEN;
  ASSERT_EQ(TWEENER_OK, Tweener_Process(ctx.get(), &later.desc, &earlier.desc, &out.desc, 1, 2, 0, flags, 0));
  // Both the output bytes and the callback records are read only after the wait.
  Tweener_Wait(ctx.get());
  EXPECT_EQ(FirstDifference(before, out.bytes), SIZE_MAX);
  EXPECT_EQ(sink.releases, 1);
  ASSERT_EQ(sink.completes.size(), 1u);
  EXPECT_EQ(sink.completes[0], TWEENER_NOT_RENDERED);
}

// The pictures of a pan by `step` pixels per frame to the right.
std::vector<Picture> Pan(int W, int H, int step, int frames, uint32_t fourcc = TWEENER_FOURCC_YV12, int pitch = 0) {
  const int margin = step * frames + 8;
  const std::vector<uint8_t> big = Texture(W + margin, H, 11);
  std::vector<Picture> out;
  for (int n = 0; n < frames; ++n) {
    out.emplace_back(W, H, fourcc, pitch);
    Picture& p = out.back();
    std::fill(p.bytes.begin(), p.bytes.end(), uint8_t(128));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) *p.Luma(x, y) = big[size_t(y) * (W + margin) + (margin - n * step) + x];
  }
  return out;
}

// The earlier picture is frames[n], the later frames[n + 1].
TweenerResult Step(TweenerContext* ctx, std::vector<Picture>& f, int n, Picture& out, int time, int base) {
  // Reads f[n] and f[n + 1], so f must hold at least n + 2 pictures.
  return Tweener_Process(ctx, &f[n + 1].desc, &f[n].desc, &out.desc, time, base, n, 0, 0);
}

TEST(TweenerRender, IdenticalInputsGiveThatPictureAtAnyTime) {
  const int W = 96, H = 64;
  Context ctx(Tweener_Create(W, H, 0, kAllFeatures, 1, nullptr, nullptr));
  ASSERT_TRUE(ctx);
  std::vector<Picture> f;
  f.emplace_back(W, H);
  FillTexture(f[0], 21);
  f.push_back(f[0]);
  // The copy's plane pointers are set into its own buffer at the same offsets as in f[0], so the
  // inputs are equal in content but separate in memory.
  f[1].desc.plane[0] = f[1].bytes.data();
  f[1].desc.plane[1] = f[1].bytes.data() + (f[0].desc.plane[1] - f[0].bytes.data());
  f[1].desc.plane[2] = f[1].bytes.data() + (f[0].desc.plane[2] - f[0].bytes.data());
  // Over the base of 128 these are 0, 6, 26, 100, 196 and 254 in 256ths: copies at both ends and
  // kernels between.
  for (int time : {0, 3, 13, 50, 98, 127}) {
    SCOPED_TRACE(time);
    Picture out(W, H);
    FillRandom(out, uint32_t(time));
    ASSERT_EQ(TWEENER_OK, Step(ctx.get(), f, 0, out, time, 128));
    // The picture's bytes, without the spare bytes behind it.
    const size_t picture = size_t(W) * H * 3 / 2;
    EXPECT_TRUE(std::equal(f[0].bytes.begin(), f[0].bytes.begin() + picture, out.bytes.begin()));
  }
}

// After a few pairs of a steady pan the midpoint is the picture shifted by
// half a step, away from the borders where the content comes in.
TEST(TweenerRender, ConvergedPanReproducesTheShiftedPicture) {
  const int W = 160, H = 96, step = 4, frames = 6;
  std::vector<Picture> f = Pan(W, H, step, frames + 1);
  // The picture count also makes both margins equal: 4 * 7 + 8 and 2 * 14 + 8 are both 36. Both
  // pans then cut from the same texture, and half[11] starts at column 14, midway between f[5] at
  // 16 and f[6] at 12. Changing either count alone breaks the comparison.
  std::vector<Picture> half = Pan(W, H, step / 2, 2 * frames + 2);
  Context ctx(Tweener_Create(W, H, 0, kAllFeatures, 1, nullptr, nullptr));
  ASSERT_TRUE(ctx);
  Picture out(W, H);
  // Each pair overwrites `out`; only the last, after the motion search has had the earlier pairs
  // to settle, is checked.
  for (int n = 0; n < frames; ++n) ASSERT_EQ(TWEENER_OK, Step(ctx.get(), f, n, out, 1, 2));
  // out: midway between frames 5 and 6, i.e. the pan at 5.5 steps.
  const Picture& want = half[2 * (frames - 1) + 1];
  int exact = 0, total = 0;
  // Leaves out a 16-pixel border and demands an exact match on the remaining 128 x 64 pixels.
  for (int y = 16; y < H - 16; ++y)
    for (int x = 16; x < W - 16; ++x, ++total) exact += *out.Luma(x, y) == want.bytes[size_t(y) * W + x];
  EXPECT_EQ(exact, total);
}

// Widths that leave 1 to 15 columns right of the last whole block, at 8x8 and
// at 16x16 blocks: those columns carry no vector and are the time blend
// dst = b + floor((a - b) w / 256), a earlier, b later, w = 256 - tf, on
// every row, also when the block area is a copy (tf <= 12) and with the
// split screen (whose left half is further left).
TEST(TweenerRender, ColumnsRightOfTheBlocksAreTheTimeBlend) {
  struct Size {
    int base, height, block;
  };
  for (const Size size : {Size{64, 50, 8}, Size{720, 580, 16}})
    for (int extra = 1; extra <= 15; ++extra)
      for (uint32_t mask : kMasks) {
        const int W = size.base + extra, H = size.height;
        SCOPED_TRACE(testing::Message() << W << "x" << H << (mask ? " all features" : " portable"));
        ASSERT_EQ(Tweener_BlockSize(W, H), size.block);
        const int edge = W / size.block * size.block;
        if (edge == W) continue;
        const int pitch = (W + 1) & ~1;  // YV12 chroma rows are half the luma stride apart
        std::vector<Picture> f = Pan(W, H, 3, 2, TWEENER_FOURCC_YV12, pitch);
        Context ctx(Tweener_Create(W, H, 0, mask, 1, nullptr, nullptr));
        ASSERT_TRUE(ctx);
        struct Time {
          int time, base, tf;
        };
        for (const Time t : {Time{1, 2, 128}, Time{3, 7, 109}, Time{1, 32, 8}})
          for (uint32_t flags : {0u, uint32_t(TWEENER_FLAG_SPLIT_SCREEN)}) {
            Picture out(W, H, TWEENER_FOURCC_YV12, pitch);
            FillRandom(out, uint32_t(W + t.tf));
            ASSERT_EQ(TWEENER_OK, Tweener_Process(ctx.get(), &f[1].desc, &f[0].desc, &out.desc, t.time, t.base,
                                                  0, flags, 0));
            const int w = 256 - t.tf;
            int off = 0;
            for (int y = 0; y < H; ++y)
              for (int x = edge; x < W; ++x) {
                const int a = *f[0].Luma(x, y), b = *f[1].Luma(x, y);
                const int d = (a - b) * w;
                const int want = b + (d >= 0 ? d / 256 : -((-d + 255) / 256));
                off += *out.Luma(x, y) != want;
              }
            EXPECT_EQ(off, 0) << "tf " << t.tf << " flags " << flags;
          }
      }
}

// One stream of pairs on two contexts, portable and with every feature.
void ExpectSamePicturesOnEveryPath(int W, int H, int step) {
  std::vector<Picture> f = Pan(W, H, step, 4);
  Context portable(Tweener_Create(W, H, 0, 0, 1, nullptr, nullptr));
  Context simd(Tweener_Create(W, H, 0, kAllFeatures, 1, nullptr, nullptr));
  ASSERT_TRUE(portable && simd);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    Picture a(W, H), b(W, H);
    ASSERT_EQ(TWEENER_OK, Step(portable.get(), f, n, a, 3, 7));
    ASSERT_EQ(TWEENER_OK, Step(simd.get(), f, n, b, 3, 7));
    EXPECT_EQ(FirstDifference(a.bytes, b.bytes), SIZE_MAX);
  }
}

TEST(TweenerRender, EveryProcessorPathGivesThePicture16x16) { ExpectSamePicturesOnEveryPath(1280, 720, 3); }

// At 8x8 the SAD early exit of the SIMD members may choose other vectors, so
// the paths are compared on one set of vectors: the kernels and copies alike.
TEST(TweenerRender, EveryProcessorPathGivesThePicture8x8) {
  const int W = 640, H = 480;
  std::vector<Picture> f = Pan(W, H, 3, 2);
  RenderRig portable(W, H, 0), simd(W, H, kAllFeatures);
  ASSERT_TRUE(portable.ctx && simd.ctx);
  portable.RandomVectors(31, 40);
  // The vectors already have equal sizes, so the assignment copies into existing storage and the
  // field pointers the rig took from it stay valid.
  simd.prev_field = portable.prev_field;
  simd.cur_field = portable.cur_field;
  // Covers the kernels alone, the kernels beside a split, and the plain copy of the earlier
  // picture, at times between the thresholds.
  for (uint32_t flags : {0u, uint32_t(TWEENER_FLAG_SPLIT_SCREEN), 0x400u})
    for (int tf : {40, 128, 200}) {
      SCOPED_TRACE(testing::Message() << "flags " << flags << " tf " << tf);
      Picture a(W, H), b(W, H);
      portable.Bind(f[1], f[0], a, tf, flags);
      simd.Bind(f[1], f[0], b, tf, flags);
      portable.Render();
      simd.Render();
      EXPECT_EQ(FirstDifference(a.bytes, b.bytes), SIZE_MAX);
    }
}

}  // namespace
