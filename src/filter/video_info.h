// Checked access to the VIDEOINFOHEADER / VIDEOINFOHEADER2 format block of a
// video media type, and the size limit every picture the filter describes
// must keep.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// strmif.h first: the video-info headers need its REFERENCE_TIME.
#include <strmif.h>

#include <amvideo.h>
#include <dvdmedia.h>

struct VideoInfoView {
  const VIDEOINFOHEADER2* vih2;  // null for a VIDEOINFOHEADER block
  const RECT* rcSource;
  const BITMAPINFOHEADER* bmi;
  REFERENCE_TIME avgTimePerFrame;
  // Bytes of the format block behind the BITMAPINFOHEADER (the colour table).
  size_t paletteRoom;
};

// Fills the view when the type has a FORMAT_VideoInfo or FORMAT_VideoInfo2
// block that holds its whole header, including a biSize of at least 40 bytes
// that ends inside the block; false otherwise.
bool ViewVideoInfo(const AM_MEDIA_TYPE* type, VideoInfoView* view);

// Largest picture buffer the filter describes. Offsets and pitches travel as
// 32-bit signed values, so nothing larger can be addressed safely.
inline constexpr uint64_t kMaxPictureBytes = 0x7FFFFFFF;

// True when both sides are positive and a picture of that size and depth,
// with lines padded to 4 bytes, stays within kMaxPictureBytes.
bool PictureSizeFits(int64_t width, int64_t height, int bitsPerPixel);
