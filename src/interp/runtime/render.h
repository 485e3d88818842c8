// The pieces of one render task: the block rows of the luma, the accelerator
// route around the CPU route, and the check of an output picture that the
// frame step and the accelerator route share.
#pragma once
#include <stdint.h>

#include "interp/common/kernel_records.h"
#include "interp/api/tweener.h"

struct TweenerContext;
struct TweenerWorker;

// Renders the luma of block row r under its whole blocks (bs pixel rows,
// columns 0 .. width_b * bs - 1); the columns right of them are the task's.
// The template points at column 0 of the row's first pixel row in each plane
// and carries the strides and the weight lanes; it is not changed.
void TweenerInterpolateBlockRow(TweenerWorker* worker, const BlockJob* block_template, int32_t r);

// A caller's or an accelerator's output picture with planes, against the
// context's width and the input fourcc: TWEENER_OK, TWEENER_E_INVALID or
// TWEENER_E_FORMAT.
TweenerResult TweenerCheckOutputPicture(const TweenerContext* ctx, uint32_t src_fourcc,
                                        const TweenerFrameDesc* out);

// What the accelerator route leaves for the rest of the task.
struct TweenerAccelState {
  TweenerFrameDesc acquired;  // plane[0] non-null once an output picture is held
  bool cpu_render;            // the CPU route still has to draw the picture
  uint32_t flags;             // the task's flags, without 0x4 once the accelerator rendered
};

// Offers the picture to the accelerator and, where the CPU or an overlay must
// draw, acquires the output picture into the worker. False ends the task: the
// accelerator rendered and nothing is left to draw, or no usable output
// picture was had (the job is then marked not rendered).
bool TweenerAccelBegin(TweenerWorker* worker, TweenerAccelState* state);
// Gives back an output picture that TweenerAccelBegin acquired.
void TweenerAccelEnd(TweenerWorker* worker, TweenerAccelState* state);

// Writes the two motion fields, scaled to the task's time, as the grid of
// TweenerAccelVector cells into an export buffer of the given row pitch.
void TweenerExportVectors(const TweenerWorker* worker, uint8_t* buffer, int32_t pitch, bool split);

