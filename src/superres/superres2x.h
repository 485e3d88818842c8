// Multi-frame 2x super resolution for planar 4:2:0 pictures (YV12 layout:
// chroma planes of half width and height, chroma stride half the luma stride).
// Each output picture is built from the current frame, from block matches in
// the other frames of a ring (which lie at sub-pixel offsets of the current
// grid) and from edge-directed interpolation where no match was found, then
// sharpened.
//
// C interface (32-bit cdecl). Single-threaded: one context per caller thread.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SuperRes2xContext SuperRes2xContext;

// The ring holds history + 1 frames; history is clamped to 0..20. Null when
// the size is not positive or any allocation fails (nothing is kept then).
SuperRes2xContext* SuperRes2x_Create(int32_t width, int32_t height, int32_t history);

// Frees every buffer and the context; null is ignored.
void SuperRes2x_Destroy(SuperRes2xContext* context);

// Copies a frame of the creation size into the ring and advances the write
// position. The chroma stride is half the luma stride. 0, or -1 when refused
// (null context or planes, interlaced frames): nothing is added then.
int32_t SuperRes2x_AddFrame(SuperRes2xContext* context, const uint8_t* const planes[3],
                            int32_t lumaStride, void* tag, int32_t interlaced);

// Writes the doubled picture (luma 2w x 2h, chroma w x h) of the frame at the
// read position into out, hands back that frame's tag when tagOut is not null
// and advances the read position. 1 when the read position wrapped to the
// first entry, else 0; -1 when refused (null context or planes, an output
// stride whose magnitude is below 2 x width): nothing is written or advanced;
// -2 when the stop test (below) answered non-zero between two of its steps:
// the output is incomplete and the read position has not moved.
int32_t SuperRes2x_Upscale(SuperRes2xContext* context, uint8_t* const out[3], void** tagOut,
                           int32_t outStride);

// A test that an upscale asks between its steps, so that a caller who no
// longer wants the picture (a flush) need not wait for the whole of it; null
// (the default) never stops. It runs on the upscaling thread.
typedef int32_t (*SuperRes2xStopFn)(void* user);
void SuperRes2x_SetStop(SuperRes2xContext* context, SuperRes2xStopFn stop, void* user);

// The tag handed back for a frame that was already upscaled once.
extern const void* const SuperRes2xConsumedTag;

#ifdef __cplusplus
}
#endif
