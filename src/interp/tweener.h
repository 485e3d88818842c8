// Motion-compensated frame interpolator: the interface the frame-rate
// conversion stage drives. Pictures go in as (earlier, later) pairs; the
// interpolator estimates motion once per pair and renders pictures at any
// fraction between them, asynchronously when it is given callbacks.
//
// C interface (32-bit cdecl). Declarations only: the library itself is built
// separately and reached by the engine through its interpolator table.
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TWEENER_FOURCC_YV12 0x32315659u

// TweenerCallbacks.complete flags
#define TWEENER_NOT_RENDERED 0x1u  // the job was flushed: the output holds no picture

typedef struct TweenerContext TweenerContext;
// Accelerator hooks of a host that renders elsewhere; the engine passes none.
typedef struct TweenerAccelHooks TweenerAccelHooks;

// One picture: Y, U, V planes (for 'YV12'), the signed luma stride, the
// FOURCC, a field flag, and the caller's handle that the callbacks hand back.
typedef struct TweenerFrameDesc {
  uint8_t* planes[3];
  int32_t stride;
  uint32_t fourcc;
  int32_t field;
  void* handle;
} TweenerFrameDesc;

typedef struct TweenerCallbacks {
  // The two frames of a successful Tweener_Process are no longer needed.
  void (*release)(void* user, void* laterHandle, void* earlierHandle);
  // A render job is done, on the completion thread, in submission order.
  void (*complete)(void* user, void* outputHandle, uint32_t flags);
  void* user;
} TweenerCallbacks;

// Null for widths outside 64..8192, heights outside 48..8192 or no memory. A
// negative worker count means four workers, at most one per processor. With
// callbacks the interpolator works asynchronously, without them synchronously.
TweenerContext* Tweener_Create(int32_t width, int32_t height, int32_t fieldMode, uint32_t cpuMask,
                               int32_t workerCount, const TweenerCallbacks* callbacks,
                               const TweenerAccelHooks* accel);

// The picture at phase / denominator between earlier (0) and later (1), in
// 1/256 steps clamped to 0..255/256. pairIndex equal to the last one reuses
// the motion estimate, the last one + 1 estimates the new pair, anything else
// starts afresh. With an output a render job is queued; without one only the
// estimate is made. 0, or negative: -2 null context, -4 field-mode context,
// others for bad descriptors; release follows every success and never a failure.
int32_t Tweener_Process(TweenerContext* context, const TweenerFrameDesc* later,
                        const TweenerFrameDesc* earlier, const TweenerFrameDesc* output,
                        int32_t phase, int32_t denominator, int32_t pairIndex, uint32_t flags,
                        int32_t precision);

// Waits until every queued job has come back; jobs completing meanwhile report
// TWEENER_NOT_RENDERED.
void Tweener_Flush(TweenerContext* context);
// Blocks until every queued job has completed and been reported.
void Tweener_Wait(TweenerContext* context);
// Stops and joins the threads and frees the context; null is ignored.
void Tweener_Destroy(TweenerContext* context);

#ifdef __cplusplus
}
#endif
