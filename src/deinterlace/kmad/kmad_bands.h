// The spatial pass and the interpolation split one field into horizontal
// bands of block rows that run at the same time on the pool lent to the
// context and on the caller.
// Every band writes only lines no other band writes, so the bytes do not
// depend on the number of bands or on the order they run in.
#pragma once
#include <stdint.h>

#include <functional>

#include "deinterlace/kmad/kmad.h"

constexpr int kKmadMaxBands = 16;

// Band b covers rows [first[b], first[b + 1]); `count` is at least 1.
struct KmadBandPlan {
  int count;
  int32_t first[kKmadMaxBands + 1];
};

// Splits `rows` rows into at most `bands` bands of nearly equal height whose
// first rows all satisfy `may_start` (row 0 always starts the first band).
// Fewer bands come out when there are not enough rows or allowed starts.
KmadBandPlan kmad_PlanBands(int rows, int bands, const std::function<bool(int row)>& may_start);

// Calls `band(b, on_caller)` once for every b below `count`: on the pool
// lent to the context and on the caller, whose runs are the only ones with
// `on_caller` set (all on the caller without a pool or with motion_threads
// below 2). Returns when every band has returned. The pool's threads leave
// the SIMD state clean behind them.
void kmad_RunBands(KmadContext* c, int count,
                   const std::function<void(int band, bool on_caller)>& band);

// The spatial pass (and, with `copy_own`, the copy of the own lines into the
// output) in `bands` bands of 16 x 8 block rows; the last block row, moved
// up onto lines of the row before, always shares that row's band. The plan
// and one band by itself, for tests.
void kmad_SpatialPassBands(KmadContext* c, int bands, bool copy_own);
KmadBandPlan kmad_SpatialPlan(const KmadContext* c, int bands);
void kmad_SpatialPassBand(KmadContext* c, const KmadBandPlan& plan, int band, bool copy_own);

// The interpolation of the missing lines in `bands` bands; kmad_Interpolate
// chooses the band count itself.
void kmad_InterpolateBands(KmadContext* c, int bands);

// The interpolation's band plan, and one band of it run by itself (so that
// tests can run bands in any order). `rows` are two row buffers of
// 8 * luma_pitch bytes each.
KmadBandPlan kmad_InterpolationPlan(const KmadContext* c, int bands);
void kmad_InterpolateBand(KmadContext* c, const KmadBandPlan& plan, int band,
                          uint8_t* const rows[2]);
