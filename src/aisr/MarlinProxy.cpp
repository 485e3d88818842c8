#include "aisr/error_line.h"
#include "aisr/proxies.h"
#include "engine/base/engine_context.h"

namespace AISR {

namespace {
const wchar_t kStem[] = L"MarlinProxy";
}

int32_t EngineAiModel(const KvprocEngine* engine) { return engine ? engine->config.aiModel : 0; }
bool EngineThreaded(const KvprocEngine* engine) { return engine && engine->threaded != 0; }

MarlinProxy* CreateMarlinProxy(ProxyParams params, std::wstring* why) {
  return MakePluginProxy<MarlinProxy>(
      L"Marlin.dll", "CreateMarlin", params,
      [](FARPROC f) { return reinterpret_cast<CreateMarlinFn>(f)(); }, why);
}

HRESULT MarlinProxy::Initialize(KvprocEngine* engine, Config& config) {
  // The adapter's LUID is the configuration's two adjacent halves, low first.
  const LUID* adapter = nullptr;
  if (engine && (engine->config.luidLow || engine->config.luidHigh))
    adapter = reinterpret_cast<const LUID*>(&engine->config.luidLow);
  const bool espcn = EngineAiModel(engine) == 2;
  const HRESULT r = plugin_->Initialize(config.windowWidth, config.windowHeight, espcn ? 1 : 2,
                                        espcn ? 0 : 1, 1, adapter);
  if (FAILED(r)) LogBackendError(kStem, L"AISR::MarlinProxy::Initialize", 50, r);
  return r;
}

HRESULT MarlinProxy::Receive(const uint8_t* input) {
  HRESULT r = plugin_->Submit(input);
  if (FAILED(r)) {
    LogBackendError(kStem, L"AISR::MarlinProxy::Receive", 57, r);
    return r;
  }
  r = plugin_->Run();
  if (FAILED(r)) LogBackendError(kStem, L"AISR::MarlinProxy::Receive", 58, r);
  return r;
}

HRESULT MarlinProxy::GetOutput(uint8_t* output) { return plugin_->Fetch(output); }

}  // namespace AISR
