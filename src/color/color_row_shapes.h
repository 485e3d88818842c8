// The eight shapes of a two-line row kernel, as compile-time flags, and the
// macro that lays one kernel template out in row-group slot order. Portable
// and MMX row groups share both, so their slots cannot drift apart.
#pragma once

namespace kacolor {

template <bool kLuma0, bool kLuma1, bool kChroma>
struct RowShape {
  static constexpr bool luma0 = kLuma0, luma1 = kLuma1, chroma = kChroma;
};

using PairShape = RowShape<true, true, true>;
using OddLumaShape = RowShape<false, true, false>;
using OddLumaChromaShape = RowShape<false, true, true>;
using EvenLumaChromaShape = RowShape<true, false, true>;
using EvenLumaShape = RowShape<true, false, false>;
using LumaPairShape = RowShape<true, true, false>;

}  // namespace kacolor

// Slots 0..7: pair, pair, odd luma, odd luma and chroma, even luma and
// chroma, even luma, luma pair, luma pair.
#define KACOLOR_ROW_GROUP(tmpl, arg)                                                  \
  {                                                                                   \
    {                                                                                 \
      tmpl<arg, kacolor::PairShape>, tmpl<arg, kacolor::PairShape>,                   \
          tmpl<arg, kacolor::OddLumaShape>, tmpl<arg, kacolor::OddLumaChromaShape>,   \
          tmpl<arg, kacolor::EvenLumaChromaShape>, tmpl<arg, kacolor::EvenLumaShape>, \
          tmpl<arg, kacolor::LumaPairShape>, tmpl<arg, kacolor::LumaPairShape>        \
    }                                                                                 \
  }
