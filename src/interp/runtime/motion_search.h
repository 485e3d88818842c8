// Recursive block motion search: per block a short fixed list of candidate
// vectors (spatial, random update, temporal, zero) is measured by SAD plus a
// penalty per kind, by two estimator chains that run from the upper left and
// the upper right; a 3x3 vector median smooths the raw choices into the
// current field.
#pragma once
#include <stdint.h>

#include "interp/runtime/tweener_context.h"

// 24 update steps: three rings of the eight directions, in quarter pixels.
extern const MotionVectorEntry UpdateVectorBase[24];
// 256 update steps spread over UpdateVectorBase by an 8-bit LFSR; built once
// per process, read by every context.
extern MotionVectorEntry UpdateVectorTable[256];

void TweenerBuildUpdateVectorTable();
// Estimates the field of the context's pair into cur_record, with prev_record
// as the previous field and the raw record as working field.
void TweenerEstimateMotion(TweenerContext* ctx);
// out(row, column) := the entry of raw's 3x3 neighbourhood whose summed
// squared distance to all nine is least (the lowest number on ties, numbered
// column by column). Positions use raw's stride_b for both fields.
void TweenerVectorMedian3x3(const MotionFieldRecord* raw, MotionFieldRecord* out, int32_t column,
                            int32_t row);

// Penalties per candidate kind, from the block's pixel count.
struct TweenerPenalties {
  int32_t spatial, update, temporal, zero, bad_block_limit;
};
TweenerPenalties TweenerMotionPenalties(int32_t block_pixels);
