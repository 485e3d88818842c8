// Frame rates of the AI super-resolution stage with our plug-ins, 640x360 to
// 1280x720 and 1920x1080 to 3840x2160. Each case prints the stage's rate as
// the system tiles it (a 32-bit system always tiles these sizes; a 64-bit one
// tiles only with "hwa" set: run tools/bench in the 64-bit prefix too, see the
// README), the plug-in's own rate on the whole picture and on the tiles, and
// the packing and tile copies apart. The "_threaded" cases run the stage in a
// threaded engine, where a 64-bit system fetches untiled pictures on the
// proxy's worker while the stage submits the next.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "aisr/AISRProc.h"
#include "aisr/aisr_stage.h"
#include "aisr/plugin/plugin_abi.h"
#include "aisr/plugin_loader.h"
#include "bench.h"
#include "engine/base/frame_record.h"
#include "engine/kvproc.h"

namespace {

int32_t Release(void*, FrameRecord* frame) {
  Frame_Release(frame);
  return 0;
}

double Seconds(const std::function<void()>& body) {
  kabench::Run r;
  r.Measure(body);
  return r.seconds_per_iteration();
}

// The plug-in on its own: submit and fetch of pictures of w x h, `count`
// of them a frame, from and into buffers that never move.
double PluginSeconds(bool marlin, uint32_t w, uint32_t h, uint32_t count) {
  HMODULE module = AISR::LoadPluginLibrary(marlin ? L"Marlin.dll" : L"Heron.dll", nullptr);
  if (!module) return 0;
  std::vector<uint8_t> in(size_t(w) * h * 4, 90), out(in.size() * 4);
  double s = 0;
  if (marlin) {
    MarlinPlugin* p = reinterpret_cast<CreateMarlinFn>(GetProcAddress(module, "CreateMarlin"))();
    p->Initialize(w, h, 1, 0, 1, nullptr);
    s = Seconds([&] {
      for (uint32_t i = 0; i < count; ++i) {
        p->Submit(in.data());
        p->Run();
        p->Fetch(out.data());
      }
    });
    p->Delete(1);
  } else {
    HeronPlugin* p = reinterpret_cast<CreateHeronFn>(GetProcAddress(module, "CreateHeron"))(1, 1);
    p->Initialize(w, h, 0, 1);
    s = Seconds([&] {
      for (uint32_t i = 0; i < count; ++i) {
        p->Submit(in.data());
        p->Fetch(out.data());
      }
    });
    p->Delete(1);
  }
  FreeLibrary(module);
  return s;
}

// threaded: an engine whose stages have threads of their own, where a 64-bit
// system fetches untiled pictures on the proxy's worker.
void StageCase(kabench::Run& run, uint32_t w, uint32_t h, int32_t hwa, bool threaded = false) {
  const EngineCallbacks callbacks = {};
  const EngineOptions options = {0, threaded ? -1 : 0, 0, 0};
  KvprocEngine* engine = Kvproc_Create(&callbacks, &options);
  VideoFormat out = {};
  out.width = int32_t(2 * w);
  out.height = int32_t(2 * h);
  out.pixelCode = PIXEL_YV12;
  ProcessingConfig config = {};
  config.aiModel = 2;
  config.hwa = hwa;
  Kvproc_SetOutput(engine, &out, &config);
  // Rows of the input a little longer than the picture, as the conversion
  // stage in front leaves them for widths that are no multiple of 16.
  const uint32_t padding = 64;
  GenerationFormat allocation = {};
  allocation.format.width = int32_t(w + padding / 4);
  allocation.format.height = int32_t(h);
  allocation.format.pixelCode = PIXEL_RGB32;
  VideoFormat input = allocation.format;
  input.width = int32_t(w);
  Kvproc_SetInputFormat(engine, &input);
  void* stage = AisrStage_Create(engine, &Release, nullptr, 0);
  auto* proc = static_cast<AISR::Proc*>(stage);
  auto newFrame = [&] {
    FrameRecord* f = Frame_New(engine, FRAME_POOLED, nullptr, &allocation, nullptr);
    f->ownFormat.format.width = int32_t(w);
    f->desc.lumaPitch = int32_t(w * 4 + padding);
    return f;
  };
  run.Measure([&] { AisrStage_Process(stage, newFrame()); });
  AisrStage_Process(stage, nullptr);  // the frames a worker still holds
  const double stage_s = run.seconds_per_iteration();
  const AISR::Config c = proc->config();
  const uint32_t tiles = c.tiled ? c.tilesAcross * c.tilesDown : 1;

  // Packing and tile copies alone, on a frame held for the purpose.
  FrameRecord* held = newFrame();
  std::vector<uint8_t> tileIn(size_t(c.windowWidth) * c.windowHeight * 4), tileOut(tileIn.size() * 4),
      enlarged(size_t(w) * h * 16);
  const double copies_s = Seconds([&] {
    AISR::PackRows(held);
    if (!c.tiled) return;
    AISR::ForEachTile(c, [&](const AISR::TilePlace& tile) {
      AISR::CopyTileIn(held->desc.plane0, c, tile, tileIn.data());
      AISR::CopyTileOut(tileOut.data(), c, tile, enlarged.data());
      return true;
    });
  });
  Frame_Release(held);
  AisrStage_Destroy(stage);
  Kvproc_Destroy(engine);

  const bool marlin = hwa != 0;
  const double whole_s = PluginSeconds(marlin, w, h, 1);
  const double tiles_s = c.tiled ? PluginSeconds(marlin, c.windowWidth, c.windowHeight, tiles) : whole_s;
  std::printf("  %s, %s, %s: stage %.2f fps; plug-in alone %.2f fps whole, %.2f fps in %u tiles of"
              " %ux%u (windows of %ux%u); packing and tile copies %.2f ms a frame (%.1f%% of the"
              " stage)\n",
              c.is64 ? "64-bit system" : "32-bit system", c.tiled ? "tiled" : "untiled",
              c.asynchronous ? "asynchronous" : "synchronous", 1 / stage_s,
              1 / whole_s, 1 / tiles_s, tiles, c.tileWidth, c.tileHeight, c.windowWidth,
              c.windowHeight, copies_s * 1e3,
              100 * copies_s / stage_s);
}

}  // namespace

KA_BENCH("aisr/stage_640x360_to_1280x720", AisrStage360) { StageCase(run, 640, 360, 0); }
KA_BENCH("aisr/stage_640x360_to_1280x720_hwa", AisrStage360Hwa) { StageCase(run, 640, 360, 1); }
KA_BENCH("aisr/stage_1920x1080_to_3840x2160", AisrStage1080) { StageCase(run, 1920, 1080, 0); }
KA_BENCH("aisr/stage_1920x1080_to_3840x2160_hwa", AisrStage1080Hwa) { StageCase(run, 1920, 1080, 1); }
KA_BENCH("aisr/stage_640x360_to_1280x720_threaded", AisrStage360Async) { StageCase(run, 640, 360, 0, true); }
KA_BENCH("aisr/stage_1920x1080_to_3840x2160_threaded", AisrStage1080Async) {
  StageCase(run, 1920, 1080, 0, true);
}
