#include <new>

#include "aisr/error_line.h"
#include "aisr/proxies.h"

namespace AISR {

PloverProxy* CreatePloverProxy(ProxyParams params, std::wstring* why) {
  const int32_t queue = params.pluginQueue;
  return MakePluginProxy<PloverProxy>(
      L"Plover.dll", "CreatePlover", params,
      [queue](FARPROC f) { return reinterpret_cast<CreatePloverFn>(f)(queue); }, why);
}

HRESULT PloverProxy::Initialize(Config& config) {
  const HRESULT r =
      plugin_->Initialize(config.windowWidth, config.windowHeight, config.aiModel == 1 ? 1 : 0);
  if (FAILED(r)) {
    LogBackendError(ErrorStem::kPloverProxy, L"AISR::PloverProxy::Initialize", 32, r);
    return r;
  }
  // This back-end is made for 64-bit systems only.
  if (!config.is64) return E_FAIL;
  // Fetched by a worker; in an unthreaded engine, whose stages behind would
  // then run on a second thread, on the stage thread instead.
  if (!config.threaded) return r;
  if (config.tiled) {
    try {
      tileResult_.assign(
          size_t(config.windowWidth) * config.windowHeight * config.scale * config.scale * 4, 0);
    } catch (const std::bad_alloc&) {
      LogError("No memory for the AI super-resolution tile results.");
      return E_OUTOFMEMORY;
    }
  }
  if (!StartWorker(config)) return E_FAIL;
  config.asynchronous = 1;
  return r;
}

HRESULT PloverProxy::FetchFrame(FrameRecord* frame, const Config& config) {
  return config.tiled ? FetchTiles(frame, config, tileResult_.data())
                      : GetOutput(frame->desc.plane0);
}

HRESULT PloverProxy::Receive(const uint8_t* input) { return plugin_->Submit(input); }
HRESULT PloverProxy::GetOutput(uint8_t* output) { return plugin_->Fetch(output); }

}  // namespace AISR
