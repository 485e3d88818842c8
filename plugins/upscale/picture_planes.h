// Our plug-ins' RGB32 pictures (bytes B, G, R, X; rows packed) as the
// networks take and give them: R, G, B in [0,1] for upconv7; for espcn the
// luma Y = 0.299 R + 0.587 G + 0.114 B on [0,1], with the chroma (BT.601 full
// range) in a picture of its own that the Catmull-Rom enlarger doubles.
// Output pixels get X = 255.
#pragma once

#include <cstddef>
#include <cstdint>

// n pixels into n * 3 floats R, G, B.
void Picture_ToRgb(const uint8_t* bgrx, size_t n, float* rgb);
// n pixels into n luma floats.
void Picture_ToLuma(const uint8_t* bgrx, size_t n, float* luma);
// n pixels into n chroma pixels of bytes Cb, Cr, 0, 0.
void Picture_ToChroma(const uint8_t* bgrx, size_t n, uint8_t* chroma);
// n pixels of bytes R, G, B into RGB32.
void Picture_FromRgb(const uint8_t* rgb, size_t n, uint8_t* bgrx);
// n luma bytes and n chroma pixels (Cb, Cr first) into RGB32.
void Picture_FromLumaChroma(const uint8_t* luma, const uint8_t* chroma, size_t n, uint8_t* bgrx);
