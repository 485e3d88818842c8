// Our plug-ins' networks on their own: one RGB32 picture of 640x360 or
// 960x540 through the plug-in core, submit to fetch, with one thread per
// processor (or one) and the fastest kernel family (or SSE2). The built-in weights when the
// build had them, else random weights of the same layers (the time depends
// only on the layers); the case's line says which, and the family.
#include <cstdio>
#include <vector>

#include "bench.h"
#include "nn/nn_kernels.h"
#include "nn/nn_workers.h"
#include "nn_test_models.h"
#include "upscale/embedded_weights.h"
#include "upscale/plugin_core.h"

namespace {

void PluginCase(kabench::Run& run, NnModelKind model, uint32_t w, uint32_t h, unsigned threads = 0,
                uint32_t mask = 0) {
  const EmbeddedWeights built = EmbeddedWeightsOf(model);
  std::vector<uint8_t> random;
  if (!built.data)
    random = nntest::WeightFile(model == NnModelKind::kEspcn
                                    ? nntest::EspcnModel(64, 32, 1)
                                    : nntest::Upconv7Model({16, 32, 64, 128, 128, 256}, 1));
  PluginCore core;
  const HRESULT hr = core.Initialize(w, h, model, built.data ? built.data : random.data(),
                                     built.data ? built.size : random.size(), mask, threads);
  if (FAILED(hr)) return run.Fail("the plug-in core did not initialise");
  std::printf("  (%s weights, %s kernels, %u threads)\n", built.data ? "built-in" : "random",
              NnSelectKernels(mask).family, threads ? threads : NnDefaultThreads());
  std::vector<uint8_t> in(size_t(w) * h * 4), out(in.size() * 4);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7 + i / 4096);
  run.Measure([&] {
    core.Submit(in.data());
    core.Fetch(out.data());
  });
  kabench::DoNotOptimize(out.data());
}

}  // namespace

KA_BENCH("nn/espcn_640x360", Espcn360) { PluginCase(run, NnModelKind::kEspcn, 640, 360); }
// One thread: the kernels' own speed, apart from how busy the machine is.
KA_BENCH("nn/espcn_640x360_1thread", Espcn360One) { PluginCase(run, NnModelKind::kEspcn, 640, 360, 1); }
// The SSE2 kernels, for processors without AVX2.
KA_BENCH("nn/espcn_640x360_sse2", Espcn360Sse2) { PluginCase(run, NnModelKind::kEspcn, 640, 360, 0, kNnNoAvx2); }
KA_BENCH("nn/espcn_960x540", Espcn540) { PluginCase(run, NnModelKind::kEspcn, 960, 540); }
KA_BENCH("nn/upconv7_640x360", Upconv7360) { PluginCase(run, NnModelKind::kUpconv7, 640, 360); }
KA_BENCH("nn/upconv7_960x540", Upconv7540) { PluginCase(run, NnModelKind::kUpconv7, 960, 540); }
