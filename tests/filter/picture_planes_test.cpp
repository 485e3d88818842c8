/*
 * Checks where FillPicturePlanes puts the plane pointers and pitches for a sample buffer, and
 * which input it refuses. Results are compared as byte offsets from the buffer's start, so
 * expected values follow by hand from size, format and crop. Fill serves the tests where the
 * buffer only has to be large enough; the 4:2:0 padding test makes its own buffers, because there
 * the exact byte count picks the layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "filter/media_subtypes.h"
#include "filter/picture_planes.h"
#include "media_type_builder.h"

namespace {

// Pitches are in bytes: negative for bottom-up RGB, and a chroma pitch of 0 for formats with a
// single plane. plane1 and plane2 follow the component, not the memory order: at 64x32 plane1
// starts at 2048 for I420 but at 2560 for YV12, which stores V first.
struct Layout {
  ptrdiff_t plane0, plane1, plane2;  // offsets from the buffer; -1: not set
  int32_t lumaPitch, chromaPitch;
};

// The crop is given in pixels before any rounding, and a negative h means a top-down RGB picture.
struct PlaneCase {
  const char* name;
  const GUID* subtype;
  LONG w, h;
  int32_t cropX, cropY;
  Layout expected;
};

// The offsets come back even when the call refuses, so a caller has to test *ok before using them.
Layout Fill(const GUID& subtype, LONG w, LONG h, bool isInput, int32_t cx, int32_t cy,
            bool* ok) {
  TestMediaType type(subtype, true, w, h);
  // Four bytes a pixel cover the widest format used, RGB32. The surplus cannot make a 4:2:0 layout
  // ambiguous here, since those cases are 64 wide and tight and padded rows coincide.
  std::vector<uint8_t> buffer(size_t(w) * (h < 0 ? -h : h) * 4 + 64);
  BufferDescriptor desc;
  // A plane the call leaves alone then stays null and is reported as -1; 0 would not do, being the
  // valid offset of a first plane.
  std::memset(&desc, 0, sizeof desc);
  *ok = FillPicturePlanes(&desc, buffer.data(), buffer.size(), type.Get(), isInput, cx, cy);
  auto offset = [&](uint8_t* p) { return p ? p - buffer.data() : ptrdiff_t(-1); };
  return {offset(desc.plane0), offset(desc.plane1), offset(desc.plane2), desc.lumaPitch,
          desc.chromaPitch};
}

TEST(FillPicturePlanes, LayoutsAndCropOnTheInputSide) {
  // The crop rounds down to what the format can address. NV12 at 5,3 becomes 4,2: luma moves 2 *
  // 64 + 4 bytes, chroma one row of 64 plus 4. YUY2 at 3,1 rounds only x, giving 128 + 2 * 2.
  // Bottom-up rows start at the last one: RGB32 of 8x4 begins at 3 * 32 = 96, and the crop 2,1
  // adds 8 and steps back 32.
  const PlaneCase cases[] = {
      {"NV12", &MEDIASUBTYPE_NV12, 64, 32, 0, 0, {0, 2048, -1, 64, 64}},
      {"NV12 cropped", &MEDIASUBTYPE_NV12, 64, 32, 5, 3, {64 * 2 + 4, 2048 + 64 + 4, -1, 64, 64}},
      {"YV12: V before U", &MEDIASUBTYPE_YV12, 64, 32, 0, 0, {0, 2560, 2048, 64, 32}},
      {"YV12 cropped", &MEDIASUBTYPE_YV12, 64, 32, 4, 2, {128 + 4, 2560 + 2 + 32, 2048 + 2 + 32, 64, 32}},
      {"I420", &kafilter::MEDIASUBTYPE_I420, 64, 32, 0, 0, {0, 2048, 2560, 64, 32}},
      {"IYUV cropped", &MEDIASUBTYPE_IYUV, 64, 32, 3, 1, {2, 2048 + 1, 2560 + 1, 64, 32}},
      {"YUY2 cropped", &MEDIASUBTYPE_YUY2, 64, 32, 3, 1, {128 + 4, -1, -1, 128, 0}},
      {"HDYC", &kafilter::MEDIASUBTYPE_HDYC, 64, 32, 0, 0, {0, -1, -1, 128, 0}},
      {"bottom-up RGB24 of width 3", &MEDIASUBTYPE_RGB24, 3, 4, 0, 0, {36, -1, -1, -12, 0}},
      {"top-down RGB24 of width 3", &MEDIASUBTYPE_RGB24, 3, -4, 0, 0, {0, -1, -1, 12, 0}},
      {"bottom-up RGB32 cropped", &MEDIASUBTYPE_RGB32, 8, 4, 2, 1, {96 + 8 - 32, -1, -1, -32, 0}},
      {"RGB4 x 5 rounds to 4", &MEDIASUBTYPE_RGB4, 16, -2, 5, 0, {2, -1, -1, 8, 0}},
      {"RGB1 x 13 rounds to 8", &MEDIASUBTYPE_RGB1, 64, -2, 13, 0, {1, -1, -1, 8, 0}},
      {"RGB555 width 3 pads to 8", &MEDIASUBTYPE_RGB555, 3, -2, 1, 1, {8 + 2, -1, -1, 8, 0}},
  };
  for (const PlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    Layout got = Fill(*c.subtype, c.w, c.h, true, c.cropX, c.cropY, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(got.plane0, c.expected.plane0);
    EXPECT_EQ(got.plane1, c.expected.plane1);
    EXPECT_EQ(got.plane2, c.expected.plane2);
    EXPECT_EQ(got.lumaPitch, c.expected.lumaPitch);
    EXPECT_EQ(got.chromaPitch, c.expected.chromaPitch);
  }
}

TEST(FillPicturePlanes, Input420RowsFollowTheSampleSize) {
  // 318 and 322 wide: tight rows (318 + 159 + 159) or rows padded to 4 bytes
  // (320 + 160 + 160, 324 + 164 + 164), told apart by the sample's size, or
  // by the type's image size when the sample is larger than both.
  constexpr size_t kTight318 = 318 * 240 + 2 * 159 * 120, kPadded318 = 320 * 240 + 2 * 160 * 120;
  // A padded chroma row is rounded up on its own, not halved from the luma row: 322 wide gives 324
  // and 161 -> 164, not 162. An odd height counts as the next even one, so 239 rows take the space
  // of 240.
  struct Case {
    const char* name;
    const GUID* subtype;
    LONG w, h;
    size_t bytes;
    bool ok;
    Layout expected;
    // Stands for biSizeImage, 0 meaning the type says nothing. For 318x240 tight is 114480 bytes
    // and padded 115200; a sample of 115264 is refused with 0 here, and otherwise follows
    // whichever of the two sizes is given.
    DWORD imageSize = 0;
  } cases[] = {
      {"I420 318 tight", &kafilter::MEDIASUBTYPE_I420, 318, 240, 318 * 240 + 2 * 159 * 120, true,
       {0, 318 * 240, 318 * 240 + 159 * 120, 318, 159}},
      {"I420 318 padded", &kafilter::MEDIASUBTYPE_I420, 318, 240, 320 * 240 + 2 * 160 * 120, true,
       {0, 320 * 240, 320 * 240 + 160 * 120, 320, 160}},
      {"YV12 322 padded", &MEDIASUBTYPE_YV12, 322, 240, 324 * 240 + 2 * 164 * 120, true,
       {0, 324 * 240 + 164 * 120, 324 * 240, 324, 164}},
      {"YV12 322 odd height padded", &MEDIASUBTYPE_YV12, 322, 239, 324 * 240 + 2 * 164 * 120,
       true, {0, 324 * 240 + 164 * 120, 324 * 240, 324, 164}},
      {"I420 321 tight: chroma of 161 x 120", &kafilter::MEDIASUBTYPE_I420, 321, 240,
       321 * 240 + 2 * 161 * 120, true, {0, 321 * 240, 321 * 240 + 161 * 120, 321, 161}},
      {"between the two layouts: tight", &kafilter::MEDIASUBTYPE_I420, 318, 240, 115000, true,
       {0, 318 * 240, 318 * 240 + 159 * 120, 318, 159}},
      {"shorter than tight", &kafilter::MEDIASUBTYPE_I420, 318, 240, 318 * 240 + 2 * 159 * 120 - 1,
       false, {}},
      {"multiple of 4: one layout", &MEDIASUBTYPE_IYUV, 320, 240, 320 * 240 * 3 / 2 + 100, true,
       {0, 320 * 240, 320 * 240 + 160 * 120, 320, 160}},
      // NV12: one plane of Cb, Cr pairs, its rows as long as the luma's.
      {"NV12 322 tight", &MEDIASUBTYPE_NV12, 322, 240, 322 * 240 + 322 * 120, true,
       {0, 322 * 240, -1, 322, 322}},
      {"NV12 322 padded", &MEDIASUBTYPE_NV12, 322, 240, 324 * 240 + 324 * 120, true,
       {0, 324 * 240, -1, 324, 324}},
      {"NV12 321 odd height padded", &MEDIASUBTYPE_NV12, 321, 239, 324 * 240 + 324 * 120, true,
       {0, 324 * 240, -1, 324, 324}},
      {"larger than both, the type silent", &kafilter::MEDIASUBTYPE_I420, 318, 240, kPadded318 + 64,
       false, {}},
      {"larger than both, the type's size padded", &kafilter::MEDIASUBTYPE_I420, 318, 240,
       kPadded318 + 64, true, {0, 320 * 240, 320 * 240 + 160 * 120, 320, 160}, kPadded318},
      {"larger than both, the type's size tight", &MEDIASUBTYPE_YV12, 318, 240, kPadded318 + 64,
       true, {0, 318 * 240 + 159 * 120, 318 * 240, 318, 159}, kTight318},
      {"padded rows cut short", &kafilter::MEDIASUBTYPE_I420, 318, 240, kPadded318 - 4, false, {},
       kPadded318},
      {"NV12 larger than both, the type silent", &MEDIASUBTYPE_NV12, 322, 240,
       324 * 240 + 324 * 120 + 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMediaType type(*c.subtype, true, c.w, c.h);
    // Written for every case, 0 included, so that no value set by the builder can decide the
    // layout.
    type.Bmi()->biSizeImage = c.imageSize;
    std::vector<uint8_t> buffer(c.bytes);
    BufferDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    ASSERT_EQ(c.ok, FillPicturePlanes(&desc, buffer.data(), buffer.size(), type.Get(), true, 0, 0));
    // Refused cases carry an empty Layout, which says nothing about the descriptor.
    if (!c.ok) continue;
    EXPECT_EQ(desc.plane0 - buffer.data(), c.expected.plane0);
    EXPECT_EQ(desc.plane1 - buffer.data(), c.expected.plane1);
    // Only plane2 may be null, for NV12; every format in this table has a plane1.
    EXPECT_EQ(desc.plane2 ? desc.plane2 - buffer.data() : -1, c.expected.plane2);
    EXPECT_EQ(desc.lumaPitch, c.expected.lumaPitch);
    EXPECT_EQ(desc.chromaPitch, c.expected.chromaPitch);
  }
}

TEST(FillPicturePlanes, OutputSideIgnoresTheCrop) {
  bool ok = false;
  // Were the crop of 8,8 applied, plane0 would be at 8 * 64 + 8 = 520 instead of 0.
  Layout got = Fill(MEDIASUBTYPE_YV12, 64, 32, false, 8, 8, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(got.plane0, 0);
  EXPECT_EQ(got.plane1, 2560);
  EXPECT_EQ(got.plane2, 2048);
}

TEST(FillPicturePlanes, RefusesUnsafeInput) {
  std::vector<uint8_t> buffer(64 * 32 * 2);
  BufferDescriptor desc;
  std::memset(&desc, 0, sizeof desc);
  TestMediaType yuy2(MEDIASUBTYPE_YUY2, false, 64, 32);
  // The buffer is exactly 64 * 2 * 32 = 4096 bytes, so this call must pass; each of the four
  // refusals after it changes one argument and is due to that alone.
  EXPECT_TRUE(FillPicturePlanes(&desc, buffer.data(), buffer.size(), yuy2.Get(), true, 0, 0));
  EXPECT_FALSE(FillPicturePlanes(&desc, buffer.data(), buffer.size() - 1, yuy2.Get(), true, 0, 0));
  EXPECT_FALSE(FillPicturePlanes(&desc, nullptr, buffer.size(), yuy2.Get(), true, 0, 0));
  EXPECT_FALSE(FillPicturePlanes(&desc, buffer.data(), buffer.size(), yuy2.Get(), true, -2, 0));
  // A crop equal to the height leaves no row to show.
  EXPECT_FALSE(FillPicturePlanes(&desc, buffer.data(), buffer.size(), yuy2.Get(), true, 0, 32));

  TestMediaType unknown(MEDIASUBTYPE_AYUV, false, 64, 32);
  EXPECT_FALSE(FillPicturePlanes(&desc, buffer.data(), buffer.size(), unknown.Get(), true, 0, 0));
  // This picture needs 2^34 bytes, whose low 32 bits are 0, so a size worked out in 32 bits would
  // seem to fit the small buffer.
  TestMediaType huge(MEDIASUBTYPE_RGB32, false, 65536, 65536);
  EXPECT_FALSE(FillPicturePlanes(&desc, buffer.data(), buffer.size(), huge.Get(), false, 0, 0));
}

}  // namespace
