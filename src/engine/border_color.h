// The configured border colour (0xAARRGGBB) as the Y, Cb, Cr bytes of the
// working format, converted by the colour library's portable kernels so the
// bars match on every processor.
#pragma once

#include <cstdint>

// 0, -5 (no colour context) or -3 (conversion failed).
int32_t BorderColour_ToYuv(uint32_t argb, uint8_t yuv[3]);
