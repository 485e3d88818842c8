/*
 * Builds test pictures and textures, and records what the interpolator does with its jobs. The
 * recorder replaces the render step with a gate: a task announces its handle, waits while that
 * handle is held, then stores its worker's timing. Callbacks and tasks may arrive on other
 * threads, so one mutex guards the logs and handle sets, and one condition variable wakes every
 * kind of waiter. Call Hold before submitting the job it should stop.
 */
#include "tweener_fixture.h"

#include <windows.h>

#include <random>

namespace tweentest {

Picture::Picture(int w, int h, uint32_t fcc, int pitch, void* handle)
    : width(w), height(h), stride(pitch ? pitch : w), fourcc(fcc) {
  const int rows = fcc == TWEENER_FOURCC_NV12 ? h + (h + 1) / 2 : h + 2 * ((h + 1) / 2);
  // The 64 spare bytes follow the last row. The descriptor points into this buffer, so it must not
  // be resized afterwards.
  bytes.assign(size_t(stride) * rows + 64, 0);
  uint8_t* base = bytes.data();
  desc.plane[0] = base;
  desc.plane[1] = base + stride * h;
  // NV12 interleaves its chroma, so both pointers share one plane. Otherwise, with stride 16 and
  // height 8, plane 1 starts at 128 and plane 2 at 128 + 8 * 4 = 160.
  desc.plane[2] = fcc == TWEENER_FOURCC_NV12 ? desc.plane[1] : base + stride * h + (stride / 2) * ((h + 1) / 2);
  desc.stride = stride;
  desc.fourcc = fcc;
  desc.handle = handle;
}

void Picture::Fill(uint8_t value) { std::fill(bytes.begin(), bytes.end(), value); }

std::vector<uint8_t> Texture(int width, int height, uint32_t seed) {
  // Random values on a coarse grid, bilinearly spread: detailed enough for
  // every SAD to tell positions apart, smooth enough to have no aliasing.
  const int cell = 4;
  // Two extra nodes keep the right and lower neighbours of the last pixel inside the grid.
  const int gw = width / cell + 2, gh = height / cell + 2;
  std::mt19937 rng(seed);
  std::vector<int> grid(size_t(gw) * gh);
  for (int& g : grid) g = int(rng() % 224) + 16;
  std::vector<uint8_t> out(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int gx = x / cell, gy = y / cell, fx = x % cell, fy = y % cell;
      const int a = grid[gy * gw + gx], b = grid[gy * gw + gx + 1];
      const int c = grid[(gy + 1) * gw + gx], d = grid[(gy + 1) * gw + gx + 1];
      // The four weights sum to 16, and adding 8 rounds: a = c = 16, b = d = 32, fx = 1, fy = 0
      // gives 328 / 16 = 20.
      const int v = (a * (cell - fx) * (cell - fy) + b * fx * (cell - fy) + c * (cell - fx) * fy +
                     d * fx * fy + cell * cell / 2) / (cell * cell);
      out[size_t(y) * width + x] = uint8_t(v);
    }
  return out;
}

Recorder::Recorder() {
  caller_ = GetCurrentThreadId();
  TweenerTestingSeams().render = Render;
  TweenerTestingSeams().render_user = this;
}

Recorder::~Recorder() {
  // Opens the gate first, so that held tasks can wake.
  LetAll();
  TweenerTestingSeams().render = nullptr;
  TweenerTestingSeams().render_user = nullptr;
}

TweenerCallbacks Recorder::callbacks() { return TweenerCallbacks{Release, Complete, this}; }

std::vector<Event> Recorder::Events() {
  std::lock_guard<std::mutex> lock(mutex_);
  return events_;
}

std::vector<TaskSeen> Recorder::Tasks() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_;
}

size_t Recorder::Count(char kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Event& e : events_) n += e.kind == kind;
  return n;
}

void Recorder::Hold(void* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.insert(handle);
}

void Recorder::Let(void* handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.erase(handle);
  changed_.notify_all();
}

void Recorder::LetAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_.clear();
  changed_.notify_all();
}

// Counts from construction, not from this call, so earlier events satisfy it at once.
void Recorder::WaitFor(char kind, size_t n) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] {
    size_t k = 0;
    for (const Event& e : events_) k += e.kind == kind;
    return k >= n;
  });
}

void Recorder::WaitStarted(void* handle) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return started_.count(handle) != 0; });
}

int Recorder::Release(void* user, void* later, void*) {
  Recorder* r = static_cast<Recorder*>(user);
  std::lock_guard<std::mutex> lock(r->mutex_);
  r->events_.push_back({'r', later, 0, GetCurrentThreadId() == r->caller_});
  r->changed_.notify_all();
  return 0;
}

int Recorder::Complete(void* user, void* out, uint32_t flags) {
  Recorder* r = static_cast<Recorder*>(user);
  std::lock_guard<std::mutex> lock(r->mutex_);
  r->events_.push_back({'c', out, flags, GetCurrentThreadId() == r->caller_});
  r->changed_.notify_all();
  return 0;
}

void Recorder::Render(TweenerWorker* w, void* user) {
  Recorder* r = static_cast<Recorder*>(user);
  void* handle = w->job->out_handle;
  std::unique_lock<std::mutex> lock(r->mutex_);
  // Entered before the gate, so WaitStarted returns while the task is still held. Handles stay in
  // the set, so a reused one counts as started.
  r->started_.insert(handle);
  r->changed_.notify_all();
  // Waiting releases the mutex, which lets callbacks and Let proceed.
  r->changed_.wait(lock, [&] { return r->held_.count(handle) == 0; });
  r->tasks_.push_back({handle, w->time, w->time_base, w->timefraction_x256});
}

}  // namespace tweentest
