#include "engine/border_color.h"

#include "engine/picture_convert.h"

int32_t BorderColour_ToYuv(uint32_t argb, uint8_t yuv[3]) {
  // A 16 x 2 picture: the smallest the converters take whole, in pairs of lines.
  uint32_t rgb[2 * 16];
  for (uint32_t& px : rgb) px = argb;  // little-endian: bytes B, G, R, A
  uint8_t y[2 * 16], u[8], v[8];

  const uint32_t portableOnly = 0;
  KaColorContext* context = KaColor_Create(&portableOnly);
  if (!context) return KVPROC_E_MEMORY;
  PictureRef src = {};
  src.pixelCode = PIXEL_RGB32;
  src.planes[0] = reinterpret_cast<uint8_t*>(rgb);
  src.lumaPitch = 64;
  PictureRef dst = {};
  dst.pixelCode = PIXEL_YV12;
  dst.planes[0] = y;
  dst.planes[1] = u;
  dst.planes[2] = v;
  dst.lumaPitch = 16;
  dst.chromaPitch = 8;
  const int32_t code = Picture_Convert(context, dst, src, 16, 2, 0);
  KaColor_Destroy(context);
  if (code != KVPROC_OK) return code;
  yuv[0] = y[0];
  yuv[1] = u[0];
  yuv[2] = v[0];
  return KVPROC_OK;
}
