// Media samples as the engine's buffer descriptors, in both directions.
#pragma once

#include <windows.h>

#include <cstdint>

#include <strmif.h>

#include "records/kvproc_records.h"
#include "platform/dshow/video_sample_flags.h"


// 100 ns units and 27 MHz ticks, truncated towards zero.
inline int64_t RefTimeToTick27(REFERENCE_TIME t) { return t * 27 / 10; }
inline REFERENCE_TIME Tick27ToRefTime(int64_t t) { return t * 10 / 27; }

// Describes the sample's picture for the type: planes and pitches; on the
// input side also the crop offsets, times, discontinuity and field mode (the
// descriptor is zeroed first). The output side keeps the flags, times and
// rectangle the engine set, and the sample's data length becomes the
// picture's. False when the sample has no buffer, the type has no video-info
// block or an unknown layout, or the sample holds fewer bytes than the
// picture needs (input: its data length; output: its buffer size), which
// would make the engine read or write past its end.
bool FillBufferDescriptor(BufferDescriptor* desc, IMediaSample* sample, const AM_MEDIA_TYPE* type,
                          bool isInput, int32_t cropX = 0, int32_t cropY = 0);
