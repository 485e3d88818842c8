/*
 * Paints predictable RGB32 pictures, runs them through an AISR stage and keeps copies of what
 * comes out. A push fills a pooled frame, hands it to the stage and then checks that the stage
 * gave up its reference exactly once; the stage delivers through Collect, which copies the picture
 * and releases the frame. The mutex guards the pushed frame and the delivered list, since a
 * threaded stage may deliver from a worker. The engine is made before the stage and must outlive
 * it, so teardown runs in reverse. Separately, a test plugin is loaded from the AI folder and its
 * call log read back.
 */
#include "aisr_rig.h"

#include <cstring>

#include "aisr/aisr_stage.h"

namespace aisrtest {

std::vector<uint8_t> Painted(uint32_t width, uint32_t height, uint8_t seed) {
  std::vector<uint8_t> p(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &p[(size_t(y) * width + x) * 4];
      // Values wrap at 256: x = 40 with seed 10 gives 290, stored as 34. The seed enters all three
      // colours, so pushes can be told apart.
      px[0] = uint8_t(7 * x + seed);
      px[1] = uint8_t(5 * y + 3 * seed);
      px[2] = uint8_t((x + y) ^ seed);
      px[3] = 255;
    }
  return p;
}

std::vector<uint8_t> Repeated2x(const std::vector<uint8_t>& in, uint32_t width, uint32_t height) {
  // Four times the bytes, for twice the width and height. Output pixel (5, 3) comes from input
  // pixel (2, 1).
  std::vector<uint8_t> out(in.size() * 4);
  for (uint32_t y = 0; y < 2 * height; ++y)
    for (uint32_t x = 0; x < 2 * width; ++x)
      std::memcpy(&out[(size_t(y) * 2 * width + x) * 4], &in[(size_t(y / 2) * width + x / 2) * 4], 4);
  return out;
}

std::vector<TestPluginCall> OfKind(const std::vector<TestPluginCall>& calls, int32_t kind) {
  std::vector<TestPluginCall> out;
  for (const TestPluginCall& c : calls)
    if (c.kind == kind) out.push_back(c);
  return out;
}

TestPlugin::TestPlugin(const wchar_t* fileName) {
  module_ = LoadLibraryW((ProgramFolder() + L"AI\\" + fileName).c_str());
  if (!module_) return;
  reset_ = reinterpret_cast<TestPluginResetFn>(GetProcAddress(module_, "TestPlugin_Reset"));
  fail_ = reinterpret_cast<TestPluginFailFn>(GetProcAddress(module_, "TestPlugin_Fail"));
  delay_ = reinterpret_cast<TestPluginDelayFetchFn>(GetProcAddress(module_, "TestPlugin_DelayFetch"));
  count_ = reinterpret_cast<TestPluginCallCountFn>(GetProcAddress(module_, "TestPlugin_CallCount"));
  get_ = reinterpret_cast<TestPluginGetCallFn>(GetProcAddress(module_, "TestPlugin_GetCall"));
  // A library already loaded in the process is shared and not loaded afresh, so its log may hold
  // earlier calls until it is reset.
  reset_();
}

TestPlugin::~TestPlugin() {
  if (module_) FreeLibrary(module_);
}

std::vector<TestPluginCall> TestPlugin::Calls() const {
  std::vector<TestPluginCall> calls(static_cast<size_t>(count_()));
  for (size_t i = 0; i < calls.size(); ++i) get_(int32_t(i), &calls[i]);
  return calls;
}

StageRig::StageRig(const StageSetup& setup) : setup_(setup) {
  const EngineCallbacks callbacks = {};
  const EngineOptions options = {0, setup.threaded ? -1 : 0, 0, 0};
  engine_ = Kvproc_Create(&callbacks, &options);
  VideoFormat out = {};
  out.width = int32_t(setup.outputWidth);
  out.height = int32_t(setup.outputHeight);
  out.pixelCode = PIXEL_YV12;
  ProcessingConfig config = {};
  config.aiModel = setup.model;
  config.hwa = setup.hwa;
  config.hwaEngine = setup.hwaEngine;
  config.luidLow = setup.luidLow;
  config.luidHigh = setup.luidHigh;
  Kvproc_SetOutput(engine_, &out, &config);
  format_.format.width = int32_t(setup.width);
  format_.format.height = int32_t(setup.height);
  format_.format.pixelCode = PIXEL_RGB32;
  Kvproc_SetInputFormat(engine_, &format_.format);
  stage_ = AisrStage_Create(engine_, &StageRig::Collect, this, 0);
}

StageRig::~StageRig() {
  DestroyStage();
  Kvproc_Destroy(engine_);
}

void StageRig::DestroyStage() {
  if (stage_) AisrStage_Destroy(stage_);
  // Nulled so that a test may destroy the stage early and the destructor will not do it again.
  stage_ = nullptr;
}

bool StageRig::Push(uint8_t seed, int32_t padding, uint32_t width, uint32_t height) {
  if (!width) width = setup_.width;
  if (!height) height = setup_.height;
  // A buffer wide enough for the padded rows, then the frame's own format
  // set to the picture.
  const int32_t pitch = int32_t(width * 4) + padding;
  // Rounded up to whole pixels so the buffer holds the padded row: width 10 with padding 6 gives a
  // pitch of 46 bytes, hence 12 pixels.
  format_.format.width = (pitch + 3) / 4;
  format_.format.height = int32_t(height);
  format_.generation++;
  int32_t error = 0;
  FrameRecord* frame = Frame_New(engine_, FRAME_POOLED, nullptr, &format_, &error);
  if (!frame) return false;
  frame->ownFormat.format.width = int32_t(width);
  frame->desc.lumaPitch = pitch;
  const std::vector<uint8_t> picture = Painted(width, height, seed);
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(frame->desc.plane0 + y * pitch, &picture[size_t(y) * width * 4], width * 4);
  Frame_AddRef(frame);  // ours, to see what the stage does with its own
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pushed_ = frame;
  }
  AisrStage_Process(stage_, frame);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared so that a later frame at the same address is not taken for this one.
    pushed_ = nullptr;
  }
  // Passed on, Collect took the stage's reference; otherwise the stage
  // released it. Either way ours is the last one.
  const bool once = frame->refCount == 1;
  Frame_Release(frame);
  // Unthreaded, every frame the stage made is back at once; a worker may
  // still hold enlarged ones.
  return once && (setup_.threaded || AllFramesBack());
}

// No extra reference is taken here, so the marker is the stage's to release and is not touched
// after the call.
void StageRig::PushMarker() {
  int32_t error = 0;
  FrameRecord* marker = Frame_New(engine_, FRAME_END_OF_STREAM, nullptr, &format_, &error);
  if (marker) AisrStage_Process(stage_, marker);
}

bool StageRig::AllFramesBack() const {
  for (int32_t i = 0; i < engine_->pool.count; ++i)
    if (engine_->pool.entries[i].inUse) return false;
  return true;
}

int32_t StageRig::Collect(void* context, FrameRecord* frame) {
  auto* rig = static_cast<StageRig*>(context);
  std::lock_guard<std::mutex> lock(rig->mutex_);
  Delivered d;
  d.marker = frame->type == FRAME_END_OF_STREAM;
  d.thread = GetCurrentThreadId();
  d.width = d.marker ? 0 : uint32_t(frame->format->width);
  d.height = d.marker ? 0 : uint32_t(frame->format->height);
  d.sameFrame = frame == rig->pushed_;
  const uint32_t row = d.width * 4;
  d.picture.resize(size_t(row) * d.height);
  // Rows are copied without their padding, so the result compares directly with a painted picture.
  // A frame without plane0 leaves the picture zero-filled.
  if (frame->desc.plane0)
    for (uint32_t y = 0; y < d.height; ++y)
      std::memcpy(&d.picture[size_t(y) * row], frame->desc.plane0 + size_t(y) * frame->desc.lumaPitch, row);
  rig->delivered_.push_back(std::move(d));
  // Released only after the copy, because the pool may then hand the buffer out again.
  Frame_Release(frame);
  return 0;
}

}  // namespace aisrtest
