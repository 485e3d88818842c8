// The weight files built into our plug-ins (plugins/weights/*.kaw when the
// build found them): a plug-in cannot lose them, and without them its
// initialisation fails, so the stage passes pictures through with a warning
// instead of enlarging them some other way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nn/nn_model.h"
#include "upscale/plugin_core.h"

struct EmbeddedWeights {
  const uint8_t* data;  // null when the build had no file for the model
  size_t size;
};

EmbeddedWeights EmbeddedWeightsOf(NnModelKind model);

// Initialises a plug-in's core with the model's built-in weights.
HRESULT InitializeWithEmbeddedWeights(PluginCore& core, uint32_t width, uint32_t height,
                                      NnModelKind model);
