// The 2x super-resolution library as the super-resolution stage reaches it:
// one table of entry points, so that tests can put a double in its place.
#pragma once

#include "superres/superres2x.h"

struct SuperResLibrary {
  decltype(&SuperRes2x_Create) create;
  decltype(&SuperRes2x_AddFrame) addFrame;
  decltype(&SuperRes2x_Upscale) upscale;
  decltype(&SuperRes2x_Destroy) destroy;
  decltype(&SuperRes2x_SetStop) setStop;  // may be null: upscales then always finish
};

// The table in force.
const SuperResLibrary& SuperRes_Library();
// Puts another table in force (test doubles); null brings back the built-in
// one. Only while no engine exists.
void SuperRes_SetLibrary(const SuperResLibrary* table);
