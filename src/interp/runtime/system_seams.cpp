/*
 * Answers the interpolator's processor-count, timer-period and start-failure queries from one
 * process-wide record that tests fill. With the record at its zero defaults, the first two go to
 * the platform and no start step fails.
 */
#include "interp/runtime/system_seams.h"

#include <windows.h>
#include <mmsystem.h>

#include "interp/runtime/tweener_testing.h"
#include "platform/sync/work_pool.h"

namespace {

TweenerTestSeams g_seams;
// Fallible start steps seen since the failure point was set.
int32_t g_start_steps;

}  // namespace

TweenerTestSeams& TweenerTestingSeams() { return g_seams; }

void TweenerResetTestSeams() {
  g_seams = TweenerTestSeams{};
  g_start_steps = 0;
}

int32_t TweenerProcessorCount() {
  if (g_seams.processor_count > 0) return g_seams.processor_count;
  return ka::ProcessorCount();
}

uint32_t TweenerTimeBeginPeriod(uint32_t period) {
  ++g_seams.time_begin_calls;
  if (g_seams.replace_time_begin) return g_seams.time_begin_result;
  return timeBeginPeriod(period);
}

void TweenerTimeEndPeriod(uint32_t period) {
  ++g_seams.time_end_calls;
  if (!g_seams.replace_time_begin) timeEndPeriod(period);
}

bool TweenerStartStepFails() {
  if (g_seams.fail_start_at <= 0) return false;
  // With fail_start_at at 3, the first two calls return false, the third true and later ones false
  // again.
  return ++g_start_steps == g_seams.fail_start_at;
}
