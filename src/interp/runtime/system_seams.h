// What the interpolator asks of the system, behind the test seams.
#pragma once
#include <stdint.h>

// Processors the workers may use; at least 1.
int32_t TweenerProcessorCount();
// timeBeginPeriod / timeEndPeriod; the result of timeBeginPeriod (0 success).
uint32_t TweenerTimeBeginPeriod(uint32_t period);
void TweenerTimeEndPeriod(uint32_t period);
// True when a fallible step of the thread start is to fail (tests only).
bool TweenerStartStepFails();
