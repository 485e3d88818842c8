/*
 * Plays the part of an enlarging library behind three different method tables and logs how it is
 * driven. A factory makes an object; its Initialize fixes the picture size, submitted pictures are
 * copied into a queue, and Fetch takes the oldest and writes it at twice the width and height. The
 * log, planned failures, call counts and fetch delay are globals under one mutex, apart from the
 * objects, so a test can still read the calls after an object is deleted. Failures and delays must
 * be set before the calls they are meant for.
 */
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "aisr/plugin/plugin_abi.h"
#include "test_plugin_control.h"

namespace {

struct Failure {
  int32_t kind, slot, nth;
  HRESULT code;
};

std::mutex g_mutex;
std::vector<TestPluginCall> g_calls;
std::vector<Failure> g_failures;
// Indexed by kind, then slot. The factory's slot is -1 and has no column, so Record neither counts
// factory calls nor lets them fail.
int32_t g_counts[3][8];
int32_t g_fetchDelay = 0;

// Records the call; its result is `normal` unless a failure is due.
HRESULT Record(int32_t kind, int32_t slot, std::initializer_list<int32_t> args, HRESULT normal) {
  std::lock_guard<std::mutex> lock(g_mutex);
  TestPluginCall call = {};
  call.kind = kind;
  call.slot = slot;
  call.thread = GetCurrentThreadId();
  // The record holds eight arguments, and Marlin's Initialize fills all eight; a longer list would
  // overrun it.
  for (int32_t a : args) call.args[call.argCount++] = a;
  call.result = normal;
  if (slot >= 0) {
    // Counting comes before the comparison, so the first call is number 1. If two planned failures
    // match, the later entry gives the code.
    const int32_t n = ++g_counts[kind][slot];
    for (const Failure& f : g_failures)
      if (f.kind == kind && f.slot == slot && f.nth == n) call.result = f.code;
  }
  g_calls.push_back(call);
  return call.result;
}

// In a 64-bit build only the low 32 bits survive, so the number can't be turned back into a
// pointer.
int32_t Number(const void* p) { return int32_t(reinterpret_cast<uintptr_t>(p)); }

// Pictures in submission order; the result is made at fetch.
class Pictures {
 public:
  // Takes no lock, so it must finish before another thread stages or takes a picture.
  HRESULT Init(uint32_t w, uint32_t h) {
    width_ = w;
    height_ = h;
    return S_OK;
  }
  // Expects rows without gaps, four bytes a pixel: 64x48 reads 12288 bytes. A second call before
  // Commit replaces the staged picture.
  void Stage(const uint8_t* in) {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.assign(in, in + size_t(width_) * height_ * 4);
  }
  void Commit() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(staged_));
    // A moved-from vector has no guaranteed content; clearing makes it surely empty.
    staged_.clear();
  }
  void DropStaged() {
    std::lock_guard<std::mutex> lock(mutex_);
    staged_.clear();
  }
  // Takes the oldest picture; writes it enlarged when out is given.
  bool Take(uint8_t* out) {
    std::vector<uint8_t> in;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (queue_.empty()) return false;
      // Swapped out under the lock so that the slow enlarging below doesn't hold up a submit.
      in.swap(queue_.front());
      queue_.pop_front();
    }
    if (!out) return true;
    const uint32_t ow = width_ * 2;
    // With width 64, output pixel (5, 3) comes from input pixel (2, 1): byte (64 + 2) * 4 = 264 is
    // copied to byte (3 * 128 + 5) * 4 = 1556.
    for (uint32_t y = 0; y < height_ * 2; ++y)
      for (uint32_t x = 0; x < ow; ++x)
        std::memcpy(out + (size_t(y) * ow + x) * 4, &in[(size_t(y / 2) * width_ + x / 2) * 4], 4);
    return true;
  }

 private:
  std::mutex mutex_;
  uint32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> staged_;
  std::deque<std::vector<uint8_t>> queue_;
};

// A planned failure still removes the oldest picture, so later fetches stay paired with their own.
// An empty queue returns E_UNEXPECTED, though the log already says S_OK.
HRESULT DoFetch(int32_t kind, int32_t slot, Pictures& pictures, uint8_t* out) {
  int32_t delay;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    delay = g_fetchDelay;
  }
  // Sleeps without the lock, so other threads' calls are logged meanwhile and this fetch is logged
  // only after the wait.
  if (delay) Sleep(DWORD(delay));
  const HRESULT r = Record(kind, slot, {Number(out)}, S_OK);
  const bool had = pictures.Take(SUCCEEDED(r) ? out : nullptr);  // consumed either way
  if (FAILED(r)) return r;
  return had ? S_OK : E_UNEXPECTED;
}

// A failed submit stores nothing, so no fetch is owed for it.
HRESULT DoSubmit(int32_t kind, int32_t slot, Pictures& pictures, const uint8_t* in, bool commit) {
  const HRESULT r = Record(kind, slot, {Number(in)}, S_OK);
  if (FAILED(r)) return r;
  pictures.Stage(in);
  if (commit) pictures.Commit();
  return r;
}

// Submit only stages; the picture can be fetched once Run has queued it, and a failed Run drops
// it.
class TestMarlin final : public MarlinPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    Record(kTestMarlin, 0, {flags}, S_OK);
    // Bit 0 asks for the memory to be released; without it the call is only logged.
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t w, uint32_t h, int32_t a, int32_t b, int32_t one,
                                      const LUID* adapter) override {
    const HRESULT r = Record(kTestMarlin, 1,
                             {int32_t(w), int32_t(h), a, b, one, Number(adapter),
                              adapter ? int32_t(adapter->LowPart) : 0, adapter ? adapter->HighPart : 0},
                             S_OK);
    return FAILED(r) ? r : pictures_.Init(w, h);
  }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* out) override { return DoFetch(kTestMarlin, 2, pictures_, out); }
  HRESULT AISR_PLUGIN_CALL Unused3() override { return Record(kTestMarlin, 3, {}, E_NOTIMPL); }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* in) override {
    return DoSubmit(kTestMarlin, 4, pictures_, in, false);
  }
  HRESULT AISR_PLUGIN_CALL Unused5() override { return Record(kTestMarlin, 5, {}, E_NOTIMPL); }
  HRESULT AISR_PLUGIN_CALL Run() override {
    const HRESULT r = Record(kTestMarlin, 6, {}, S_OK);
    if (FAILED(r))
      pictures_.DropStaged();
    else
      pictures_.Commit();
    return r;
  }

 private:
  Pictures pictures_;
};

class TestHeron final : public HeronPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    Record(kTestHeron, 0, {flags}, S_OK);
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t w, uint32_t h, int32_t model, int32_t one) override {
    const HRESULT r = Record(kTestHeron, 1, {int32_t(w), int32_t(h), model, one}, S_OK);
    return FAILED(r) ? r : pictures_.Init(w, h);
  }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* out) override { return DoFetch(kTestHeron, 2, pictures_, out); }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* in) override {
    return DoSubmit(kTestHeron, 3, pictures_, in, true);
  }

 private:
  Pictures pictures_;
};

class TestPlover final : public PloverPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    Record(kTestPlover, 0, {flags}, S_OK);
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Unused1() override { return Record(kTestPlover, 1, {}, E_NOTIMPL); }
  HRESULT AISR_PLUGIN_CALL Unused2() override { return Record(kTestPlover, 2, {}, E_NOTIMPL); }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* out) override { return DoFetch(kTestPlover, 3, pictures_, out); }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t w, uint32_t h, int32_t upconv7) override {
    const HRESULT r = Record(kTestPlover, 4, {int32_t(w), int32_t(h), upconv7}, S_OK);
    return FAILED(r) ? r : pictures_.Init(w, h);
  }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* in) override {
    return DoSubmit(kTestPlover, 5, pictures_, in, true);
  }

 private:
  Pictures pictures_;
};

}  // namespace

extern "C" {

__declspec(dllexport) MarlinPlugin* __cdecl CreateMarlin() {
  Record(kTestMarlin, kTestFactorySlot, {}, S_OK);
  // Yields null when memory runs out, so no exception crosses the C interface.
  return new (std::nothrow) TestMarlin();
}
__declspec(dllexport) HeronPlugin* __cdecl CreateHeron(int32_t count, int32_t a) {
  Record(kTestHeron, kTestFactorySlot, {count, a}, S_OK);
  return new (std::nothrow) TestHeron();
}
__declspec(dllexport) PloverPlugin* __cdecl CreatePlover(int32_t a) {
  Record(kTestPlover, kTestFactorySlot, {a}, S_OK);
  return new (std::nothrow) TestPlover();
}

__declspec(dllexport) void __cdecl TestPlugin_Reset() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_calls.clear();
  g_failures.clear();
  std::memset(g_counts, 0, sizeof g_counts);
  g_fetchDelay = 0;
}
__declspec(dllexport) void __cdecl TestPlugin_Fail(int32_t kind, int32_t slot, int32_t nth,
                                                   HRESULT code) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // The count runs from the reset, not from here: after two calls of a slot, nth 3 hits the next
  // one and nth 2 no longer fires.
  g_failures.push_back({kind, slot, nth, code});
}
__declspec(dllexport) void __cdecl TestPlugin_DelayFetch(int32_t milliseconds) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fetchDelay = milliseconds;
}
__declspec(dllexport) int32_t __cdecl TestPlugin_CallCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return int32_t(g_calls.size());
}
__declspec(dllexport) bool __cdecl TestPlugin_GetCall(int32_t index, TestPluginCall* call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (index < 0 || size_t(index) >= g_calls.size()) return false;
  *call = g_calls[size_t(index)];
  return true;
}

}  // extern "C"
