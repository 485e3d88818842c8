/*
 * Exercises CMediaType and the AM_MEDIA_TYPE helper functions by themselves, with no filter or pin
 * involved: deep copies and comparison, task-memory copies, wildcard matching and resizing of the
 * format block. The tests share no state, as each builds its own values, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "video_type.h"

using katest::VideoType;

TEST(MediaType, DeepCopyOwnsItsFormatAndCompares) {
  CMediaType a = VideoType(MEDIASUBTYPE_YUY2, 32, 8);
  CMediaType b(a);
  ASSERT_NE(a.Format(), b.Format());
  EXPECT_TRUE(a == b);
  // Written through b's own block: if the copy shared it with a, both would change and still
  // compare equal.
  reinterpret_cast<VIDEOINFOHEADER*>(b.Format())->bmiHeader.biWidth = 64;
  EXPECT_TRUE(a != b);
  b = a;
  EXPECT_TRUE(a == b);
  // YUY2 takes 2 bytes a pixel: 32 * 8 * 2 = 512.
  EXPECT_EQ(512u, a.GetSampleSize());
  a.SetVariableSize();
  EXPECT_EQ(0u, a.GetSampleSize());
  EXPECT_FALSE(a.IsFixedSize());
}

TEST(MediaType, CreateAndDeleteUseTaskMemoryAndHoldTheUnknown) {
  CMediaType src = VideoType(MEDIASUBTYPE_UYVY);
  AM_MEDIA_TYPE* copy = CreateMediaType(&src);
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(src.cbFormat, copy->cbFormat);
  EXPECT_NE(src.pbFormat, copy->pbFormat);
  EXPECT_EQ(0, memcmp(src.pbFormat, copy->pbFormat, src.cbFormat));
  DeleteMediaType(copy);
  DeleteMediaType(nullptr);  // a no-op
}

TEST(MediaType, PartialMatchTreatsNullFieldsAsWildcards) {
  CMediaType full = VideoType(MEDIASUBTYPE_YUY2);
  struct Case { const GUID* major; const GUID* sub; BOOL match; } cases[] = {
      {&GUID_NULL, &GUID_NULL, TRUE},
      {&MEDIATYPE_Video, &GUID_NULL, TRUE},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_YUY2, TRUE},
      {&MEDIATYPE_Video, &MEDIASUBTYPE_UYVY, FALSE},
      {&MEDIATYPE_Audio, &GUID_NULL, FALSE},
  };
  for (auto& c : cases) {
    CMediaType partial;
    partial.SetType(c.major);
    partial.SetSubtype(c.sub);
    EXPECT_EQ(c.match, full.MatchesPartial(&partial));
    EXPECT_TRUE(partial.IsPartiallySpecified());
  }
  EXPECT_FALSE(full.IsPartiallySpecified());
}

TEST(MediaType, FormatBufferSettersKeepOrReplaceContent) {
  CMediaType mt;
  const BYTE data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(mt.SetFormat(data, 4));
  // Growing from 4 to 8 bytes has to carry the old 4 over; the added bytes are not checked.
  ASSERT_NE(nullptr, mt.ReallocFormatBuffer(8));
  EXPECT_EQ(8u, mt.FormatLength());
  EXPECT_EQ(0, memcmp(mt.Format(), data, 4));
  mt.ResetFormatBuffer();
  EXPECT_EQ(nullptr, mt.Format());
  EXPECT_EQ(0u, mt.FormatLength());
}
