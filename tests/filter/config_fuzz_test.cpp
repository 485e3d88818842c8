// Mutated configuration texts from a fixed seed: each is accepted or refused,
// and every reader copes with whatever parses, without crashing or leaking.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "config_text.h"
#include "filter/config_document.h"
#include "filter/config_replace.h"
#include "filter/config_validate.h"
#include "filter/engine_config.h"
#include "filter/input_format.h"
#include "filter/output_media_type.h"
#include "filter/settings_convert.h"
#include "media_type_builder.h"

// Live heap blocks of this program, to see that a pass leaves none behind.
static std::atomic<long> g_liveBlocks{0};

// Replaces the allocation function for the whole program, so the test framework's own blocks are
// counted as well. A request for zero bytes becomes one byte, because malloc(0) may return null
// and that would be taken for exhaustion. The count goes up only once there is a block.
void* operator new(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  ++g_liveBlocks;
  return p;
}
// Deleting null is legal and matches no allocation, so it must leave the count alone.
void operator delete(void* p) noexcept {
  if (!p) return;
  --g_liveBlocks;
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

// Half tokens such as a lone "</" or "&#" break the markup where they land, whole elements may
// leave it well formed, and "\xFF" can never occur in valid UTF-8.
const char* const kSnippets[] = {
    "<",  ">",  "</", "/>", "<a>", "</a>", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>",
    "&amp;", "&#x41;", "&#", "&", "\"", "'", "=", " ", "99999999999999999999", "-1", "0",
    "\xEF\xBB\xBF", "\xC3\xA9", "\xFF", "<resolution width=\"0\" height=\"1\"/>",
    "<rotate>90</rotate>", "<aisr model=\"espcn\"/>", "interlaced", "configuration",
};

// Applies one to four random edits, each working on the result of the one before. The text is
// taken by value, so the caller's seed stays intact for the next pass.
std::string Mutate(std::string text, std::mt19937& rng) {
  int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // The position may equal the length: a text of 10 bytes gives 0 to 10. Insertion then appends,
    // while erase, substr and resize accept that position and change nothing. Only the overwrite
    // must check for it.
    size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
    switch (rng() % 5) {
      case 0:  // overwrite one byte
        // The new byte can be zero. The readers are given c_str(), so for them the text ends
        // there.
        if (at < text.size()) text[at] = char(rng() % 256);
        break;
      case 1:  // insert a snippet
        text.insert(at, kSnippets[rng() % (sizeof kSnippets / sizeof kSnippets[0])]);
        break;
      case 2:  // delete a run
        // Removes 0 to 15 bytes; erase stops by itself at the end of the text.
        text.erase(at, rng() % 16);
        break;
      case 3: {  // duplicate a run
        std::string run = text.substr(at, rng() % 64);
        text.insert(at, run);
        break;
      }
      default:  // truncate
        text.resize(at);
        break;
    }
  }
  return text;
}

// Every reader of the document, on any document that parsed.
void ReadEverything(const KeywordTables& tables, const TiXmlDocument& doc) {
  // Called with documents that passed validation and with ones that merely parsed, so most results
  // here are ignored: a reader may refuse, but it must return.
  VideoProcSettings settings;
  std::memset(&settings, 0, sizeof settings);
  XMLToSettings(tables, doc, &settings);
  if (ValidateSettings(&settings)) {
    TiXmlDocument rebuilt;
    SettingsToXML(tables, &rebuilt, &settings);
  }
  VideoFormat format;
  ProcessingConfig config;
  EngineOptions options;
  ConfigToEngineRecords(tables, doc, 2, 2, &format, &config, &options);

  AM_MEDIA_TYPE type;
  std::memset(&type, 0, sizeof type);
  // The format block is the caller's to free after success. It is released with CoTaskMemFree and
  // so lies outside the count kept by operator new and delete.
  if (BuildOutputMediaType(&type, doc)) CoTaskMemFree(type.pbFormat);

  TestMediaType input(MEDIASUBTYPE_RGB8, true, 64, 48, 1024);
  int32_t cropX = 0, cropY = 0;
  // Unlike the other readers this one must succeed for every parsed document, whatever crop it
  // asks for.
  EXPECT_EQ(BuildInputFormat(&format, input.Get(), &doc, &cropX, &cropY), S_OK);
  EXPECT_GE(format.width, 1);
  EXPECT_GE(format.height, 1);
  EXPECT_GE(cropX, 0);
  EXPECT_GE(cropY, 0);
  // The picture left after cropping has to lie inside the 64 x 48 input: with cropX at 4, the
  // width may be at most 60.
  EXPECT_LE(cropX + format.width, 64);
  EXPECT_LE(cropY + format.height, 48);
  PrintConfigDocument(doc);
}

TEST(ConfigFuzz, MutatedDocumentsAreAcceptedOrRefusedCleanly) {
  KeywordTables tables;
  VideoProcSettings full;
  std::memset(&full, 0, sizeof full);
  full.colorSpace = 1;
  full.matrix = 1;
  full.width = 1280;
  full.height = 720;
  full.parX = full.parY = 1;
  full.borderOn = 1;
  full.frameRateNum = 25;
  full.frameRateDen = 1;
  full.frameStructure = 1;
  full.deintMethod = 4;
  full.rotation = 3;
  full.aiModel = 1;
  TiXmlDocument seedDoc;
  SettingsToXML(tables, &seedDoc, &full);
  const std::string seeds[] = {
      PrintConfigDocument(seedDoc),
      ConfigText(kSizeAndRate + "<crop left=\"4\" top=\"4\" right=\"4\" bottom=\"4\" />"
                 "<colorspace matrixcoefficients=\"bt709\">yv12</colorspace>"
                 "<frameplacement zoomlevel=\"0.5\">standard</frameplacement>"
                 "<starttime27mhz>123</starttime27mhz>"),
  };

  // The generator's sequence is fixed by the C++ standard and is reduced with % instead of a
  // library distribution, so the same mutations come up with every standard library.
  std::mt19937 rng(20240611);
  int accepted = 0, refused = 0;
  // Taken after the tables, seeds and generator exist, so that only what the loop itself leaves
  // behind can change the count.
  const long liveBefore = g_liveBlocks.load();
  for (int i = 0; i < 3000; ++i) {
    const std::string text = Mutate(seeds[i % 2], rng);
    const bool valid = ValidateXMLConfig(tables, text.c_str());
    TiXmlDocument doc;
    // Starting from the default document gives ReadEverything something to read when the text is
    // refused.
    BuildDefaultDocument(&doc);
    HRESULT hr = ReplaceConfigFromText(tables, text.c_str(), &doc);
    // The validator and the replacing call must agree on each text; a mismatch prints the text
    // that caused it.
    ASSERT_EQ(hr, valid ? S_OK : E_INVALIDARG) << text;
    valid ? ++accepted : ++refused;
    ReadEverything(tables, doc);

    TiXmlDocument parsed;
    // A text can parse and still be refused as a configuration, so this is where the readers meet
    // well-formed documents with bad contents.
    if (ParseConfigText(text.c_str(), &parsed)) ReadEverything(tables, parsed);
  }
  // The objects of each pass are destroyed by now, so a single block kept per pass would show here
  // as a difference of 3000.
  EXPECT_EQ(g_liveBlocks.load(), liveBefore);
  // The mutations must exercise both outcomes.
  EXPECT_GT(accepted, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
