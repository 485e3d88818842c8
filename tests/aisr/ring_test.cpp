// The light semaphore, the frame ring and the drain of a proxy's worker.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "aisr/ProcBase.h"
#include "aisr/light_semaphore.h"
#include "aisr/spsc_ring.h"
#include "engine/base/engine_context.h"

using namespace AISR;

namespace {

// Runs body on a thread of its own; false when it has not finished within
// the limit (a hang, not a speed: the limit is far beyond any normal run).
bool Finishes(const std::function<void()>& body, DWORD limitMs = 60000) {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread t([&] {
    body();
    SetEvent(done);
  });
  const bool finished = WaitForSingleObject(done, limitMs) == WAIT_OBJECT_0;
  if (finished)
    t.join();
  else
    t.detach();
  CloseHandle(done);
  return finished;
}

}  // namespace

TEST(LightSemaphore, AWaitThatCannotBlockLeavesTheCount) {
  LightSemaphore* s = LightSemaphore::Create(0);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Wait(0));
  EXPECT_EQ(0, s->Count());
  EXPECT_FALSE(s->Wait(2000));  // 2 ms: sleeps, times out, withdraws
  EXPECT_EQ(0, s->Count());
  s->Signal();
  s->Signal();
  EXPECT_TRUE(s->Wait(0));
  EXPECT_EQ(1, s->Count());
  EXPECT_TRUE(s->TryWait());
  EXPECT_FALSE(s->TryWait());
  EXPECT_EQ(0, s->Count());
  s->Delete();
}

// Signals against a waiter that spins, sleeps without limit, and sleeps with
// short limits and withdraws: every signal is taken exactly once.
TEST(LightSemaphore, NoSignalIsLost) {
  LightSemaphore* s = LightSemaphore::Create(0);
  ASSERT_TRUE(s);
  constexpr int kSignals = 20000;
  std::atomic<int> taken{0};
  const bool finished = Finishes([&] {
    std::thread producer([&] {
      for (int i = 0; i < kSignals; ++i) {
        s->Signal();
        if (i % 97 == 0) Sleep(1);  // let the waiter fall asleep now and then
      }
    });
    for (int i = 0; i < kSignals; ++i) {
      if (i % 3 == 0) {
        while (!s->Wait(500)) {  // half a millisecond, then withdraw and retry
        }
      } else {
        EXPECT_TRUE(s->Wait(-1));
      }
      ++taken;
    }
    producer.join();
  });
  ASSERT_TRUE(finished) << taken.load() << " of " << kSignals;
  EXPECT_EQ(0, s->Count());
  EXPECT_FALSE(s->Wait(0));
  s->Delete();
}

namespace {

// Scripted interleavings: the script runs at the semaphore's seam points, on
// whichever thread reaches them.
std::function<void(SemaphorePoint)> g_script;
void RunScript(SemaphorePoint point) { g_script(point); }

struct Script {
  explicit Script(std::function<void(SemaphorePoint)> script) {
    g_script = std::move(script);
    SetSemaphoreHookForTest(RunScript);
  }
  ~Script() {
    SetSemaphoreHookForTest(nullptr);
    g_script = nullptr;
  }
};

// The count is 0 and no token is left behind in the Win32 semaphore either:
// a wait that sleeps on it would take one.
void ExpectEmpty(LightSemaphore* s) {
  EXPECT_EQ(0, s->Count());
  EXPECT_FALSE(s->Wait(1000));
  EXPECT_EQ(0, s->Count());
}

}  // namespace

// Signals that come after the waiter gave up and before it withdraws: the
// waiter takes exactly one of them, the rest stay in the count, and nothing
// is left over in the Win32 semaphore.
TEST(LightSemaphore, SignalsWhileTheWaiterGivesUpAreTakenExactlyOnce) {
  const struct {
    int64_t timeout;  // 0: gives up at once; 2000: sleeps 2 ms first
    int signals;
    bool taken;
    int32_t left;
  } cases[] = {{0, 0, false, 0}, {0, 1, true, 0},    {0, 2, true, 1},   {0, 3, true, 2},
               {2000, 0, false, 0}, {2000, 1, true, 0}, {2000, 2, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE("timeout " + std::to_string(c.timeout) + ", " + std::to_string(c.signals) + " signals");
    LightSemaphore* s = LightSemaphore::Create(0);
    ASSERT_TRUE(s);
    bool taken;
    {
      Script script([&](SemaphorePoint point) {
        if (point == SemaphorePoint::kWaitGaveUp)
          for (int i = 0; i < c.signals; ++i) s->Signal();
      });
      taken = s->Wait(c.timeout);
    }
    EXPECT_EQ(c.taken, taken);
    EXPECT_EQ(c.left, s->Count());
    for (int i = 0; i < c.left; ++i) EXPECT_TRUE(s->TryWait());
    ExpectEmpty(s);
    s->Delete();
  }
}

// A signal has counted its token but not yet released it when the waiter
// withdraws: the waiter sees the count, keeps retrying until the release
// comes, and takes that one token. The signal comes after the waiter gave
// up, or while it sleeps (counted then, released only once it timed out).
TEST(LightSemaphore, AWithdrawTakesTheTokenOfASignalStillReleasing) {
  const struct {
    int64_t timeout;
    bool duringSleep;
  } cases[] = {{0, false}, {2000, false}, {20000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.timeout << (c.duringSleep ? " during the sleep" : ""));
    LightSemaphore* s = LightSemaphore::Create(0);
    ASSERT_TRUE(s);
    HANDLE counted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE gaveUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE retried = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread signaller;
    std::atomic<int> retries{0};
    bool taken = false;
    bool finished;
    {
      Script script([&](SemaphorePoint point) {
        switch (point) {
          case SemaphorePoint::kWaitGaveUp:
            SetEvent(gaveUp);
            if (!c.duringSleep) signaller = std::thread([&] { s->Signal(); });
            WaitForSingleObject(counted, INFINITE);
            break;
          case SemaphorePoint::kSignalCounted:
            SetEvent(counted);
            if (c.duringSleep) WaitForSingleObject(gaveUp, INFINITE);
            WaitForSingleObject(retried, INFINITE);
            break;
          case SemaphorePoint::kWithdrawRetry:
            ++retries;
            SetEvent(retried);
            break;
        }
      });
      if (c.duringSleep)  // once the waiter sleeps: its withdrawn token is counted
        signaller = std::thread([&] {
          while (s->Count() >= 0) Sleep(0);
          s->Signal();
        });
      finished = Finishes([&] { taken = s->Wait(c.timeout); });
      if (finished)
        signaller.join();
      else if (signaller.joinable())
        signaller.detach();  // a hang: the test fails below
    }
    ASSERT_TRUE(finished);
    EXPECT_TRUE(taken);
    EXPECT_GE(retries.load(), 1);
    ExpectEmpty(s);
    CloseHandle(counted);
    CloseHandle(gaveUp);
    CloseHandle(retried);
    s->Delete();
  }
}

// Timeouts beyond what one Win32 wait takes (2^32 - 1 ms is "for ever") still
// wait: they are not cut to some other number of milliseconds.
TEST(LightSemaphore, ALongTimeoutWaitsForTheSignal) {
  const int64_t timeouts[] = {int64_t(0xFFFFFFFFll) * 1000 + 1000, int64_t(1) << 42, INT64_MAX};
  for (int64_t timeout : timeouts) {
    SCOPED_TRACE(timeout);
    LightSemaphore* s = LightSemaphore::Create(0);
    ASSERT_TRUE(s);
    std::thread signaller([&] {
      Sleep(50);
      s->Signal();
    });
    bool taken = false;
    const bool finished = Finishes([&] { taken = s->Wait(timeout); }, 10000);
    signaller.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(taken);
    EXPECT_EQ(0, s->Count());
    s->Delete();
  }
}

TEST(SpscRing, CellsArePowersOfTwoAndTheCapacityHolds) {
  const int32_t capacities[] = {3, 5, 11};
  const uint32_t cells[] = {4, 8, 16};
  for (int i = 0; i < 3; ++i) {
    SpscRing ring;
    ASSERT_TRUE(ring.Create(capacities[i]));
    EXPECT_EQ(cells[i], ring.cells());
    EXPECT_EQ(cells[i] - 1, SpscRing_Mask(capacities[i]));
  }
  // Capacity 3: a fourth push waits until the consumer takes one.
  SpscRing ring;
  ASSERT_TRUE(ring.Create(3));
  std::atomic<int> pushed{0};
  std::thread producer([&] {
    for (intptr_t i = 1; i <= 4; ++i) {
      ring.WaitPush(reinterpret_cast<void*>(i));
      ++pushed;
    }
  });
  while (pushed.load() < 3) Sleep(1);
  Sleep(50);
  EXPECT_EQ(3, pushed.load());
  EXPECT_EQ(reinterpret_cast<void*>(1), ring.WaitPop());
  producer.join();
  EXPECT_EQ(4, pushed.load());
  for (intptr_t i = 2; i <= 4; ++i) EXPECT_EQ(reinterpret_cast<void*>(i), ring.WaitPop());
  void* none = nullptr;
  EXPECT_FALSE(ring.TryPop(&none));
}

// A million items from one producer to one consumer, in order, through 16
// cells whose indices wrap many times.
TEST(SpscRing, AMillionItemsPassInOrder) {
  SpscRing ring;
  ASSERT_TRUE(ring.Create(11));
  constexpr intptr_t kItems = 1000000;
  intptr_t wrong = 0;
  const bool finished = Finishes([&] {
    std::thread producer([&] {
      for (intptr_t i = 1; i <= kItems; ++i) ring.WaitPush(reinterpret_cast<void*>(i));
    });
    for (intptr_t i = 1; i <= kItems; ++i)
      if (ring.WaitPop() != reinterpret_cast<void*>(i)) ++wrong;
    producer.join();
  });
  ASSERT_TRUE(finished);
  EXPECT_EQ(0, wrong);
}

namespace {

// A proxy whose fetch is slow, to hold the worker busy.
class SlowProxy : public ProcBase {
 public:
  explicit SlowProxy(ProxyParams p) : ProcBase(p) {}
  ~SlowProxy() override { StopWorker(); }
  HRESULT Initialize(Config& config) override {
    if (!StartWorker(config)) return E_FAIL;
    config.asynchronous = 1;
    return S_OK;
  }
  HRESULT Receive(const uint8_t*) override { return S_OK; }
  HRESULT GetOutput(uint8_t* output) override {
    Sleep(20);
    *output = 1;
    return S_OK;
  }
};

std::atomic<int> g_delivered{0};
int32_t Count(void*, FrameRecord* frame) {
  if (frame->desc.plane0[0] == 1) ++g_delivered;
  return 0;
}

}  // namespace

TEST(ProcBase, WaitExitReturnsOnlyWhenTheBusyWorkerHasDeliveredEverything) {
  ProxyParams params = {64, 48, 128, 96, 480, 1, 3};
  SlowProxy proxy(params);
  Config config = {};
  config.deliver = &Count;
  ASSERT_EQ(S_OK, proxy.Initialize(config));
  FrameRecord frames[6] = {};
  uint8_t pictures[6] = {};
  for (int i = 0; i < 6; ++i) {
    frames[i].desc.plane0 = &pictures[i];
    proxy.ReservePlace();
    proxy.Publish(&frames[i], 0);
  }
  proxy.WaitExit();
  EXPECT_EQ(6, g_delivered.load());
  // The worker is still there for more.
  pictures[0] = 0;
  proxy.ReservePlace();
  proxy.Publish(&frames[0], 0);
  proxy.WaitExit();
  EXPECT_EQ(7, g_delivered.load());
}
