// Stage objects: threading, discarding, reset, flush and chain lifetime,
// driven with a probe stage that records what happens to it.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/base/frame_record.h"
#include "engine/base/stage_object.h"
#include "engine_harness.h"

namespace {

using namespace enginetest;

// The counters and thread ids are atomic because a stage's worker writes them while the test
// thread reads them.
struct Probe {
  int id = 0;
  std::atomic<int> frames{0};
  std::atomic<int> resets{0};
  std::atomic<int> endFlushes{0};
  std::atomic<DWORD> processThread{0};
  std::atomic<DWORD> endFlushThread{0};
  // A handle is kept because a thread id can be reused once its thread has ended, while an open
  // handle still refers to the same thread and can be waited on.
  HANDLE worker = nullptr;       // the thread that last ran process
  bool workerEndedBeforeDestroy = false;
  std::vector<int>* destroyOrder = nullptr;
};

struct ProbeStage {
  Probe* probe;
  StageDeliverFn deliver;
  void* context;
};

// The create callback has no parameter for test data, so MakeProbe sets this just before
// Kvproc_CreateStage, which calls ProbeCreate.
Probe* g_nextProbe = nullptr;  // the probe that the next create picks up

void* ProbeCreate(KvprocEngine*, StageDeliverFn deliver, void* context, int32_t) {
  return new ProbeStage{g_nextProbe, deliver, context};
}

void ProbeDestroy(void* handle) {
  ProbeStage* s = static_cast<ProbeStage*>(handle);
  Probe* p = s->probe;
  if (p->worker) {
    // A wait of zero only polls: it succeeds if the thread has already ended, which means the
    // worker was finished before destroy was called.
    p->workerEndedBeforeDestroy = WaitForSingleObject(p->worker, 0) == WAIT_OBJECT_0;
    CloseHandle(p->worker);
    p->worker = nullptr;
  }
  if (p->destroyOrder) p->destroyOrder->push_back(p->id);
  delete s;
}

int32_t ProbeProcess(void* handle, FrameRecord* frame) {
  ProbeStage* s = static_cast<ProbeStage*>(handle);
  Probe* p = s->probe;
  const DWORD self = GetCurrentThreadId();
  // exchange returns the previous id, so the handle is reopened only when the thread changes. The
  // initial 0 is not a valid thread id, so the first call opens one.
  if (p->processThread.exchange(self) != self) {
    if (p->worker) CloseHandle(p->worker);
    p->worker = OpenThread(SYNCHRONIZE, FALSE, self);
  }
  if (!frame) {
    p->resets++;
    return 0;
  }
  p->frames++;
  // Ownership of the frame moves on with this call, so the probe must not touch or release it
  // afterwards.
  return s->deliver(s->context, frame);
}

void ProbeEndFlush(void* handle) {
  Probe* p = static_cast<ProbeStage*>(handle)->probe;
  p->endFlushes++;
  p->endFlushThread = GetCurrentThreadId();
}

// The fourth hook is null and stages are still created from this descriptor, so that one is
// optional; a null process is refused, as a later test shows.
const StageDescriptor kProbe = {ProbeCreate, ProbeDestroy, ProbeProcess, nullptr, ProbeEndFlush};

IKvproc_Filter* MakeProbe(KvprocEngine* engine, Probe* probe, IKvproc_Filter* next, int threads) {
  g_nextProbe = probe;
  return Kvproc_CreateStage(engine, &kProbe, next, threads, 0);
}

class StageObjectTest : public ::testing::Test {
 protected:
  StageObjectTest() : filter(Format(PIXEL_YV12, 64, 32)), engine(filter, Mode::kThreaded) {}
  FrameRecord* Input() {
    const VideoFormat f = Format(PIXEL_YV12, 64, 32);
    return Frame_NewExternal(engine, FRAME_INPUT_SAMPLE, filter.NewInput(f, 0, 1, 0), &format,
                             nullptr);
  }
  FakeFilter filter;
  EngineHandle engine;
  GenerationFormat format = {Format(PIXEL_YV12, 64, 32), 1};
};

TEST_F(StageObjectTest, UnthreadedRunsAtOnceAndIgnoresDiscarding) {
  Probe probe;
  IKvproc_Filter* stage = MakeProbe(engine, &probe, nullptr, 0);
  ASSERT_NE(nullptr, stage);
  stage->Receive(Input());
  EXPECT_EQ(1, probe.frames.load());
  EXPECT_EQ(GetCurrentThreadId(), probe.processThread.load());
  EXPECT_EQ(1, filter.Releases(0));  // the tail released it

  stage->BeginFlush();
  stage->Receive(Input());
  EXPECT_EQ(2, probe.frames.load());
  EXPECT_EQ(0, stage->Release());
}

TEST_F(StageObjectTest, ThreadedDiscardsFromBeginFlushToReset) {
  Probe probe;
  IKvproc_Filter* stage = MakeProbe(engine, &probe, nullptr, 1);
  ASSERT_NE(nullptr, stage);
  stage->Receive(Input());
  // EndFlush waits until the queued frame has been processed; without it, the count below would
  // race with the worker.
  stage->EndFlush();
  EXPECT_EQ(1, probe.frames.load());
  EXPECT_NE(GetCurrentThreadId(), probe.processThread.load());

  stage->BeginFlush();
  stage->Receive(Input());
  stage->EndFlush();
  EXPECT_EQ(1, probe.frames.load());  // released unprocessed...
  EXPECT_EQ(1, filter.Releases(1));   // ...with its release action

  // The null of a reset reaches process even while discarding; the hooks of
  // EndFlush and Reset run on the calling thread, never on the worker.
  stage->Reset();
  EXPECT_EQ(1, probe.resets.load());
  EXPECT_EQ(3, probe.endFlushes.load());  // two EndFlush calls and the reset
  EXPECT_EQ(GetCurrentThreadId(), probe.endFlushThread.load());
  // The reset has ended the discarding, so this third input is processed and the count goes from 1
  // to 2.
  stage->Receive(Input());
  stage->EndFlush();
  EXPECT_EQ(2, probe.frames.load());
  stage->Release();
  filter.ExpectEveryInputReleasedOnce();
}

TEST_F(StageObjectTest, IncompleteDescriptorFailsAndLeavesNextAsItWas) {
  Probe tail;
  IKvproc_Filter* next = MakeProbe(engine, &tail, nullptr, 1);
  ASSERT_NE(nullptr, next);
  StageDescriptor broken = kProbe;
  broken.process = nullptr;
  EXPECT_EQ(nullptr, Kvproc_CreateStage(engine, &broken, next, 1, 0));
  EXPECT_EQ(nullptr, Kvproc_CreateStage(engine, nullptr, next, 1, 0));
  // A count of 2 here means that only the test's own reference was left, so neither failed call
  // kept one on next.
  EXPECT_EQ(2, next->AddRef());
  EXPECT_EQ(1, next->Release());
  EXPECT_EQ(0, next->Release());
}

TEST_F(StageObjectTest, ChainOfTwelveGoesHeadFirstWithEveryWorkerJoined) {
  std::vector<int> order;
  Probe probes[12];
  IKvproc_Filter* head = nullptr;
  // Built from the tail forwards, because each stage needs its successor when it is created.
  for (int i = 11; i >= 0; --i) {
    probes[i].id = i;
    probes[i].destroyOrder = &order;
    IKvproc_Filter* stage = MakeProbe(engine, &probes[i], head, 1);
    ASSERT_NE(nullptr, stage);
    // The new stage holds its own reference to its successor. Dropping the test's one leaves each
    // stage owned only by the stage ahead of it, so the single Release of the head below takes
    // down all twelve.
    if (head) head->Release();
    head = stage;
  }
  // A marker handed to the head has left the tail once EndFlush returns.
  FrameRecord* marker = Frame_New(engine, FRAME_END_OF_STREAM, nullptr, &format, nullptr);
  ASSERT_NE(nullptr, marker);
  head->Receive(marker);
  head->EndFlush();
  EXPECT_EQ(1u, filter.markers().size());
  // The marker is a frame and not the null of a reset, so each probe counts it once.
  for (const Probe& p : probes) EXPECT_EQ(1, p.frames.load());

  EXPECT_EQ(0, head->Release());
  ASSERT_EQ(12u, order.size());
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(i, order[i]);
    EXPECT_TRUE(probes[i].workerEndedBeforeDestroy) << "stage " << i;
  }
}

}  // namespace
