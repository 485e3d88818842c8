// Taking, sharing, marking and giving back the engine's 64 frame records. A
// function handed a frame takes over one reference; the last release runs the
// frame type's release action, with no engine lock held.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

// FRAME_POOLED, FRAME_TIMING_ONLY, FRAME_END_OF_STREAM or FRAME_DRAIN. source
// (may be null) lends its annotations and descriptor to pooled and timing-only
// frames. Blocks while all records are in use. error may be null.
FrameRecord* Frame_New(KvprocEngine* engine, int32_t type, const FrameRecord* source,
                       const GenerationFormat* format, int32_t* error);
// A frame sharing source's pictures and holding one reference on it.
FrameRecord* Frame_NewRef(KvprocEngine* engine, FrameRecord* source);
// FRAME_INPUT_SAMPLE (desc copied) or FRAME_OUTPUT_SAMPLE (desc is the
// template of the sample asked from the filter).
FrameRecord* Frame_NewExternal(KvprocEngine* engine, int32_t type, const BufferDescriptor* desc,
                               const GenerationFormat* format, int32_t* error);
int32_t Frame_AddRef(FrameRecord* frame);
int32_t Frame_Release(FrameRecord* frame);
void Frame_SetDropped(FrameRecord* frame);
bool Frame_IsDropped(FrameRecord* frame);

// Asks the filter for an output sample stamped from the template; 0 or -101.
int32_t Kvproc_AllocOutputDesc(KvprocEngine* engine, BufferDescriptor* dst,
                               const BufferDescriptor* templ);
