// One set of worker threads that every stage of an engine splits its work on
// a frame with: the scaling passes, the colour conversions, the output stage
// and the deinterlacer's passes. A job is a number of parts that do not
// depend on each other; its caller works on its own job's parts too and
// returns when every part is done, so to the chain a stage still does one
// frame at a time on its own thread.
//
// Several threads may run jobs at once. Workers take parts of whichever job
// has parts left; a caller only ever takes parts of its own job, so a job
// never waits for workers that are busy with another: at worst its caller
// does every part itself.
//
// Waiting costs nothing when frames come slowly: a worker that finds nothing
// to do spins for the next job only while jobs have recently been arriving
// closer together than its spin lasts; otherwise it sleeps at once. Where
// sleeping and waking go through a server process (Wine), a wake-up costs as
// much as a small job's parts, so while frames come quickly the spin keeps
// the hand-over as fast as a look at memory.
#pragma once

#include <cstdint>

namespace ka {

class WorkPool;

// Does part `part` of `partCount`; parts of one job are independent.
typedef void (*WorkFn)(void* context, int32_t part, int32_t partCount);

// The most threads (the caller included) that work on one job at once.
constexpr int32_t kWorkPoolMaxThreads = 16;

// The machine's processor count, at least 1: the one place it is read.
int32_t ProcessorCount();

// The threads a pool for this machine works with: the processor count, at
// most kWorkPoolMaxThreads.
int32_t WorkPool_DefaultThreads();

// A pool whose jobs run on up to `threads` threads at once: the caller and
// threads - 1 workers (fewer when the system refuses some). Null when none
// can be made or `threads` is 1 or less.
WorkPool* WorkPool_Create(int32_t threads);
// A pool of WorkPool_DefaultThreads() threads; null on a machine of one
// processor, where splitting gains nothing.
WorkPool* WorkPool_CreateDefault();
void WorkPool_Destroy(WorkPool* pool);
// Workers + 1; 1 for a null pool.
int32_t WorkPool_Threads(const WorkPool* pool);
// The threads a job posted now gets: all while jobs come close together,
// the caller and one worker while they come slowly. A caller whose parts
// wait for each other splits its work in no more parts than this; banded
// work may split in more, and the threads take the parts in turn.
int32_t WorkPool_ThreadsNow(const WorkPool* pool);

// Runs fn for parts 0 .. partCount - 1 and returns when all are done. A null
// pool runs them one after another on the calling thread.
void WorkPool_Run(WorkPool* pool, int32_t partCount, WorkFn fn, void* context);

}  // namespace ka
