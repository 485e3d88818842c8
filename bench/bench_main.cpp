/*
 * Times each registered case and turns the outcome into a table row and an exit code. Cases enter
 * the list from static constructors before main starts. main then walks it twice: first for the
 * yardstick alone, even if the filter excludes it, so that its time is known before a ratio is
 * printed, then for the rows. Each case gets a fresh Run, so neither a time nor a failure carries
 * over.
 */
#include "bench.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace kabench {

// A function-local static is built on the first call, so registrars in other source files can use
// it whatever order their constructors run in.
std::vector<Case>& Registry() {
  static std::vector<Case> cases;
  return cases;
}

void DoNotOptimize(const void* p) { asm volatile("" : : "g"(p) : "memory"); }

void Run::Measure(const std::function<void()>& body) {
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  body();  // warm caches and lazy set-up
  // Size a batch to about 50 ms, then keep the best of five batches.
  long iters = 1;
  for (;;) {
    QueryPerformanceCounter(&t0);
    for (long i = 0; i < iters; ++i) body();
    QueryPerformanceCounter(&t1);
    double s = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    // A body of 1 ms doubles up to 64 iterations, since 32 ms is still too short. The cap ends the
    // loop for bodies too quick to reach 50 ms.
    if (s > 0.05 || iters > (1L << 24)) break;
    iters *= 2;
  }
  double best = 1e30;
  for (int batch = 0; batch < 5; ++batch) {
    QueryPerformanceCounter(&t0);
    for (long i = 0; i < iters; ++i) body();
    QueryPerformanceCounter(&t1);
    double s = double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart) / double(iters);
    if (s < best) best = s;
  }
  seconds_ = best;
}

}  // namespace kabench

int MciHqClipMain(int argc, char** argv);

int main(int argc, char** argv) {
  using namespace kabench;
  if (argc > 1 && strcmp(argv[1], "mcihq-clip") == 0) return MciHqClipMain(argc, argv);
  const char* filter = argc > 1 ? argv[1] : nullptr;
  double yardstick = 0;
  for (const Case& c : Registry()) {
    if (strcmp(c.name, kYardstick) == 0) {
      Run r;
      c.fn(r);
      yardstick = r.seconds_per_iteration();
    }
  }
  printf("%-48s %14s %10s\n", "case", "us/iter", "x copy");
  int failed = 0;
  for (const Case& c : Registry()) {
    if (filter && !strstr(c.name, filter)) continue;
    Run r;
    c.fn(r);
    double s = r.seconds_per_iteration();
    // Catches a case that returned without calling Measure, whose time is still 0; the negated
    // test also catches NaN.
    if (r.failure().empty() && !(s > 0)) r.Fail("nothing was measured");
    if (!r.failure().empty()) {
      printf("%-48s FAILED: %s\n", c.name, r.failure().c_str());
      ++failed;
      continue;
    }
    printf("%-48s %14.2f %10.2f\n", c.name, s * 1e6, yardstick > 0 ? s / yardstick : 0.0);
  }
  if (failed) printf("%d case(s) FAILED\n", failed);
  return failed ? 1 : 0;
}
