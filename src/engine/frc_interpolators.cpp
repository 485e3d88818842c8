#include "engine/frc_interpolators.h"

#include <atomic>

namespace {

// The motion-compensated interpolator is linked into the engine; the
// high-quality one is not part of the build yet, so its entries stay null.
const FrcInterpolators kBuiltIn = {Tweener_Create, Tweener_Process, Tweener_Flush, Tweener_Wait,
                                   Tweener_Destroy, nullptr, nullptr, nullptr};

std::atomic<const FrcInterpolators*> g_table{&kBuiltIn};

}  // namespace

const FrcInterpolators& Frc_Interpolators() { return *g_table.load(); }

void Frc_SetInterpolators(const FrcInterpolators* table) {
  g_table.store(table ? table : &kBuiltIn);
}
