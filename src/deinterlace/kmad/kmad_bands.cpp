#include "deinterlace/kmad/kmad_bands.h"

#include <atomic>
#include <thread>

#include "platform/sync/work_pool.h"

KmadBandPlan kmad_PlanBands(int rows, int bands, const std::function<bool(int row)>& may_start) {
  if (bands > kKmadMaxBands) bands = kKmadMaxBands;
  if (bands > rows) bands = rows;
  KmadBandPlan plan = {};
  plan.count = 1;
  plan.first[0] = 0;
  for (int b = 1; b < bands; ++b) {
    // The allowed starts are missing only towards the bottom (rows moved
    // back inside the picture): look upwards from the even split.
    int r = static_cast<int>((int64_t(rows) * b + bands / 2) / bands);
    const int prev = plan.first[plan.count - 1];
    while (r > prev && !may_start(r)) --r;
    if (r > prev) plan.first[plan.count++] = r;
  }
  plan.first[plan.count] = rows > 0 ? rows : 0;
  return plan;
}

namespace {

struct BandRun {
  KmadContext* c;
  const std::function<void(int, bool)>* band;
  std::thread::id caller;
};

void RunBand(void* context, int32_t b, int32_t) {
  const BandRun* run = static_cast<const BandRun*>(context);
  const bool on_caller = std::this_thread::get_id() == run->caller;
  (*run->band)(b, on_caller);
  // The pool's workers run other stages' kernels next.
  if (!on_caller) run->c->k.end_simd();
}

}  // namespace

void kmad_RunBands(KmadContext* c, int count, const std::function<void(int, bool)>& band) {
  if (!c->pool || c->motion_threads < 2 || count < 2) {
    for (int b = 0; b < count; ++b) band(b, true);
    return;
  }
  // The pool hands out bands as threads come free, so a thread that starts
  // late leaves its share to the others.
  BandRun run = {c, &band, std::this_thread::get_id()};
  ka::WorkPool_Run(c->pool, count, RunBand, &run);
}
