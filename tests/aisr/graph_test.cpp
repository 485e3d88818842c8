// The filter in Wine's real graph with an AI model: a 640x360 clip to
// 1280x720 goes through the plug-in beside the program (the test plug-in,
// whose call log shows it), and without plug-ins every frame still arrives,
// scaled, after one warning.
#include <gtest/gtest.h>

#include <sstream>

#include "../engine/log/log_file.h"
#include "../filter/dshow/filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "media/test_clip.h"
#include "test_plugin/test_plugin_control.h"

namespace {

constexpr int kW = 640, kH = 360, kFrames = 5;

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring s(path, n);
  return s.substr(0, s.rfind(L'\\') + 1);
}

struct RunResult {
  HRESULT hr = E_FAIL;
  int width = 0, height = 0;
  std::vector<kagraph::GrabbedSample> samples;
};

RunResult RunClip() {
  RunResult result;
  const std::wstring clip = kagraph::PathBesideProgram(L"ka_aisr_640x360.avi");
  if (!kamedia::WriteTestClip(std::string(clip.begin(), clip.end()), kamedia::Layout::kYV12, kW, kH, kFrames,
                              false))
    return result;
  HRESULT hr = S_OK;
  auto* filter = static_cast<CFilter*>(CFilter::CreateInstance(nullptr, &hr));
  filter->NonDelegatingAddRef();
  const std::string config = katest::ConfigText(
      "yv12", 2 * kW, 2 * kH, 25, 1,
      "<aisr model=\"espcn\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n");
  if (filter->SetXMLConfig(config.c_str()) == S_OK) {
    kagraph::GrabberGraph graph;
    result.hr = graph.Build(clip, {filter}, true);
    if (SUCCEEDED(result.hr)) result.hr = graph.RunToCompletion();
    const AM_MEDIA_TYPE& out = graph.grabbed_type();
    if (out.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
      const auto* v = reinterpret_cast<const VIDEOINFOHEADER2*>(out.pbFormat);
      result.width = v->bmiHeader.biWidth;
      result.height = v->bmiHeader.biHeight;
    }
    result.samples = graph.TakeSamples();
  }
  filter->NonDelegatingRelease();
  DeleteFileW(clip.c_str());
  return result;
}

void ExpectEveryFrameInOrder(const RunResult& r) {
  EXPECT_EQ(S_OK, r.hr);
  EXPECT_EQ(2 * kW, r.width);
  EXPECT_EQ(2 * kH, r.height);
  ASSERT_EQ(size_t(kFrames), r.samples.size());
  for (size_t i = 0; i < r.samples.size(); ++i) {
    EXPECT_TRUE(r.samples[i].has_time);
    EXPECT_EQ(LONGLONG(i) * 400000, r.samples[i].start) << "frame " << i;
    EXPECT_EQ(size_t(2 * kW * 2 * kH * 3 / 2), r.samples[i].data.size());
  }
}

std::vector<std::string> Warnings() {
  std::string text;
  ReadBytes(AppDataFolder() + L"\\Loka\\tvx\\kvproc.log", &text);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("[Warning] ", 0) == 0) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(AisrGraph, EspcnGoesThroughThePluginForEveryFrameInOrder) {
  kagraph::ComScope com;
  HMODULE plugin = LoadLibraryW((ProgramFolder() + L"AI\\Heron.dll").c_str());
  ASSERT_TRUE(plugin);
  auto count = reinterpret_cast<TestPluginCallCountFn>(GetProcAddress(plugin, "TestPlugin_CallCount"));
  auto get = reinterpret_cast<TestPluginGetCallFn>(GetProcAddress(plugin, "TestPlugin_GetCall"));
  ExpectEveryFrameInOrder(RunClip());
  // hwa 0: Heron, "espcn" its model 0; on a 32-bit system in 2 x 2 tiles.
  SYSTEM_INFO info = {};
  GetNativeSystemInfo(&info);
  const bool is64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64;
  const int tiles = is64 ? 1 : 4;
  int submits = 0, fetches = 0;
  std::vector<TestPluginCall> calls(static_cast<size_t>(count()));
  for (size_t i = 0; i < calls.size(); ++i) get(int32_t(i), &calls[i]);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(kTestFactorySlot, calls[0].slot);
  EXPECT_EQ(is64 ? 4 : 1, calls[0].args[0]);
  EXPECT_EQ(1, calls[1].slot);
  EXPECT_EQ(is64 ? kW : kW / 2, calls[1].args[0]);
  EXPECT_EQ(is64 ? kH : kH / 2, calls[1].args[1]);
  EXPECT_EQ(0, calls[1].args[2]);
  for (const TestPluginCall& c : calls) {
    submits += c.slot == 3;
    fetches += c.slot == 2;
  }
  EXPECT_EQ(kFrames * tiles, submits);
  EXPECT_EQ(kFrames * tiles, fetches);
  EXPECT_TRUE(Warnings().empty());
  FreeLibrary(plugin);
}

TEST(AisrGraph, WithoutThePluginsEveryFrameArrivesScaledAfterOneWarning) {
  kagraph::ComScope com;
  const std::wstring folder = ProgramFolder() + L"AI", away = ProgramFolder() + L"AI.away";
  ASSERT_TRUE(MoveFileW(folder.c_str(), away.c_str()));
  const RunResult r = RunClip();
  MoveFileW(away.c_str(), folder.c_str());
  ExpectEveryFrameInOrder(r);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("Heron.dll")) << warnings[0];
}
