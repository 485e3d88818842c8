// Seams through which tests reach what the interpolator takes from the system
// and the render task that the next layer fills. Process-wide; a test sets
// what it needs and calls TweenerResetTestSeams when done.
#pragma once
#include <stdint.h>

struct TweenerWorker;

typedef void (*TweenerRenderHook)(TweenerWorker* worker, void* user);

struct TweenerTestSeams {
  int32_t processor_count;       // above 0: replaces the machine's processor count
  int32_t replace_time_begin;    // non-zero: timeBeginPeriod is not called ...
  uint32_t time_begin_result;    // ... and this is its result
  int32_t time_begin_calls;      // timer periods raised and ended, counted always
  int32_t time_end_calls;
  int32_t fail_start_at;         // above 0: the n-th fallible step of a thread start fails
  TweenerRenderHook render;      // runs at the start of every render task that is not dropped
  void* render_user;
};

TweenerTestSeams& TweenerTestingSeams();
void TweenerResetTestSeams();
