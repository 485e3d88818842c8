// Runs a test suite once per condition-variable implementation of the thread
// library: the kernel32 functions and the event-based emulation.
//
//   class MyTest : public CondSetTest {};
//   TEST_P(MyTest, Case) { ... }
//   KA_INSTANTIATE_FOR_COND_SETS(MyTest);
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/thread/ka_pthread_testing.h"

enum class CondSet { kNative, kEmulated };

inline void PrintTo(CondSet set, std::ostream* os) {
  *os << (set == CondSet::kNative ? "native" : "emulated");
}

class CondSetTest : public ::testing::TestWithParam<CondSet> {
 protected:
  void SetUp() override {
    if (GetParam() == CondSet::kNative) {
      ka::pthread_test_select_cond(nullptr);
      ASSERT_TRUE(ka::pthread_test_native_cond_in_use()) << "system lacks the kernel32 set";
    } else {
      ka::pthread_test_force_emulated_cond();
    }
  }
  // Back to the load-time choice, so suites do not leak into each other.
  void TearDown() override { ka::pthread_test_select_cond(nullptr); }
};

inline std::string CondSetName(const ::testing::TestParamInfo<CondSet>& info) {
  return info.param == CondSet::kNative ? "Native" : "Emulated";
}

#define KA_INSTANTIATE_FOR_COND_SETS(Fixture)                                       \
  INSTANTIATE_TEST_SUITE_P(CondSets, Fixture,                                        \
                           ::testing::Values(CondSet::kNative, CondSet::kEmulated), \
                           CondSetName)
