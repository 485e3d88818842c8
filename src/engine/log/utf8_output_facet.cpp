/*
 * Turns 16-bit units into UTF-8 one at a time, with the caller's conversion state as the only
 * memory between calls. do_out parks a high surrogate there and joins it to the next unit, which
 * may come in a later call. When the output runs full it stops ahead of the character that does
 * not fit, so the caller can resume there. do_unshift belongs at the end, because it writes out a
 * surrogate that is still parked.
 */
#include "engine/log/utf8_output_facet.h"

#include <cstdint>
#include <cstring>

namespace {

// The state holds a high surrogate that waits for its partner, or 0.
uint32_t Pending(const std::mbstate_t& state) {
  // The value lives in the first four bytes of the opaque state, so a zeroed state means nothing
  // is pending.
  uint32_t value;
  std::memcpy(&value, &state, sizeof value);
  return value;
}

void SetPending(std::mbstate_t& state, uint32_t value) {
  std::memcpy(&state, &value, sizeof value);
}

int Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

char* PutUtf8(uint32_t cp, char* out) {
  switch (Utf8Length(cp)) {
    case 1:
      *out++ = static_cast<char>(cp);
      break;
    case 2:
      *out++ = static_cast<char>(0xC0 | (cp >> 6));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
      break;
    case 3:
      *out++ = static_cast<char>(0xE0 | (cp >> 12));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
      break;
    default:
      *out++ = static_cast<char>(0xF0 | (cp >> 18));
      *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (cp & 0x3F));
      break;
  }
  return out;
}

bool IsHigh(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

Utf8OutputFacet::result Utf8OutputFacet::do_out(state_type& state, const intern_type* from,
                                                const intern_type* fromEnd,
                                                const intern_type*& fromNext, extern_type* to,
                                                extern_type* toEnd, extern_type*& toNext) const {
  while (from < fromEnd) {
    const uint32_t c = static_cast<uint16_t>(*from);
    const uint32_t pending = Pending(state);
    uint32_t cp;
    bool consumes = true;
    if (pending) {
      if (IsLow(c)) {
        // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((pending - 0xD800) << 10) + (c - 0xDC00);
      } else {
        cp = kReplacement;  // the partner never came; c is handled next round
        consumes = false;
      }
    } else if (IsHigh(c)) {
      SetPending(state, c);
      // The unit counts as consumed although nothing is written, so a call may return ok with no
      // output.
      ++from;
      continue;
    } else {
      cp = IsLow(c) ? kReplacement : c;
    }
    // Neither the state nor from has changed for this character yet, so the next call repeats it
    // whole.
    if (toEnd - to < Utf8Length(cp)) break;
    to = PutUtf8(cp, to);
    SetPending(state, 0);
    if (consumes) ++from;
  }
  fromNext = from;
  toNext = to;
  return from < fromEnd ? partial : ok;
}

Utf8OutputFacet::result Utf8OutputFacet::do_unshift(state_type& state, extern_type* to,
                                                    extern_type* toEnd,
                                                    extern_type*& toNext) const {
  toNext = to;
  if (!Pending(state)) return noconv;
  // U+FFFD takes three bytes; the surrogate stays pending until they fit.
  if (toEnd - to < 3) return partial;
  toNext = PutUtf8(kReplacement, to);
  SetPending(state, 0);
  return ok;
}
