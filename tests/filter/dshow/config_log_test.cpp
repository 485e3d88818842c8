// What the module's log says about configurations: a refusal names the
// element or value at fault, and a keyword the filter does not know, read as
// automatic choice, gets one warning line naming it.
#include <gtest/gtest.h>

#include <string>

#include "../../engine/log/log_file.h"
#include "engine/log/logger.h"
#include "filter_rig.h"
#include "graph/com_scope.h"

using namespace katest;

namespace {

const std::wstring kLogPath = AppDataFolder() + L"\\Loka\\tvx\\kvproc.log";

// The log's lines written since the previous call.
class LogTail {
 public:
  // The process's first line may start the file afresh: it is written before
  // the tail is taken.
  LogTail() {
    g_engineLogger.Info(L"config log check");
    // Marks the end of the log at construction: the Read below drops this line and everything
    // before it.
    Read();
  }
  // Rereads the whole file and returns what lies beyond the size seen last time: with 500 bytes
  // seen and 620 present, the last 120. A file now shorter than that was started afresh and is
  // returned whole. The tests call this right after the logging call, so they rely on lines having
  // reached the file by the time that call returns.
  std::string Read() {
    std::string bytes;
    ReadBytes(kLogPath, &bytes);
    std::string fresh = bytes.size() >= seen_ ? bytes.substr(seen_) : bytes;
    seen_ = bytes.size();
    return fresh;
  }

 private:
  // Size of the file in bytes at the last Read.
  size_t seen_ = 0;
};

// Moves on by one character after a hit, so overlapping matches count too. An empty part would
// match at every position, which is why cases without a warning search for "[Warning]" instead.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::string kAisr = "<aisr model=\"none\" hwa=\"0\" hwa_engine=\"0\" luid_low=\"0\" luid_high=\"0\" />";
// Carries no method keyword, so a warning in a case that uses it comes from the case's own
// element.
const std::string kSizeAndRate = "<resolution width=\"640\" height=\"480\" /><framerate num=\"25\" denom=\"1\" />";

}  // namespace

TEST(ConfigLog, UnknownKeywordsReadAsAutomaticGetOneWarningEach) {
  // Declared before the rigs, so COM is closed only after they have released the graph and its
  // filters.
  kagraph::ComScope com;
  const struct {
    const char* name;
    std::string elements;
    std::string warning;  // empty: no warning at all
  } cases[] = {
      {"resize method", "<colorspace>yv12</colorspace><resolution width=\"640\" height=\"480\" "
                        "resizemethod=\"lanczos3\" /><framerate num=\"25\" denom=\"1\" />",
       "[Warning] KaVideoProc: \"resolution\" resizemethod \"lanczos3\" is not a known keyword; "
       "automatic choice is used"},
      {"matrix of an NV12 output", "<colorspace matrixcoefficients=\"bt2020\">nv12</colorspace>" + kSizeAndRate,
       "\"colorspace\" matrixcoefficients \"bt2020\" is not a known keyword"},
      {"matrix of a YV12 output", "<colorspace matrixcoefficients=\"bt2020\">yv12</colorspace>" + kSizeAndRate,
       "\"colorspace\" matrixcoefficients \"bt2020\" is not a known keyword"},
      {"deinterlacing method",
       kSizeAndRate + "<framestructure deinterlacemethod=\"yadif\">progressive</framestructure>",
       "\"framestructure\" deinterlacemethod \"yadif\" is not a known keyword"},
      {"rate conversion", "<resolution width=\"640\" height=\"480\" />"
                          "<framerate num=\"25\" denom=\"1\" conversionmethod=\"blend\" />",
       "\"framerate\" conversionmethod \"blend\" is not a known keyword"},
      {"known keywords", "<colorspace matrixcoefficients=\"bt709\">nv12</colorspace>"
                         "<resolution width=\"640\" height=\"480\" resizemethod=\"spline36\" />"
                         "<framerate num=\"25\" denom=\"1\" conversionmethod=\"motioncompensated\" />"
                         "<framestructure deinterlacemethod=\"bob\">progressive</framestructure>",
       ""},
      // Values that are never read warn of nothing.
      {"matrix of an RGB output", "<colorspace matrixcoefficients=\"bt2020\">rgb32</colorspace>" + kSizeAndRate,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRig rig;
    // Taken after the rig is built, so whatever is logged while the graph is set up is not counted
    // against the case.
    LogTail log;
    // An unknown keyword must not refuse the configuration; it is accepted and only logged.
    ASSERT_EQ(S_OK, rig.Configure("<configuration>" + c.elements + kAisr + "</configuration>"));
    const std::string lines = log.Read();
    if (c.warning.empty()) {
      EXPECT_EQ(0u, Count(lines, "[Warning]")) << lines;
    } else {
      EXPECT_EQ(1u, Count(lines, c.warning)) << lines;
      // The first count shows that the expected warning is there, this one that no other came with
      // it.
      EXPECT_EQ(1u, Count(lines, "[Warning]")) << lines;
    }
  }
}

TEST(ConfigLog, RefusedConfigurationsNameTheirFault) {
  kagraph::ComScope com;
  FilterRig rig;
  LogTail log;
  EXPECT_EQ(E_INVALIDARG, rig.Configure(ConfigText("yv12", 16, 480)));
  VideoProcSettings s = {};
  s.width = 640;
  s.height = 480;
  // The size is within range, which leaves the pixel aspect as the fault: 1:7 is narrower than the
  // 1:5 limit.
  s.parX = 1;
  s.parY = 7;
  s.frameRateNum = s.frameRateDen = 1;
  EXPECT_EQ(E_INVALIDARG, rig.filter->SetSettings(&s));
  // Both refusals are read at once; the method name in each line tells them apart.
  const std::string lines = log.Read();
  EXPECT_EQ(1u, Count(lines, "[Error] KaVideoProc: SetXMLConfig refused the configuration: "
                             "\"resolution\": 16 x 480 is outside 30 x 20 to 8192 x 8192"))
      << lines;
  EXPECT_EQ(1u, Count(lines, "[Error] KaVideoProc: SetSettings refused the configuration: "
                             "parX:parY 1:7 is not a ratio of positive terms from 1:5 to 5:1"))
      << lines;
}

// A start of streaming that fails writes one line naming its cause.
TEST(ConfigLog, StartFailureNamesItsCause) {
  kagraph::ComScope com;
  const struct {
    const char* name;
    const char* crop;  // set once the input is connected
    // Replaces the function that makes the engine. The crop case leaves it null and fails because
    // of its picture size alone; the other case returns no engine, which is reported as out of
    // memory.
    CFilter::EngineMaker maker;
    std::string line;
  } cases[] = {
      {"crop leaving 29 columns", "<crop left=\"0\" top=\"0\" right=\"291\" bottom=\"0\" />\n",
       nullptr,
       "[Error] KaVideoProc: streaming cannot start: input picture 29x240, pixel aspect 1:1 "
       "refused: the engine takes 30x20 to 8192x8192"},
      {"no memory for the engine", nullptr,
       +[](const EngineCallbacks*, const EngineOptions*) -> KvprocEngine* { return nullptr; },
       "[Error] KaVideoProc: streaming cannot start: the engine cannot be made: out of memory "
       "(0x8007000E)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRig rig;
    LogTail log;
    CFilter::SetEngineMakerForTesting(c.maker);
    ASSERT_EQ(S_OK, rig.ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16)));
    // The crop has to come after the input connection, since a crop leaving too little is refused
    // when connecting. Here 320 - 291 leaves 29 columns, one short of the smallest width, and the
    // failure shows only when streaming starts.
    if (c.crop) ASSERT_EQ(S_OK, rig.Configure(ConfigText("yv12", 320, 240, 25, 1, c.crop)));
    ASSERT_EQ(S_OK, rig.ConnectOutput());
    EXPECT_TRUE(FAILED(rig.control->Pause()));
    // The maker is set on the class, not on this rig, so it is put back before the next case
    // builds its own filter.
    CFilter::SetEngineMakerForTesting(nullptr);
    const std::string lines = log.Read();
    EXPECT_EQ(1u, Count(lines, c.line)) << lines;
    EXPECT_EQ(1u, Count(lines, "[Error]")) << lines;
  }
}
