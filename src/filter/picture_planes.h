// Where the planes of a picture lie in a media sample's buffer.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include <strmif.h>

#include "records/kvproc_records.h"

// Bytes of a tightly packed 4:2:0 picture (YV12, I420, NV12) of width x
// height: the luma plane and two chroma planes of ceil(width / 2) x
// ceil(height / 2) samples.
uint64_t Yuv420PictureBytes(int64_t width, int64_t height);

// Sets plane0 to plane2, lumaPitch and chromaPitch of desc for a picture of
// the type's biWidth x |biHeight| in a buffer of bufferSize bytes. Bottom-up
// RGB gets its last line as plane0 and a negative pitch. On the input side
// the planes move by the crop offsets (rounded so that chroma and packed
// pixels stay whole). A 4:2:0 input sample (planar or NV12) may hold tight
// rows or rows padded to 4 bytes: the sample's size tells which when it is
// that of one of them, else the type's biSizeImage, else a sample too short
// for padded rows holds tight ones. False for a type without a usable
// video-info block, a subtype of unknown layout, negative crop offsets, a
// buffer too small for the picture, or a 4:2:0 sample larger than both
// layouts of which the type says neither; desc is then untouched. pictureBytes, when given,
// receives the bytes the whole picture takes in the buffer.
bool FillPicturePlanes(BufferDescriptor* desc, uint8_t* buffer, size_t bufferSize,
                       const AM_MEDIA_TYPE* type, bool isInput, int32_t cropX, int32_t cropY,
                       size_t* pictureBytes = nullptr);
