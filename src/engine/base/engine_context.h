// The engine context behind the handle the filter holds, and the frame
// records every stage passes along. Internal to the engine and its stages.
#pragma once

#include <atomic>
#include <cstdint>

#include "records/kvproc_records.h"
#include "engine/queue/blocking_queue.h"
#include "engine/thread/ka_pthread.h"

struct IKvproc_Filter;
struct KvprocEngine;
namespace ka {
class WorkPool;
}

constexpr int kEngineFrameCount = 64;
constexpr int kEnginePoolCapacity = 64;
constexpr int kEnginePaletteCapacity = 256;

// Every VideoFormat the engine hands out is followed by a generation word, so
// a stage can tell from a frame alone that its format changed.
struct GenerationFormat {
  VideoFormat format;
  int32_t generation;
};

inline int32_t Format_Generation(const VideoFormat* format) {
  return reinterpret_cast<const GenerationFormat*>(format)->generation;
}

// What the last release of a frame does.
enum FrameType : int32_t {
  FRAME_INPUT_SAMPLE = 1,   // the filter's input sample: releaseInput
  FRAME_OUTPUT_SAMPLE = 2,  // the filter's output sample: deliverOutput
  FRAME_POOLED = 3,         // a buffer of the engine's pool: back to the pool
  FRAME_TIMING_ONLY = 4,    // no pictures: nothing
  FRAME_REFERENCE = 5,      // shares another frame's pictures: release that frame
  FRAME_END_OF_STREAM = 6,  // markerDone
  FRAME_DRAIN = 7,          // nothing
};

// Scratch words that stages copy along from frame to frame.
struct FrameAnnotations {
  int32_t fieldCounter;
  int32_t inputCounter;
  int32_t doubleRatePair;
  int32_t secondOfPair;
  int64_t undividedDuration;
  // A 2x picture of the super-resolution library: source pixel x sits at 2x
  // of it, not at 2x + 1/2 as the scalers place it, so the picture lies half
  // a pixel up and left of theirs until the final scaling pass moves it.
  int32_t onDoubledGrid;
};

struct FrameRecord {
  KvprocEngine* engine;
  FrameRecord* referenced;       // FRAME_REFERENCE: the frame whose pictures are shared
  int32_t refCount;
  int32_t dropped;
  ka::KaPthreadMutex* mutexPtr;  // threaded engine only; guards refCount and dropped
  ka::KaPthreadMutex mutex;
  int32_t type;                  // FrameType
  FrameAnnotations annotations;
  BufferDescriptor desc;
  const VideoFormat* format;     // &ownFormat.format, or null
  GenerationFormat ownFormat;    // the format as it was when the frame was made
};

struct PoolEntry {
  int32_t inUse;
  uint32_t size;      // bytes of picture the buffer was made for
  void* block;        // the allocation, size + 63 bytes
  uint8_t* aligned;   // the buffer, on a 64-byte boundary
};

struct BufferPool {
  PoolEntry entries[kEnginePoolCapacity];
  int32_t count;
  ka::KaPthreadMutex* mutexPtr;  // threaded engine only
  ka::KaPthreadMutex mutex;
};

struct KvprocEngine {
  EngineCallbacks callbacks;
  int32_t reservedOption;
  int32_t threaded;
  int32_t timerPeriod;        // 1 while the system timer runs at 1 ms for us
  int32_t syncFirstStage;
  int32_t stageFlags;
  GenerationFormat input;     // generation: bumped by every input or output change
  GenerationFormat output;    // generation: bumped by every new output format
  uint32_t palette[kEnginePaletteCapacity];
  int32_t inputSet;
  int32_t outputSet;
  // The output size as it was asked for. The stages make the even picture
  // inside it (output.format); an odd last column or line is the output
  // stage's to fill.
  int32_t sampleWidth, sampleHeight;
  ProcessingConfig config;
  uint8_t borderY, borderU, borderV;
  // Written by workers, read by Kvproc_Receive without a lock.
  std::atomic<int32_t> deliveryError;
  std::atomic<int32_t> stageError;
  IKvproc_Filter* head;
  // The threaded engine's one set of workers, on which every stage splits its
  // work on a frame (null: unthreaded, one processor, or none could be made).
  ka::WorkPool* workPool;
  BufferPool pool;
  FrameRecord frames[kEngineFrameCount];
  BlockingQueue* freeQueue;
};

// A stage that failed on a frame records why; the next Kvproc_Receive reports it.
inline void Engine_SetStageError(KvprocEngine* engine, int32_t code) {
  if (code != 0) engine->stageError.store(code);
}

inline void Engine_ClearErrors(KvprocEngine* engine) {
  engine->deliveryError.store(0);
  engine->stageError.store(0);
}
