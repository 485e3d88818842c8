// The kept copy of the last current frame, which stands in for the previous
// frame when a caller asks for it (DEINT_KEEP_HISTORY) and numbers its frames
// consecutively.
#pragma once
#include <stdint.h>

#include "deinterlace/kdeint.h"

namespace kdeint {

struct History {
  uint8_t* planes[3];  // luma, chroma 1, chroma 2; null luma = no usable copy
  int32_t stride;      // the in_stride the copy was made with
  int32_t parity;      // flags bit 0 of the call that made the copy
  int32_t frame_number;
  uint8_t* buffer;     // Kdeint_AlignedMalloc, alignment 64
  int32_t buffer_size;
};

// Largest copy the library keeps, in bytes.
constexpr int64_t kHistoryMaxBytes = 18000000;

// True when the copy can replace the record's previous frame.
bool HistoryMatches(const History& h, const DeintFrameRecord& r);

// Bytes the copy of one frame needs (0: format without a copy, or |stride|
// shorter than a row). Every plane gets its own region of rows * |stride|.
int64_t HistoryBytes(int width, int height, uint32_t fourcc, int32_t stride);

// Brings the copy up to date with the record's current frame.
void HistoryUpdate(History& h, const DeintFrameRecord& r, int width, int height, uint32_t fourcc);

void HistoryFree(History& h);

}  // namespace kdeint
