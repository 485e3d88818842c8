#include "aisr/error_line.h"
#include "aisr/proxies.h"

namespace AISR {

HeronProxy* CreateHeronProxy(int32_t count, ProxyParams params, std::wstring* why) {
  const int32_t queue = params.pluginQueue;
  return MakePluginProxy<HeronProxy>(
      L"Heron.dll", "CreateHeron", params,
      [count, queue](FARPROC f) { return reinterpret_cast<CreateHeronFn>(f)(count, queue); }, why);
}

HRESULT HeronProxy::Initialize(Config& config) {
  const HRESULT r =
      plugin_->Initialize(config.windowWidth, config.windowHeight, config.aiModel == 2 ? 0 : 1, 1);
  if (FAILED(r)) {
    LogBackendError(ErrorStem::kHeronProxy, L"AISR::HeronProxy::Initialize", 34, r);
    return r;
  }
  // Untiled pictures on a 64-bit system are fetched by a worker, so that the
  // next picture's submission overlaps. Its deliveries need a threaded engine:
  // in an unthreaded one the stages behind would run on a second thread.
  if (!config.tiled && config.is64 && config.threaded) {
    if (!StartWorker(config)) return E_FAIL;
    config.asynchronous = 1;
  }
  return r;
}

HRESULT HeronProxy::Receive(const uint8_t* input) { return plugin_->Submit(input); }
HRESULT HeronProxy::GetOutput(uint8_t* output) { return plugin_->Fetch(output); }

}  // namespace AISR
