// Motion-compensated frame interpolator. Pictures go in as (later, earlier)
// pairs; the interpolator estimates one quarter-pel vector per block once per
// pair on the caller's thread and renders pictures at any fraction between
// them on its worker threads, reporting through callbacks when it has them.
//
// C interface (32-bit cdecl): plain functions, an opaque context, integer
// results, and records passed by pointer that are copied before the call
// returns.
#pragma once
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The four characters in memory order.
#define TWEENER_FOURCC_YV12 0x32315659u
#define TWEENER_FOURCC_NV12 0x3231564Eu

// TweenerResult: 0, or one of these.
typedef int32_t TweenerResult;
#define TWEENER_OK 0
#define TWEENER_E_MEMORY (-1)       // the internal output picture could not be allocated
#define TWEENER_E_INVALID \
  (-2)  // null context or descriptor, missing plane, bad stride, time or index
#define TWEENER_E_FORMAT (-3)       // a fourcc other than NV12 and YV12, or formats that differ
#define TWEENER_E_REFUSED (-4)      // a field-mode context, or no worker or render job to take

// TweenerCallbacks.complete flags
#define TWEENER_NOT_RENDERED 0x1u  // dropped, or finished during Tweener_Flush: discard the picture

// Tweener_Process flags
#define TWEENER_FLAG_DRAW_VECTORS 0x1u
#define TWEENER_FLAG_DRAW_STATS 0x2u
#define TWEENER_FLAG_SPLIT_SCREEN 0x4u
#define TWEENER_FLAG_DROP 0x8u
#define TWEENER_FLAG_COPY_MASK 0x700u

// Tweener_Process precision
#define TWEENER_PRECISION_QUARTER 0
#define TWEENER_PRECISION_HALF 1
#define TWEENER_PRECISION_FULL 2

typedef struct TweenerContext TweenerContext;

// One block's vector in quarter pixels: the block at g in the later picture
// matches the earlier picture at g + (x, y). aux travels with the vector.
typedef struct MotionVectorEntry {
  int16_t x;  // positive to the right
  int16_t y;  // positive downwards
  uint32_t aux;
} MotionVectorEntry;

// Public view of one motion field: entry (r, c) is field[r * stride_b + c].
// Valid until the next Tweener_Process on the context begins.
typedef struct MotionFieldDesc {
  MotionVectorEntry* field;
  int32_t blockwidth;
  int32_t blockheight;
  int32_t width_b;
  int32_t height_b;
  int32_t stride_b;
} MotionFieldDesc;

// One picture. YV12: plane 1 is U and plane 2 is V, each half wide and half
// high, at half the stride (luma stride >> 1). NV12: plane 1 holds the
// interleaved chroma rows at the luma stride; plane 2 is not read. A negative
// stride walks the rows upwards from plane 0. The two motion pointers are read
// only in the output descriptor and receive the current and previous fields.
typedef struct TweenerFrameDesc {
  uint8_t* plane[3];
  int32_t stride;
  uint32_t fourcc;
  void* handle;   // handed back by release and complete
  void* handle2;  // handed on only to an accelerator
  MotionFieldDesc* motion_current;
  MotionFieldDesc* motion_previous;
  int32_t field;  // field flag of field-mode contexts; 0 for frames
} TweenerFrameDesc;

typedef struct TweenerCallbacks {
  // The two source pictures of a successful Tweener_Process are no longer
  // read. The result is ignored.
  int (*release)(void* user, void* later_handle, void* earlier_handle);
  // A render job is finished, on the completion thread, in submission order
  // and after that job's release. The result is ignored.
  int (*complete)(void* user, void* out_handle, uint32_t flags);
  void* user;
} TweenerCallbacks;

// One cell of the vector export that an accelerator's render reads: the
// displacement in pixels of the later and of the earlier picture at the
// output time. One row of grid_columns cells per block row, rows at the pitch
// that lock gave; the buffer and the pitch are multiples of 16.
typedef struct TweenerAccelVector {
  float later_dx;
  float later_dy;
  float earlier_dx;
  float earlier_dy;
} TweenerAccelVector;

// An outside accelerator that may render pictures itself; the engine passes
// none. init, acquire_output and release_output are required.
typedef struct TweenerAccelHooks {
  void* accel;
  bool (*init)(void* accel, int32_t width, int32_t height, int32_t block_size);
  bool (*lock)(void* accel, uint8_t** buffer, int32_t* pitch);
  void (*unlock)(void* accel, uint8_t* buffer);
  bool (*acquire_output)(TweenerFrameDesc* out);
  void (*release_output)(TweenerFrameDesc* out);
  bool (*render)(void* accel, uint8_t* buffer, const TweenerFrameDesc* later,
                 const TweenerFrameDesc* earlier, const TweenerFrameDesc* out,
                 const int32_t* weights, int32_t split);
} TweenerAccelHooks;

// The picture sizes a context takes.
#define TWEENER_MIN_WIDTH 64
#define TWEENER_MAX_WIDTH 8192
#define TWEENER_MIN_HEIGHT 48
#define TWEENER_MAX_HEIGHT 8192

// 16 when width > 720 and height > 576, else 8.
int32_t Tweener_BlockSize(int32_t width, int32_t height);

// Null for a size outside those above, no memory, an accelerator that fails
// its checks, or threads that cannot start. A negative
// worker count means four; others are clamped to 1..4 and to the processor
// count. Without callbacks the interpolator works synchronously.
TweenerContext* Tweener_Create(int32_t width, int32_t height, int32_t field_mode,
                               uint32_t cpu_mask, int32_t threads,
                               const TweenerCallbacks* callbacks, const TweenerAccelHooks* hooks);

// The picture at time / time_base after the earlier picture, in 1/256 steps
// clamped to 0..255. An index equal to the last one reuses the motion estimate,
// the last one + 1 estimates the new pair, anything else starts afresh. With
// output planes a render job is queued; with out->plane[0] null the context's
// own picture is used; without out only the estimate is made. release follows
// every success and never a failure.
TweenerResult Tweener_Process(TweenerContext* ctx, const TweenerFrameDesc* later,
                              const TweenerFrameDesc* earlier, TweenerFrameDesc* out,
                              int32_t time, int32_t time_base, int32_t index, uint32_t flags,
                              int32_t precision);

// Waits until every render job is back; jobs completing meanwhile report
// TWEENER_NOT_RENDERED. The next pair starts a fresh motion estimate.
void Tweener_Flush(TweenerContext* ctx);
// Blocks until every render job submitted so far has been reported. The
// release of a call without an output picture has returned before that call
// did, so after Tweener_Wait every release of the calls before it has run.
void Tweener_Wait(TweenerContext* ctx);
// Reports the jobs in flight, stops and joins the threads and frees the
// context; null is ignored.
void Tweener_Destroy(TweenerContext* ctx);

#ifdef __cplusplus
}
#endif
