// Conversions in bands of lines: every pair of pixel formats the colour
// library converts, progressive and interlaced, with each field mask, at odd
// widths and odd and short heights, gives in any band count the bytes of one
// call (two-step pairs too, whose temporary pictures differ per band); and a
// threaded engine's conversion stage, which converts in bands, the bytes of
// an unthreaded one's.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "engine/convert_stage.h"
#include "engine/picture_convert.h"
#include "platform/sync/work_pool.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

// The result only borrows the planes of p, so p must outlive it. Conversions write through these
// pointers into p.memory even though p is passed as const.
PictureRef RefOf(const TestPicture& p, bool interlaced) {
  PictureRef r = {};
  r.pixelCode = p.pixelCode;
  r.planes[0] = p.desc.plane0;
  r.planes[1] = p.desc.plane1;
  r.planes[2] = p.desc.plane2;
  r.lumaPitch = p.desc.lumaPitch;
  r.chromaPitch = p.desc.chromaPitch;
  r.interlaced = interlaced;
  return r;
}

// A linear congruential generator that keeps bits 23 to 30 of each state. The seed is taken by
// value, so equal seeds and equal sizes give equal bytes, which is how two destinations can start
// out identical.
void Scramble(TestPicture* p, uint32_t seed) {
  for (uint8_t& b : p->memory) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 23);
}

TEST(PictureBands, AnyBandCountGivesTheBytesOfOneCall) {
  ka::WorkPool* pool = ka::WorkPool_Create(ka::kWorkPoolMaxThreads);
  ASSERT_NE(pool, nullptr);
  // One context for each band up to the largest count tried below.
  KaColorContext* contexts[ka::kWorkPoolMaxThreads] = {};
  for (KaColorContext*& c : contexts) ASSERT_EQ(KVPROC_OK, Picture_EnsureColor(&c));
  KaColorContext* whole = nullptr;
  ASSERT_EQ(KVPROC_OK, Picture_EnsureColor(&whole));
  const int32_t heights[] = {42, 37, 30, 9, 4};  // 2 mod 4, odd, short
  uint32_t seed = 1;
  int checked = 0;
  for (int32_t to = 1; to <= 16; ++to)
    for (int32_t from = 1; from <= 16; ++from) {
      const bool direct = KaColor_SelectConverter(to, from) != nullptr;
      // The converter lookup takes the target first. A pair without a direct converter still
      // counts if it can go through YV12, from to YV12 and then YV12 to the target.
      const bool twoStep = KaColor_SelectConverter(PIXEL_YV12, from) && KaColor_SelectConverter(to, PIXEL_YV12);
      if (!direct && !twoStep) continue;
      for (int32_t h : heights)
        for (int variant = 0; variant < 3; ++variant) {
          const bool interlaced = variant == 1;
          // Only the third variant has a mask, 1 or 2. The seed grows by three per height, so its
          // parity flips and the masks alternate: seed 3 gives 2, seed 6 gives 1.
          const int32_t mask = variant == 2 ? int32_t(seed % 2 + 1) : 0;
          const int32_t w = 34 + int32_t(seed % 3);
          SCOPED_TRACE(testing::Message() << from << " to " << to << ", " << w << "x" << h
                                          << (interlaced ? " interlaced" : "") << " mask " << mask);
          TestPicture src = MakePicture(from, w, h, 0, 3);
          // The seed moves on here, after mask and width were taken from it. Starting at 1, the
          // source is filled from 2, and both want and got from 9.
          Scramble(&src, ++seed);
          TestPicture want = MakePicture(to, w, h, 0xEE, 5);
          Scramble(&want, seed + 7);  // kept lines must stay as they were
          // The result code is kept rather than checked for success: a conversion in bands has to
          // return the same code as the single call, whatever it is.
          const int32_t code = Picture_Convert(whole, RefOf(want, false), RefOf(src, interlaced), w, h, mask);
          for (int32_t bands : {2, 3, 5, int32_t(ka::kWorkPoolMaxThreads)}) {
            SCOPED_TRACE(testing::Message() << bands << " bands");
            TestPicture got = MakePicture(to, w, h, 0xEE, 5);
            Scramble(&got, seed + 7);
            ASSERT_EQ(code, Picture_ConvertBands(pool, contexts, bands, RefOf(got, false), RefOf(src, interlaced), w,
                                                 h, mask));
            // Compares the whole buffer, not just the converted lines, so a band that touches a
            // line the mask keeps is noticed too.
            ASSERT_TRUE(got.memory == want.memory);
          }
          ++checked;
        }
    }
  // Keeps the test from passing with nearly every pair skipped. Each accepted pair adds 5 heights
  // times 3 variants, 15 checks, so at least seven pairs are needed.
  EXPECT_GT(checked, 100);
  KaColor_Destroy(whole);
  for (KaColorContext* c : contexts) KaColor_Destroy(c);
  ka::WorkPool_Destroy(pool);
}

// Work joined to a conversion runs once per band with the band count the
// conversion used: in bands where the picture allows them, else as band 0
// of 1 after one call; and the conversion's bytes stay those of one call.
TEST(PictureBands, JoinedWorkRunsOncePerBand) {
  ka::WorkPool* pool = ka::WorkPool_Create(ka::kWorkPoolMaxThreads);
  ASSERT_NE(pool, nullptr);
  KaColorContext* contexts[ka::kWorkPoolMaxThreads] = {};
  for (KaColorContext*& c : contexts) ASSERT_EQ(KVPROC_OK, Picture_EnsureColor(&c));
  // Atomic because the bands may run on different pool threads. Every band stores count, and the
  // last store is the one that stays.
  struct Seen {
    std::atomic<int32_t> calls[ka::kWorkPoolMaxThreads];
    std::atomic<int32_t> count;
  };
  const struct {
    int32_t bands, height, used;
  } cases[] = {{ka::kWorkPoolMaxThreads, 64, ka::kWorkPoolMaxThreads}, {3, 64, 3}, {ka::kWorkPoolMaxThreads, 12, 3}, {4, 3, 1}, {1, 64, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bands << " bands, height " << c.height);
    TestPicture src = MakePicture(PIXEL_YV12, 40, c.height, 0);
    Scramble(&src, 9);
    TestPicture want = MakePicture(PIXEL_RGB32, 40, c.height, 0xEE), got = MakePicture(PIXEL_RGB32, 40, c.height, 0xEE);
    const std::vector<uint8_t> untouched = got.memory;
    ASSERT_EQ(KVPROC_OK, Picture_Convert(contexts[0], RefOf(want, false), RefOf(src, false), 40, c.height, 0));
    Seen seen;
    // The counters need explicit zeros, as default initialisation need not set an atomic's value.
    for (auto& n : seen.calls) n = 0;
    seen.count = 0;
    // The lambda captures nothing and reaches its counters through the context pointer, so seen
    // has to live until the call returns.
    const PictureBandWork also = {[](void* context, int32_t band, int32_t count) {
                                    Seen* s = static_cast<Seen*>(context);
                                    ++s->calls[band];
                                    s->count = count;
                                  },
                                  &seen};
    ASSERT_EQ(KVPROC_OK, Picture_ConvertBands(pool, contexts, c.bands, RefOf(got, false), RefOf(src, false), 40,
                                              c.height, 0, &also));
    EXPECT_TRUE(got.memory == want.memory);
    // Both destinations start as 0xEE, so equality alone would also hold if neither conversion
    // wrote anything.
    EXPECT_FALSE(got.memory == untouched);
    EXPECT_EQ(seen.count.load(), c.used);
    // Runs over every slot, not just the used ones, so work called with a band number past the
    // count shows up as well.
    for (int32_t b = 0; b < ka::kWorkPoolMaxThreads; ++b) EXPECT_EQ(seen.calls[b].load(), b < c.used ? 1 : 0) << b;
  }
  for (KaColorContext* c : contexts) KaColor_Destroy(c);
  ka::WorkPool_Destroy(pool);
}

TEST(PictureBands, ThreadedConversionStageWritesTheUnthreadedBytes) {
  struct Job {
    int32_t from, to, w, h;
  };
  const Job jobs[] = {{PIXEL_YUY2, PIXEL_YV12, 362, 290}, {PIXEL_YV12, PIXEL_RGB32, 250, 142},
                      {PIXEL_UYVY, PIXEL_YV12, 720, 576}};
  for (const Job& j : jobs) {
    SCOPED_TRACE(testing::Message() << j.from << " to " << j.to);
    TestPicture src = MakePicture(j.from, j.w, j.h, 0);
    Scramble(&src, 25);
    const VideoFormat inFormat = Format(j.from, j.w, j.h), outFormat = Format(j.to, j.w, j.h);
    std::vector<uint8_t> results[2];
    for (int threaded = 0; threaded < 2; ++threaded) {
      FakeFilter filter(outFormat);
      EngineHandle engine(filter, threaded ? Mode::kThreaded : Mode::kUnthreaded);
      // The stage is driven directly through its convert call, so the callback given here is just
      // a placeholder that returns 0. The cast gives access to the band count checked below.
      CvtStage* stage = static_cast<CvtStage*>(
          CvtStage_Create(engine, [](void*, FrameRecord*) { return int32_t(0); }, nullptr, 0));
      ASSERT_NE(stage, nullptr);
      TestPicture dst = MakePicture(j.to, j.w, j.h, 0);
      ASSERT_EQ(0, CvtStage_Convert(stage, src.desc, inFormat, dst.desc, outFormat, 0));
      // Shows that the two runs took different paths; otherwise equal bytes would prove little. A
      // count of 0 belongs to the unthreaded engine.
      EXPECT_EQ(stage->bands.count, threaded ? ka::WorkPool_DefaultThreads() : 0);
      // The stage goes before its engine, which is destroyed at the end of this pass.
      CvtStage_Destroy(stage);
      results[threaded] = dst.memory;
    }
    EXPECT_TRUE(results[0] == results[1]);
  }
}

}  // namespace
