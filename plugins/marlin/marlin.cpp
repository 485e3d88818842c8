// Marlin.dll: submit stages the picture, run enlarges it through the model's
// network, fetch hands it out.
#include "aisr/plugin/plugin_abi.h"
#include "upscale/embedded_weights.h"

namespace {

class Marlin final : public MarlinPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight, int32_t modelA,
                                      int32_t, int32_t, const LUID*) override {
    // The adapter only matters to hardware inference; ours runs on the CPU.
    return InitializeWithEmbeddedWeights(core_, tileWidth, tileHeight,
                                         modelA == 1 ? NnModelKind::kEspcn : NnModelKind::kUpconv7);
  }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) override { return core_.Fetch(output); }
  HRESULT AISR_PLUGIN_CALL Unused3() override { return E_NOTIMPL; }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) override { return core_.Stage(input); }
  HRESULT AISR_PLUGIN_CALL Unused5() override { return E_NOTIMPL; }
  HRESULT AISR_PLUGIN_CALL Run() override { return core_.Process(); }

 private:
  PluginCore core_;
};

}  // namespace

extern "C" __declspec(dllexport) MarlinPlugin* __cdecl CreateMarlin() {
  return new (std::nothrow) Marlin();
}
