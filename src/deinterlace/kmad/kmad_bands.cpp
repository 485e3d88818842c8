#include "deinterlace/kmad/kmad_bands.h"

#include <atomic>
#include <thread>

#include "deinterlace/kmad/kmad_workers.h"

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

void kmad_RunBands(KmadContext* c, int count, const std::function<void(int, bool)>& band) {
  const int threads = c->motion_threads < count ? c->motion_threads : count;
  if (!c->workers || threads < 2) {
    for (int b = 0; b < count; ++b) band(b, true);
    return;
  }
  // Each run takes the next band not taken yet, so a run that starts late
  // leaves its share to the others.
  std::atomic<int> next{0};
  const std::thread::id caller = std::this_thread::get_id();
  c->workers->Run(threads - 1, [&] {
    const bool on_caller = std::this_thread::get_id() == caller;
    for (int b; (b = next.fetch_add(1, std::memory_order_relaxed)) < count;) band(b, on_caller);
    if (!on_caller) c->k.end_simd();
  });
}
