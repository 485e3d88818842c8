#include "engine/frc_interpolators.h"

#include <atomic>

namespace {

// The libraries linked into the engine; an entry stays null while its
// library is not, and its target joins the engine's libraries when it is.
const FrcInterpolators kBuiltIn = {
    nullptr,       nullptr,        nullptr, nullptr, nullptr,  // motion-compensated: not linked yet
    MciHq_Create, MciHq_Process, MciHq_Destroy,
};

std::atomic<const FrcInterpolators*> g_table{&kBuiltIn};

}  // namespace

const FrcInterpolators& Frc_Interpolators() { return *g_table.load(); }

void Frc_SetInterpolators(const FrcInterpolators* table) {
  g_table.store(table ? table : &kBuiltIn);
}
