// Library interface: method lookup, size rounding, option counts, record
// checks, the history copy and the aligned allocator.
#include <gtest/gtest.h>
#include <stdint.h>

#include "deint_pictures.h"
#include "deinterlace/kdeint.h"
#include "platform/memory/aligned_block.h"

namespace {

using namespace deinttest;

TEST(KdeintCreate, KnownIdsOnly) {
  // These ids lie just outside the valid range of 1 to 9 or below zero. A refused creation returns
  // null, so there is nothing for an Instance to own.
  for (int32_t id : {0, 10, -1}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Kdeint_Create(id, 720, 576, kYV12, nullptr, 0), nullptr);
  }
  for (int32_t id = 1; id <= 9; ++id) {
    SCOPED_TRACE(id);
    Instance i(Kdeint_Create(id, 720, 576, kYV12, nullptr, 0));
    EXPECT_NE(i.c, nullptr);
  }
}

// Support depends on the method as well as the format: methods 1 and 8 take Y800, while method 6
// refuses it.
TEST(KdeintCreate, FormatsPerMethod) {
  struct Case {
    int32_t id;
    uint32_t fourcc;
    bool ok;
  } cases[] = {
      {1, kNV12, true},  {1, kY800, true}, {1, KDEINT_FOURCC_YUY2, false}, {1, 0x12345678, false},
      {6, kNV12, true},  {6, kY800, false}, {8, kY800, true},  {8, KDEINT_FOURCC_YUY2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Instance i(Kdeint_Create(c.id, 64, 32, c.fourcc, nullptr, 0));
    EXPECT_EQ(i.c != nullptr, c.ok);
  }
}

// Every method has to refuse these sizes, whatever else it supports. A YV12 width of 1 would round
// down to 0, and a single line is too few even for Y800, which has no chroma.
TEST(KdeintCreate, SizesBelowMinimumOrNegativeFail) {
  struct Case {
    int w, h;
    uint32_t fourcc;
  } cases[] = {{-2, 480, kYV12}, {-2, 480, kY800}, {720, -2, kY800}, {0, 480, kY800},
               {1, 480, kYV12},  {720, 3, kYV12},   {16, 1, kY800}};
  for (const Case& c : cases)
    for (int32_t id = 1; id <= 9; ++id) {
      SCOPED_TRACE(testing::Message() << id << " " << c.w << "x" << c.h);
      EXPECT_EQ(Kdeint_Create(id, c.w, c.h, c.fourcc, nullptr, 0), nullptr);
    }
}

// The rounded width shows in the stride a record needs; the rounded height in
// the lines that are left alone.
TEST(KdeintCreate, YV12SizesRoundDownToEvenY800Stays) {
  struct Case {
    uint32_t fourcc;
    int w, h;
    int used_w, used_h;
  } cases[] = {{kYV12, 721, 480, 720, 480}, {kYV12, 720, 481, 720, 480}, {kY800, 721, 481, 721, 481}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    Instance i(Kdeint_Create(3, c.w, c.h, c.fourcc, nullptr, 0));
    ASSERT_NE(i.c, nullptr);
    Picture cur(c.fourcc, c.used_w, c.h), out(c.fourcc, c.used_w, c.h);
    cur.FillValue(50);
    DeintFrameRecord r = Record(&out, nullptr, nullptr, &cur, nullptr, 0);
    EXPECT_EQ(Kdeint_Process(i.c, &r), 0);
    // A flat input must come out flat, so the last pixel of the used area proves that the work
    // reached that corner.
    EXPECT_EQ(out.at(0, c.used_w - 1, c.used_h - 1), 50);
    if (c.used_h < c.h) {
      EXPECT_EQ(out.at(0, 0, c.h - 1), Picture::kSentinel);
    }
    // One byte shorter than the instance's row is refused.
    Picture narrow(c.fourcc, c.used_w - 1, c.h);
    r = Record(&out, nullptr, nullptr, &narrow, nullptr, 0);
    r.in_stride = c.used_w - 1;
    EXPECT_EQ(Kdeint_Process(i.c, &r), -2);
  }
}

// Work buffer sizes are computed in 64 bits: sizes whose buffers would not
// fit fail instead of wrapping round to a small allocation.
TEST(KdeintCreate, HugeSizesFailInsteadOfWrapping) {
  // 0x7FFFFFF0 * 2 is 4294967264, only 32 below 2^32, so a little padding is enough to wrap a
  // 32-bit size.
  EXPECT_EQ(Kdeint_Create(8, 0x7FFFFFF0, 2, kY800, nullptr, 0), nullptr);
  // Luma and chroma together take 5400000000 bytes, which 32 bits would cut down to 1105032704.
  EXPECT_EQ(Kdeint_Create(6, 60000, 60000, kYV12, nullptr, 0), nullptr);
  // The luma plane alone is exactly 2^32 bytes, which 32 bits would turn into 0.
  EXPECT_EQ(Kdeint_Create(6, 0x40000000, 4, kNV12, nullptr, 0), nullptr);
}

// Of the methods given options here, only 6 and 8 take them. Method 6 stops at two and refuses a
// count without an array, while method 8 accepts both three options and a count of seven with a
// null array. A count of 0 is fine even when the array pointer is set.
TEST(KdeintCreate, OptionCounts) {
  const int32_t opts[3] = {1, 2, 3};
  struct Case {
    int32_t id;
    int32_t count;
    const int32_t* options;
    bool ok;
  } cases[] = {
      {1, 1, opts, false}, {2, 1, opts, false}, {3, 1, opts, false}, {4, 1, opts, false},
      {5, 1, opts, false}, {7, 1, opts, false}, {1, 0, opts, true},  {8, 3, opts, true},
      {8, 7, nullptr, true}, {6, 2, opts, true}, {6, 3, opts, false}, {6, 1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " count " << c.count);
    Instance i(Kdeint_Create(c.id, 64, 32, kYV12, c.options, c.count));
    EXPECT_EQ(i.c != nullptr, c.ok);
  }
}

TEST(KdeintProcess, BadArgumentsWriteNothing) {
  Instance i(Kdeint_Create(3, 32, 8, kYV12, nullptr, 0));
  ASSERT_NE(i.c, nullptr);
  Picture cur(kYV12, 32, 8), out(kYV12, 32, 8);
  cur.FillValue(9);
  // Each case below spoils a copy of this record in one place. The unspoiled one is processed at
  // the end, which shows that the refusals came from the spoiled field and that the instance still
  // works after them.
  DeintFrameRecord good = Record(&out, nullptr, nullptr, &cur, nullptr, 0);
  // The two error codes tell the caller which argument was wrong: -1 for the instance, -2 for the
  // record.
  EXPECT_EQ(Kdeint_Process(nullptr, &good), -1);
  EXPECT_EQ(Kdeint_Process(i.c, nullptr), -2);

  // The rows are 32 bytes long, so a stride of 31 is one short. The stride of -30 fails by its
  // magnitude: the sign only gives the direction.
  struct Case {
    const char* what;
    std::function<void(DeintFrameRecord&)> spoil;
  } cases[] = {
      {"no current frame", [](DeintFrameRecord& r) { r.cur.luma = nullptr; }},
      {"no chroma", [](DeintFrameRecord& r) { r.cur.chroma2 = nullptr; }},
      {"output without chroma", [](DeintFrameRecord& r) { r.out_a.chroma1 = nullptr; }},
      {"short input stride", [](DeintFrameRecord& r) { r.in_stride = 31; }},
      {"short negative output stride", [](DeintFrameRecord& r) { r.out_stride = -30; }},
      {"zero stride", [](DeintFrameRecord& r) { r.in_stride = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeintFrameRecord r = good;
    c.spoil(r);
    EXPECT_EQ(Kdeint_Process(i.c, &r), -2);
    // The sentinel is still there, so the record was refused before the first output byte was
    // written.
    EXPECT_EQ(out.at(0, 0, 0), Picture::kSentinel);
  }
  EXPECT_EQ(Kdeint_Process(i.c, &good), 0);
  EXPECT_EQ(out.at(0, 0, 0), 9);
}

// Weave of output A shows where its previous frame came from: its missing
// (odd) lines are the previous frame's odd lines.
struct HistoryCase {
  const char* what;
  // The second_ fields describe the second call. The first one is the same in each case: frame 7,
  // parity 1 and a stride of 64.
  int second_number;
  uint32_t second_parity;
  int second_stride;
  bool expect_history;
};

TEST(KdeintHistory, KeptOnlyForTheNextFrameWithSameStrideAndOrder) {
  const HistoryCase cases[] = {
      {"consecutive", 8, 1, 64, true},
      {"frame skipped", 9, 1, 64, false},
      {"field order changed", 8, 0, 64, false},
      {"stride changed", 8, 1, 80, false},
  };
  for (const HistoryCase& c : cases) {
    SCOPED_TRACE(c.what);
    Instance i(Kdeint_Create(1, 64, 16, kYV12, nullptr, 0));
    ASSERT_NE(i.c, nullptr);
    Picture first(kYV12, 64, 16), out1(kYV12, 64, 16);
    // The frames are flat, 70 and then 30, so a single output byte tells which one a line came
    // from.
    first.FillValue(70);
    DeintFrameRecord r = Record(&out1, nullptr, nullptr, &first, nullptr, 1 | DEINT_KEEP_HISTORY);
    r.frame_number = 7;
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);

    Picture second(kYV12, 64, 16, c.second_stride), out2(kYV12, 64, 16, c.second_stride);
    second.FillValue(30);
    // No previous frame is passed, so a 70 in this output can only come from the copy kept by the
    // first call.
    r = Record(&out2, nullptr, nullptr, &second, nullptr, c.second_parity | DEINT_KEEP_HISTORY);
    r.frame_number = c.second_number;
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    const int missing = c.second_parity ? 1 : 0;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out2.at(p, 5, missing), c.expect_history ? 70 : 30) << p;
  }
}

TEST(KdeintHistory, NotUsedWithoutTheFlagAndNeverWrittenOutside) {
  // Covers tight and padded rows, stored both top-down and bottom-up.
  for (int stride : {64, -64, -70, 70}) {
    SCOPED_TRACE(stride);
    Instance i(Kdeint_Create(1, 64, 16, kYV12, nullptr, 0));
    Picture a(kYV12, 64, 16, stride), b(kYV12, 64, 16, stride), out(kYV12, 64, 16, stride);
    // The value changes with plane, column and row, so a copy that is shifted by a row or a
    // column, or taken from the wrong plane, does not match.
    a.Fill([](int p, int x, int y) { return static_cast<uint8_t>(p * 50 + x + y); });
    b.FillValue(1);
    DeintFrameRecord r = Record(&out, nullptr, nullptr, &a, nullptr, 1 | DEINT_KEEP_HISTORY);
    r.frame_number = 1;
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    // Without the flag the copy is neither used nor replaced...
    r = Record(&out, nullptr, nullptr, &b, nullptr, 1);
    r.frame_number = 2;
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    // Frame a has 0 + 3 + 1 = 4 at this place, so a 1 proves that the kept copy was not used.
    EXPECT_EQ(out.at(0, 3, 1), 1);
    // ...so it still stands in for frame 1 once the flag returns.
    r.flags |= DEINT_KEEP_HISTORY;
    // The record still carries frame number 2, which directly follows the kept frame 1, so the
    // copy is accepted.
    ASSERT_EQ(Kdeint_Process(i.c, &r), 0);
    for (int p = 0; p < 3; ++p)
      for (int y = 1; y < out.Rows(p); y += 2)
        for (int x = 0; x < out.Columns(p); ++x) ASSERT_EQ(out.at(p, x, y), a.at(p, x, y)) << p;
    EXPECT_TRUE(out.SentinelsIntact());
  }
}

TEST(KdeintAlignedMalloc, HeaderAndAlignment) {
  struct Case {
    int32_t size;
    uint32_t alignment;
    // The exponent of the alignment after rounding up to a power of two: 3 becomes 4 = 2^2, and
    // 8193 becomes 16384 = 2^14. Alignments 0 and 1 both give 2^0.
    uint32_t k;
  } cases[] = {{100, 16, 4}, {100, 3, 2}, {100, 0, 0}, {100, 1, 0}, {100, 10000, 14},
               {7, 64, 6},   {1, 8192, 13}, {1, 8193, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    uint8_t* p = static_cast<uint8_t*>(Kdeint_AlignedMalloc(c.size, c.alignment));
    ASSERT_NE(p, nullptr);
    const kaplat::AlignedBlockHeader h = kaplat::ReadAlignedBlockHeader(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (1u << c.k), 0u);
    // Room for the header, the data and the worst-case shift of 2^k - 1 bytes. For 100 bytes
    // aligned to 16 that is 100 plus the header plus 15.
    EXPECT_EQ(h.total, static_cast<uint32_t>(c.size) + kaplat::kAlignedBlockHeader - 1 + (1u << c.k));
    EXPECT_EQ(h.requested, static_cast<uint32_t>(c.size));
    EXPECT_EQ(h.log2, c.k);
    // The header has to fit between the start of the heap block and the returned pointer, and the
    // data has to end inside the block.
    EXPECT_GE(reinterpret_cast<uintptr_t>(p), h.heap + kaplat::kAlignedBlockHeader);
    EXPECT_LE(reinterpret_cast<uintptr_t>(p) + c.size, h.heap + h.total);
    // Uses every requested byte before the block is freed, so the header that the free relies on
    // must lie outside them.
    memset(p, 0x5A, c.size);
    Kdeint_AlignedFree(p);
  }
  EXPECT_EQ(Kdeint_AlignedMalloc(0, 16), nullptr);
  EXPECT_EQ(Kdeint_AlignedMalloc(-5, 16), nullptr);
  Kdeint_AlignedFree(nullptr);
}

}  // namespace

#include "deinterlace/history_copy.h"

namespace {

// Every plane of the copy, walked with its own stride, stays inside the buffer.
TEST(KdeintHistory, PlanesLieInsideTheBuffer) {
  struct Case {
    uint32_t fourcc;
    int w, h, stride;
  } cases[] = {{deinttest::kYV12, 1920, 1080, -1920}, {deinttest::kYV12, 1920, 1080, 1920},
               {deinttest::kYV12, 720, 576, -721},    {deinttest::kNV12, 720, 576, -720},
               {deinttest::kNV12, 64, 6, 65}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " stride " << c.stride);
    deinttest::Picture cur(c.fourcc, c.w, c.h, c.stride);
    cur.FillValue(3);
    DeintFrameRecord r = deinttest::Record(nullptr, nullptr, nullptr, &cur, nullptr, DEINT_KEEP_HISTORY);
    // The update starts from an empty history, which makes it allocate the buffer itself.
    kdeint::History h{};
    kdeint::HistoryUpdate(h, r, c.w, c.h, c.fourcc);
    // A missing copy has to stop the test here, as the pointer checks below would mean nothing
    // without a buffer.
    ASSERT_NE(h.planes[0], nullptr);
    const uint8_t* lo = h.buffer;
    const uint8_t* hi = h.buffer + h.buffer_size;
    for (int p = 0; p < cur.planes(); ++p) {
      // The copy keeps the picture's strides, sign included, so a plane of a bottom-up picture
      // starts at its highest row in memory.
      const ptrdiff_t s = cur.StrideOf(p);
      const uint8_t* first = h.planes[p];
      const uint8_t* last = h.planes[p] + s * (cur.Rows(p) - 1);
      // Checking the two end rows is enough: the others lie between them, whichever way the stride
      // runs.
      for (const uint8_t* row : {first, last}) {
        EXPECT_GE(row, lo) << p;
        EXPECT_LE(row + cur.Columns(p), hi) << p;
      }
    }
    kdeint::HistoryFree(h);
  }
}

TEST(KdeintHistory, NoCopyForRowsLongerThanTheStride) {
  // A result of 0 means that no copy is kept. Rows of 720 bytes do not fit strides of 700 or -719,
  // whose magnitude is what counts.
  EXPECT_EQ(kdeint::HistoryBytes(720, 576, deinttest::kYV12, 700), 0);
  EXPECT_EQ(kdeint::HistoryBytes(720, 576, deinttest::kYV12, -719), 0);
  // The stride is long enough here; Y800 gets no copy at all.
  EXPECT_EQ(kdeint::HistoryBytes(720, 576, deinttest::kY800, 720), 0);
  // Tightly packed YV12 needs the luma size and half as much again: 414720 + 207360 = 622080
  // bytes.
  EXPECT_EQ(kdeint::HistoryBytes(720, 576, deinttest::kYV12, 720), 720 * 576 * 3 / 2);
  // Sizes are 64-bit: a huge stride is just too big for a copy, not a wrap.
  EXPECT_GT(kdeint::HistoryBytes(60000, 40000, deinttest::kYV12, 0x7FFFFFF0), kdeint::kHistoryMaxBytes);
}

}  // namespace
