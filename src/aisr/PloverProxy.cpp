#include "aisr/error_line.h"
#include "aisr/proxies.h"

namespace AISR {

PloverProxy* CreatePloverProxy(ProxyParams params, std::wstring* why) {
  const int32_t a = params.a;
  return MakePluginProxy<PloverProxy>(
      L"Plover.dll", "CreatePlover", params,
      [a](FARPROC f) { return reinterpret_cast<CreatePloverFn>(f)(a); }, why);
}

HRESULT PloverProxy::Initialize(KvprocEngine* engine, Config& config) {
  const HRESULT r =
      plugin_->Initialize(config.tileWidth, config.tileHeight, EngineAiModel(engine) == 1 ? 1 : 0);
  if (FAILED(r)) {
    LogBackendError(L"PloverProxy", L"AISR::PloverProxy::Initialize", 32, r);
    return r;
  }
  // This back-end is made for 64-bit systems only.
  if (!config.is64) return E_FAIL;
  // Submissions and fetches both run on the stage thread until a worker of
  // the proxy takes the fetches over.
  return r;
}

HRESULT PloverProxy::Receive(const uint8_t* input) { return plugin_->Submit(input); }
HRESULT PloverProxy::GetOutput(uint8_t* output) { return plugin_->Fetch(output); }

}  // namespace AISR
