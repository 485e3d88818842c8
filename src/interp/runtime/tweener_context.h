// The interpolator's context, its motion records, workers and render jobs.
// Internal to the library; the client sees only the opaque TweenerContext.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/thread/ka_pthread.h"
#include "interp/runtime/blocking_ptr_queue.h"
#include "interp/runtime/dsp_set.h"
#include "interp/api/tweener.h"

// One motion field and its geometry. The field has margins: rows -1 to
// height_b + 1 and columns -2 to stride_b - 3 exist around the interior.
struct MotionFieldRecord {
  MotionVectorEntry* field;  // entry of block row 0, column 0
  int32_t max_x;             // width - blockwidth
  int32_t max_y;             // height - blockheight
  uint8_t log2_bw;
  uint8_t log2_bh;
  int32_t blockwidth;
  int32_t blockheight;
  int32_t width_b;   // whole blocks per row
  int32_t height_b;  // whole block rows
  int32_t stride_b;  // entries per field row: a multiple of 64, at least width_b + 4
  int32_t block_pixels;
  int32_t sum_SAD;         // of the search that filled the field
  int32_t num_bad_blocks;  // blocks whose chosen cost exceeded 50 x block_pixels
  int32_t num_mode1;       // always 0
  int32_t refcount;        // guarded by the record pool's lock
};

enum {
  kTweenerControlSlots = 7,
  kTweenerRecords = 7,
  kTweenerPoolRecords = 6,
  kTweenerRawRecord = 6
};

struct TweenerWorker;
struct TweenerRenderJob;

// Control operations, reached through the context's slots.
typedef void (*TweenerControlOp)(TweenerContext* ctx);
typedef int32_t (*TweenerStartOp)(TweenerContext* ctx);
typedef int32_t (*TweenerStepOp)(TweenerContext* ctx, int32_t index);
struct TweenerControl {
  TweenerControlOp init_once;
  TweenerStartOp start_threads;
  TweenerControlOp stop_threads;
  TweenerControlOp reset_motion_state;
  TweenerStepOp process_step;
  TweenerControlOp wait_jobs_idle;
  TweenerControlOp flush_jobs;
};

struct TweenerContext {
  TweenerDspSet active;
  TweenerDspSet base;
  TweenerControl control;
  TweenerCallbacks callbacks;  // all null in synchronous mode
  void* later_handle;
  void* earlier_handle;
  void* out_handle;
  void* later_handle2;
  void* earlier_handle2;
  void* out_handle2;
  MotionFieldRecord* prev_record;
  MotionFieldRecord* cur_record;
  uint8_t* later_planes[3];
  uint8_t* earlier_planes[3];
  int32_t src_stride;
  uint32_t src_fourcc;
  uint8_t* out_planes[3];  // plane 0 null: no output
  int32_t out_stride;
  uint32_t out_fourcc;
  int32_t out_field;  // the output descriptor's field flag
  int32_t timefraction_x256;
  uint32_t flags;
  int32_t last_index;  // -2: no motion estimated since creation or reset
  int32_t time;
  int16_t field_offsets[3];
  MotionFieldRecord records[kTweenerRecords];  // 0..5 the pool, 6 the raw estimate
  MotionFieldRecord* raw_record;
  MotionVectorEntry* row_scratch;  // pair c (chain 0, chain 1) at [2c]; pairs -1..width_b
  uint8_t* motion_block;
  uint8_t* internal_output;
  int32_t internal_output_size;
  int32_t width;
  int32_t height;  // halved in field mode
  TweenerRenderJob* jobs;
  TweenerWorker* workers;
  int32_t job_count;
  int32_t worker_count;
  BlockingPtrQueue* record_pool;
  BlockingPtrQueue* free_jobs;
  BlockingPtrQueue* done_jobs;
  BlockingPtrQueue* idle_workers;
  int32_t threads;
  int32_t timer_period;  // 1 while the 1 ms timer period is held
  int32_t field_mode;
  int32_t time_base;
  int32_t block16;
  uint32_t random_state;
  uint32_t cpu_mask;
  uint32_t cpu_word;  // detected, before masking
  TweenerAccelHooks accel_hooks;  // all zero without an accelerator
  int32_t grid_columns;
  int32_t grid_rows;
  int32_t synchronous;
  std::atomic<int32_t> flushing;
  ka::KaPthreadThread* completion_thread;  // null until the thread runs
  ka::KaPthreadThread completion_thread_storage;
};

// One render worker. The task fields are copied from the context when a job
// is posted, so the next frame step may overwrite the context meanwhile.
struct TweenerWorker {
  TweenerContext* ctx;
  const BlockKernel* bimed_table;  // the call's median-blend table
  TweenerRenderJob* job;
  MotionFieldRecord* prev_record;  // one reference each while the task runs
  MotionFieldRecord* cur_record;
  void* later_handle;
  void* earlier_handle;
  void* later_handle2;
  void* earlier_handle2;
  uint8_t* later_planes[3];
  uint8_t* earlier_planes[3];
  int32_t src_stride;
  uint32_t src_fourcc;
  uint8_t* out_planes[3];
  int32_t out_stride;
  uint32_t out_fourcc;
  int32_t timefraction_x256;
  uint32_t flags;
  int32_t field_flag;
  int32_t index;
  int32_t time;
  int32_t time_base;  // taken with the rest, so a later call cannot change it under the task
  int16_t field_offsets[3];
  ka::KaPthreadThread* thread;  // references set once the object exists
  ka::KaPthreadCond* cond;
  ka::KaPthreadMutex* mutex;
  int32_t command;  // 0 none, 1 run the prepared task, -1 leave; guarded by mutex
  ka::KaPthreadThread thread_storage;
  ka::KaPthreadCond cond_storage;
  ka::KaPthreadMutex mutex_storage;
};

struct TweenerRenderJob {
  TweenerContext* ctx;
  void* out_handle;
  void* out_handle2;
  int32_t pending;  // tasks still to finish; guarded by mutex
  uint32_t flags;   // TWEENER_NOT_RENDERED when dropped or completed during a flush
  ka::KaPthreadCond* cond;
  ka::KaPthreadMutex* mutex;
  ka::KaPthreadCond cond_storage;
  ka::KaPthreadMutex mutex_storage;
};

// Installs the seven control operations (job_threads.cpp).
void TweenerInstallControl(TweenerContext* ctx);
// The frame step of Tweener_Process for a frame-mode context (frame_step.cpp).
TweenerResult TweenerProcessFrame(TweenerContext* ctx, const TweenerFrameDesc* later,
                                  const TweenerFrameDesc* earlier, TweenerFrameDesc* out,
                                  int32_t time, int32_t time_base, int32_t index, uint32_t flags,
                                  int32_t precision);
TweenerResult TweenerAllocInternalOutput(TweenerContext* ctx, TweenerFrameDesc* out);
// One render task on a worker thread (render_task.cpp).
void TweenerRenderInterpolatedFrame(TweenerWorker* worker);
