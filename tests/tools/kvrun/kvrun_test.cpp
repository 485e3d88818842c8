// The graph runner as a user runs it: a small clip through the module in
// Wine's graph, into a Y4M file, into nothing ("-"), or refused with the
// reason the filter gave.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "graph/grabber_graph.h"
#include "media/test_clip.h"
#include "media/test_picture.h"
#include "media/y4m_writer.h"
#include "wine_path.h"

namespace {

struct Outcome {
  DWORD code = 0xffffffff;
  std::string output;  // stdout and stderr together
};

// Each test runs in a process of its own, beside the others: file names of
// their own keep one from reading what another is writing.
std::wstring Scratch(const wchar_t* name) {
  return kagraph::PathBesideProgram(std::to_wstring(GetCurrentProcessId()) + L"_" + name);
}

std::string Narrow(const std::wstring& w) { return std::string(w.begin(), w.end()); }

// Started with this flag, the test program hangs before any test runs: the
// command that overruns its limit in the runner's own test.
constexpr wchar_t kHangFlag[] = L"--hang-as-overrunning-child";
[[maybe_unused]] const bool g_hangs = [] {
  if (std::wcsstr(GetCommandLineW(), kHangFlag)) Sleep(INFINITE);
  return false;
}();

// Runs a command line and collects what it prints. A command still running
// after `limitMs` is terminated, and the test fails naming it.
// The output goes to a file, not a pipe: a Wine service that kvrun starts
// would inherit a pipe's end and keep it open long after kvrun has exited.
Outcome RunCommand(const std::wstring& commandLine, DWORD limitMs) {
  Outcome result;
  // A file per run, as a service may hold the last one open.
  static int runs = 0;
  const std::wstring printed = Scratch((L"kvrun_printed_" + std::to_wstring(++runs) + L".txt").c_str());
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE file = CreateFileW(printed.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return result;
  const ChildRun run = RunChild(commandLine, limitMs, file);
  CloseHandle(file);
  if (!run.started) return result;
  result.code = run.code;
  if (run.overran)
    ADD_FAILURE() << "still running after " << limitMs << " ms, terminated: " << Narrow(commandLine);
  {
    std::ifstream in(Narrow(printed), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
  }
  DeleteFileW(printed.c_str());
  return result;
}

// Runs kvrun with the module (or "none") and the arguments.
Outcome RunKvrun(const std::wstring& args, const std::wstring& module = WinePath(KA_MODULE)) {
  return RunCommand(L"\"" + WinePath(KA_KVRUN) + L"\" --module \"" + module + L"\" " + args, 60000);
}

void WriteText(const std::wstring& path, const std::string& text) {
  std::ofstream(Narrow(path), std::ios::binary) << text;
}

std::string FirstLine(const std::wstring& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string Config(int width, int num, int denom, const std::string& extra = "") {
  return "<configuration><colorspace>yv12</colorspace><resolution width=\"" +
         std::to_string(width) + "\" height=\"48\" /><framerate num=\"" + std::to_string(num) +
         "\" denom=\"" + std::to_string(denom) + "\" />" + extra + "</configuration>";
}

class Kvrun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(kamedia::WriteTestClip(Narrow(Scratch(L"kvrun_clip.avi")), kamedia::Layout::kYUY2,
                                       64, 48, 4, /*interlaced=*/false));
  }
  static void TearDownTestSuite() {
    for (const wchar_t* name : {L"kvrun_clip.avi", L"kvrun_config.xml", L"kvrun_out.y4m"})
      DeleteFileW(Scratch(name).c_str());
  }
  std::wstring Args(const std::wstring& config, const std::wstring& out) {
    return L"\"" + Scratch(L"kvrun_clip.avi") + L"\" \"" + config + L"\" " + out;
  }
};

}  // namespace

// A command that overruns its limit is terminated (the exit code is the one
// the runner ended it with, so it has ended) and the test fails naming it.
TEST(KvrunRunner, ACommandThatOverrunsIsTerminatedAndNamed) {
  wchar_t self[MAX_PATH];
  ASSERT_NE(0u, GetModuleFileNameW(nullptr, self, MAX_PATH));
  const std::wstring hang = L"\"" + std::wstring(self) + L"\" " + kHangFlag;
  Outcome run;
  EXPECT_NONFATAL_FAILURE(run = RunCommand(hang, 300), "--hang-as-overrunning-child");
  EXPECT_EQ(kChildOverranCode, run.code);
}

// The header carries the configured rate and pixel aspect as reduced
// fractions, not the rate rounded to the media type's 100 ns frame time.
TEST_F(Kvrun, Y4mHeaderCarriesTheConfiguredRateAndAspectReduced) {
  const struct {
    std::string config;
    const char* header;
  } cases[] = {
      {Config(64, 30000, 1001), "YUV4MPEG2 W64 H48 F30000:1001 Ip A1:1 C420jpeg"},
      {Config(64, 50000, 2000, "<pixelaspectratio width=\"32\" height=\"22\" />"),
       "YUV4MPEG2 W64 H48 F25:1 Ip A16:11 C420jpeg"},
  };
  const std::wstring config = Scratch(L"kvrun_config.xml"), out = Scratch(L"kvrun_out.y4m");
  for (const auto& c : cases) {
    WriteText(config, c.config);
    DeleteFileW(out.c_str());
    const Outcome run = RunKvrun(Args(config, L"\"" + out + L"\""));
    EXPECT_EQ(0u, run.code) << run.output;
    // Written frames cross the input counter.
    EXPECT_NE(std::string::npos, run.output.find("kvrun: 4 frames in, ")) << run.output;
    EXPECT_EQ(c.header, FirstLine(out)) << c.config;
  }
}

TEST_F(Kvrun, DashDiscardsTheFramesAndRefusalsSayWhy) {
  const std::wstring config = Scratch(L"kvrun_config.xml");
  WriteText(config, Config(64, 25, 1));
  // Only counted, the frames cross a graph with no input counter.
  Outcome run = RunKvrun(Args(config, L"-"));
  EXPECT_EQ(0u, run.code) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("kvrun: 4 frames out (64x48)")) << run.output;

  // The same graph without the filter: the rate the source and splitter allow.
  run = RunKvrun(Args(config, L"-"), L"none");
  EXPECT_EQ(0u, run.code) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("kvrun: 4 frames out (")) << run.output;

  WriteText(config, Config(16, 25, 1));
  run = RunKvrun(Args(config, L"-"));
  EXPECT_EQ(1u, run.code);
  EXPECT_NE(std::string::npos,
            run.output.find("(0x80070057): \"resolution\": 16 x 48 is outside 30 x 20 to 8192 x 8192"))
      << run.output;
}

TEST(Y4m, FractionsAreReduced) {
  const struct {
    uint32_t num, den, reducedNum, reducedDen;
  } cases[] = {{60000, 2002, 30000, 1001}, {192, 192, 1, 1}, {10000000, 400000, 25, 1},
               {16, 11, 16, 11}, {0, 0, 0, 0}, {7, 0, 1, 0}};
  for (const auto& c : cases) {
    uint32_t num = c.num, den = c.den;
    kamedia::ReduceFraction(&num, &den);
    EXPECT_EQ(c.reducedNum, num) << c.num << ":" << c.den;
    EXPECT_EQ(c.reducedDen, den) << c.num << ":" << c.den;
  }
}

// With --clock the graph keeps its reference clock and the renderer takes
// each frame at its time: four frames of 25 per second last at least the
// 120 ms from the first frame's start to the last one's. Both ways print
// the process's processor time.
TEST_F(Kvrun, TheClockPacesTheFramesAtTheirRate) {
  const std::wstring config = Scratch(L"kvrun_config.xml");
  WriteText(config, Config(64, 25, 1));
  for (bool clock : {false, true}) {
    SCOPED_TRACE(clock ? "with the clock" : "without a clock");
    const Outcome run = RunKvrun((clock ? L"--clock " : L"") + Args(config, L"-"));
    EXPECT_EQ(0u, run.code) << run.output;
    const size_t at = run.output.find(" s, ");
    ASSERT_NE(std::string::npos, at) << run.output;
    const double seconds = std::atof(run.output.c_str() + run.output.rfind(' ', at - 1) + 1);
    if (clock) EXPECT_GE(seconds, 0.11) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(" s of processor time")) << run.output;
  }
}

// A 3 x 3 picture: 9 luma samples, then 2 x 2 of Cb and of Cr, the last
// column and line of chroma their own.
TEST(Y4m, OddSizesKeepTheirLastChromaColumnAndLine) {
  const std::wstring wide = Scratch(L"kvrun_odd.y4m");
  const std::string path = Narrow(wide);
  kamedia::Y4mFormat format;
  format.width = format.height = 3;
  const uint8_t y[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const uint8_t cb[4] = {10, 11, 12, 13}, cr[4] = {20, 21, 22, 23};
  {
    kamedia::Y4mWriter writer;
    ASSERT_TRUE(writer.Open(path, format));
    ASSERT_TRUE(writer.WriteFrame(y, 3, cb, cr, 2));
    ASSERT_TRUE(writer.Close());
  }
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  std::string text(256, '\0');
  text.resize(fread(&text[0], 1, text.size(), f));
  fclose(f);
  DeleteFileW(wide.c_str());
  const std::string frame = "FRAME\n";
  const size_t at = text.find(frame);
  ASSERT_NE(std::string::npos, at);
  EXPECT_EQ(0u, text.find("YUV4MPEG2 W3 H3 "));
  auto bytes = [](const uint8_t* p, size_t n) { return std::string(p, p + n); };
  EXPECT_EQ(bytes(y, 9) + bytes(cb, 4) + bytes(cr, 4), text.substr(at + frame.size()));
}
