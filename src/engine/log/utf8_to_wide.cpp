// UTF-8 to 16-bit wide text. Text reaches here from plug-ins and the system,
// so malformed input must not throw across the COM boundary: every maximal
// ill-formed subsequence becomes one U+FFFD, as Unicode recommends.
#include "engine/log/logger.h"

#include <cstdint>

namespace {

void PutWide(uint32_t cp, std::wstring* out) {
  if (cp < 0x10000) {
    out->push_back(static_cast<wchar_t>(cp));
  } else {
    cp -= 0x10000;
    out->push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  }
}

}  // namespace

std::wstring Utf8ToWide(const char* text) {
  std::wstring out;
  if (!text) return out;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  while (*s) {
    const unsigned b = *s++;
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      continue;
    }
    // Length and the allowed range of the second byte, which excludes
    // overlong forms, surrogates and values beyond U+10FFFF.
    int length;
    unsigned lo = 0x80, hi = 0xBF;
    uint32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3, cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4, cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out.push_back(L'\xFFFD');
      continue;
    }
    bool complete = true;
    for (int k = 1; k < length; ++k) {
      if (*s < lo || *s > hi) {  // also stops at the terminating zero
        complete = false;
        break;
      }
      cp = (cp << 6) | (*s++ & 0x3F);
      lo = 0x80, hi = 0xBF;
    }
    if (complete) {
      PutWide(cp, &out);
    } else {
      out.push_back(L'\xFFFD');
    }
  }
  return out;
}
