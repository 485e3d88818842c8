// Method 9 through the deinterlacing library's public interface.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "deinterlace/kdeint.h"
#include "deinterlace/method_kmad.h"

namespace {

// Creates method 9 through the library's public functions and checks that bad options, sizes and
// formats are refused there too. It then runs one double rate frame both through the library and
// through kKmadMethodOps directly, and expects the same bytes from both.
TEST(KmadLibrary, CreateThroughTheMethodTable) {
  KdeintContext* c = Kdeint_Create(9, 720, 576, KDEINT_FOURCC_YV12, nullptr, 0);
  EXPECT_NE(c, nullptr);
  Kdeint_Destroy(c);
  const int32_t two[2] = {1, 3};
  EXPECT_EQ(Kdeint_Create(9, 720, 576, KDEINT_FOURCC_YV12, two, 2), nullptr);
  EXPECT_EQ(Kdeint_Create(9, 14, 576, KDEINT_FOURCC_YV12, nullptr, 0), nullptr);  // below 16 x 16
  EXPECT_EQ(Kdeint_Create(9, 720, 576, KDEINT_FOURCC_Y800, nullptr, 0), nullptr);
}

TEST(KmadLibrary, ProcessGivesTheMethodsOutput) {
  const int w = 64, h = 48;
  const size_t size = size_t(w) * h * 3 / 2;
  std::vector<uint8_t> frames[3], lib[2], direct[2];
  for (int f = 0; f < 3; ++f) {
    frames[f].resize(size);
    // The frame index shifts the pattern, so the three input frames differ.
    for (size_t i = 0; i < size; ++i) frames[f][i] = uint8_t((i * 29 + f * 3) ^ (i >> 5));
  }
  for (int o = 0; o < 2; ++o) {
    lib[o].resize(size);
    direct[o].resize(size);
  }
  auto set = [&](std::vector<uint8_t>& m) {
    uint8_t* y = m.data();
    return DeintPlaneSet{y, y + w * h, y + w * h * 5 / 4, nullptr};
  };
  DeintFrameRecord r = {};
  r.prev = set(frames[0]);
  r.cur = set(frames[1]);
  r.next = set(frames[2]);
  r.out_stride = r.in_stride = w;
  r.flags = DEINT_TOP_FIELD_FIRST;
  r.frame_number = 1;
  KdeintContext* c = Kdeint_Create(9, w, h, KDEINT_FOURCC_YV12, nullptr, 0);
  ASSERT_NE(c, nullptr);
  r.out_a = set(lib[0]);
  r.out_b = set(lib[1]);
  EXPECT_EQ(Kdeint_Process(c, &r), 0);
  Kdeint_Destroy(c);
  // A fresh state is needed because a method keeps data between calls; both runs have to start
  // from nothing.
  void* s = kKmadMethodOps.create(w, h, KDEINT_FOURCC_YV12, 0, nullptr, 0);
  // Only the outputs are redirected, so the inputs, flags and frame number stay the same for both
  // runs.
  r.out_a = set(direct[0]);
  r.out_b = set(direct[1]);
  EXPECT_EQ(kKmadMethodOps.process(s, &r), 0);
  kKmadMethodOps.destroy(s);
  EXPECT_EQ(lib[0], direct[0]);
  EXPECT_EQ(lib[1], direct[1]);
}

}  // namespace
