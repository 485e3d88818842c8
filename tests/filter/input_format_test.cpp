/*
 * Checks how a DirectShow media type, with an optional configuration document, becomes the
 * engine's input format and the offset of the cropped picture. TestMediaType builds a valid type
 * with one of the two video headers, a test then alters header fields in place, and Build runs
 * BuildInputFormat on the result. The tables cover pixel aspect and colour, the source rectangle
 * combined with the document's crop, the palette's bounds, and the types that must be refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/input_format.h"
#include "filter/media_subtypes.h"
#include "media_type_builder.h"

using kafilter::MEDIASUBTYPE_HDYC;

namespace {

// dwControlFlags with colour information: matrix in bits 15-17, range in 12-14.
DWORD ColourFlags(DWORD matrix, DWORD range) {
  // Each field is three bits wide, so a value above 7 would spill into its neighbour.
  // ColourFlags(1, 1) sets 0x8000 and 0x1000 on top of the two flag bits, without which the fields
  // do not count.
  return AMCONTROL_USED | AMCONTROL_COLORINFO_PRESENT | matrix << 15 | range << 12;
}

struct Result {
  HRESULT hr;
  VideoFormat format;
  int32_t cropX, cropY;
};

Result Build(TestMediaType& type, const TiXmlDocument* doc = nullptr) {
  Result r;
  // Preset to -1, so that an expected offset of 0 proves the function wrote it.
  r.cropX = r.cropY = -1;
  r.hr = BuildInputFormat(&r.format, type.Get(), doc, &r.cropX, &r.cropY);
  return r;
}

// The header and the engine number the matrices differently: 1 in the flags becomes 2, and 2
// becomes 1. A matrix the flags leave unknown follows the picture size, and HDYC without colour
// information gets 2 if the header is a VIDEOINFOHEADER2. For 1366x768 at 16:9, 16 x 768 : 9 x
// 1366 reduces to 2048:2049, and four halvings give 128:128.
TEST(BuildInputFormat, AspectAndColourFromTheHeader) {
  struct Case {
    const char* name;
    const GUID* subtype;
    bool vih2;
    LONG w, h;
    DWORD aspectX, aspectY, control;
    int32_t parX, parY, matrix, fullRange;
  } cases[] = {
      {"VIDEOINFOHEADER is square and unspecified", &MEDIASUBTYPE_YUY2, false, 720, 576, 0, 0, 0, 1, 1, 0, 0},
      {"HDYC VIDEOINFOHEADER", &MEDIASUBTYPE_HDYC, false, 720, 576, 0, 0, 0, 1, 1, 0, 0},
      {"720x576 16:9 from the table", &MEDIASUBTYPE_YV12, true, 720, 576, 16, 9, 0, 16, 11, 0, 0},
      {"1920x1080 16:9", &MEDIASUBTYPE_NV12, true, 1920, 1080, 16, 9, 0, 1, 1, 0, 0},
      {"1366x768 16:9 halved", &MEDIASUBTYPE_NV12, true, 1366, 768, 16, 9, 0, 128, 128, 0, 0},
      {"zero aspect terms take the size", &MEDIASUBTYPE_NV12, true, 720, 576, 0, 0, 0, 1, 1, 0, 0},
      {"HDYC without colour info", &MEDIASUBTYPE_HDYC, true, 720, 576, 4, 3, 0, 12, 11, 2, 0},
      {"HDYC naming BT.601", &MEDIASUBTYPE_HDYC, true, 720, 576, 4, 3, ColourFlags(2, 0), 12, 11, 1, 0},
      {"BT.709 full range", &MEDIASUBTYPE_UYVY, true, 640, 480, 4, 3, ColourFlags(1, 1), 1, 1, 2, 1},
      {"unknown matrix at 1280x720", &MEDIASUBTYPE_YV12, true, 1280, 720, 16, 9, ColourFlags(0, 2), 1, 1, 2, 0},
      {"unknown matrix at 1279x719", &MEDIASUBTYPE_YV12, true, 1279, 719, 0, 0, ColourFlags(4, 2), 1, 1, 1, 0},
      {"unknown matrix at 1279x720", &MEDIASUBTYPE_YV12, true, 1279, 720, 0, 0, ColourFlags(0, 2), 1, 1, 2, 0},
      {"colour info without AMCONTROL_USED", &MEDIASUBTYPE_YV12, true, 640, 480, 0, 0,
       AMCONTROL_COLORINFO_PRESENT | 1 << 15 | 1 << 12, 1, 1, 0, 0},
      {"RGB ignores colour info", &MEDIASUBTYPE_RGB24, true, 640, 480, 0, 0, ColourFlags(1, 1), 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMediaType type(*c.subtype, c.vih2, c.w, c.h);
    // The plain VIDEOINFOHEADER has no such fields; the aspect and control columns of its rows are
    // unused.
    if (c.vih2) {
      type.Vih2()->dwPictAspectRatioX = c.aspectX;
      type.Vih2()->dwPictAspectRatioY = c.aspectY;
      type.Vih2()->dwControlFlags = c.control;
    }
    Result r = Build(type);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.format.width, c.w);
    EXPECT_EQ(r.format.height, c.h);
    EXPECT_EQ(r.format.parX, c.parX);
    EXPECT_EQ(r.format.parY, c.parY);
    EXPECT_EQ(r.format.matrix, c.matrix);
    EXPECT_EQ(r.format.fullRange, c.fullRange);
    EXPECT_EQ(r.format.fieldOrder, 0);
    EXPECT_EQ(r.cropX, 0);
    EXPECT_EQ(r.cropY, 0);
  }
}

// A source rectangle that leaves the bitmap is ignored as a whole, not clipped: 32 to 740 gives
// the full 720. The document's crop is then applied inside the source, so a left edge of 8 plus 2
// gives offset 10 and 704 - 2 - 2 = 700 columns. A crop with a negative edge, or one that leaves
// nothing, is dropped. The huge edges would wrap around if added in 32 bits.
TEST(BuildInputFormat, SourceRectangleAndDocumentCrop) {
  struct Case {
    const char* name;
    RECT source;
    const char* crop;  // attributes of a "crop" element, or null
    int32_t width, height, cropX, cropY;
  } cases[] = {
      {"empty source", {0, 0, 0, 0}, nullptr, 720, 576, 0, 0},
      {"source as wide as the bitmap", {0, 0, 720, 576}, nullptr, 720, 576, 0, 0},
      {"narrower source", {8, 4, 712, 576}, nullptr, 704, 572, 8, 4},
      {"source beyond the right edge", {32, 0, 740, 576}, nullptr, 720, 576, 0, 0},
      {"source with a negative edge", {-8, -8, 700, 500}, nullptr, 720, 576, 0, 0},
      {"document crop", {0, 0, 0, 0}, "left=\"10\" top=\"2\" right=\"6\" bottom=\"4\"", 704, 570, 10, 2},
      {"crop on top of the source", {8, 0, 712, 576}, "left=\"2\" top=\"0\" right=\"2\" bottom=\"0\"", 700, 576, 10, 0},
      {"crop missing edges count 0", {0, 0, 0, 0}, "left=\"20\"", 700, 576, 20, 0},
      {"crop as wide as the picture", {0, 0, 0, 0}, "left=\"360\" top=\"0\" right=\"360\" bottom=\"0\"", 720, 576, 0, 0},
      {"crop with a negative edge", {0, 0, 0, 0}, "left=\"-16\" top=\"0\" right=\"0\" bottom=\"0\"", 720, 576, 0, 0},
      {"crop with huge edges", {0, 0, 0, 0}, "left=\"2147483647\" top=\"0\" right=\"2147483647\" bottom=\"0\"", 720, 576, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The negative height marks a top-down bitmap; the format must still report 576.
    TestMediaType type(MEDIASUBTYPE_YUY2, true, 720, -576);
    *type.Source() = c.source;
    TiXmlDocument doc;
    std::string body = kSizeAndRate;
    if (c.crop) body += std::string("<crop ") + c.crop + " />";
    ASSERT_TRUE(ParseConfigText(ConfigText(body).c_str(), &doc));
    Result r = Build(type, &doc);
    ASSERT_EQ(r.hr, S_OK);
    EXPECT_EQ(r.format.width, c.width);
    EXPECT_EQ(r.format.height, c.height);
    EXPECT_EQ(r.cropX, c.cropX);
    EXPECT_EQ(r.cropY, c.cropY);
  }
}

// The count is biClrUsed, or the depth's full table when that is 0, and never more than the depth
// allows. A table that does not fit the room is dropped entirely: 1020 bytes would hold 255
// entries, but the result is 0.
TEST(BuildInputFormat, PaletteBoundedByRoomAndDepth) {
  struct Case {
    const char* name;
    const GUID* subtype;
    DWORD clrUsed;
    size_t room;
    int32_t count;
  } cases[] = {
      {"RGB8 full table", &MEDIASUBTYPE_RGB8, 0, 1024, 256},
      {"RGB8 short table", &MEDIASUBTYPE_RGB8, 16, 64, 16},
      {"RGB8 table not present", &MEDIASUBTYPE_RGB8, 0, 1020, 0},
      {"RGB8 claims more than the depth", &MEDIASUBTYPE_RGB8, 100000, 1024, 256},
      {"RGB4 default", &MEDIASUBTYPE_RGB4, 0, 64, 16},
      {"RGB1 default", &MEDIASUBTYPE_RGB1, 0, 8, 2},
      {"RGB1 without room", &MEDIASUBTYPE_RGB1, 0, 4, 0},
      {"RGB24 has none", &MEDIASUBTYPE_RGB24, 0, 1024, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool vih2 : {false, true}) {
      TestMediaType type(*c.subtype, vih2, 64, 64, c.room);
      type.Bmi()->biClrUsed = c.clrUsed;
      type.Bmi()->biBitCount = 32;  // a bogus depth must not widen the table
      Result r = Build(type);
      ASSERT_EQ(r.hr, S_OK);
      EXPECT_EQ(r.format.paletteCount, c.count);
      // The bitmap header starts at byte 48 or 72, depending on the video header, and is 40 bytes
      // long. The palette points into the type's own block, so the type must outlive the format.
      const uint8_t* expected = c.count ? type.Block() + (vih2 ? 72 : 48) + 40 : nullptr;
      EXPECT_EQ(r.format.palette, expected);
    }
  }
  // A larger biSize moves the table and shrinks the room.
  TestMediaType type(MEDIASUBTYPE_RGB1, false, 64, 64, 12);
  // The header now takes 4 of the 12 spare bytes, which leaves 8, just enough for the two entries.
  type.Bmi()->biSize = 44;
  Result r = Build(type);
  ASSERT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.format.paletteCount, 2);
  EXPECT_EQ(r.format.palette, type.Block() + 48 + 44);
}

// Null output or type pointers give E_POINTER, unusable contents give E_FAIL; a null document is
// allowed. The short blocks, 87 and 111 bytes, are one byte below the size of their header. The
// most negative height has no positive counterpart in 32 bits, and 32768 x 16384 x 4 is 2^31
// bytes, one more than a signed 32-bit size can hold.
TEST(BuildInputFormat, RefusedTypes) {
  VideoFormat format;
  int32_t x = 0, y = 0;
  TestMediaType good(MEDIASUBTYPE_YV12, false, 64, 64);
  EXPECT_EQ(BuildInputFormat(nullptr, good.Get(), nullptr, &x, &y), E_POINTER);
  EXPECT_EQ(BuildInputFormat(&format, nullptr, nullptr, &x, &y), E_POINTER);

  struct Case {
    const char* name;
    const GUID* subtype;
    bool vih2;
    LONG w, h;
    // Damages one field of a type that is otherwise valid, so the refusal can be traced to that
    // field. Rows whose size or subtype is already the problem pass an empty function.
    void (*shape)(TestMediaType&);
  } cases[] = {
      {"unknown subtype", &MEDIASUBTYPE_AYUV, false, 64, 64, [](TestMediaType&) {}},
      {"other format type", &MEDIASUBTYPE_YV12, false, 64, 64,
       [](TestMediaType& t) { t.Get()->formattype = FORMAT_MPEGVideo; }},
      {"block shorter than VIDEOINFOHEADER", &MEDIASUBTYPE_YV12, false, 64, 64,
       [](TestMediaType& t) { t.Get()->cbFormat = 87; }},
      {"block shorter than VIDEOINFOHEADER2", &MEDIASUBTYPE_YV12, true, 64, 64,
       [](TestMediaType& t) { t.Get()->cbFormat = 111; }},
      {"biSize beyond the block", &MEDIASUBTYPE_RGB8, false, 64, 64,
       [](TestMediaType& t) { t.Bmi()->biSize = 0x7FFFFFF0; }},
      {"biSize below the header", &MEDIASUBTYPE_RGB8, false, 64, 64,
       [](TestMediaType& t) { t.Bmi()->biSize = 12; }},
      {"no format block", &MEDIASUBTYPE_YV12, false, 64, 64,
       [](TestMediaType& t) { t.Get()->pbFormat = nullptr; }},
      {"width 0", &MEDIASUBTYPE_YV12, false, 0, 64, [](TestMediaType&) {}},
      {"negative width", &MEDIASUBTYPE_YV12, false, -64, 64, [](TestMediaType&) {}},
      {"height 0", &MEDIASUBTYPE_YV12, false, 64, 0, [](TestMediaType&) {}},
      {"most negative height", &MEDIASUBTYPE_YV12, false, 64, LONG(0x80000000), [](TestMediaType&) {}},
      {"too large to address", &MEDIASUBTYPE_RGB32, false, 32768, 16384, [](TestMediaType&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMediaType type(*c.subtype, c.vih2, c.w, c.h);
    c.shape(type);
    EXPECT_EQ(BuildInputFormat(&format, type.Get(), nullptr, &x, &y), E_FAIL);
  }
}

}  // namespace
