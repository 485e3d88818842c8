// Stage objects: one per pipeline stage, chained head to tail. Each wraps the
// plain functions of its stage and, in a threaded engine, runs them on a
// worker of its own fed through a queue of one, so back-pressure travels from
// the tail to Kvproc_Receive.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "engine/base/engine_context.h"

// Hands a frame to the next stage; context is the calling stage's object.
typedef int32_t (*StageDeliverFn)(void* context, FrameRecord* frame);

struct StageDescriptor {
  // Builds the stage's state; null means failure. always is 1 only for the
  // synchronous head conversion.
  void* (*create)(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                  int32_t always);
  void (*destroy)(void* handle);
  // Takes over the caller's reference to frame. A null frame resets the stage.
  int32_t (*process)(void* handle, FrameRecord* frame);
  void (*beginFlush)(void* handle);  // may be null
  void (*endFlush)(void* handle);    // may be null
};

struct IKvproc_Filter {
  virtual ~IKvproc_Filter() {}
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual int32_t Receive(FrameRecord* frame) = 0;
  // Each acts on this object, then on the rest of the chain.
  virtual void BeginFlush() = 0;
  virtual void EndFlush() = 0;
  virtual void Reset() = 0;
};

// threads: queue capacity of a worker (0: the stage runs on the caller's thread).
IKvproc_Filter* Kvproc_CreateStage(KvprocEngine* engine, const StageDescriptor* descriptor,
                                   IKvproc_Filter* next, int32_t threads, int32_t always);

// The deliver function of every stage: next's Receive, or at the tail the
// frame's release.
int32_t Kvproc_StageDeliver(void* stageObject, FrameRecord* frame);

// Zeroed state of a stage of type T (with engine, deliver and deliverContext
// fields) as every create makes it; null without a deliver function. Freed
// with std::free.
template <typename T>
T* StageState_New(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext) {
  if (!deliver) return nullptr;
  T* stage = static_cast<T*>(std::calloc(1, sizeof(T)));
  if (!stage) return nullptr;
  stage->engine = engine;
  stage->deliver = deliver;
  stage->deliverContext = deliverContext;
  return stage;
}
