// High-quality motion-compensated interpolator: single-threaded and
// synchronous; every call fills its output before it returns.
//
// C interface (32-bit cdecl). Declarations only: the library itself is built
// separately and reached by the engine through its interpolator table.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MCIHQ_FOURCC_YV12 0x32315659u
#define MCIHQ_FOURCC_NV12 0x3231564Eu

typedef struct MciHqContext MciHqContext;

// Null for a FOURCC other than 'YV12' or 'NV12' and when memory runs out.
MciHqContext* MciHq_Create(int32_t width, int32_t height, int32_t sourceStride, uint32_t cpuMask,
                           uint32_t fourcc);

// Renders the picture at phase / denominator between the earlier and the later
// frame: phase 0 copies the earlier one, phase == denominator the later one. A
// new pair index loads the pair and estimates motion (reusing the later frame
// when the index grew by 1); an unusable estimate copies the nearer frame.
void MciHq_Process(MciHqContext* context, uint8_t* outY, uint8_t* outU, uint8_t* outV,
                   int32_t outStride, int32_t phase, int32_t denominator, const uint8_t* earlierY,
                   const uint8_t* earlierU, const uint8_t* earlierV, const uint8_t* laterY,
                   const uint8_t* laterU, const uint8_t* laterV, int32_t pairIndex);

// Frees the context; null is ignored.
void MciHq_Destroy(MciHqContext* context);

#ifdef __cplusplus
}
#endif
