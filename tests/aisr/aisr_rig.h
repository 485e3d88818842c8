// The AI stage driven directly on a real engine's frame pool, with the test
// plug-in beside the program, and the pictures the tests check against.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "aisr/AISRProc.h"
#include "aisr/aisr_stage.h"
#include "engine/base/frame_record.h"
#include "engine/kvproc.h"
#include "host_system.h"
#include "test_plugin/test_plugin_control.h"

namespace aisrtest {

// width x height RGB32, rows packed: bytes (7x + s, 5y + 3s, (x + y) ^ s, 255).
std::vector<uint8_t> Painted(uint32_t width, uint32_t height, uint8_t seed);
// Every pixel repeated into a 2x2 block: what the test plug-in makes.
std::vector<uint8_t> Repeated2x(const std::vector<uint8_t>& picture, uint32_t width, uint32_t height);

// The calls to one kind of plug-in object, in order.
std::vector<TestPluginCall> OfKind(const std::vector<TestPluginCall>& calls, int32_t kind);


// One of the test plug-in's libraries in "AI" beside the program, loaded by
// its full path (the proxies then share the module), with its controls.
class TestPlugin {
 public:
  explicit TestPlugin(const wchar_t* fileName);
  ~TestPlugin();
  bool loaded() const { return module_ != nullptr; }
  void Reset() const { reset_(); }
  void Fail(int32_t kind, int32_t slot, int32_t nth, HRESULT code) const { fail_(kind, slot, nth, code); }
  void DelayFetch(int32_t milliseconds) const { delay_(milliseconds); }
  std::vector<TestPluginCall> Calls() const;

 private:
  HMODULE module_ = nullptr;
  TestPluginResetFn reset_ = nullptr;
  TestPluginFailFn fail_ = nullptr;
  TestPluginDelayFetchFn delay_ = nullptr;
  TestPluginCallCountFn count_ = nullptr;
  TestPluginGetCallFn get_ = nullptr;
};

struct StageSetup {
  uint32_t width = 64, height = 48;            // the frames
  uint32_t outputWidth = 128, outputHeight = 96;  // the engine's output
  int32_t model = 2, hwa = 0, hwaEngine = 0;
  uint32_t luidLow = 0;
  int32_t luidHigh = 0;
  bool threaded = false;  // an engine whose stages run on threads of their own
};

// A real engine (for its frame pool and records) and an AI stage made
// directly on it, whose deliveries are collected.
class StageRig {
 public:
  explicit StageRig(const StageSetup& setup);
  ~StageRig();
  StageRig(const StageRig&) = delete;

  // Makes a frame of the given size (the set-up's by default) painted with
  // seed, rows padding bytes apart beyond width x 4, and hands it to the
  // stage; true when the stage released the frame's reference exactly once
  // or passed it on, and every frame it made is back in the pool.
  bool Push(uint8_t seed, int32_t padding = 0, uint32_t width = 0, uint32_t height = 0);
  // An end-of-stream marker through the stage.
  void PushMarker();
  void Flush() { AisrStage_Process(stage_, nullptr); }
  void DestroyStage();
  // No frame the stage made or was given is still out.
  bool AllFramesBack() const;

  AISR::Proc& proc() { return *static_cast<AISR::Proc*>(stage_); }
  KvprocEngine* engine() const { return engine_; }
  // Delivered frames in order; each is the picture, its size and the seed.
  struct Delivered {
    uint32_t width, height;
    std::vector<uint8_t> picture;  // rows packed
    bool sameFrame;                // the pushed frame itself, unchanged
    bool marker;                   // the end-of-stream marker
    DWORD thread;                  // the thread that delivered it
  };
  // A copy: deliveries may come from a worker thread.
  std::vector<Delivered> delivered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return delivered_;
  }

 private:
  static int32_t Collect(void* context, FrameRecord* frame);

  StageSetup setup_;
  KvprocEngine* engine_ = nullptr;
  void* stage_ = nullptr;
  GenerationFormat format_ = {};
  FrameRecord* pushed_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Delivered> delivered_;
};

}  // namespace aisrtest
