// Conversion facet for the log stream: 16-bit wide text to UTF-8. Surrogate
// pairs become one four-byte sequence, also when a pair is split between two
// writes; a lone surrogate becomes U+FFFD. It never reports an error, so a
// strange character cannot switch logging off.
#pragma once

#include <cwchar>
#include <locale>

class Utf8OutputFacet : public std::codecvt<wchar_t, char, std::mbstate_t> {
 public:
  explicit Utf8OutputFacet(size_t refs = 0) : std::codecvt<wchar_t, char, std::mbstate_t>(refs) {}

 protected:
  result do_out(state_type& state, const intern_type* from, const intern_type* fromEnd,
                const intern_type*& fromNext, extern_type* to, extern_type* toEnd,
                extern_type*& toNext) const override;
  result do_unshift(state_type& state, extern_type* to, extern_type* toEnd,
                    extern_type*& toNext) const override;
  int do_encoding() const noexcept override { return 0; }
  int do_max_length() const noexcept override { return 4; }
  bool do_always_noconv() const noexcept override { return false; }
};
