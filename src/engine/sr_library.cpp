/*
 * Holds the super-resolution entry points behind one atomic table pointer, which starts at the
 * built-in table and returns there on null.
 */
#include "engine/sr_library.h"

#include <atomic>

namespace {

const SrLibrary kBuiltIn = {SuperRes2x_Create, SuperRes2x_AddFrame, SuperRes2x_Upscale,
                            SuperRes2x_Destroy, SuperRes2x_SetStop};

std::atomic<const SrLibrary*> g_table{&kBuiltIn};

}  // namespace

const SrLibrary& Sr_Library() { return *g_table.load(); }

void Sr_SetLibrary(const SrLibrary* table) { g_table.store(table ? table : &kBuiltIn); }
