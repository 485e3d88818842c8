// The AI super-resolution processor: the state of one AI stage. It doubles
// every RGB32 frame still smaller than the engine's output through the
// back-end proxy it builds on the first such frame, whole or tile by tile.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "aisr/ProcBase.h"
#include "aisr/aisr_types.h"
#include "aisr/performance_console.h"
#include "engine/base/engine_context.h"
#include "engine/base/stage_object.h"

namespace AISR {

// Processor architecture 9 (x64) or 6 (Itanium).
bool IsArchitecture64(WORD architecture);
// Asks the native system information (the plain one where that is missing)
// and logs which kind of system it found.
bool Is64BitOS();

// hwa 0: Heron; hwa on a 32-bit system or without hwa_engine: Marlin; both on
// a 64-bit system: Plover.
Backend ChooseBackend(int32_t hwa, int32_t hwaEngine, bool is64);
const wchar_t* BackendLibrary(Backend backend);

// The proxy parameters for the engine's input and output sizes.
ProxyParams ComputeProxyParams(int32_t inputWidth, int32_t inputHeight, int32_t outputWidth,
                               int32_t outputHeight);

// The tiling of a width x height picture: tiled, tile size and counts; an
// untiled picture is one tile of its own size, its window the same.
void ComputeTiling(uint32_t width, uint32_t height, bool is64, bool hwa, Config* config);
// How far the network of an AI model ("upconv7" 1, "espcn" 2) looks; the
// widest for any other value.
uint32_t ModelReach(int32_t aiModel);
// Gives each tile `reach` pixels of context on every side along an axis of
// more than one tile (less only where the picture is too small for it), and
// sets the window size the plug-in works on.
void AddTileMargins(uint32_t reach, Config* config);
// Where tile `index` of `tile` pixels starts in `whole`: the last one is moved
// back to end at the edge.
inline uint32_t TileOrigin(uint32_t index, uint32_t tile, uint32_t whole) {
  const uint32_t at = index * tile;
  return at + tile > whole ? whole - tile : at;
}
// Where the window of `window` pixels around a tile at `origin` starts: margin
// pixels before it, moved to stay inside the picture. A window that meets the
// picture's edge is enlarged at that edge just as the whole picture is.
inline uint32_t WindowOrigin(uint32_t origin, uint32_t margin, uint32_t window, uint32_t whole) {
  const uint32_t at = origin > margin ? origin - margin : 0;
  return at + window > whole ? whole - window : at;
}

// One tile: the part of the picture it owns (tile width x tile height at x,
// y) and the window around it that the plug-in enlarges (window width x
// window height at windowX, windowY).
struct TilePlace {
  uint32_t x, y, windowX, windowY;
};
TilePlace PlaceTile(const Config& config, uint32_t column, uint32_t row);
// Visits the tiles in the order they go to the plug-in: columns left to right,
// each column top to bottom; stops early when visit returns false.
template <class Visit>
void ForEachTile(const Config& config, Visit visit) {
  for (uint32_t i = 0; i < config.tilesAcross; ++i)
    for (uint32_t j = 0; j < config.tilesDown; ++j)
      if (!visit(PlaceTile(config, i, j))) return;
}

// Rows of width x 4 bytes one after another in the frame's own buffer; row 0
// stays, the pitch field is left as it was.
void PackRows(FrameRecord* frame);
// A tile's window of a packed picture into a packed window buffer, and the
// tile's own part of an enlarged window (scale x the window's size) into the
// packed enlarged picture.
void CopyTileIn(const uint8_t* picture, const Config& config, const TilePlace& tile,
                uint8_t* window);
void CopyTileOut(const uint8_t* window, const Config& config, const TilePlace& tile,
                 uint8_t* picture);

class Proc {
 public:
  Proc(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext);
  ~Proc();
  Proc(const Proc&) = delete;
  Proc& operator=(const Proc&) = delete;

  // Reads the timing switch and opens the console when it is on.
  void ReadPerfSetting();
  // One frame (its reference is consumed) or, for null, the flush.
  void ProcessFrame(FrameRecord* frame);
  // On the flushing thread: the picture being submitted is given up at its
  // next tile and frames still on their way are dropped, until the flush
  // (the null frame) has run.
  void BeginFlush();

  bool NeedsUpscale(const FrameRecord* frame) const;
  bool Initialize(FrameRecord* frame);
  FrameRecord* CreateOutputSample(FrameRecord* frame);
  bool Process(FrameRecord* input, FrameRecord* output);
  void Flush();

  void GetProxyParams(ProxyParams* params) const;
  bool _create_proc_interface(bool is64);
  // False, with a log line, when the tile buffers cannot be had.
  bool FillConfig(const FrameRecord* frame, bool is64, Config& config);
  HRESULT _process_single(const uint8_t* input, uint8_t* output);
  HRESULT _process_batch(FrameRecord* input, FrameRecord* output);

  bool timing() const { return timing_ != 0; }
  bool initialised() const { return initialised_ != 0; }
  const Config& config() const { return config_; }
  // Read once no frame is on its way.
  const PerfCounter& perf() const { return perf_; }

 private:
  // Back to the state before the first frame: no proxy, no tile buffers.
  void Uninitialise();
  bool ProcessAsynchronous(FrameRecord* input, FrameRecord* output, int64_t submittedAt);
  void Deliver(FrameRecord* frame) { deliver_(deliverContext_, frame); }

  uint8_t timing_ = 0;
  uint8_t initialised_ = 0;
  // Set when the back-end could not be had: frames then pass unchanged for
  // the rest of the stage's life, without a new attempt and new lines for
  // every frame.
  uint8_t disabled_ = 0;
  std::atomic<int32_t> flushing_{0};
  uint8_t resultsLeft_ = 0;  // a picture given up mid-submission left tiles in the back-end
  KvprocEngine* const engine_;
  const StageDeliverFn deliver_;
  void* const deliverContext_;
  PerfCounter perf_ = {};  // the worker's alone once a worker times the frames
  GenerationFormat outputFormat_ = {};
  ProcBase* proxy_ = nullptr;
  Config config_ = {};
  uint8_t* tileInput_ = nullptr;
  uint8_t* tileOutput_ = nullptr;
  uint32_t submittedTiles_ = 0;  // of the picture being submitted
  // The library of the back-end chosen last and why it could not be used.
  const wchar_t* library_ = L"";
  std::wstring failure_;
};

}  // namespace AISR
