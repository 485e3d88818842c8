// A small pool of worker threads with which one stage splits its work on one
// frame into horizontal bands. The caller runs bands too and returns when
// every band is done, so to the chain the stage still does one frame at a
// time on its own worker.
//
// Handing bands over and waiting for them spin a short while before they
// sleep: where sleeping and waking go through a server process (Wine), a
// wake-up costs as much as the bands themselves.
//
// One pool serves one caller at a time: each stage that bands owns its pool.
#pragma once

#include <cstdint>

namespace ka {

struct BandPool;

// Does band `band` of `bandCount`; bands are independent of each other.
typedef void (*BandFn)(void* context, int32_t band, int32_t bandCount);

// The band count for this machine: the processor count, at most kBandPoolMax.
constexpr int32_t kBandPoolMax = 16;
int32_t BandPool_DefaultBands();

// A pool that runs `bands` bands at once (the caller and bands - 1 workers).
// Null when the threads cannot be made; bands of 1 or less make no threads.
BandPool* BandPool_Create(int32_t bands);
// A pool of BandPool_DefaultBands() bands; null on a machine of one
// processor, where banding gains nothing, or when the threads cannot be made.
BandPool* BandPool_CreateDefault();
void BandPool_Destroy(BandPool* pool);
int32_t BandPool_Bands(const BandPool* pool);

// Runs fn for bands 0 .. bandCount - 1 and returns when all are done. A null
// pool runs them one after another on the calling thread.
void BandPool_Run(BandPool* pool, int32_t bandCount, BandFn fn, void* context);

}  // namespace ka
