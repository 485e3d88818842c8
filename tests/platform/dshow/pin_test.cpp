/*
 * Connects a push source and a collecting sink, directly or through the pass-through transform,
 * and checks type negotiation, state changes, sample flow and the release of blocked threads. The
 * fixtures build the filters unconnected; a test connects them, starts the downstream side first,
 * pushes samples and stops. At the end each filter's last reference must bring its count to zero
 * and the number of live layer objects must be back at its starting value, so a leaked reference
 * fails the very test that caused it.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "collect_sink.h"
#include "push_source.h"
#include "test_filters.h"
#include "video_type.h"

using katest::CCollectSink;
using katest::CPushSource;
using katest::VideoType;

namespace {

// Owns test filters and checks, at the end, that nothing is left alive.
class Pins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before the first filter is made, so the check in TearDown covers both filters and
    // whatever they create.
    baseline = CBaseObject::ObjectsActive();
    src = new CPushSource;
    sink = new CCollectSink;
    // Two small buffers, so that a third request blocks.
    src->buffers = 2;
    src->bufferBytes = 4096;
    // Only the listed subtypes, the rest answered with the chosen refusal,
    // and the layer's own allocator on the input pin.
    sink->emptyTakesAll = false;
    sink->ownAllocator = false;
    // A new filter starts with a count of zero. This reference belongs to the test, and its
    // Release in TearDown has to be the last one.
    src->AddRef();
    sink->AddRef();
    src->types = {VideoType(MEDIASUBTYPE_YUY2), VideoType(MEDIASUBTYPE_UYVY),
                  VideoType(MEDIASUBTYPE_RGB24)};
  }
  void TearDown() override {
    // Stopping comes first because a pin refuses to disconnect while its filter is active. The
    // disconnects come before the releases because connected pins hold references to each other.
    src->Stop();
    sink->Stop();
    src->pin->Disconnect();
    sink->pin->Disconnect();
    EXPECT_EQ(0u, src->Release());
    EXPECT_EQ(0u, sink->Release());
    EXPECT_EQ(baseline, CBaseObject::ObjectsActive());
  }
  LONG baseline = 0;
  CPushSource* src;
  CCollectSink* sink;
};

}  // namespace

TEST_F(Pins, ReceiveConnectionRefusalsHaveExactCodes) {
  CMediaType mt = VideoType(MEDIASUBTYPE_RGB8);
  // E_FAIL, E_INVALIDARG and S_FALSE from the type check are all folded into
  // VFW_E_TYPE_NOT_ACCEPTED, while E_OUTOFMEMORY and VFW_E_INVALIDMEDIATYPE reach the caller
  // unchanged.
  struct Case { HRESULT check; HRESULT expected; } cases[] = {
      {E_FAIL, VFW_E_TYPE_NOT_ACCEPTED},     {E_INVALIDARG, VFW_E_TYPE_NOT_ACCEPTED},
      {S_FALSE, VFW_E_TYPE_NOT_ACCEPTED},    {VFW_E_TYPE_NOT_ACCEPTED, VFW_E_TYPE_NOT_ACCEPTED},
      {E_OUTOFMEMORY, E_OUTOFMEMORY},        {VFW_E_INVALIDMEDIATYPE, VFW_E_INVALIDMEDIATYPE},
  };
  for (auto& c : cases) {
    sink->refusal = c.check;
    EXPECT_EQ(c.expected, sink->pin->ReceiveConnection(src->pin, &mt)) << std::hex << c.check;
    // A refusal must leave the pin unconnected, or the next row would be answered with
    // VFW_E_ALREADY_CONNECTED.
    EXPECT_FALSE(sink->pin->IsConnected());
  }
  EXPECT_EQ(E_POINTER, sink->pin->ReceiveConnection(nullptr, &mt));
  EXPECT_EQ(E_POINTER, sink->pin->ReceiveConnection(src->pin, nullptr));
  EXPECT_EQ(VFW_E_INVALID_DIRECTION, src->pin->Connect(src->pin, nullptr));
  // The sink still refuses with the last row's VFW_E_INVALIDMEDIATYPE, yet Connect sums up the
  // failed search in a code of its own.
  EXPECT_EQ(VFW_E_NO_ACCEPTABLE_TYPES, src->pin->Connect(sink->pin, nullptr));
}

TEST_F(Pins, EnumerationOrderAndNegotiation) {
  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, src->pin->EnumMediaTypes(&e));
  AM_MEDIA_TYPE* got[4] = {};
  ULONG n = 0;
  // Four are asked for and three exist, so the call says S_FALSE and n tells how many entries are
  // valid. Each of them belongs to the caller.
  EXPECT_EQ(S_FALSE, e->Next(4, got, &n));
  ASSERT_EQ(3u, n);
  const GUID* order[] = {&MEDIASUBTYPE_YUY2, &MEDIASUBTYPE_UYVY, &MEDIASUBTYPE_RGB24};
  for (ULONG i = 0; i < n; ++i) {
    EXPECT_TRUE(IsEqualGUID(*order[i], got[i]->subtype)) << i;
    DeleteMediaType(got[i]);
  }
  EXPECT_EQ(S_OK, e->Reset());
  EXPECT_EQ(S_FALSE, e->Skip(5));
  e->Release();

  // The first of our types that the sink takes wins.
  sink->accepted = {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_UYVY};
  // The source's order decides, not the sink's list: YUY2 is refused, and UYVY stands before RGB24
  // in src->types.
  ASSERT_EQ(S_OK, src->pin->Connect(sink->pin, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_UYVY, *sink->pin->CurrentMediaType().Subtype()));
  AM_MEDIA_TYPE cmt;
  ASSERT_EQ(S_OK, src->pin->ConnectionMediaType(&cmt));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_UYVY, cmt.subtype));
  // Frees only the format block, as the structure itself is on the stack.
  FreeMediaType(cmt);
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, src->pin->Connect(sink->pin, nullptr));
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, sink->pin->ReceiveConnection(src->pin, &cmt));
  // A connected pin still answers for other types: RGB24 is in its list, YUY2 is not, and a plain
  // no comes out as S_FALSE.
  EXPECT_EQ(S_OK, sink->pin->QueryAccept(&src->types[2]));
  EXPECT_EQ(S_FALSE, sink->pin->QueryAccept(&src->types[0]));
}

TEST_F(Pins, ReconnectWhileStoppedAndDisconnectRefusedWhileRunning) {
  sink->accepted = {MEDIASUBTYPE_YUY2, MEDIASUBTYPE_RGB24};
  ASSERT_EQ(S_OK, src->pin->Connect(sink->pin, nullptr));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YUY2, *sink->pin->CurrentMediaType().Subtype()));
  ASSERT_EQ(S_OK, src->Run(0));
  ASSERT_EQ(S_OK, sink->Run(0));
  EXPECT_EQ(VFW_E_NOT_STOPPED, src->pin->Disconnect());
  EXPECT_EQ(VFW_E_NOT_STOPPED, sink->pin->Disconnect());
  ASSERT_EQ(S_OK, src->Stop());
  ASSERT_EQ(S_OK, sink->Stop());
  EXPECT_EQ(S_OK, src->pin->Disconnect());
  EXPECT_EQ(S_OK, sink->pin->Disconnect());
  // Disconnecting an unconnected pin is no error, which lets TearDown do it without asking.
  EXPECT_EQ(S_FALSE, sink->pin->Disconnect());
  // With a type given, that one is used; a free choice would have ended at YUY2 again, as above.
  ASSERT_EQ(S_OK, src->pin->Connect(sink->pin, &src->types[2]));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_RGB24, *sink->pin->CurrentMediaType().Subtype()));
}

TEST_F(Pins, StopReleasesAThreadBlockedInGetBuffer) {
  sink->accepted = {MEDIASUBTYPE_YUY2};
  ASSERT_EQ(S_OK, src->pin->Connect(sink->pin, nullptr));
  // Pausing commits the allocator; without that GetDeliveryBuffer would fail at once instead of
  // blocking.
  ASSERT_EQ(S_OK, sink->Pause());
  ASSERT_EQ(S_OK, src->Pause());
  IMediaSample *a = nullptr, *b = nullptr;
  // These two take the whole pool of two buffers, so the thread's request finds none free.
  ASSERT_EQ(S_OK, src->pin->GetDeliveryBuffer(&a, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, src->pin->GetDeliveryBuffer(&b, nullptr, nullptr, 0));
  HRESULT blocked = S_OK;
  std::thread t([&] {
    IMediaSample* c = nullptr;
    blocked = src->pin->GetDeliveryBuffer(&c, nullptr, nullptr, 0);
    if (c) c->Release();
  });
  Sleep(50);
  // Stop has to wake the waiter while a and b are still out, so it cannot depend on a buffer
  // coming back.
  ASSERT_EQ(S_OK, src->Stop());
  t.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, blocked);
  a->Release();
  b->Release();
}

namespace {
// source -> pass-through -> sink, all ours.
class Transform : public Pins {
 protected:
  void SetUp() override {
    Pins::SetUp();
    xf = new CPassThrough;
    xf->AddRef();
    sink->accepted = {MEDIASUBTYPE_YUY2};
  }
  void TearDown() override {
    xf->Stop();
    src->Stop();
    sink->Stop();
    src->pin->Disconnect();
    sink->pin->Disconnect();
    xf->Input()->Disconnect();
    xf->Output()->Disconnect();
    // Has to happen before Pins::TearDown, which counts the live objects and would find this
    // filter among them.
    EXPECT_EQ(0u, xf->Release());
    Pins::TearDown();
  }
  void Connect() {
    ASSERT_EQ(S_OK, src->pin->Connect(xf->Input(), nullptr));
    ASSERT_EQ(S_OK, xf->Output()->Connect(sink->pin, nullptr));
  }
  // Applies one state change from the sink up to the source, so each filter is ready before the
  // one that feeds it. The first failure ends the chain and is returned; filters already changed
  // stay as they are.
  HRESULT All(HRESULT (STDMETHODCALLTYPE IMediaFilter::*op)()) {
    HRESULT hr = (sink->*op)();
    if (SUCCEEDED(hr)) hr = (xf->*op)();
    if (SUCCEEDED(hr)) hr = (src->*op)();
    return hr;
  }
  CPassThrough* xf;
};
}  // namespace

TEST_F(Transform, OutputNeedsInputAndTypesFollowIt) {
  // The output offers the input's type, so it has nothing to agree on until the input is
  // connected.
  EXPECT_EQ(E_UNEXPECTED, xf->Output()->Connect(sink->pin, &src->types[0]));
  EXPECT_EQ(nullptr, xf->GetPin(2));
  IPin* p = nullptr;
  EXPECT_EQ(VFW_E_NOT_FOUND, xf->FindPin(L"Nope", &p));
  ASSERT_EQ(S_OK, xf->FindPin(L"XForm In", &p));
  p->Release();
  Connect();
  EXPECT_TRUE(xf->Output()->CurrentMediaType() == xf->Input()->CurrentMediaType());
}

TEST_F(Transform, SamplesFlowWithTimesAndFlushThenContinue) {
  Connect();
  ASSERT_EQ(S_OK, All(&IMediaFilter::Pause));
  EXPECT_EQ(1, xf->starts.load());
  for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, src->Push(i * 10, i * 10 + 10));
  ASSERT_EQ(S_OK, src->pin->DeliverBeginFlush());
  EXPECT_EQ(S_FALSE, src->Push(99, 100));  // refused while flushing
  ASSERT_EQ(S_OK, src->pin->DeliverEndFlush());
  ASSERT_EQ(S_OK, src->Push(30, 40));
  ASSERT_EQ(S_OK, src->pin->DeliverEndOfStream());
  // The sample starting at 99 is missing because it was refused; the three from before the flush
  // stay in the sink's list.
  EXPECT_EQ((std::vector<REFERENCE_TIME>{0, 10, 20, 30}), sink->Starts());
  EXPECT_EQ(1, sink->ends);
  EXPECT_EQ(1, xf->beginFlushes.load());
  EXPECT_EQ(1, xf->endFlushes.load());
  ASSERT_EQ(S_OK, All(&IMediaFilter::Stop));
  EXPECT_EQ(1, xf->stops.load());
  EXPECT_TRUE(xf->outputDecommittedAtStop);
  // Stopped: samples and end of stream are refused by the input pin.
  EXPECT_EQ(VFW_E_WRONG_STATE, xf->Input()->EndOfStream());
}

TEST_F(Transform, FailedStartStreamingFailsPauseAndLeavesFilterStopped) {
  Connect();
  xf->startResult = E_OUTOFMEMORY;
  EXPECT_EQ(E_OUTOFMEMORY, xf->Pause());
  FILTER_STATE st;
  ASSERT_EQ(S_OK, xf->GetState(0, &st));
  EXPECT_EQ(State_Stopped, st);
  // A start that failed is not paired with a StopStreaming call.
  EXPECT_EQ(0, xf->stops.load());
  xf->startResult = S_OK;
  // Run on a stopped filter starts streaming again, which makes the second of the two starts
  // counted below.
  ASSERT_EQ(S_OK, xf->Run(0));
  ASSERT_EQ(S_OK, xf->GetState(0, &st));
  EXPECT_EQ(State_Running, st);
  EXPECT_EQ(2, xf->starts.load());
}

TEST_F(Transform, StopReleasesAReceiveWaitingForAnOutputBuffer) {
  Connect();
  ASSERT_EQ(S_OK, All(&IMediaFilter::Pause));
  // Every output buffer is out, so the transform's next Receive waits for one
  // while it holds the receive lock.
  std::vector<IMediaSample*> held;
  // AM_GBF_NOWAIT makes the call fail when the pool is empty, which ends the loop; a plain request
  // would block here forever.
  for (IMediaSample* s = nullptr;
       xf->Output()->GetDeliveryBuffer(&s, nullptr, nullptr, AM_GBF_NOWAIT) == S_OK; s = nullptr)
    held.push_back(s);
  ASSERT_FALSE(held.empty());
  HRESULT pushed = S_OK;
  std::thread receive([&] { pushed = src->Push(0, 10); });
  Sleep(50);
  // Joining a thread has no time limit, so the event gives a wait that does. A deadlock then shows
  // up as a failed check, not as a hung run.
  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HRESULT stop = E_PENDING;
  std::thread stopper([&] {
    stop = xf->Stop();
    SetEvent(stopped);
  });
  const bool prompt = WaitForSingleObject(stopped, 5000) == WAIT_OBJECT_0;
  EXPECT_TRUE(prompt) << "Stop waited for the receive lock with the output still active";
  for (IMediaSample* s : held) s->Release();  // lets a stuck Stop finish
  stopper.join();
  receive.join();
  CloseHandle(stopped);
  EXPECT_EQ(S_OK, stop);
  // The waiting Receive got no buffer, so the push reports it and nothing reaches the sink.
  EXPECT_NE(S_OK, pushed);
  EXPECT_EQ(0u, sink->Count());
}
