// UTF-8 to wide text: valid text converts exactly, malformed text never
// throws and each ill-formed piece becomes one U+FFFD.
#include <gtest/gtest.h>

#include "engine/log/logger.h"

namespace {

TEST(Utf8ToWide, ConvertsValidAndReplacesMalformedText) {
  const struct {
    const char* utf8;
    std::wstring wide;
  } cases[] = {
      {"", L""},
      {"plain ascii", L"plain ascii"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", L"Gr\u00FC\u00DFe \u20AC"},
      {"\xF0\x9F\x98\x80!", L"\xD83D\xDE00!"},               // beyond 16 bits: a pair
      {"\xF4\x8F\xBF\xBF", L"\xDBFF\xDFFF"},                 // U+10FFFF
      {"a\x80z", L"a\xFFFDz"},                               // stray continuation byte
      {"\xE2\x82", L"\xFFFD"},                               // cut off at the end
      {"\xE2\x28\xA1", L"\xFFFD(\xFFFD"},                    // broken, then a stray byte
      {"\xC0\xAF", L"\xFFFD\xFFFD"},                         // overlong slash
      {"\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},               // overlong, three bytes
      {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},               // encoded surrogate
      {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},     // above U+10FFFF
      {"\xF5\xFF", L"\xFFFD\xFFFD"},                         // bytes UTF-8 never uses
      {"\xF0\x9F\x98" "x", L"\xFFFDx"},                      // four-byte form cut short
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
  }
  EXPECT_EQ(Utf8ToWide(nullptr), L"");
}

}  // namespace
