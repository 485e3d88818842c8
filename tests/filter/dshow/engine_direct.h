// The engine driven directly, without DirectShow: the reference that the
// filter's output in a graph is compared with byte for byte. The records come
// from the same configuration text and input type the filter is given.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/kvproc.h"
#include "filter/config_document.h"
#include "filter/config_keywords.h"
#include "filter/config_replace.h"
#include "filter/engine_config.h"
#include "filter/input_format.h"
#include "filter/output_media_type.h"
#include "filter/picture_planes.h"
#include "platform/dshow/media_type.h"

namespace katest {

// One picture the engine delivered. Its data is the very buffer that AllocOutput made, as large as
// a sample of the output type.
struct DirectFrame {
  std::vector<BYTE> data;
  int64_t start = 0, duration = 0;
  uint32_t flags = 0;
  int32_t fieldMode = 0;
};

// Runs one stream through the engine: Start, then Push for each picture, with ChangeInput between
// pushes if the type changes, then End and Frames. The engine gets this object's address for its
// callbacks, so the object must stay in place while the engine lives; the mutex member already
// rules out copying and moving.
class EngineDirect {
 public:
  // Runs before the members are destroyed, so callbacks made during the shutdown still find the
  // mutex, the frame list and the output type.
  ~EngineDirect() { Kvproc_Destroy(engine_); }

  // False when the records cannot be made or the engine refuses them.
  bool Start(const std::string& config, const CMediaType& input, int32_t allocatorBuffers = 4) {
    KeywordTables tables;
    if (FAILED(ReplaceConfigFromText(tables, config.c_str(), &doc_))) return false;
    return SetInput(input, allocatorBuffers, tables);
  }

  // A new input type, as a format change mid-stream.
  bool ChangeInput(const CMediaType& input) {
    // Push lays out its pictures by this type and the crop stored below, so both must belong to
    // the same input. The document from Start is read again because the crop is worked out for
    // each input type.
    input_ = input;
    int32_t cx = 0, cy = 0;
    if (FAILED(BuildInputFormat(&format_, &input_, &doc_, &cx, &cy))) return false;
    cropX_ = cx;
    cropY_ = cy;
    return Kvproc_SetInputFormat(engine_, &format_) == 0;
  }

  bool Push(const std::vector<BYTE>& picture, REFERENCE_TIME start, REFERENCE_TIME stop,
            int32_t fieldMode = 0) {
    // The engine keeps the picture beyond this call, so it gets a heap copy of its own, which
    // ReleaseInput deletes. If the planes cannot be laid out, the copy never reaches the engine
    // and has to be deleted here.
    auto* copy = new std::vector<BYTE>(picture);
    BufferDescriptor d = {};
    if (!FillPicturePlanes(&d, copy->data(), copy->size(), &input_, true, cropX_, cropY_)) {
      delete copy;
      return false;
    }
    d.sample = copy;
    d.flags = BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DURATION_VALID;
    d.fieldMode = fieldMode;
    // Converts DirectShow's 100 ns units to 27 MHz ticks: a start of 400000, or 40 ms, becomes
    // 1080000. Multiplying first keeps the precision: 333333 gives 899999, while dividing first
    // would give 899991.
    d.startTime = start * 27 / 10;
    d.duration = (stop - start) * 27 / 10;
    return Kvproc_Receive(engine_, &d) == 0;
  }

  // To be called after the last Push and before Frames, so that pictures the engine still holds
  // are delivered. The marker carries no data because MarkerDone ignores it.
  void End() {
    Kvproc_PushMarker(engine_, nullptr, nullptr);
    Kvproc_EndFlush(engine_);
  }

  std::vector<DirectFrame> Frames() {
    // DeliverOutput appends under the same lock, so the caller gets a consistent copy even if the
    // engine is still delivering.
    std::lock_guard<std::mutex> l(m_);
    return frames_;
  }

 private:
  bool SetInput(const CMediaType& input, int32_t allocatorBuffers, const KeywordTables& tables) {
    VideoFormat out;
    ProcessingConfig config;
    EngineOptions options;
    if (FAILED(ConfigToEngineRecords(tables, doc_, allocatorBuffers, 2, &out, &config, &options)))
      return false;
    CMediaType outType;
    if (!BuildOutputMediaType(&outType, doc_)) return false;
    // Must be set before the engine exists, because AllocOutput takes its buffer size and layout
    // from it.
    outType_ = outType;
    EngineCallbacks cb = {ReleaseInput, DeliverOutput, AllocOutput, MarkerDone, this};
    // Stored at once, so that the destructor also disposes of an engine whose output setup fails
    // on the next line.
    engine_ = Kvproc_Create(&cb, &options);
    if (!engine_ || Kvproc_SetOutput(engine_, &out, &config) != 0) return false;
    return ChangeInput(input);
  }

  static void ReleaseInput(void*, void* sample) { delete static_cast<std::vector<BYTE>*>(sample); }
  static bool AllocOutput(void* user, BufferDescriptor* d) {
    auto* self = static_cast<EngineDirect*>(user);
    // One new buffer per output picture. It travels through the engine as the descriptor's sample
    // and comes back in DeliverOutput, which takes it over; only a failed layout is cleaned up
    // here.
    auto* buffer = new std::vector<BYTE>(self->outType_.GetSampleSize());
    size_t bytes = 0;
    if (!FillPicturePlanes(d, buffer->data(), buffer->size(), &self->outType_, false, 0, 0,
                           &bytes)) {
      delete buffer;
      return false;
    }
    d->sample = buffer;
    return true;
  }
  static bool DeliverOutput(void* user, void* sample, int dropped) {
    auto* self = static_cast<EngineDirect*>(user);
    // Takes ownership before anything else, so the buffer is freed on every way out, including for
    // a dropped picture, which is not recorded but still answered with true.
    std::unique_ptr<std::vector<BYTE>> buffer(static_cast<std::vector<BYTE>*>(sample));
    if (!buffer) return false;
    if (!dropped) {
      std::lock_guard<std::mutex> l(self->m_);
      DirectFrame f;
      f.data = std::move(*buffer);
      self->frames_.push_back(std::move(f));
    }
    return true;
  }
  static void MarkerDone(void*, void*, const int64_t*) {}

  TiXmlDocument doc_;
  CMediaType input_, outType_;
  VideoFormat format_ = {};
  int32_t cropX_ = 0, cropY_ = 0;
  KvprocEngine* engine_ = nullptr;
  std::mutex m_;
  std::vector<DirectFrame> frames_;
};

}  // namespace katest
