// Heron.dll: submit enlarges the picture through the model's network, fetch
// hands it out.
#include "aisr/plugin/plugin_abi.h"
#include "upscale/embedded_weights.h"

namespace {

class Heron final : public HeronPlugin {
 public:
  void AISR_PLUGIN_CALL Delete(int32_t flags) override {
    if (flags & 1) delete this;
  }
  HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight, int32_t model,
                                      int32_t) override {
    return InitializeWithEmbeddedWeights(core_, tileWidth, tileHeight,
                                         model == 0 ? NnModelKind::kEspcn : NnModelKind::kUpconv7);
  }
  HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) override { return core_.Fetch(output); }
  HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) override { return core_.Submit(input); }

 private:
  PluginCore core_;
};

}  // namespace

// count and a size a hardware engine's queues; the CPU enlarger needs neither.
extern "C" __declspec(dllexport) HeronPlugin* __cdecl CreateHeron(int32_t, int32_t) {
  return new (std::nothrow) Heron();
}
