/*
 * Turns small XML configuration bodies into output media types and checks the VIDEOINFOHEADER2
 * that results. BuildFromText runs a body through ConfigText and the parser, then calls
 * BuildOutputMediaType; Size and kNtsc supply the resolution and frame rate elements most bodies
 * need. OwnedType holds the result and frees its format block, so each case starts from an empty
 * type. The tables cover accepted formats, timing and aspect, then documents that must be refused
 * without leaving a block behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/output_media_type.h"
#include "media_type_builder.h"

namespace {

// Frees what BuildOutputMediaType allocated.
struct OwnedType {
  // Value-initialised, so pbFormat is null and cbFormat 0 until a build succeeds. The destructor
  // and the checks on refused documents both depend on that.
  AM_MEDIA_TYPE mt{};
  ~OwnedType() {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
  }
  // Call this only after a successful build, because it dereferences pbFormat unchecked.
  const VIDEOINFOHEADER2& Vih2() const {
    return *reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat);
  }
};

// A parse failure is recorded as a test failure of its own but does not stop the call, so the
// return value reports the build alone.
bool BuildFromText(const std::string& body, OwnedType* type) {
  TiXmlDocument doc;
  EXPECT_TRUE(ParseConfigText(ConfigText(body).c_str(), &doc));
  return BuildOutputMediaType(&type->mt, doc);
}

std::string Size(int w, int h) {
  return "<resolution width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" />";
}
const std::string kNtsc = "<framerate num=\"30000\" denom=\"1001\" />";

TEST(BuildOutputMediaType, DefaultDocument) {
  TiXmlDocument doc;
  BuildDefaultDocument(&doc);
  OwnedType type;
  ASSERT_TRUE(BuildOutputMediaType(&type.mt, doc));
  EXPECT_TRUE(IsEqualGUID(type.mt.majortype, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(type.mt.subtype, MEDIASUBTYPE_YV12));
  EXPECT_TRUE(IsEqualGUID(type.mt.formattype, FORMAT_VideoInfo2));
  // 112 is sizeof(VIDEOINFOHEADER2): 72 bytes before bmiHeader and 40 for the BITMAPINFOHEADER,
  // with no extra data.
  EXPECT_EQ(type.mt.cbFormat, 112u);
  EXPECT_FALSE(type.mt.bTemporalCompression);
  EXPECT_TRUE(type.mt.bFixedSizeSamples);
  // YV12 takes 12 bits per pixel: 640 * 480 * 12 / 8 = 460800.
  EXPECT_EQ(type.mt.lSampleSize, 460800u);
  const VIDEOINFOHEADER2& v = type.Vih2();
  EXPECT_EQ(v.rcSource.right, 640);
  EXPECT_EQ(v.rcTarget.bottom, 480);
  // Units are 100 ns: 10,000,000 / 30 is 333333.3, cut to a whole number.
  EXPECT_EQ(v.AvgTimePerFrame, 333333);
  EXPECT_EQ(v.dwInterlaceFlags, 0u);
  // 640:480 is divided by its common factor 160, giving 4:3.
  EXPECT_EQ(v.dwPictAspectRatioX, 4u);
  EXPECT_EQ(v.dwPictAspectRatioY, 3u);
  EXPECT_EQ(v.dwControlFlags, 0x12081u);
  EXPECT_EQ(v.bmiHeader.biSize, 40u);
  EXPECT_EQ(v.bmiHeader.biWidth, 640);
  EXPECT_EQ(v.bmiHeader.biHeight, 480);
  EXPECT_EQ(v.bmiHeader.biPlanes, 3);
  EXPECT_EQ(v.bmiHeader.biBitCount, 12);
  EXPECT_EQ(v.bmiHeader.biCompression, DWORD(MAKEFOURCC('Y', 'V', '1', '2')));
  EXPECT_EQ(v.bmiHeader.biSizeImage, 460800u);
}

// In dwControlFlags the low byte 0x81 is AMCONTROL_USED with AMCONTROL_COLORINFO_PRESENT, and the
// DXVA_ExtendedFormat fields sit above it: nominal range in bits 12 to 14, transfer matrix in bits
// 15 to 17. So 0x12081 is 16-235 with BT.601, 0xA081 is 16-235 with BT.709 and 0x11081 is 0-255
// with BT.601. Without a named matrix the size decides: 1279x719 gives BT.601, and one more row
// gives BT.709.
TEST(BuildOutputMediaType, FormatsAndColourInformation) {
  struct Case {
    const char* name;
    std::string body;
    const GUID* subtype;
    // biPlanes counts the real memory planes: 3 for YV12, 2 for NV12 and 1 for RGB.
    WORD planes, bits;
    // sizeImage is in bytes. 8192 * 8192 * 32 bits is 2147483648, one more than a signed 32-bit
    // integer holds, although the 268435456 bytes fit easily.
    DWORD compression, control, sizeImage;
  } cases[] = {
      {"nv12 at 1280x720 is BT.709", Size(1280, 720) + "<colorspace>nv12</colorspace>",
       &MEDIASUBTYPE_NV12, 2, 12, MAKEFOURCC('N', 'V', '1', '2'), 0xA081, 1382400},
      // Odd sizes: chroma planes of ceil(w / 2) x ceil(h / 2).
      {"yv12 at 1279x719 is BT.601", Size(1279, 719) + "<colorspace>yv12</colorspace>",
       &MEDIASUBTYPE_YV12, 3, 12, MAKEFOURCC('Y', 'V', '1', '2'), 0x12081,
       1279 * 719 + 2 * 640 * 360},
      {"1279x720 is BT.709", Size(1279, 720), &MEDIASUBTYPE_YV12, 3, 12,
       MAKEFOURCC('Y', 'V', '1', '2'), 0xA081, 1279 * 720 + 2 * 640 * 360},
      {"nv12 at 721x577", Size(721, 577) + "<colorspace>nv12</colorspace>", &MEDIASUBTYPE_NV12, 2,
       12, MAKEFOURCC('N', 'V', '1', '2'), 0x12081, 721 * 577 + 2 * 361 * 289},
      {"bt601 named at 1920x1080, full range",
       Size(1920, 1080) + "<colorspace matrixcoefficients=\"bt601\" lumarange=\"0_255\">yv12</colorspace>",
       &MEDIASUBTYPE_YV12, 3, 12, MAKEFOURCC('Y', 'V', '1', '2'), 0x11081, 3110400},
      {"bt709 named at 640x480", Size(640, 480) + "<colorspace matrixcoefficients=\"bt709\">nv12</colorspace>",
       &MEDIASUBTYPE_NV12, 2, 12, MAKEFOURCC('N', 'V', '1', '2'), 0xA081, 460800},
      {"rgb32 has no colour information",
       Size(640, 480) + "<colorspace matrixcoefficients=\"bt709\">rgb32</colorspace>",
       &MEDIASUBTYPE_RGB32, 1, 32, BI_RGB, 0, 1228800},
      {"argb32", Size(16, 16) + "<colorspace>argb32</colorspace>", &MEDIASUBTYPE_ARGB32, 1, 32,
       BI_RGB, 0, 1024},
      {"8192x8192 rgb32 needs 64-bit arithmetic", Size(8192, 8192) + "<colorspace>rgb32</colorspace>",
       &MEDIASUBTYPE_RGB32, 1, 32, BI_RGB, 0, 268435456},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedType type;
    ASSERT_TRUE(BuildFromText(c.body + kNtsc, &type));
    EXPECT_TRUE(IsEqualGUID(type.mt.subtype, *c.subtype));
    const BITMAPINFOHEADER& b = type.Vih2().bmiHeader;
    EXPECT_EQ(b.biPlanes, c.planes);
    EXPECT_EQ(b.biBitCount, c.bits);
    EXPECT_EQ(b.biCompression, c.compression);
    EXPECT_EQ(type.Vih2().dwControlFlags, c.control);
    EXPECT_EQ(b.biSizeImage, c.sizeImage);
    EXPECT_EQ(type.mt.lSampleSize, c.sizeImage);
    // 10,000,000 * 1001 / 30000 is 333666.67, so the fraction is dropped, not rounded.
    EXPECT_EQ(type.Vih2().AvgTimePerFrame, 333666);
  }
}

// The picture aspect is normally width * pixel aspect x to height * pixel aspect y, reduced: 640 *
// 4 : 480 * 3 = 2560:1440 = 16:9. For 16:11 at 720x576 the plain product would reduce to 20:11,
// yet 16:9 is expected. With a zero factor the pair stays unreduced, 2560:0.
TEST(BuildOutputMediaType, FrameTimeInterlacingAndAspect) {
  struct Case {
    const char* name;
    std::string body;
    REFERENCE_TIME avgTime;
    // 0x81 is AMINTERLACE_IsInterlaced with AMINTERLACE_DisplayModeBobOrWeave;
    // AMINTERLACE_Field1First stays clear for bottom field first.
    DWORD interlace, aspectX, aspectY;
  } cases[] = {
      {"24000/1001", Size(720, 576) + "<framerate num=\"24000\" denom=\"1001\" />", 417083, 0, 5, 4},
      {"25/1", Size(720, 576) + "<framerate num=\"25\" denom=\"1\" />", 400000, 0, 5, 4},
      {"denominator beyond 32-bit products",
       Size(720, 576) + "<framerate num=\"1\" denom=\"2147483647\" />", 21474836470000000LL, 0, 5, 4},
      {"interlaced", Size(720, 576) + kNtsc + "<framestructure dominance=\"bottomfieldfirst\">interlaced</framestructure>",
       333666, 0x81, 5, 4},
      {"progressive", Size(720, 576) + kNtsc + "<framestructure>progressive</framestructure>", 333666, 0, 5, 4},
      {"pixel aspect 16:11 at 720x576", Size(720, 576) + kNtsc + "<pixelaspectratio width=\"16\" height=\"11\" />",
       333666, 0, 16, 9},
      {"pixel aspect 4:3 at 640x480", Size(640, 480) + kNtsc + "<pixelaspectratio width=\"4\" height=\"3\" />",
       333666, 0, 16, 9},
      {"pixel aspect attribute missing reads 0", Size(640, 480) + kNtsc + "<pixelaspectratio width=\"4\" />",
       333666, 0, 2560, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedType type;
    ASSERT_TRUE(BuildFromText(c.body, &type));
    EXPECT_EQ(type.Vih2().AvgTimePerFrame, c.avgTime);
    EXPECT_EQ(type.Vih2().dwInterlaceFlags, c.interlace);
    EXPECT_EQ(type.Vih2().dwPictAspectRatioX, c.aspectX);
    EXPECT_EQ(type.Vih2().dwPictAspectRatioY, c.aspectY);
  }
}

// 46341 is the smallest side whose square, 2147488281, exceeds the signed 32-bit maximum, and at
// four bytes per pixel the image size does not fit a DWORD either. An empty colorspace element is
// refused, although a body without the element is accepted as YV12 in the format cases.
TEST(BuildOutputMediaType, RefusedDocuments) {
  const std::string cases[] = {
      Size(640, 480) + "<framerate num=\"0\" denom=\"1\" />",
      Size(640, 480),
      kNtsc,
      Size(0, 480) + kNtsc,
      Size(-640, 480) + kNtsc,
      Size(640, -480) + kNtsc,
      Size(46341, 46341) + kNtsc + "<colorspace>rgb32</colorspace>",
      Size(640, 480) + kNtsc + "<colorspace>yuy2</colorspace>",
      Size(640, 480) + kNtsc + "<colorspace />",
  };
  for (const std::string& body : cases) {
    OwnedType type;
    EXPECT_FALSE(BuildFromText(body, &type)) << body;
    // A refusal must leave no block, or a caller that ignores the type after a failure would leak
    // it.
    EXPECT_EQ(type.mt.pbFormat, nullptr) << body;
    EXPECT_EQ(type.mt.cbFormat, 0u) << body;
  }
  TiXmlDocument empty;
  OwnedType type;
  EXPECT_FALSE(BuildOutputMediaType(&type.mt, empty));
  EXPECT_FALSE(BuildOutputMediaType(nullptr, empty));
}

// Building twice into one type must describe the second document. The two block addresses are not
// compared, since the allocator may hand out an earlier address again.
TEST(BuildOutputMediaType, ReplacesAnEarlierFormatBlock) {
  OwnedType type;
  ASSERT_TRUE(BuildFromText(Size(640, 480) + kNtsc, &type));
  BYTE* first = type.mt.pbFormat;
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(BuildFromText(Size(320, 240) + kNtsc, &type));
  EXPECT_EQ(type.Vih2().bmiHeader.biWidth, 320);
}

}  // namespace
