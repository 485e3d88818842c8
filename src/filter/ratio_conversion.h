// Conversions between picture aspect ratios (of the whole picture) and pixel
// aspect ratios (of one sample), shared by the media types and the
// configuration.
#pragma once

#include <cstdint>

// Picture aspect px:py of a w x h picture as a pixel aspect ratio. Standard
// definition sizes use the customary ratios; other sizes reduce the exact
// ratio and keep both terms below 256.
void PictureToPixelAspect(uint32_t width, uint32_t height, uint32_t pictureX, uint32_t pictureY,
                          uint32_t* pixelX, uint32_t* pixelY);

// The inverse: the picture aspect ratio of a w x h picture of pixels px:py,
// reduced but not limited in size.
void PixelToPictureAspect(uint32_t width, uint32_t height, uint32_t pixelX, uint32_t pixelY,
                          uint32_t* pictureX, uint32_t* pictureY);

// Halves both terms together until both are below 256, then turns a zero term
// into 1.
void ReduceRatioBelow256(uint64_t* a, uint64_t* b);
