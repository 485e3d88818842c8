// Plover.dll: submit enlarges the picture through the model's network, fetch
// hands it out.
#include "aisr/plugin/plugin_abi.h"
#include "upscale/embedded_weights.h"

namespace {

// Adapts the plug-in interface to one PluginCore, which holds the network, the buffers and the
// locks.
class Plover final : public PloverPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    // Only bit 0 frees the object; with other flags it stays usable.
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Unused1() override { return E_NOTIMPL; }
  HRESULT AISR_PLUGIN_CALL Unused2() override { return E_NOTIMPL; }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) override { return core_.Fetch(output); }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight,
                                      int32_t upconv7) override {
    return InitializeWithEmbeddedWeights(core_, tileWidth, tileHeight,
                                         upconv7 ? NnModelKind::kUpconv7 : NnModelKind::kEspcn);
  }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) override { return core_.Submit(input); }

 private:
  PluginCore core_;
};

}  // namespace

// The argument is ignored. Null means the object's memory could not be had; otherwise the caller
// owns it until Delete with bit 0 set.
extern "C" __declspec(dllexport) PloverPlugin* __cdecl CreatePlover(int32_t) {
  return new (std::nothrow) Plover();
}
