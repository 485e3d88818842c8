// What the engine accepts as a picture format, and how it settles an input
// format before frames use it.
#pragma once

#include "records/kvproc_records.h"

// Copies input into dst with the engine's rules applied: the palette (at most
// 256 entries) copied into paletteStore, 1088-line HD streams cut to 1080 with
// a near-square pixel aspect made square, and both sizes made even.
void FormatRules_SettleInput(VideoFormat* dst, const VideoFormat& input, uint32_t* paletteStore,
                             int32_t paletteCapacity);
