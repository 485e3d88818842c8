// Frames as the two frame interpolators read them. Both read a YV12 picture
// whose chroma rows lie half the luma stride apart, and the motion-compensated
// one only at an even stride. Frames laid out otherwise (padded chroma rows,
// tight rows of an odd width) are copied into the engine's pooled layout,
// which both read. A frame is copied once and its copy serves every pair it
// belongs to.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

struct FrcStaging {
  // The last two frames copied: the frame (not referenced, compared only,
  // together with its input counter) and its copy (one reference each).
  const FrameRecord* source[2];
  int32_t counter[2];
  FrameRecord* copy[2];
};

// Whether both interpolators read the frame's own planes.
bool FrcStaging_ReadsInPlace(const FrameRecord* frame);

// The pair (p, and q or null) as the interpolators read it: *earlier for p,
// *later for q, both in one layout. When q is absent, or p and q cannot share
// a layout, *later is *earlier. The pointers are borrowed: the frames
// themselves, or copies the staging keeps until it is cleared or two newer
// frames were copied. 0, or the code of a failed copy.
int32_t FrcStaging_Pair(FrcStaging* staging, KvprocEngine* engine, FrameRecord* p, FrameRecord* q,
                        FrameRecord** earlier, FrameRecord** later);

// Lets the copies go.
void FrcStaging_Clear(FrcStaging* staging);
