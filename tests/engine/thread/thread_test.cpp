// Threads: creation, exit codes through join, priorities from the attribute.
#include <gtest/gtest.h>

#include "engine/thread/ka_pthread.h"

namespace {

// The code travels inside the pointer itself. On a 64-bit build -7 is sign-extended on the way in,
// and the cast back to 32 bits gives -7 again.
int32_t ReturnArgument(void* argument) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument)); }

TEST(ThreadAttr, InitAndZeroOnlySetter) {
  // Starts nonzero so that the check for 0 proves that init wrote the attribute.
  ka::KaPthreadAttr attribute = 7;
  EXPECT_EQ(ka::pthread_attr_init(&attribute), 0);
  EXPECT_EQ(attribute, 0);
  EXPECT_EQ(ka::pthread_attr_init(nullptr), 22);

  EXPECT_EQ(ka::pthread_attr_set_zero_only(&attribute, 0), 0);
  // Any value but 0 gets 129 and leaves the attribute alone, while a null attribute gets 22.
  EXPECT_EQ(ka::pthread_attr_set_zero_only(&attribute, 1), 129);
  EXPECT_EQ(ka::pthread_attr_set_zero_only(&attribute, -1), 129);
  EXPECT_EQ(attribute, 0);
  EXPECT_EQ(ka::pthread_attr_set_zero_only(nullptr, 0), 22);
}

TEST(Thread, JoinReturnsTheRoutineResult) {
  for (int32_t code : {0, 42, -7}) {
    ka::KaPthreadThread thread = {};
    ASSERT_EQ(ka::pthread_create(&thread, nullptr, &ReturnArgument,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(code))), 0);
    EXPECT_NE(thread.handle, nullptr);
    EXPECT_NE(thread.id, 0u);
    // Differs from all three codes, so a join that stored nothing cannot pass, not even for code
    // 0.
    int32_t exitCode = 12345;
    EXPECT_EQ(ka::pthread_join(thread, &exitCode), 0);
    EXPECT_EQ(exitCode, code);
  }
  ka::KaPthreadThread thread = {};
  ASSERT_EQ(ka::pthread_create(&thread, nullptr, &ReturnArgument, nullptr), 0);
  // The exit code pointer is optional; joining without one still succeeds.
  EXPECT_EQ(ka::pthread_join(thread, nullptr), 0);
}

TEST(Thread, RefusesMissingRecordOrRoutine) {
  ka::KaPthreadThread thread = {};
  EXPECT_EQ(ka::pthread_create(nullptr, nullptr, &ReturnArgument, nullptr), 22);
  EXPECT_EQ(ka::pthread_create(&thread, nullptr, nullptr, nullptr), 22);
  // A zeroed record, which holds no thread handle, is refused.
  EXPECT_EQ(ka::pthread_join(ka::KaPthreadThread{}, nullptr), 22);
}

// The thread reads its own priority only after pthread_create has set it.
struct PriorityProbe {
  HANDLE gate;
  int priority;
};

int32_t ReadPriority(void* argument) {
  PriorityProbe* probe = static_cast<PriorityProbe*>(argument);
  WaitForSingleObject(probe->gate, INFINITE);
  probe->priority = GetThreadPriority(GetCurrentThread());
  return 0;
}

TEST(Thread, PriorityFollowsTheAttribute) {
  struct Case {
    ka::KaPthreadAttr attribute;
    int expected;
  };
  // Small values step around normal: -1 is below, 1 above and -5 lowest. Far values on either
  // side, -99, -500 and 20, all give time critical, so the mapping does not simply follow the
  // sign.
  const Case cases[] = {
      {0, THREAD_PRIORITY_NORMAL},   {-99, THREAD_PRIORITY_TIME_CRITICAL},
      {-500, THREAD_PRIORITY_TIME_CRITICAL}, {20, THREAD_PRIORITY_TIME_CRITICAL},
      {-5, THREAD_PRIORITY_LOWEST},  {1, THREAD_PRIORITY_ABOVE_NORMAL},
      {-1, THREAD_PRIORITY_BELOW_NORMAL},
  };
  for (const Case& c : cases) {
    // The gate is a manual-reset event that starts closed. The priority starts at -1000, which
    // matches no expected value, so a thread that never wrote its result is noticed.
    PriorityProbe probe = {CreateEventW(nullptr, TRUE, FALSE, nullptr), -1000};
    ka::KaPthreadThread thread = {};
    ASSERT_EQ(ka::pthread_create(&thread, &c.attribute, &ReadPriority, &probe), 0);
    SetEvent(probe.gate);
    // The join must come before the gate is closed and before probe goes out of scope, because the
    // thread uses both.
    ASSERT_EQ(ka::pthread_join(thread, nullptr), 0);
    CloseHandle(probe.gate);
    EXPECT_EQ(probe.priority, c.expected) << "attribute " << c.attribute;
  }
}

}  // namespace
