// Per-sample field flags of interlaced video (AM_SAMPLE2_PROPERTIES
// dwTypeSpecificFlags), which the toolchain's headers lack.
#pragma once

#include <windows.h>

inline constexpr DWORD kVideoFlagInterleavedFrame = 0x01;
inline constexpr DWORD kVideoFlagField1First = 0x04;
inline constexpr DWORD kVideoFlagWeave = 0x08;
inline constexpr DWORD kVideoFlagRepeatField = 0x40;
