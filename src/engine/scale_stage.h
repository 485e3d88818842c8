// The scaling stage, built three times into the chain: the pre-scale of
// interlaced frames ahead of deinterlacing, the early down-scale, and the
// final scale to the output size and placement.
#pragma once

#include <cstdint>

#include "engine/base/format_source.h"
#include "engine/scale/scale_geometry.h"
#include "engine/base/stage_object.h"

struct ResamplerHandle;

struct ScaleStage {
  KvprocEngine* engine;
  StageDeliverFn deliver;
  void* deliverContext;
  GenerationFormat format;  // format of the frames this stage makes
  FormatSourceKey source;  // what the copy was made from
  ResamplerHandle* resampler;
  int32_t resamplerMoves;  // the resampler moves pictures off the doubled grid
  // What the resampler was built for: source stride, width, height;
  // destination stride, width, height; horizontal and vertical kernel codes.
  int32_t key[8];
  int32_t bandCount;  // bands of output rows the resampler was made for
};

// The bands a stage scales one frame in on a pool of `threads` threads: more bands than
// threads, taken as threads come free, so that a thread that starts late
// (the processors busy elsewhere) holds up the frame by one small band, not
// by a whole share. Output rows are split, not their inputs, so a band costs
// no rows twice.
int32_t ScaleStage_BandsForThreads(int32_t threads);

void* ScaleStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                        int32_t always);
void ScaleStage_Destroy(void* stage);
int32_t ScaleStage_Process(ScaleStage* stage, FrameRecord* frame, ScalePass pass);
int32_t ScaleStage_ProcessPre(void* stage, FrameRecord* frame);
int32_t ScaleStage_ProcessMid(void* stage, FrameRecord* frame);
int32_t ScaleStage_ProcessFinal(void* stage, FrameRecord* frame);

// Scales the source rectangle of srcDesc into the target rectangle of dstDesc
// (both already set) and paints the rest of a YUV output frame with the
// border colour. 0, -5 (no resampler for this geometry) or -3 (scaling failed).
// onDoubledGrid: the source is a picture of the super-resolution library,
// which the pass moves half a source pixel down and right into the scalers'
// place while it scales, and resamples for that even at the same size.
int32_t ScaleStage_Resample(ScaleStage* stage, const BufferDescriptor* srcDesc,
                            const VideoFormat* srcFormat, const BufferDescriptor* dstDesc,
                            const VideoFormat* dstFormat, bool onDoubledGrid = false);

// The kernel that moves a doubled picture into place on an axis that keeps
// its size: Lanczos-3. On area-shrunk footage enlarged back it comes within
// 0.02 dB of spline36 at the same cost, 0.2-0.3 dB above bicubic and 0.6
// above bilinear (bench/superres_quality.sh).
constexpr int32_t kScaleMoveKernel = 3;

IKvproc_Filter* Kvproc_AddScaleStagePre(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddScaleStageMid(KvprocEngine* engine, IKvproc_Filter* next);
IKvproc_Filter* Kvproc_AddScaleStageFinal(KvprocEngine* engine, IKvproc_Filter* next);
