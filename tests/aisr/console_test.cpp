// The timing switch in the registry and the console it opens. The test writes
// the value and removes the key again.
#include <gtest/gtest.h>

#include "aisr/AISRProc.h"
#include "aisr/aisr_stage.h"
#include "engine/base/performance_console.h"
#include "aisr_rig.h"

namespace {

const wchar_t kKey[] = L"software\\loka\\AISR";

int32_t Discard(void*, FrameRecord*) { return 0; }

struct Setting {
  const char* name;
  bool present;
  DWORD type;
  DWORD value;
  bool timing;
};

void Write(const Setting& s) {
  RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  if (!s.present) return;
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
  if (s.type == REG_DWORD) {
    RegSetValueExW(key, L"performancetest", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&s.value), 4);
  } else {
    const wchar_t text[] = L"1";
    RegSetValueExW(key, L"performancetest", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  }
  RegCloseKey(key);
}

// Makes a stage, reads what it decided, and destroys it again.
bool StageTiming() {
  void* stage = AisrStage_Create(nullptr, &Discard, nullptr, 0);
  const bool timing = static_cast<AISR::Proc*>(stage)->timing();
  AisrStage_Destroy(stage);
  return timing;
}

class ConsoleTest : public testing::Test {
 protected:
  void TearDown() override {
    Engine_ClosePerformanceConsole();
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
  }
};

}  // namespace

TEST_F(ConsoleTest, TheRegistrySwitch) {
  const Setting settings[] = {
      {"absent", false, 0, 0, false},
      {"zero", true, REG_DWORD, 0, false},
      {"negative", true, REG_DWORD, 0xFFFFFFFFu, false},
      {"text", true, REG_SZ, 0, false},
      {"one", true, REG_DWORD, 1, true},
  };
  for (const Setting& s : settings) {
    SCOPED_TRACE(s.name);
    Write(s);
    EXPECT_EQ(s.timing, StageTiming());
    // A console only when timing is on (and the system could give one).
    if (!s.timing) EXPECT_EQ(nullptr, Engine_PerformanceConsoleOutput());
    Engine_ClosePerformanceConsole();
  }
}

// The console window opens when this process has none yet, and the timing
// line goes to it; the process's standard output stays where it was.
TEST_F(ConsoleTest, OpensAConsoleOfItsOwnOnlyWhereThereIsNone) {
  Write({"one", true, REG_DWORD, 1, true});
  const HANDLE stdoutBefore = GetStdHandle(STD_OUTPUT_HANDLE);
  FreeConsole();  // whatever Wine gave the test program
  ASSERT_TRUE(StageTiming());
  HANDLE ours = Engine_PerformanceConsoleOutput();
  ASSERT_NE(nullptr, ours);
  AISR::PerfCounter counter = {};
  counter.frameCount = 1;
  counter.total = counter.current = 0.02;
  counter.Print("AISRPROC");  // reaches the console of our own, not the test's output
  EXPECT_EQ(stdoutBefore, GetStdHandle(STD_OUTPUT_HANDLE));
  Engine_ClosePerformanceConsole();
  EXPECT_EQ(nullptr, Engine_PerformanceConsoleOutput());

  // A process with a console of its own keeps it: no new one, no lines.
  ASSERT_TRUE(AllocConsole());
  EXPECT_TRUE(StageTiming());
  EXPECT_EQ(nullptr, Engine_PerformanceConsoleOutput());
  FreeConsole();
}

// A frame is timed from its submission to its delivery, also when a worker
// of the back-end delivers it: with every fetch held back, no frame takes
// less than the hold.
TEST_F(ConsoleTest, FramesAreTimedUntilTheirDelivery) {
  constexpr int32_t kHoldMs = 20;
  constexpr uint64_t kFrames = 4;
  Write({"one", true, REG_DWORD, 1, true});
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "unthreaded");
    aisrtest::TestPlugin plugin(L"Heron.dll");
    ASSERT_TRUE(plugin.loaded());
    plugin.DelayFetch(kHoldMs);
    aisrtest::StageSetup setup;
    setup.threaded = threaded;
    aisrtest::StageRig rig(setup);
    ASSERT_TRUE(rig.proc().timing());
    for (uint64_t f = 0; f < kFrames; ++f) EXPECT_TRUE(rig.Push(uint8_t(f)));
    rig.Flush();
    // A worker delivers only on a 64-bit system in a threaded engine.
    EXPECT_EQ(threaded && aisrtest::Is64BitSystem(), rig.proc().config().asynchronous != 0);
    const AISR::PerfCounter& perf = rig.proc().perf();
    EXPECT_EQ(kFrames, perf.frameCount);
    EXPECT_GE(perf.current, 0.75 * kHoldMs / 1000.0);
    EXPECT_GE(perf.total, kFrames * 0.75 * kHoldMs / 1000.0);
    EXPECT_EQ(kFrames, rig.delivered().size());
  }
}
