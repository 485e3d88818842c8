// A small benchmark harness: QueryPerformanceCounter timing under Wine or
// Windows. Cases register themselves with KA_BENCH; the program runs them all
// (or those whose name contains the first argument) and prints the time of one
// iteration and its ratio to the yardstick case, a 1920x1080 YV12 frame copy.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace kabench {

class Run {
 public:
  // Times `body`, called repeatedly, and records the best of several batches.
  void Measure(const std::function<void()>& body);
  double seconds_per_iteration() const { return seconds_; }

  // The case could not be set up or did not do its job: the program reports
  // it as failed, with no figure, and exits non-zero.
  void Fail(const std::string& why) { failure_ = why; }
  const std::string& failure() const { return failure_; }

 private:
  double seconds_ = 0;
  std::string failure_;
};

struct Case {
  const char* name;
  void (*fn)(Run&);
};

std::vector<Case>& Registry();

struct Registrar {
  Registrar(const char* name, void (*fn)(Run&)) { Registry().push_back({name, fn}); }
};

// Keeps the compiler from discarding a result.
void DoNotOptimize(const void* p);

constexpr const char* kYardstick = "copy/yv12_1920x1080";

}  // namespace kabench

#define KA_BENCH(name_string, fn_name)                                        \
  static void fn_name(kabench::Run&);                                         \
  static kabench::Registrar fn_name##_registrar(name_string, fn_name);        \
  static void fn_name(kabench::Run& run)
