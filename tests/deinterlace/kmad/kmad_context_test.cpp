// Creation, block grids, modes and the method adapter's field numbering.
#include <gtest/gtest.h>

#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/method_kmad.h"

namespace {

// Checks how the block grid follows mode and picture size, which formats, sizes and options
// creation refuses, and how the method adapter numbers fields. The grid and refusal cases call
// kmad_Create directly, while the adapter cases go through kKmadMethodOps and then look into the
// KmadMethodState it returns. Frame supplies small pictures. Mark and WasReset plant a value in
// the motion map and read it back around a process call, which makes a reset of the carried state
// visible from outside.
struct Grid {
  int mode, width, height, across, down;
};

// Blocks are 16 pixels wide and 8 field lines high. Mode bit 0 picks a step across of 8 pixels
// instead of 12, bit 1 a step down of 4 field lines instead of 6. For 720 pixels, step 8 gives
// (720 - 16) / 8 + 1 = 89 columns; step 12 needs 60, with the last pulled back from 708 to 704.
TEST(KmadContext, BlockGridsFollowTheMode) {
  const Grid grids[] = {
      {3, 720, 576, 89, 71}, {0, 720, 576, 60, 48}, {1, 720, 576, 89, 48}, {2, 720, 576, 60, 71},
      {3, 16, 16, 1, 1},     {0, 16, 16, 1, 1},
  };
  for (const Grid& g : grids) {
    KmadContext* c = kmad_Create(g.width, g.height, g.mode & 1, g.mode >> 1, kKmadFourccYv12, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->blocks_across, g.across) << "mode " << g.mode;
    EXPECT_EQ(c->blocks_down, g.down) << "mode " << g.mode;
    // The last two block columns and rows stay inside the picture.
    EXPECT_EQ(kmad_BlockX(c, g.across - 1), g.width - 16);
    EXPECT_EQ(kmad_BlockY(c, g.down - 1), g.height / 2 - 8);
    kmad_Destroy(c);
  }
}

TEST(KmadContext, CreateRefusesBadFormatsAndSizes) {
  struct Case {
    int w, h;
    uint32_t fourcc;
    bool ok;
  };
  const Case cases[] = {
      {720, 576, kKmadFourccNv12, true},  {16, 16, kKmadFourccYv12, true},
      {17, 17, kKmadFourccYv12, true},    // rounded down to 16 x 16
      {14, 576, kKmadFourccYv12, false},  {720, 15, kKmadFourccYv12, false},
      {0, 0, kKmadFourccYv12, false},     {-16, 16, kKmadFourccYv12, false},
      {720, 576, 0x30303859, false},      // 'Y800'
      {0x7FFFFFF0, 0x7FFFFFF0, kKmadFourccYv12, false},  // buffers would overflow
  };
  for (const Case& t : cases) {
    KmadContext* c = kmad_Create(t.w, t.h, 1, 1, t.fourcc, 0);
    EXPECT_EQ(c != nullptr, t.ok) << t.w << "x" << t.h;
    if (c && t.w == 17) EXPECT_EQ(c->width, 16);
    // Refused cases reach this call with a null pointer, so destroy has to accept null.
    kmad_Destroy(c);
  }
  kmad_Destroy(nullptr);
}

// An empty list is passed as a null pointer with count 0, a different case from the one-element
// list {0}. The caller owns the returned state and must hand it to destroy.
KmadMethodState* Create(const std::vector<int32_t>& options, int w = 64, int h = 32,
                        uint32_t fourcc = KDEINT_FOURCC_YV12) {
  return static_cast<KmadMethodState*>(kKmadMethodOps.create(
      w, h, fourcc, 0, options.empty() ? nullptr : options.data(), int32_t(options.size())));
}

// Two and three processors both give two workers, and 18 would give 17 before the cap. A count of
// zero still yields one worker.
TEST(KmadContext, MotionWorkersFollowTheProcessorCount) {
  // One processor is left to the rest of the engine from three on, and the
  // wavefront stops at sixteen workers.
  const struct {
    unsigned processors;
    int workers;
  } kRows[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {8, 7}, {9, 8}, {15, 14}, {17, 16}, {18, 16}, {64, 16}};
  for (const auto& r : kRows) EXPECT_EQ(kmad_MotionWorkers(r.processors), r.workers) << r.processors;
}

TEST(KmadAdapter, CreateClampsTheModeOption) {
  struct Case {
    std::vector<int32_t> options;
    int mode;
  };
  // No option means mode 3. Values are clamped, not masked: -2 becomes 0, although its low two
  // bits would give 2.
  const Case cases[] = {{{}, 3}, {{7}, 3}, {{-2}, 0}, {{0}, 0}, {{1}, 1}, {{2}, 2}, {{3}, 3}};
  for (const Case& t : cases) {
    KmadMethodState* s = Create(t.options);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->mode, t.mode);
    EXPECT_EQ(s->kmad->step12_x, !(t.mode & 1));
    EXPECT_EQ(s->kmad->step12_y, !(t.mode & 2));
    EXPECT_EQ(s->last_field, -1);
    kKmadMethodOps.destroy(s);
  }
  // Each value would be valid alone; it is the count of two that is refused.
  EXPECT_EQ(Create({1, 2}), nullptr);
  EXPECT_EQ(kKmadMethodOps.create(64, 32, KDEINT_FOURCC_YV12, 0, nullptr, 1), nullptr);
  EXPECT_EQ(Create({}, 64, 32, KDEINT_FOURCC_Y800), nullptr);
  EXPECT_EQ(Create({}, 8, 8), nullptr);
  EXPECT_EQ(kKmadMethodOps.process(nullptr, nullptr), -1);
  EXPECT_EQ(kKmadMethodOps.reset(nullptr), -1);
}

TEST(KmadAdapter, LibraryFeaturesMapOntoKmadFlags) {
  struct Case {
    KdeintCpuFlags kdeint;
    uint32_t cleared;
  };
  const Case cases[] = {
      {0, KMAD_CPU_MMX | KMAD_CPU_SSE | KMAD_CPU_SSE2 | 0x40000000u},
      {KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2, 0x40000000u},
      {KDEINT_CPU_MMX, KMAD_CPU_SSE | KMAD_CPU_SSE2 | 0x40000000u},
  };
  for (const Case& t : cases) {
    auto* s = static_cast<KmadMethodState*>(
        kKmadMethodOps.create(64, 32, KDEINT_FOURCC_NV12, t.kdeint, nullptr, 0));
    ASSERT_NE(s, nullptr);
    // The comparison is exact, so bits not listed in cleared must be set even when the library
    // reports no features.
    EXPECT_EQ(s->kmad->cpu_mask, ~t.cleared);
    kKmadMethodOps.destroy(s);
  }
}

// A small textured frame in a buffer, YV12.
struct Frame {
  int w, h;
  std::vector<uint8_t> mem;
  explicit Frame(int w_, int h_, int seed = 1) : w(w_), h(h_), mem(w_ * h_ * 3 / 2) {
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = uint8_t((i * 37 + seed * 101) ^ (i >> 3));
  }
  DeintPlaneSet Set() {
    uint8_t* y = mem.data();
    return {y, y + w * h, y + w * h * 5 / 4, nullptr};
  }
};

// A motion map entry past the block grid is never written by a field, only
// cleared by a reset: it tells whether a reset happened.
void Mark(KmadMethodState* s) { s->kmad->motion_map[s->kmad->block_slots - 1] = 12345; }
// Needs Mark before the call under test: 12345 surviving means no reset, 0 means the map was
// cleared.
bool WasReset(KmadMethodState* s) { return s->kmad->motion_map[s->kmad->block_slots - 1] == 0; }

TEST(KmadAdapter, DoubleRateFieldsContinueWithoutReset) {
  KmadMethodState* s = Create({});
  ASSERT_NE(s, nullptr);
  // Mode 3 on 64 x 32 gives 7 x 3 = 21 blocks. The marked slot must lie beyond them, or a
  // processed field could overwrite the mark.
  ASSERT_LT(s->kmad->blocks_across * s->kmad->blocks_down, s->kmad->block_slots);
  Frame prev(64, 32, 1), cur(64, 32, 2), next(64, 32, 3), a(64, 32), b(64, 32);
  for (int n = 10; n <= 12; ++n) {
    DeintFrameRecord r = {};
    r.out_a = a.Set();
    r.out_b = b.Set();
    r.prev = prev.Set();
    r.cur = cur.Set();
    r.next = next.Set();
    r.out_stride = r.in_stride = 64;
    r.flags = DEINT_TOP_FIELD_FIRST;
    r.frame_number = n;
    Mark(s);
    EXPECT_EQ(kKmadMethodOps.process(s, &r), 0);
    // Only the first call breaks the sequence (fields 20, 21, then 22, ...).
    EXPECT_EQ(WasReset(s), n == 10) << "frame " << n;
    EXPECT_EQ(s->last_field, 2 * n + 1);
  }
  // Single rate: output A only, every call starts with a reset.
  for (int n = 13; n <= 14; ++n) {
    DeintFrameRecord r = {};
    r.out_a = a.Set();
    r.prev = prev.Set();
    r.cur = cur.Set();
    r.out_stride = r.in_stride = 64;
    r.frame_number = n;
    Mark(s);
    kKmadMethodOps.process(s, &r);
    // Frame 13 is field 26, directly after 25, and still resets, so consecutive numbers alone do
    // not carry the state over.
    EXPECT_TRUE(WasReset(s));
    EXPECT_EQ(s->last_field, 2 * n);
  }
  Mark(s);
  EXPECT_EQ(kKmadMethodOps.reset(s), 0);
  EXPECT_TRUE(WasReset(s));
  kKmadMethodOps.destroy(s);
}

TEST(KmadAdapter, PerCallModeAppliesItsLowBits) {
  KmadMethodState* s = Create({3});
  Frame cur(64, 32), a(64, 32);
  DeintFrameRecord r = {};
  r.out_a = a.Set();
  r.cur = cur.Set();
  r.out_stride = r.in_stride = 64;
  const int32_t six = 6;
  r.options = &six;
  r.option_count = 1;
  kKmadMethodOps.process(s, &r);
  EXPECT_EQ(s->mode, 6);  // stored as given; only bits 0 and 1 matter
  // 6 is binary 110: bit 0 clear selects the 12 pixel step across, bit 1 set the finer step down.
  EXPECT_EQ(s->kmad->step12_x, 1);
  EXPECT_EQ(s->kmad->step12_y, 0);
  // The grid is rebuilt within the call: 71 / 12 = 5 columns where mode 3 had 7, and 31 / 8 = 3
  // rows.
  EXPECT_EQ(s->kmad->blocks_across, (64 + 7) / 12);
  EXPECT_EQ(s->kmad->blocks_down, (32 - 1) / 8);
  kKmadMethodOps.destroy(s);
}

}  // namespace
