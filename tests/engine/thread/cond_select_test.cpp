// The load-time choice between the kernel32 condition variables and the
// emulation.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/thread/ka_pthread.h"
#include "engine/thread/ka_pthread_testing.h"

namespace {

const char* g_missing = nullptr;

// kernel32 as it is, except for the one function named in g_missing.
void* LookupWithout(const char* name) {
  if (g_missing && std::strcmp(name, g_missing) == 0) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name));
}

class CondSelect : public ::testing::Test {
 protected:
  void TearDown() override {
    g_missing = nullptr;
    ka::pthread_test_select_cond(nullptr);
  }
};

TEST_F(CondSelect, LoadTimeChoiceUsesKernel32WhenItHasAllFour) {
  EXPECT_TRUE(ka::pthread_test_native_cond_in_use());
}

TEST_F(CondSelect, AnyMissingFunctionKeepsTheEmulation) {
  for (const char* name : {"InitializeConditionVariable", "WakeConditionVariable",
                           "WakeAllConditionVariable", "SleepConditionVariableCS"}) {
    g_missing = name;
    ka::pthread_test_select_cond(&LookupWithout);
    EXPECT_FALSE(ka::pthread_test_native_cond_in_use()) << name;

    // Conditions made now are the emulated kind: an event in the first word.
    ka::KaPthreadCond cond = {};
    ASSERT_EQ(ka::pthread_cond_init(&cond, nullptr), 0);
    EXPECT_NE(cond.guard, nullptr) << name;
    EXPECT_EQ(ka::pthread_cond_destroy(&cond), 0);
  }
  g_missing = nullptr;
  ka::pthread_test_select_cond(&LookupWithout);
  EXPECT_TRUE(ka::pthread_test_native_cond_in_use());
  ka::pthread_static_init();
  EXPECT_TRUE(ka::pthread_test_native_cond_in_use());
}

}  // namespace
