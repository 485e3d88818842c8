/*
 * Each picture or tile is handled wholly on the stage thread: Receive submits the input and runs
 * the network on it, and GetOutput then fetches the result. Initialize starts no worker and leaves
 * asynchronous unset.
 */
#include "aisr/error_line.h"
#include "aisr/proxies.h"

namespace AISR {

MarlinProxy* CreateMarlinProxy(ProxyParams params, std::wstring* why) {
  return MakePluginProxy<MarlinProxy>(
      L"Marlin.dll", "CreateMarlin", params,
      [](FARPROC f) { return reinterpret_cast<CreateMarlinFn>(f)(); }, why);
}

HRESULT MarlinProxy::Initialize(Config& config) {
  // With both LUID halves zero no adapter is named, and the plug-in gets null rather than a
  // pointer to zeros.
  const bool named = config.adapter.LowPart || config.adapter.HighPart;
  const LUID* adapter = named ? &config.adapter : nullptr;
  const bool espcn = config.aiModel == 2;
  const HRESULT r = plugin_->Initialize(config.windowWidth, config.windowHeight, espcn ? 1 : 2,
                                        espcn ? 0 : 1, 1, adapter);
  if (FAILED(r)) LogBackendError(ErrorStem::kMarlinProxy, L"AISR::MarlinProxy::Initialize", 50, r);
  return r;
}

HRESULT MarlinProxy::Receive(const uint8_t* input) {
  HRESULT r = plugin_->Submit(input);
  // Run is skipped after a failed submission.
  if (FAILED(r)) {
    LogBackendError(ErrorStem::kMarlinProxy, L"AISR::MarlinProxy::Receive", 57, r);
    return r;
  }
  r = plugin_->Run();
  if (FAILED(r)) LogBackendError(ErrorStem::kMarlinProxy, L"AISR::MarlinProxy::Receive", 58, r);
  return r;
}

HRESULT MarlinProxy::GetOutput(uint8_t* output) { return plugin_->Fetch(output); }

}  // namespace AISR
