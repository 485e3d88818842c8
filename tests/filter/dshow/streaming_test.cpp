// Streaming through the filter in Wine's graph manager, fed by the test
// source: every input format, per-sample field flags, in-band and downstream
// format changes, flushes, refusals, reconnection and repeated start-stop
// cycles. The pictures are compared byte for byte with the engine run
// directly on the same input.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine_direct.h"
#include "filter/dshow/sample_descriptor.h"
#include "filter/media_subtypes.h"
#include "filter_rig.h"
#include "graph/com_scope.h"
#include "graph/grabber_graph.h"
#include "media/test_picture.h"

using namespace katest;

namespace {

constexpr int kW = 64, kH = 48;
constexpr REFERENCE_TIME kFrameTime = 400000;

struct Streaming : ::testing::Test {
  kagraph::ComScope com;
};

struct InputFormat {
  const char* name;
  GUID subtype;
  WORD bits;
  int layout;  // kamedia::Layout, or -1 for seeded bytes
  int paletteEntries;
};

const InputFormat kFormats[] = {
    {"YUY2", MEDIASUBTYPE_YUY2, 16, int(kamedia::Layout::kYUY2), 0},
    {"UYVY", MEDIASUBTYPE_UYVY, 16, int(kamedia::Layout::kUYVY), 0},
    {"HDYC", kafilter::MEDIASUBTYPE_HDYC, 16, int(kamedia::Layout::kUYVY), 0},
    {"YV12", MEDIASUBTYPE_YV12, 12, int(kamedia::Layout::kYV12), 0},
    {"I420", kafilter::MEDIASUBTYPE_I420, 12, int(kamedia::Layout::kI420), 0},
    {"IYUV", MEDIASUBTYPE_IYUV, 12, int(kamedia::Layout::kI420), 0},
    {"NV12", MEDIASUBTYPE_NV12, 12, int(kamedia::Layout::kNV12), 0},
    {"RGB24", MEDIASUBTYPE_RGB24, 24, int(kamedia::Layout::kRGB24), 0},
    {"RGB32", MEDIASUBTYPE_RGB32, 32, int(kamedia::Layout::kRGB32), 0},
    {"RGB555", MEDIASUBTYPE_RGB555, 16, -1, 0},
    {"RGB565", MEDIASUBTYPE_RGB565, 16, -1, 0},
    {"RGB8", MEDIASUBTYPE_RGB8, 8, -1, 256},
    {"RGB4", MEDIASUBTYPE_RGB4, 4, -1, 16},
};

std::vector<DWORD> Palette(int entries) {
  std::vector<DWORD> p(entries);
  for (int i = 0; i < entries; ++i) p[i] = DWORD(i * 0x010203u * 7) & 0xFFFFFF;
  return p;
}

CMediaType TypeOf(const InputFormat& f, LONG w = kW, LONG h = kH, bool vih2 = false,
                  DWORD interlace = 0) {
  return VideoType(f.subtype, w, h, f.bits, vih2, interlace, Palette(f.paletteEntries));
}

std::vector<BYTE> Picture(const InputFormat& f, int n, LONG w = kW, LONG h = kH) {
  std::vector<BYTE> out;
  if (f.layout >= 0) {
    kamedia::DrawTestPicture(kamedia::Layout(f.layout), w, h, n, false, out);
    return out;
  }
  const LONG stride = ((w * f.bits + 31) & ~31) / 8;
  out.resize(size_t(stride) * h);
  uint32_t seed = 0x9E3779B9u * uint32_t(n + 1);
  for (BYTE& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = BYTE(seed >> 24);
  }
  return out;
}

PushOptions At(int n) { return FrameAt(n, kFrameTime); }

// Both pins connected, configured, running.
void Build(FilterRig& rig, const std::string& config, const CMediaType& in) {
  ASSERT_EQ(S_OK, rig.Start(config, in));
}

void ExpectSamePictures(const std::vector<DirectFrame>& want, const std::vector<Received>& got,
                        const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    size_t diff = 0, first = 0;
    for (size_t k = 0; k < want[i].data.size() && k < got[i].data.size(); ++k)
      if (want[i].data[k] != got[i].data[k] && !diff++) first = k;
    ASSERT_EQ(want[i].data.size(), got[i].data.size()) << what << ": frame " << i;
    ASSERT_EQ(0u, diff) << what << ": frame " << i << " differs from byte " << first;
  }
}

// One picture into the graph and into the engine run directly.
void PushBoth(FilterRig& rig, EngineDirect& direct, const std::vector<BYTE>& picture,
              const PushOptions& o, int32_t fieldMode = 0) {
  ASSERT_EQ(S_OK, rig.source->Push(picture, o));
  ASSERT_TRUE(direct.Push(picture, o.start, o.stop, fieldMode));
}

// End of stream on both sides; the graph must have delivered the engine's
// pictures. `got`, when given, receives what the graph delivered.
void FinishAndCompare(FilterRig& rig, EngineDirect& direct, const std::string& what,
                      std::vector<Received>* got = nullptr) {
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  ASSERT_TRUE(rig.sink->WaitForEnd()) << what;
  direct.End();
  std::vector<Received> received = rig.sink->Take();
  ExpectSamePictures(direct.Frames(), received, what.c_str());
  if (got) *got = std::move(received);
}

// The graph's events say, within a second, that the stream ended with
// EC_ERRORABORT carrying `reason`.
void ExpectStreamAbortedWith(FilterRig& rig, HRESULT reason) {
  IMediaEvent* events = nullptr;
  ASSERT_EQ(S_OK, rig.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events)));
  long code = 0;
  LONG_PTR param = 0;
  EXPECT_EQ(S_OK, kagraph::WaitForStreamEnd(events, 1000, &code, &param));
  EXPECT_EQ(EC_ERRORABORT, code);
  EXPECT_EQ(reason, HRESULT(param));
  events->Release();
}

// Three frames in, then a flush and a new segment; what came out goes.
void FlushAfterThreeFrames(FilterRig& rig, const InputFormat& f) {
  for (int n = 0; n < 3; ++n) ASSERT_EQ(S_OK, rig.source->Push(Picture(f, n), At(n)));
  ASSERT_EQ(S_OK, rig.source->pin->DeliverBeginFlush());
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndFlush());
  ASSERT_EQ(S_OK, rig.source->pin->DeliverNewSegment(0, MAXLONGLONG, 1.0));
  rig.sink->Take();
}

}  // namespace

TEST_F(Streaming, PausesWithTheAutomaticConfigurationAndWithASetOne) {
  FilterRig rig;
  const CMediaType in = TypeOf(kFormats[0]);
  ASSERT_EQ(S_OK, rig.ConnectInput(in));
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  EXPECT_EQ(S_OK, rig.control->Pause());
  rig.control->Stop();
  ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.Out()));
  ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.sink->pin));
  ASSERT_EQ(S_OK, rig.Configure(ConfigText("nv12", kW, kH)));
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  EXPECT_EQ(S_OK, rig.control->Pause());
}

TEST_F(Streaming, EveryInputFormatMatchesTheEngine) {
  const std::string config = ConfigText("nv12", kW, kH);
  for (const InputFormat& f : kFormats) {
    FilterRig rig;
    const CMediaType in = TypeOf(f);
    Build(rig, config, in);
    EngineDirect direct;
    ASSERT_TRUE(direct.Start(config, in)) << f.name;
    for (int n = 0; n < 4; ++n) PushBoth(rig, direct, Picture(f, n), At(n));
    std::vector<Received> got;
    FinishAndCompare(rig, direct, f.name, &got);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(REFERENCE_TIME(i) * kFrameTime, got[i].start) << f.name;
      EXPECT_EQ(S_OK, got[i].timeResult) << f.name;
    }
    EXPECT_EQ(1, rig.sink->ends);
  }
}

TEST_F(Streaming, CropRotationAndColourSpacesMatchTheEngine) {
  const std::string configs[] = {
      ConfigText("yv12", kW, kH, 25, 1, "<crop left=\"8\" top=\"4\" right=\"8\" bottom=\"4\" />\n"),
      ConfigText("nv12", kW, kH, 25, 1, "<rotate direction=\"clockwise\">180</rotate>\n"),
      ConfigText("rgb32", kW, kH),
      ConfigText("argb32", kW, kH, 25, 1, "<bordercolor r=\"255\" g=\"0\" b=\"0\" a=\"255\" />\n"),
  };
  for (const std::string& config : configs) {
    FilterRig rig;
    const CMediaType in = TypeOf(kFormats[0]);
    Build(rig, config, in);
    EngineDirect direct;
    ASSERT_TRUE(direct.Start(config, in));
    for (int n = 0; n < 3; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
    FinishAndCompare(rig, direct, config);
  }
}

TEST_F(Streaming, InterlacedInputAndOutputMatchTheEngine) {
  const CMediaType in = TypeOf(kFormats[0], kW, kH, true,
                               AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave);
  const std::string config =
      ConfigText("nv12", kW, kH, 25, 1,
                 "<framestructure dominance=\"topfieldfirst\">interlaced</framestructure>\n");
  FilterRig rig;
  Build(rig, config, in);
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, in));
  // Per-sample field flags and the field modes the engine must see for them.
  const struct {
    DWORD flags;
    int32_t mode;
  } fields[] = {{kVideoFlagField1First, 2}, {0, 3}, {kVideoFlagWeave, 0},
                {kVideoFlagRepeatField, 1}, {kVideoFlagField1First, 2}, {0, 3}};
  int n = 0;
  for (const auto& f : fields) {
    PushOptions o = At(n);
    o.typeSpecificFlags = f.flags;
    PushBoth(rig, direct, Picture(kFormats[0], n), o, f.mode);
    ++n;
  }
  std::vector<Received> got;
  FinishAndCompare(rig, direct, "interlaced", &got);
  // The output type is interlaced top field first; every sample says so.
  for (const Received& r : got) EXPECT_EQ(kVideoFlagField1First, r.typeSpecificFlags);
}

// Interlaced input for a small output: the pre-scaled frames are narrower
// than the motion-compensated deinterlacer's blocks and are deinterlaced as
// "motionadaptive" does it; the stream ends normally with every frame.
TEST_F(Streaming, MotionCompensatedDeinterlacingOfASmallOutput) {
  constexpr LONG w = 104, h = 144;
  const InputFormat& f = kFormats[3];  // YV12
  const CMediaType in = TypeOf(f, w, h, true, AMINTERLACE_IsInterlaced | AMINTERLACE_DisplayModeBobOrWeave);
  auto config = [](const char* method) {
    return ConfigText("yv12", 100, 21, 25, 1,
                      std::string("<framestructure deinterlacemethod=\"") + method +
                          "\">progressive</framestructure>\n");
  };
  std::vector<Received> runs[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k ? "motionadaptive" : "motioncompensated");
    FilterRig rig;
    Build(rig, config(k ? "motionadaptive" : "motioncompensated"), in);
    for (int n = 0; n < 4; ++n) {
      PushOptions o = At(n);
      o.typeSpecificFlags = kVideoFlagField1First;
      ASSERT_EQ(S_OK, rig.source->Push(Picture(f, n, w, h), o));
    }
    ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
    ASSERT_TRUE(rig.sink->WaitForEnd());
    runs[k] = rig.sink->Take();
  }
  ASSERT_EQ(runs[0].size(), 4u);
  ASSERT_EQ(runs[1].size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(runs[0][i].data == runs[1][i].data) << i;
}

TEST_F(Streaming, InBandTypeChangeTakesEffectOnItsSample) {
  const std::string config = ConfigText("nv12", kW, kH);
  const CMediaType yuy2 = TypeOf(kFormats[0]);
  const CMediaType uyvy = TypeOf(kFormats[1], 32, 24);
  FilterRig rig;
  Build(rig, config, yuy2);
  rig.source->types.push_back(uyvy);
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, yuy2));
  for (int n = 0; n < 6; ++n) {
    const bool changed = n >= 3;
    const std::vector<BYTE> pic = changed ? Picture(kFormats[1], n, 32, 24) : Picture(kFormats[0], n);
    PushOptions o = At(n);
    if (n == 3) {
      o.carriedType = &uyvy;
      ASSERT_TRUE(direct.ChangeInput(uyvy));
    }
    PushBoth(rig, direct, pic, o);
  }
  FinishAndCompare(rig, direct, "in-band change");
}

// A YUY2 stream running through the filter and the engine directly, with a
// 16x16 type on offer that passes the input checks but that the engine
// refuses (below its smallest picture).
struct RefusedTypeStream {
  const std::string config = ConfigText("nv12", kW, kH);
  const CMediaType yuy2 = TypeOf(kFormats[0]);
  const CMediaType tiny = TypeOf(kFormats[1], 16, 16);
  FilterRig rig;
  EngineDirect direct;
  void Start() {
    Build(rig, config, yuy2);
    rig.source->types.push_back(tiny);
    ASSERT_TRUE(direct.Start(config, yuy2));
  }
};

TEST_F(Streaming, InBandTypeTheEngineRefusesDropsItsSampleAndKeepsTheFormat) {
  // A 16x16 picture passes the input checks but is below what the engine
  // takes: the sample carrying it is dropped, and the stream goes on in the
  // format the engine holds, every later sample described with it.
  RefusedTypeStream t;
  ASSERT_NO_FATAL_FAILURE(t.Start());
  const CMediaType& tiny = t.tiny;
  FilterRig& rig = t.rig;
  EngineDirect& direct = t.direct;
  for (int n = 0; n < 6; ++n) {
    const std::vector<BYTE> pic = Picture(kFormats[0], n);
    PushOptions o = At(n);
    if (n == 3) {
      // Dropped: a failure would stop the upstream filter for good.
      o.carriedType = &tiny;
      EXPECT_EQ(S_OK, rig.source->Push(Picture(kFormats[1], n, 16, 16), o));
      continue;
    }
    PushBoth(rig, direct, pic, o);
  }
  FinishAndCompare(rig, direct, "refused in-band change");
}

// NV12 of a width that is not a multiple of 4 in samples of rows padded to
// 4 bytes, as the planar formats come: each output is the original picture.
TEST_F(Streaming, Nv12InputWithPaddedRowsIsReadAsPadded) {
  constexpr int W = 66, H = 48, kPitch = 68, kPictures = 3;
  FilterRig rig;
  Build(rig, ConfigText("yv12", W, H), VideoType(MEDIASUBTYPE_NV12, W, H, 12));
  for (int n = 0; n < kPictures; ++n) {
    std::vector<uint8_t> tight;
    kamedia::DrawTestPicture(kamedia::Layout::kNV12, W, H, n, false, tight);
    // Luma rows, then rows of Cb, Cr pairs: as many bytes as the luma's.
    std::vector<BYTE> padded(size_t(kPitch) * (H + H / 2), 0);
    for (int y = 0; y < H + H / 2; ++y)
      std::memcpy(&padded[size_t(y) * kPitch], &tight[size_t(y) * W], W);
    ASSERT_EQ(S_OK, rig.source->Push(padded, At(n)));
  }
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  ASSERT_TRUE(rig.sink->WaitForEnd());
  const std::vector<Received> got = rig.sink->Take();
  ASSERT_EQ(size_t(kPictures), got.size());
  for (int n = 0; n < kPictures; ++n) {
    std::vector<uint8_t> original;
    kamedia::DrawTestPicture(kamedia::Layout::kYV12, W, H, n, false, original);
    EXPECT_TRUE(std::vector<BYTE>(original.begin(), original.end()) == got[n].data) << n;
  }
}

TEST_F(Streaming, FlushAndNewSegmentMidStream) {
  const std::string config = ConfigText("nv12", kW, kH);
  const CMediaType in = TypeOf(kFormats[0]);
  FilterRig rig;
  Build(rig, config, in);
  FlushAfterThreeFrames(rig, kFormats[0]);
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, in));
  for (int n = 10; n < 13; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
  FinishAndCompare(rig, direct, "after the flush");
  EXPECT_EQ(1, rig.sink->flushes);
}

// Doubling the rate with the high-quality interpolator: a flush with pairs
// held and a stop with frames in flight lose nothing of what follows.
TEST_F(Streaming, HighQualityRateThroughFlushAndStop) {
  const std::string config = WithConversionMethod(ConfigText("yv12", kW, kH, 50, 1), "motioncompensated_hq");
  const CMediaType in = TypeOf(kFormats[3]);
  FilterRig rig;
  Build(rig, config, in);
  FlushAfterThreeFrames(rig, kFormats[3]);
  {
    EngineDirect direct;
    ASSERT_TRUE(direct.Start(config, in));
    for (int n = 10; n < 14; ++n) PushBoth(rig, direct, Picture(kFormats[3], n), At(n));
    std::vector<Received> got;
    FinishAndCompare(rig, direct, "after the flush", &got);
    ASSERT_EQ(got.size(), 8u);
  }
  ASSERT_EQ(S_OK, rig.control->Stop());
  ASSERT_EQ(S_OK, rig.control->Run());
  for (int n = 0; n < 2; ++n) ASSERT_EQ(S_OK, rig.source->Push(Picture(kFormats[3], n), At(n)));
  ASSERT_EQ(S_OK, rig.control->Stop());  // pairs still held
  rig.sink->Take();
  ASSERT_EQ(S_OK, rig.control->Run());
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, in));
  for (int n = 0; n < 3; ++n) PushBoth(rig, direct, Picture(kFormats[3], n), At(n));
  FinishAndCompare(rig, direct, "after the stop");
}

TEST_F(Streaming, RefusalsFailTheStreamWithoutHarm) {
  const CMediaType in = TypeOf(kFormats[0]);
  {
    // A sample shorter than its picture is dropped; the stream goes on.
    FilterRig rig;
    Build(rig, ConfigText("nv12", kW, kH), in);
    PushOptions shortSample = At(0);
    shortSample.actualLength = kW * kH * 2 - 1;
    EXPECT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], 0), shortSample));
    EXPECT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], 1), At(1)));
    rig.source->pin->DeliverEndOfStream();
    ASSERT_TRUE(rig.sink->WaitForEnd());
    EXPECT_EQ(1u, rig.sink->Count());
  }
  {
    // S_FALSE from downstream is a refusal: a later Receive fails.
    FilterRig rig;
    Build(rig, ConfigText("nv12", kW, kH), in);
    rig.sink->answer = S_FALSE;
    HRESULT last = S_OK;
    for (int n = 0; n < 50 && last == S_OK; ++n) {
      last = rig.source->Push(Picture(kFormats[0], n), At(n));
      if (last == S_OK) rig.sink->WaitFor(size_t(n) + 1, 200);
    }
    EXPECT_EQ(E_FAIL, last);
  }
  // Output samples that cannot be had or filled end the stream with
  // EC_ERRORABORT carrying why: a downstream type too small for the
  // configured picture (refused rather than written past its end), and an
  // allocator out of memory.
  const struct {
    const char* name;
    bool smallType;
    HRESULT reason;
  } outputFailures[] = {{"downstream type too small", true, VFW_E_TYPE_NOT_ACCEPTED},
                        {"no memory for output samples", false, E_OUTOFMEMORY}};
  for (const auto& c : outputFailures) {
    SCOPED_TRACE(c.name);
    FilterRig rig;
    Build(rig, ConfigText("nv12", kW, kH), in);
    CMediaType small = rig.OutputType();
    reinterpret_cast<VIDEOINFOHEADER2*>(small.pbFormat)->bmiHeader.biWidth = kW / 2;
    {
      std::lock_guard<std::mutex> l(rig.sink->allocator->m);
      if (c.smallType) rig.sink->allocator->nextType = small;
      else rig.sink->allocator->failure = c.reason;
    }
    HRESULT last = S_OK;
    for (int n = 0; n < 50 && last == S_OK; ++n) {
      last = rig.source->Push(Picture(kFormats[0], n), At(n));
      Sleep(1);
    }
    EXPECT_EQ(c.reason, last);
    ExpectStreamAbortedWith(rig, c.reason);
  }
}

// Input buffers the upstream filter cannot commit (no memory for them) end
// the stream with EC_ERRORABORT carrying why: not every upstream filter
// reports its own failed commit.
TEST_F(Streaming, InputBuffersThatCannotBeHadEndTheStream) {
  FilterRig rig;
  IMemInputPin* mem = nullptr;
  ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
  IMemAllocator* allocator = nullptr;
  ASSERT_EQ(S_OK, mem->GetAllocator(&allocator));
  ALLOCATOR_PROPERTIES ask = {4, 1 << 30, 1, 0}, actual = {};  // more than a 32-bit process holds
  ASSERT_EQ(S_OK, allocator->SetProperties(&ask, &actual));
  EXPECT_EQ(E_OUTOFMEMORY, allocator->Commit());
  ExpectStreamAbortedWith(rig, E_OUTOFMEMORY);
  allocator->Release();
  mem->Release();
}

TEST_F(Streaming, DownstreamWideningKeepsThePicture) {
  const std::string config = ConfigText("nv12", kW, kH);
  const CMediaType in = TypeOf(kFormats[0]);
  FilterRig rig;
  rig.sink->extraBytes = kW * kH;  // room for a wider stride
  Build(rig, config, in);
  CMediaType wide = rig.OutputType();
  const LONG wideW = kW + 32;
  auto* v = reinterpret_cast<VIDEOINFOHEADER2*>(wide.pbFormat);
  v->bmiHeader.biWidth = wideW;
  v->bmiHeader.biSizeImage = wideW * kH * 3 / 2;
  wide.SetSampleSize(v->bmiHeader.biSizeImage);
  {
    std::lock_guard<std::mutex> l(rig.sink->allocator->m);
    rig.sink->allocator->nextType = wide;
  }
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, in));
  for (int n = 0; n < 4; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
  rig.source->pin->DeliverEndOfStream();
  ASSERT_TRUE(rig.sink->WaitForEnd());
  direct.End();
  std::vector<Received> got = rig.sink->Take();
  std::vector<DirectFrame> want = direct.Frames();
  ASSERT_EQ(want.size(), got.size());
  ASSERT_GE(got.size(), 2u);
  // The first sample went out with the wider type: its lines are wideW apart,
  // the picture in them unchanged; later ones keep the wider stride too.
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(size_t(wideW * kH * 3 / 2), got[i].data.size()) << i;
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(0, memcmp(&want[i].data[y * kW], &got[i].data[y * wideW], kW)) << i << " " << y;
  }
}

TEST_F(Streaming, SetSettingsDropsTheCropOfTheOldDocument) {
  const CMediaType in = TypeOf(kFormats[0]);
  FilterRig rig;
  ASSERT_EQ(S_OK, rig.Configure(ConfigText("nv12", kW, kH, 25, 1,
                                           "<crop left=\"16\" top=\"8\" right=\"0\" bottom=\"0\" />\n")));
  ASSERT_EQ(S_OK, rig.ConnectInput(in));
  VideoProcSettings s;
  rig.filter->GetSettings(&s);
  ASSERT_EQ(S_OK, rig.filter->SetSettings(&s));
  char* text = nullptr;
  ASSERT_EQ(S_OK, rig.filter->GetXMLConfig(&text));
  const std::string uncropped = text;
  CoTaskMemFree(text);
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  ASSERT_EQ(S_OK, rig.control->Run());
  EngineDirect direct;
  ASSERT_TRUE(direct.Start(uncropped, in));
  for (int n = 0; n < 2; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
  FinishAndCompare(rig, direct, "settings without crop");
}

TEST_F(Streaming, ReconnectionWhileRunningAndWhilePausedDownstream) {
  const std::string config = ConfigText("nv12", kW, kH);
  const CMediaType yuy2 = TypeOf(kFormats[0]);
  const CMediaType uyvy = TypeOf(kFormats[1], 32, 24);
  FilterRig rig;
  Build(rig, config, yuy2);
  rig.source->types.push_back(uyvy);

  int pushed = 0;
  EXPECT_EQ(S_OK, rig.ReconnectWhileHeld(
                      uyvy, 8, [&](int n) { return rig.source->Push(Picture(kFormats[0], n), At(n)); }, &pushed));
  EXPECT_EQ(8, pushed);

  EngineDirect direct;
  ASSERT_TRUE(direct.Start(config, uyvy));
  for (int n = 8; n < 11; ++n) PushBoth(rig, direct, Picture(kFormats[1], n, 32, 24), At(n));
  FinishAndCompare(rig, direct, "after reconnection");
}

TEST_F(Streaming, RefusedReconnectionWhileRunningKeepsTheConnection) {
  // The engine refuses a 16x16 picture: the reconnection fails, the standing
  // connection and format stay, and streaming goes on as before.
  RefusedTypeStream t;
  ASSERT_NO_FATAL_FAILURE(t.Start());
  const CMediaType& tiny = t.tiny;
  FilterRig& rig = t.rig;
  EngineDirect& direct = t.direct;
  for (int n = 0; n < 2; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
  EXPECT_TRUE(FAILED(rig.source->pin->Reconnect(tiny)));
  IPin* peer = nullptr;
  ASSERT_EQ(S_OK, rig.In()->ConnectedTo(&peer));
  peer->Release();
  AM_MEDIA_TYPE standing = {};
  ASSERT_EQ(S_OK, rig.In()->ConnectionMediaType(&standing));
  EXPECT_TRUE(IsEqualGUID(standing.subtype, *t.yuy2.Subtype()));
  FreeMediaType(standing);
  for (int n = 2; n < 5; ++n) PushBoth(rig, direct, Picture(kFormats[0], n), At(n));
  FinishAndCompare(rig, direct, "refused reconnection");
}

TEST_F(Streaming, DtvDecoderReconnectionGrowsTheInputBuffers) {
  const CLSID kDtvDvdDecoder = {
      0x212690fb, 0x83e5, 0x4526, {0x8f, 0xd7, 0x74, 0x47, 0x8b, 0x79, 0x39, 0xcd}};
  const std::string config = ConfigText("nv12", kW, kH);
  for (bool dtv : {false, true}) {
    FilterRig rig(dtv ? kDtvDvdDecoder : GUID_NULL);
    rig.source->bufferBytes = kW * kH * 2;
    Build(rig, config, TypeOf(kFormats[0]));
    const CMediaType bigger = TypeOf(kFormats[0], 2 * kW, 2 * kH);
    rig.source->types.push_back(bigger);
    ASSERT_EQ(S_OK, rig.source->pin->Reconnect(bigger));
    ALLOCATOR_PROPERTIES props = {};
    rig.InputPin()->Allocator()->GetProperties(&props);
    EXPECT_EQ(dtv ? LONG(bigger.GetSampleSize()) : kW * kH * 2, props.cbBuffer);
    // The grown buffers carry the new pictures.
    if (dtv) EXPECT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], 0, 2 * kW, 2 * kH), At(0)));
  }
}

TEST_F(Streaming, EndOfStreamTakenOverByAnEvent) {
  FilterRig rig;
  Build(rig, ConfigText("nv12", kW, kH), TypeOf(kFormats[0]));
  IPinConnection* dynamic = nullptr;
  ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&dynamic)));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_EQ(S_OK, dynamic->NotifyEndOfStream(event));
  ASSERT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], 0), At(0)));
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
  EXPECT_EQ(0, rig.sink->ends);
  // Without the event the end of stream goes downstream again.
  ASSERT_EQ(S_OK, dynamic->NotifyEndOfStream(nullptr));
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  EXPECT_TRUE(rig.sink->WaitForEnd());
  dynamic->Release();
  CloseHandle(event);
}

TEST_F(Streaming, ControlStreamSamplesPassUnchanged) {
  FilterRig rig;
  Build(rig, ConfigText("nv12", kW, kH), TypeOf(kFormats[0]));
  const std::vector<BYTE> bytes = Picture(kFormats[0], 0);
  PushOptions control = At(0);
  control.streamId = AM_STREAM_CONTROL;
  ASSERT_EQ(S_OK, rig.source->Push(bytes, control));
  ASSERT_TRUE(rig.sink->WaitFor(1));
  std::vector<Received> got = rig.sink->Take();
  ASSERT_EQ(1u, got.size());
  EXPECT_TRUE(bytes == got[0].data);  // the YUY2 bytes, not an NV12 picture
  ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
  ASSERT_TRUE(rig.sink->WaitForEnd());
  EXPECT_EQ(0u, rig.sink->Count());  // the engine never saw it
}

TEST_F(Streaming, EndOfStreamWaitingDownstreamLeavesThePinFree) {
  FilterRig rig;
  Build(rig, ConfigText("nv12", kW, kH), TypeOf(kFormats[0]));
  IPinConnection* dynamic = nullptr;
  ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&dynamic)));
  rig.sink->Hold(true);
  ASSERT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], 0), At(0)));
  // The end of stream drains the engine, whose output waits in the sink.
  std::thread end([&] { rig.source->pin->DeliverEndOfStream(); });
  Sleep(100);
  HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread notify([&] {
    dynamic->NotifyEndOfStream(nullptr);
    SetEvent(answered);
  });
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(answered, 5000))
      << "NotifyEndOfStream waited for the drain";
  rig.sink->Release(false);
  notify.join();
  end.join();
  EXPECT_TRUE(rig.sink->WaitForEnd());
  EXPECT_EQ(1u, rig.sink->Count());
  CloseHandle(answered);
  dynamic->Release();
}

TEST_F(Streaming, StopReturnsPromptlyAtAnyOutputRate) {
  // Far beyond any display, yet representable: 5 and 4.66 units of 100 ns
  // per frame, some 80,000 repeats for each input frame.
  const int rates[][2] = {{2000000, 1}, {2147483647, 1001}};
  for (const auto& rate : rates) {
    SCOPED_TRACE(testing::Message() << rate[0] << "/" << rate[1]);
    FilterRig rig;
    Build(rig, ConfigText("yv12", kW, kH, rate[0], rate[1]), TypeOf(kFormats[0]));
    // The source's thread sends a few frames and the end of stream, and then
    // waits inside EndOfStream while the engine drains every repeat.
    std::thread source([&] {
      for (int n = 0; n < 8; ++n)
        if (rig.source->Push(Picture(kFormats[0], n), At(n)) != S_OK) return;
      rig.source->pin->DeliverEndOfStream();
    });
    ASSERT_TRUE(rig.sink->WaitFor(1));
    Sleep(100);
    HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread stopper([&] {
      rig.control->Stop();
      SetEvent(stopped);
    });
    // A hang, not a speed: a stopping stream emits no further repeat.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopped, 5000)) << "Stop did not return";
    stopper.join();
    source.join();
    CloseHandle(stopped);
  }
  FilterRig rig;
  EXPECT_EQ(E_INVALIDARG, rig.Configure(ConfigText("yv12", kW, kH, 10000001, 1)));
}

// A short stream at a low output rate: interlaced output gives the frames
// progressive output gives, the last one from a field that nothing pairs.
TEST_F(Streaming, ALowRateInterlacedStreamEndsWithItsLastFrame) {
  const std::string interlaced = "<framestructure dominance=\"topfieldfirst\">interlaced</framestructure>\n";
  const struct {
    int num, denom, frames;
  } rates[] = {{2, 1, 3}, {1, 1, 5}, {5, 2, 2}};
  for (const auto& r : rates) {
    size_t counts[2] = {};
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(testing::Message() << r.num << "/" << r.denom << (i ? " interlaced" : " progressive"));
      FilterRig rig;
      Build(rig, ConfigText("yv12", kW, kH, r.num, r.denom, i ? interlaced : ""), TypeOf(kFormats[0]));
      for (int n = 0; n < r.frames; ++n)
        ASSERT_EQ(S_OK, rig.source->Push(Picture(kFormats[0], n), FrameAt(n, 1000000)));
      ASSERT_EQ(S_OK, rig.source->pin->DeliverEndOfStream());
      ASSERT_TRUE(rig.sink->WaitForEnd());
      counts[i] = rig.sink->Count();
    }
    EXPECT_GE(counts[0], 1u);
    EXPECT_EQ(counts[0], counts[1]) << r.num << "/" << r.denom;
  }
}
