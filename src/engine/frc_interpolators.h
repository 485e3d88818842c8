// The two frame interpolators as the frame-rate conversion stage reaches
// them: one table of entry points, and the stage's adapters around them
// (declared with the stage, in frc_stage.h). The built-in table always fills
// every entry, since both libraries are linked into the engine; a null entry,
// for which the stage reports that the method cannot be created as it would
// for a size the library refuses, comes only from a test double's table.
#pragma once

#include "interp/api/tweener.h"
#include "mcihq/mcihq.h"

struct FrcInterpolators {
  decltype(&Tweener_Create) tweenerCreate;
  decltype(&Tweener_Process) tweenerProcess;
  decltype(&Tweener_Flush) tweenerFlush;
  decltype(&Tweener_Wait) tweenerWait;
  decltype(&Tweener_Destroy) tweenerDestroy;
  decltype(&MciHq_Create) mciHqCreate;
  decltype(&MciHq_Process) mciHqProcess;
  decltype(&MciHq_Destroy) mciHqDestroy;
};

// The table in force.
const FrcInterpolators& Frc_Interpolators();
// Puts another table in force (test doubles); null brings back the built-in
// one. Only while no engine exists.
void Frc_SetInterpolators(const FrcInterpolators* table);

// Whether each interpolator can be created at all.
inline bool Frc_HasTweener(const FrcInterpolators& t) {
  return t.tweenerCreate && t.tweenerProcess && t.tweenerFlush && t.tweenerWait &&
         t.tweenerDestroy;
}
inline bool Frc_HasMciHq(const FrcInterpolators& t) {
  return t.mciHqCreate && t.mciHqProcess && t.mciHqDestroy;
}
