// Line averaging ("bob"): the own field's lines stay, every missing line is
// the rounded mean of the own lines around it. It is also the fallback of the
// smarter methods for chroma and for outputs whose neighbour frame is missing.
#pragma once
#include <stdint.h>

#include "deinterlace/deint_planes.h"

namespace kdeint {

// out[x] = (a[x] + b[x] + 1) >> 1
void AverageRow(uint8_t* out, const uint8_t* a, const uint8_t* b, int width);

// Line average of the current frame into the job's output plane.
void LineAverage(const PlaneJob& j);

// Fills a missing line that lacks an own line above or below from the nearest
// own line of the current frame (line 1 for the top, line h - 2 for the bottom).
// Returns false when y has own lines on both sides.
bool CopyEdgeMissingLine(const PlaneJob& j, int y);

}  // namespace kdeint
