#include "aisr/AISRProc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "aisr/error_line.h"
#include "aisr/plugin/model_reach.h"
#include "aisr/proxies.h"
#include "aisr/resources.h"
#include "engine/base/frame_record.h"
#include "engine/log/logger.h"
#include "engine/base/stage_failure.h"

namespace AISR {

namespace {

const char kTimingLabel[] = "AISRPROC";

// Output areas above this use the smallest queues.
constexpr uint32_t kLargeOutputArea = 0x900000;
// The input area, in units of 65,536 pixels, that the pictures held by the
// plug-in's queue and the frame ring together stay within.
constexpr int32_t kQueueBudget = 480;

// The most input pixels one back-end call may take.
constexpr uint32_t kTile64Width = 960, kTile64Height = 540;
constexpr uint32_t kTile32Width = 320, kTile32Height = 180;

// Accepts a pointer that is already null, and clears the caller's pointer so that the reference
// cannot be released twice.
void Frame_ReleaseAndClear(FrameRecord** frame) {
  if (!*frame) return;
  Frame_Release(*frame);
  *frame = nullptr;
}

// Frames whose rows cannot be packed where they are (bottom-up pictures,
// rows shorter than the picture) are left alone.
bool RowsPackable(const FrameRecord* frame) {
  return frame->desc.lumaPitch >= frame->format->width * 4;
}

}  // namespace

// Closes the gaps between rows in place, since the tile copies and back-ends expect rows of
// exactly width * 4 bytes. The pitch in the frame's description keeps its old value, so call this
// once per frame and ignore that pitch afterwards.
void PackRows(FrameRecord* frame) {
  const uint32_t rowBytes = uint32_t(frame->format->width) * 4;
  const int32_t pitch = frame->desc.lumaPitch;
  if (uint32_t(pitch) == rowBytes) return;
  uint8_t* plane = frame->desc.plane0;
  // Ascending order matters, as each row moves towards the start. With 400-byte rows and a pitch
  // of 512, row 1 moves from 512 to 400 and overlaps itself, hence memmove, but ends before row 2
  // at 1024.
  for (uint32_t row = 1; row < uint32_t(frame->format->height); ++row)
    std::memmove(plane + row * rowBytes, plane + row * uint32_t(pitch), rowBytes);
}

void CopyTileIn(const uint8_t* picture, const Config& c, const TilePlace& t, uint8_t* window) {
  for (uint32_t row = 0; row < c.windowHeight; ++row)
    std::memcpy(window + size_t(row) * c.windowWidth * 4,
                picture + (size_t(t.windowY + row) * c.width + t.windowX) * 4,
                size_t(c.windowWidth) * 4);
}

void CopyTileOut(const uint8_t* window, const Config& c, const TilePlace& t, uint8_t* picture) {
  const uint32_t s = c.scale;
  const uint8_t* own =
      window + (size_t(s) * (t.y - t.windowY) * s * c.windowWidth + s * (t.x - t.windowX)) * 4;
  for (uint32_t row = 0; row < s * c.tileHeight; ++row)
    std::memcpy(picture + (size_t(s * t.y + row) * c.outputWidth + s * t.x) * 4,
                own + size_t(row) * s * c.windowWidth * 4, size_t(s) * c.tileWidth * 4);
}

TilePlace PlaceTile(const Config& c, uint32_t column, uint32_t row) {
  TilePlace t;
  t.x = TileOrigin(column, c.tileWidth, c.width);
  t.y = TileOrigin(row, c.tileHeight, c.height);
  t.windowX = WindowOrigin(t.x, c.marginX, c.windowWidth, c.width);
  t.windowY = WindowOrigin(t.y, c.marginY, c.windowHeight, c.height);
  return t;
}

bool IsArchitecture64(WORD architecture) {
  return architecture == PROCESSOR_ARCHITECTURE_AMD64 ||
         architecture == PROCESSOR_ARCHITECTURE_IA64;
}

bool Is64BitOS() {
  typedef void(WINAPI * GetSystemInfoFn)(LPSYSTEM_INFO);
  SYSTEM_INFO info = {};
  auto native = reinterpret_cast<GetSystemInfoFn>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "GetNativeSystemInfo"));
  if (native)
    native(&info);
  else
    GetSystemInfo(&info);
  const bool is64 = IsArchitecture64(info.wProcessorArchitecture);
  LogInfo(is64 ? L"Running on 64 bit OS" : L"Running on 32 bit OS");
  return is64;
}

// The engine choice counts only with acceleration on and a 64-bit system: hwa 1 with hwaEngine 1
// gives Plover there, but Marlin on 32 bits.
Backend ChooseBackend(int32_t hwa, int32_t hwaEngine, bool is64) {
  if (hwa == 0) return Backend::kHeron;
  if (!is64 || hwaEngine == 0) return Backend::kMarlin;
  return Backend::kPlover;
}

const wchar_t* BackendLibrary(Backend backend) {
  switch (backend) {
    case Backend::kHeron: return L"Heron.dll";
    case Backend::kMarlin: return L"Marlin.dll";
    case Backend::kPlover: return L"Plover.dll";
  }
  return L"";
}

ProxyParams ComputeProxyParams(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                               int32_t outputHeight) {
  ProxyParams p = {inputWidth, inputHeight, outputWidth, outputHeight, kQueueBudget, 1, 3};
  if (uint32_t(outputWidth) * uint32_t(outputHeight) > kLargeOutputArea) return p;
  // m: the input area in units of 65,536 pixels; q: how many pictures of it
  // fit in the budget beside the four that the shortest queues hold.
  const double m = double(uint32_t(inputWidth) * uint32_t(inputHeight) * 16u) * 9.5367431640625e-07;
  const double q = (double(kQueueBudget) - 4.0 * m) / m;
  int32_t k = 0;
  if (q > 0.0) k = q >= 16.0 ? 16 : int32_t(q);
  p.pluginQueue = k / 2 + 1;
  p.ringCapacity = k / 2 + 3;
  return p;
}

void ComputeTiling(uint32_t width, uint32_t height, bool is64, bool hwa, Config* config) {
  config->tileWidth = config->windowWidth = width;
  config->tileHeight = config->windowHeight = height;
  config->tilesAcross = config->tilesDown = 0;
  config->marginX = config->marginY = 0;
  const uint32_t maxWidth = is64 ? kTile64Width : kTile32Width;
  const uint32_t maxHeight = is64 ? kTile64Height : kTile32Height;
  config->tiled = (!is64 || hwa) && width * height > maxWidth * maxHeight;
  if (!config->tiled) return;
  config->tilesAcross = width > maxWidth ? (width - 1 + maxWidth) / maxWidth : 1;
  config->tilesDown = height > maxHeight ? (height - 1 + maxHeight) / maxHeight : 1;
  if (config->tilesAcross > 1)
    config->tileWidth = (width + config->tilesAcross - 1) / config->tilesAcross;
  if (config->tilesDown > 1)
    config->tileHeight = (height + config->tilesDown - 1) / config->tilesDown;
  config->windowWidth = config->tileWidth;
  config->windowHeight = config->tileHeight;
}

uint32_t ModelReach(int32_t aiModel) { return aiModel == 2 ? kEspcnReach : kUpconv7Reach; }

void AddTileMargins(uint32_t reach, Config* config) {
  if (!config->tiled) return;
  // Along an axis of one tile the tile is the whole picture; elsewhere a
  // window of tile + 2 x margin must fit in it.
  auto margin = [reach](uint32_t tiles, uint32_t tile, uint32_t whole) {
    return tiles > 1 ? std::min(reach, (whole - tile) / 2) : 0u;
  };
  config->marginX = margin(config->tilesAcross, config->tileWidth, config->width);
  config->marginY = margin(config->tilesDown, config->tileHeight, config->height);
  config->windowWidth = config->tileWidth + 2 * config->marginX;
  config->windowHeight = config->tileHeight + 2 * config->marginY;
}

Proc::Proc(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext)
    : engine_(engine), deliver_(deliver), deliverContext_(deliverContext) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  perf_.secondsPerTick = 1.0 / double(frequency.QuadPart);
}

Proc::~Proc() { Uninitialise(); }

// Returns to the state before Initialize, so that a later frame can set up again. It also cleans
// up after a partial initialisation, since delete and free accept null. It does not drain the
// worker itself; ProcessFrame calls Flush first.
void Proc::Uninitialise() {
  delete proxy_;
  proxy_ = nullptr;
  std::free(tileOutput_);
  std::free(tileInput_);
  tileOutput_ = tileInput_ = nullptr;
  config_ = Config();
  initialised_ = 0;
}

// Has to run before Initialize to time an asynchronous back-end, because the counters are handed
// to the proxy only there.
void Proc::ReadPerfSetting() {
  if (!ReadPerfSwitch()) return;
  timing_ = 1;
  OpenPerfConsole();
}

// One larger dimension is enough: 720 x 576 towards 1024 x 576 qualifies. Frames without a picture
// or format do not.
bool Proc::NeedsUpscale(const FrameRecord* frame) const {
  if (!frame->desc.plane0 || !frame->format) return false;
  const VideoFormat& out = engine_->output.format;
  return uint32_t(out.width) > uint32_t(frame->format->width) ||
         uint32_t(out.height) > uint32_t(frame->format->height);
}

void Proc::BeginFlush() { flushing_.store(1); }

void Proc::ProcessFrame(FrameRecord* frame) {
  if (!frame) {
    Flush();
    flushing_.store(0);
    return;
  }
  if (flushing_.load()) return Frame_ReleaseAndClear(&frame);
  if (disabled_ || !NeedsUpscale(frame) || !RowsPackable(frame)) {
    // Frames passed on, markers among them, keep their place behind the
    // enlarged frames that a worker still holds.
    if (proxy_ && config_.asynchronous && proxy_->Outstanding()) proxy_->WaitExit();
    return Deliver(frame);
  }
  // A new picture size: the back-end and the buffers were made for the old one.
  if (initialised_ && (uint32_t(frame->format->width) != config_.width ||
                       uint32_t(frame->format->height) != config_.height)) {
    Flush();
    Uninitialise();
  }
  if (!initialised_ && !Initialize(frame)) {
    disabled_ = 1;
    g_engineLogger.Log(
        1, L"%sAI super resolution is off for this stream: %s: %s; frames pass unchanged",
        kModuleLinePrefix, library_, failure_.c_str());
    return Deliver(frame);
  }
  PackRows(frame);
  FrameRecord* output = CreateOutputSample(frame);
  if (!output) {
    LogError("CreateOutputSample failed.");
  } else if (!Process(frame, output)) {
    if (!flushing_.load()) LogError("aisr process sample failed");
    Frame_SetDropped(output);
    Frame_Release(output);
  }
  Frame_ReleaseAndClear(&frame);
}

bool Proc::Initialize(FrameRecord* frame) {
  if (initialised_) return true;
  const bool is64 = Is64BitOS();
  if (!_create_proc_interface(is64)) return false;
  if (!FillConfig(frame, is64, config_)) {
    Uninitialise();
    return false;
  }
  const HRESULT r = proxy_->Initialize(config_);
  if (FAILED(r)) {
    LogError("Initialize aisr proc failed.");
    wchar_t code[64];
    wsprintfW(code, L"its initialisation failed with %08x", uint32_t(r));
    failure_ = code;
    Uninitialise();
    return false;
  }
  outputFormat_ = *reinterpret_cast<const GenerationFormat*>(frame->format);
  outputFormat_.format.width = int32_t(config_.outputWidth);
  outputFormat_.format.height = int32_t(config_.outputHeight);
  initialised_ = 1;
  if (timing_ && config_.asynchronous) proxy_->SetTiming(&perf_, kTimingLabel);
  g_engineLogger.Log(0, L"%sinit aisr succeed on thread %d", kModuleLinePrefix,
                     int(GetCurrentThreadId()));
  return true;
}

FrameRecord* Proc::CreateOutputSample(FrameRecord* frame) {
  int32_t error = 0;
  FrameRecord* output = Frame_New(engine_, FRAME_POOLED, frame, &outputFormat_, &error);
  Stage_Fail(engine_, error, L"The AI super-resolution stage", &outputFormat_.format);
  if (output) output->desc.lumaPitch = int32_t(config_.outputWidth * 4);
  return output;
}

bool Proc::Process(FrameRecord* input, FrameRecord* output) {
  LARGE_INTEGER now = {};
  if (timing_) QueryPerformanceCounter(&now);
  // Asynchronous frames are timed by the worker, from here to their delivery.
  if (config_.asynchronous) return ProcessAsynchronous(input, output, now.QuadPart);
  perf_.start = now.QuadPart;
  const HRESULT r = config_.tiled ? _process_batch(input, output)
                                  : _process_single(input->desc.plane0, output->desc.plane0);
  // A picture finished after a flush began goes nowhere.
  const bool delivered = SUCCEEDED(r) && !flushing_.load();
  if (delivered) Deliver(output);
  if (timing_) {
    QueryPerformanceCounter(&now);
    perf_.end = now.QuadPart;
    const double elapsed = double(perf_.end - perf_.start) * perf_.secondsPerTick;
    perf_.frameCount++;
    perf_.total += elapsed;
    perf_.current = elapsed;
    perf_.Print(kTimingLabel);
  }
  return delivered;
}

// The output's place in the ring is reserved first, so that the stage waits
// while the ring is full; the frame is published only after its picture (all
// its tiles) went in. A failed submission gives the place back, and tiles of
// it already submitted are fetched and thrown away once the worker has
// caught up: every later frame stays paired with its own picture.
bool Proc::ProcessAsynchronous(FrameRecord* input, FrameRecord* output, int64_t submittedAt) {
  proxy_->ReservePlace();
  submittedTiles_ = 0;
  const HRESULT r = config_.tiled ? _process_batch(input, output)
                                  : _process_single(input->desc.plane0, output->desc.plane0);
  if (FAILED(r)) {
    proxy_->GiveBackPlace();
    if (submittedTiles_ && flushing_.load()) {
      resultsLeft_ = 1;  // the flush throws the back-end away instead
    } else if (submittedTiles_) {
      proxy_->WaitExit();
      for (uint32_t t = 0; t < submittedTiles_; ++t) proxy_->GetOutput(tileOutput_);
    }
    return false;
  }
  proxy_->Publish(output, submittedAt);
  return true;
}

void Proc::Flush() {
  // A synchronous back-end finishes each picture before Process returns; an
  // asynchronous one is drained, and its worker goes on for later frames.
  if (!proxy_ || !config_.asynchronous) return;
  proxy_->WaitExit();
  // Pictures a flush left in the back-end are thrown away with it; the next
  // frame starts a new one.
  if (proxy_->ResultsLeft() || resultsLeft_) Uninitialise();
  resultsLeft_ = 0;
}

void Proc::GetProxyParams(ProxyParams* params) const {
  *params = ComputeProxyParams(engine_->input.format.width, engine_->input.format.height,
                               engine_->output.format.width, engine_->output.format.height);
}

bool Proc::_create_proc_interface(bool is64) {
  ProxyParams params;
  GetProxyParams(&params);
  const Backend backend = ChooseBackend(engine_->config.hwa, engine_->config.hwaEngine, is64);
  library_ = BackendLibrary(backend);
  failure_.clear();
  switch (backend) {
    case Backend::kHeron: proxy_ = CreateHeronProxy(is64 ? 4 : 1, params, &failure_); break;
    case Backend::kMarlin: proxy_ = CreateMarlinProxy(params, &failure_); break;
    case Backend::kPlover: proxy_ = CreatePloverProxy(params, &failure_); break;
  }
  if (!proxy_) {
    LogError("_create_proc_interface failed.");
    return false;
  }
  proxy_->DropWhile(&flushing_);
  return true;
}

bool Proc::FillConfig(const FrameRecord* frame, bool is64, Config& config) {
  config.is64 = is64;
  config.deliver = deliver_;
  config.deliverContext = deliverContext_;
  config.width = uint32_t(frame->format->width);
  config.height = uint32_t(frame->format->height);
  config.scale = 2;
  config.outputWidth = config.width * 2;
  config.outputHeight = config.height * 2;
  config.aiModel = engine_->config.aiModel;
  config.adapter.LowPart = engine_->config.luidLow;
  config.adapter.HighPart = engine_->config.luidHigh;
  config.threaded = engine_->threaded != 0;
  ComputeTiling(config.width, config.height, is64, engine_->config.hwa != 0, &config);
  if (!config.tiled) return true;
  AddTileMargins(ModelReach(config.aiModel), &config);
  const size_t tileBytes = size_t(config.windowWidth) * config.windowHeight * 4;
  std::free(tileInput_);
  std::free(tileOutput_);
  tileInput_ = static_cast<uint8_t*>(AllocateZeroed(tileBytes, 1));
  tileOutput_ = static_cast<uint8_t*>(AllocateZeroed(tileBytes, config.scale * config.scale));
  if (tileInput_ && tileOutput_) return true;
  LogError("No memory for the AI super-resolution tile buffers.");
  failure_ = L"no memory for the tile buffers";
  return false;
}

HRESULT Proc::_process_single(const uint8_t* input, uint8_t* output) {
  HRESULT r = proxy_->Receive(input);
  if (FAILED(r)) {
    LogBackendError(ErrorStem::kProc, L"AISR::Proc::_process_single", 308, r);
    return r;
  }
  if (config_.asynchronous) return r;  // the worker fetches
  r = proxy_->GetOutput(output);
  if (FAILED(r)) LogBackendError(ErrorStem::kProc, L"AISR::Proc::_process_single", 310, r);
  return r;
}

HRESULT Proc::_process_batch(FrameRecord* input, FrameRecord* output) {
  if (!input || !output) return E_FAIL;
  const uint8_t* picture = input->desc.plane0;
  uint8_t* enlarged = output->desc.plane0;
  HRESULT r = S_OK;
  ForEachTile(config_, [&](const TilePlace& tile) {
    // A flush does not wait for the rest of a picture nobody will see.
    if (flushing_.load()) {
      r = E_ABORT;
      return false;
    }
    CopyTileIn(picture, config_, tile, tileInput_);
    r = _process_single(tileInput_, tileOutput_);
    if (FAILED(r)) {
      LogBackendError(ErrorStem::kProc, L"AISR::Proc::_process_batch", 345, r);
      return false;
    }
    ++submittedTiles_;
    if (!config_.asynchronous) CopyTileOut(tileOutput_, config_, tile, enlarged);
    return true;
  });
  return r;
}

}  // namespace AISR
