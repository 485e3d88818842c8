/*
 * Holds the interpolator table in force as an atomic pointer, the built-in one at first.
 */
#include "engine/frc_interpolators.h"

#include <atomic>

namespace {

// Both interpolators are linked into the engine.
const FrcInterpolators kBuiltIn = {Tweener_Create, Tweener_Process, Tweener_Flush, Tweener_Wait,
                                   Tweener_Destroy, MciHq_Create,   MciHq_Process, MciHq_Destroy};

std::atomic<const FrcInterpolators*> g_table{&kBuiltIn};

}  // namespace

const FrcInterpolators& Frc_Interpolators() { return *g_table.load(); }

void Frc_SetInterpolators(const FrcInterpolators* table) {
  // Only the pointer is kept, so the caller's table must outlive its use by stages.
  g_table.store(table ? table : &kBuiltIn);
}
