// The size and placement rule of the three scaling passes: how much of a
// frame to keep (the crop) and how large the kept part becomes (the target),
// so that letterbox, pillarbox, crop-to-fill and everything between come out
// of one formula driven by the zoom level.
#pragma once
#include <stdint.h>

enum ScalePass {
  kScalePassFinal = 0,  // brings every frame to the output size and placement
  kScalePassMid = 1,    // shrinks early when the area drops by more than an eighth
  kScalePassPre = 2,    // shrinks interlaced frames horizontally before deinterlacing
};

struct ScaleRuleInput {
  uint32_t srcWidth, srcHeight;  // A, B: the frame's format
  uint32_t srcParX, srcParY;     // px, py
  uint32_t outWidth, outHeight;  // W, H: the engine's output format
  uint32_t outParX, outParY;     // qx, qy; 0:0 stretches the picture to the output
  int32_t outRotation;           // 1 = 90 degrees clockwise, 3 = 270
  double zoom;                   // 0 letterbox or pillarbox, 1 crop
};

struct ScalePlacement {
  uint32_t targetWidth, targetHeight;  // tw, th
  uint32_t cropWidth, cropHeight;      // cw, ch
  bool swapped;                        // the mid pass worked in the rotated orientation
};

// Returns false (nothing to place) when a size is zero.
bool ScaleRule_Compute(const ScaleRuleInput& in, ScalePass pass, ScalePlacement* out);

// Whether a pass resamples the frame or hands it on unchanged. fieldMode,
// deintMethod and frameRotation only matter to the pre-scale pass.
bool ScaleRule_ShouldScale(const ScalePlacement& p, ScalePass pass, int32_t fieldMode,
                           int32_t deintMethod, int32_t frameRotation, int32_t outRotation);

// Top-left corner, rounded down to even, that centres `inner` in `outer`.
inline uint32_t ScaleRule_CentreOffset(uint32_t outer, uint32_t inner) {
  return outer > inner ? ((outer - inner) / 2) & ~1u : 0;
}
