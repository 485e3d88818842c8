#include "engine/frc_interpolators.h"

#include <atomic>

namespace {

// Neither interpolator library is linked into the engine yet; once one is,
// its entries go here and its target joins the engine's libraries.
const FrcInterpolators kBuiltIn = {};

std::atomic<const FrcInterpolators*> g_table{&kBuiltIn};

}  // namespace

const FrcInterpolators& Frc_Interpolators() { return *g_table.load(); }

void Frc_SetInterpolators(const FrcInterpolators* table) {
  g_table.store(table ? table : &kBuiltIn);
}
