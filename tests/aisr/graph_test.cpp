// The filter in Wine's real graph with an AI model: a 640x360 clip to
// 1280x720 goes through the plug-in beside the program: the test plug-in in
// "AI" (its call log shows it), our own plug-ins in "TVX" once "AI" is moved
// away (both models), and without plug-ins every frame still arrives, scaled,
// after one warning.
#include <gtest/gtest.h>

#include <sstream>

#include "../engine/log/log_file.h"
#include "../filter/dshow/filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "media/test_clip.h"
#include "media/test_picture.h"
#include "host_system.h"
#include "test_plugin/test_plugin_control.h"

using aisrtest::ProgramFolder;

namespace {

constexpr int kW = 640, kH = 360, kFrames = 5;

struct RunResult {
  HRESULT hr = E_FAIL;
  int width = 0, height = 0;
  std::vector<kagraph::GrabbedSample> samples;
};

// upconv7 takes about a second a picture, several on a busy machine: its
// runs wait longer for the end of the stream.
RunResult RunClip(const char* model = "espcn") {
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
      std::string("<aisr model=\"") + model + "\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />\n");
  if (filter->SetXMLConfig(config.c_str()) == S_OK) {
    kagraph::GrabberGraph graph;
    result.hr = graph.Build(clip, {filter}, true);
    if (SUCCEEDED(result.hr))
      result.hr = graph.RunToCompletion(std::string(model) == "upconv7" ? 100000 : 20000);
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
  // hwa 0: Heron, "espcn" its model 0; on a 32-bit system in 2 x 2 tiles,
  // each with "espcn"'s reach of 4 pixels of context on every side.
  const bool is64 = aisrtest::Is64BitSystem();
  const int tiles = is64 ? 1 : 4;
  int submits = 0, fetches = 0;
  std::vector<TestPluginCall> calls(static_cast<size_t>(count()));
  for (size_t i = 0; i < calls.size(); ++i) get(int32_t(i), &calls[i]);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(kTestFactorySlot, calls[0].slot);
  EXPECT_EQ(is64 ? 4 : 1, calls[0].args[0]);
  EXPECT_EQ(1, calls[1].slot);
  EXPECT_EQ(is64 ? kW : kW / 2 + 8, calls[1].args[0]);
  EXPECT_EQ(is64 ? kH : kH / 2 + 8, calls[1].args[1]);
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

// Moves a folder beside the program out of the way for the life of the object.
class FolderAway {
 public:
  explicit FolderAway(const wchar_t* name)
      : folder_(ProgramFolder() + name), away_(folder_ + L".away") {
    moved_ = MoveFileW(folder_.c_str(), away_.c_str()) != 0;
  }
  ~FolderAway() {
    if (moved_) MoveFileW(away_.c_str(), folder_.c_str());
  }
  bool moved() const { return moved_; }

 private:
  std::wstring folder_, away_;
  bool moved_ = false;
};

// The luma plane of an output sample against the input's luma repeated 2x2:
// the enlarged picture follows its source closely.
double LumaDistance(const kagraph::GrabbedSample& sample, int frame) {
  std::vector<uint8_t> in;
  kamedia::DrawTestPicture(kamedia::Layout::kYV12, kW, kH, frame, false, in);
  double sum = 0;
  for (int y = 0; y < 2 * kH; ++y)
    for (int x = 0; x < 2 * kW; ++x)
      sum += std::abs(int(sample.data[size_t(y) * 2 * kW + x]) - int(in[size_t(y / 2) * kW + x / 2]));
  return sum / (4.0 * kW * kH);
}

TEST(AisrGraph, BothModelsGoThroughOurPlugins) {
  // Without a model's weights our plug-ins refuse it, and the stage warns.
  for (const char* file : {"/upconv7.kaw", "/espcn.kaw"})
    if (GetFileAttributesA((std::string(KA_WEIGHTS_DIR) + file).c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "plugins/weights" << file << " is not in this tree";
  kagraph::ComScope com;
  FolderAway testPlugins(L"AI");
  ASSERT_TRUE(testPlugins.moved());
  const RunResult espcn = RunClip("espcn"), upconv7 = RunClip("upconv7");
  ExpectEveryFrameInOrder(espcn);
  ExpectEveryFrameInOrder(upconv7);
  EXPECT_TRUE(Warnings().empty());
  ASSERT_EQ(espcn.samples.size(), upconv7.samples.size());
  for (size_t i = 0; i < espcn.samples.size(); ++i) {
    // The two settings of our enlarger differ; each stays close to its source.
    EXPECT_FALSE(espcn.samples[i].data == upconv7.samples[i].data) << "frame " << i;
    EXPECT_LT(LumaDistance(espcn.samples[i], int(i)), 6.0) << "frame " << i;
    EXPECT_LT(LumaDistance(upconv7.samples[i], int(i)), 6.0) << "frame " << i;
  }
}

TEST(AisrGraph, WithoutThePluginsEveryFrameArrivesScaledAfterOneWarning) {
  kagraph::ComScope com;
  FolderAway testPlugins(L"AI"), ours(L"TVX");
  ASSERT_TRUE(testPlugins.moved() && ours.moved());
  const RunResult r = RunClip();
  ExpectEveryFrameInOrder(r);
  const std::vector<std::string> warnings = Warnings();
  ASSERT_EQ(1u, warnings.size());
  EXPECT_NE(std::string::npos, warnings[0].find("Heron.dll")) << warnings[0];
  for (size_t i = 0; i < r.samples.size(); ++i) EXPECT_LT(LumaDistance(r.samples[i], int(i)), 6.0);
}
