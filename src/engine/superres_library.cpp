/*
 * Serves the super-resolution entry points through one atomic pointer; SuperResStage_Create keeps
 * the table's address, so a later swap does not reach existing stages.
 */
#include "engine/superres_library.h"

#include <atomic>

namespace {

const SuperResLibrary kBuiltIn = {SuperRes2x_Create, SuperRes2x_AddFrame, SuperRes2x_Upscale,
                            SuperRes2x_Destroy, SuperRes2x_SetStop};

std::atomic<const SuperResLibrary*> g_table{&kBuiltIn};

}  // namespace

const SuperResLibrary& SuperRes_Library() { return *g_table.load(); }

void SuperRes_SetLibrary(const SuperResLibrary* table) { g_table.store(table ? table : &kBuiltIn); }
