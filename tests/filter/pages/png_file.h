// Writes a picture as a PNG file: 8-bit RGB, no compression (stored deflate
// blocks), which every viewer reads and needs no library here.
#pragma once

#include <cstdint>
#include <string>

// pixels: top-down rows of 32-bit BGRX words (a GDI DIB section), stride in bytes.
bool WritePng(const std::wstring& path, int width, int height, const uint8_t* pixels, int stride);
