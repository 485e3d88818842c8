// Memory moves of the MMX row kernels (compiled with -mmmx only).
#pragma once
#include "platform/simd/mmx_memory.h"

namespace kacolor {

using kasimd::Load32;
using kasimd::Load64;
using kasimd::Store16;
using kasimd::Store32;
using kasimd::Store64;

}  // namespace kacolor
