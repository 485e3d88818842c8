/*
 * Builds a complete video media type in one call: the format block is the header that vih2 selects
 * with the palette directly behind it, and the stride, image size and sample size follow from the
 * picture's size and depth.
 */
#include "video_type.h"

#include <cstring>

namespace katest {

CMediaType VideoType(const GUID& subtype, LONG width, LONG height, WORD bits, bool vih2,
                     DWORD interlaceFlags, const std::vector<DWORD>& palette) {
  CMediaType mt(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  const ULONG header = vih2 ? sizeof(VIDEOINFOHEADER2) : sizeof(VIDEOINFOHEADER);
  const ULONG size = header + ULONG(palette.size() * 4);
  BYTE* block = mt.AllocFormatBuffer(size);
  memset(block, 0, size);
  BITMAPINFOHEADER* bmi;
  if (vih2) {
    mt.SetFormatType(&FORMAT_VideoInfo2);
    auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(block);
    v->AvgTimePerFrame = 400000;
    v->dwInterlaceFlags = interlaceFlags;
    bmi = &v->bmiHeader;
  } else {
    mt.SetFormatType(&FORMAT_VideoInfo);
    auto* v = reinterpret_cast<VIDEOINFOHEADER*>(block);
    v->AvgTimePerFrame = 400000;
    bmi = &v->bmiHeader;
  }
  bmi->biSize = sizeof(BITMAPINFOHEADER);
  bmi->biWidth = width;
  bmi->biHeight = height;
  bmi->biPlanes = 1;
  bmi->biBitCount = bits;
  bmi->biClrUsed = DWORD(palette.size());
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, rounded up to 128,
  // which makes 16 bytes.
  const LONG stride = ((width * bits + 31) & ~31) / 8;
  bmi->biSizeImage = DWORD(stride * (height < 0 ? -height : height));
  if (!palette.empty()) memcpy(block + header, palette.data(), palette.size() * 4);
  mt.SetSampleSize(bmi->biSizeImage);
  return mt;
}

}  // namespace katest
