// The three back-end proxies, each adapting one inference plug-in to ProcBase.
#pragma once

#include <string>
#include <vector>

#include "aisr/plugin/plugin_abi.h"
#include "aisr/plugin_proxy.h"

namespace AISR {

// Submit, run, fetch; always on the stage thread.
class MarlinProxy final : public PluginProxy<MarlinPlugin> {
 public:
  using PluginProxy::PluginProxy;
  HRESULT Initialize(Config& config) override;
  HRESULT Receive(const uint8_t* input) override;
  HRESULT GetOutput(uint8_t* output) override;
};

class HeronProxy final : public PluginProxy<HeronPlugin> {
 public:
  using PluginProxy::PluginProxy;
  // The worker calls this class's methods: it ends while they are all there.
  ~HeronProxy() override { StopWorker(); }
  HRESULT Initialize(Config& config) override;
  HRESULT Receive(const uint8_t* input) override;
  HRESULT GetOutput(uint8_t* output) override;
};

class PloverProxy final : public PluginProxy<PloverPlugin> {
 public:
  using PluginProxy::PluginProxy;
  // The worker calls this class's methods and fills its tile results: it
  // ends while they are all there.
  ~PloverProxy() override { StopWorker(); }
  HRESULT Initialize(Config& config) override;
  HRESULT Receive(const uint8_t* input) override;
  HRESULT GetOutput(uint8_t* output) override;

 protected:
  // Tiled pictures come back tile by tile through a result buffer.
  HRESULT FetchFrame(FrameRecord* frame, const Config& config) override;

 private:
  std::vector<uint8_t> tileResult_;
};

// Null with the reason in *why (may be null) when the library, its export or
// the object is missing.
MarlinProxy* CreateMarlinProxy(ProxyParams params, std::wstring* why = nullptr);
// count: 4 on a 64-bit system, else 1.
HeronProxy* CreateHeronProxy(int32_t count, ProxyParams params, std::wstring* why = nullptr);
PloverProxy* CreatePloverProxy(ProxyParams params, std::wstring* why = nullptr);

}  // namespace AISR
