/*
 * Places the weight files in the plug-in's read-only data at build time and hands them to
 * PluginCore as a pointer and a size. Each model has its own macro holding the file's path, and a
 * model whose macro is undefined yields null and zero.
 */
#include "upscale/embedded_weights.h"

// Each file as read-only data between two symbols; i686 Win32 prefixes C
// names with an underscore.
#define KA_EMBED(name, path)                                                   \
  asm(".section .rdata,\"dr\"\n.p2align 4\n.globl _" #name "\n_" #name ":\n" \
      ".incbin \"" path "\"\n.globl _" #name "_end\n_" #name "_end:\n.text\n")

#ifdef KA_WEIGHTS_UPCONV7
KA_EMBED(ka_weights_upconv7, KA_WEIGHTS_UPCONV7);
extern "C" const uint8_t ka_weights_upconv7[], ka_weights_upconv7_end[];
#endif
#ifdef KA_WEIGHTS_ESPCN
KA_EMBED(ka_weights_espcn, KA_WEIGHTS_ESPCN);
extern "C" const uint8_t ka_weights_espcn[], ka_weights_espcn_end[];
#endif

EmbeddedWeights EmbeddedWeightsOf(NnModelKind model) {
  switch (model) {
    case NnModelKind::kUpconv7:
#ifdef KA_WEIGHTS_UPCONV7
      // The end symbol directly follows the file's last byte, so the difference is the file's
      // exact size.
      return {ka_weights_upconv7, size_t(ka_weights_upconv7_end - ka_weights_upconv7)};
#else
      break;
#endif
    case NnModelKind::kEspcn:
#ifdef KA_WEIGHTS_ESPCN
      return {ka_weights_espcn, size_t(ka_weights_espcn_end - ka_weights_espcn)};
#else
      break;
#endif
  }
  return {nullptr, 0};
}

HRESULT InitializeWithEmbeddedWeights(PluginCore& core, uint32_t width, uint32_t height,
                                      NnModelKind model) {
  const EmbeddedWeights w = EmbeddedWeightsOf(model);
  // The bytes live as long as the loaded plug-in, so nobody frees them.
  return core.Initialize(width, height, model, w.data, w.size);
}
