/*
 * Scales pictures at three points of the chain through one shared routine, told apart by the pass
 * that each descriptor's process entry hands it. The scaling rule either lets a frame through
 * untouched or yields a crop and a target size; a pooled frame is then made, the picture is
 * resampled into it in parallel bands, and the border is painted around it. The resampler and the
 * output format stay in the stage between frames and are rebuilt when what they were derived from
 * changes. Failures go to Stage_Fail, while the process call still returns 0.
 */
#include "engine/scale_stage.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/base/frame_record.h"
#include "engine/base/performance_console.h"
#include "engine/scale/border_fill.h"
#include "engine/scale/scale_kernels.h"
#include "engine/base/stage_failure.h"
#include "engine/stage_chain.h"
#include "platform/sync/work_pool.h"
#include "resample/resampler.h"

namespace {

// The three descriptors differ only in the process entry, which fixes the pass. The slot where the
// super-resolution stage puts its flush hook is null: no frame is held here between calls.
const StageDescriptor kScalePre = {ScaleStage_Create, ScaleStage_Destroy, ScaleStage_ProcessPre,
                                   nullptr, nullptr};
const StageDescriptor kScaleMid = {ScaleStage_Create, ScaleStage_Destroy, ScaleStage_ProcessMid,
                                   nullptr, nullptr};
const StageDescriptor kScaleFinal = {ScaleStage_Create, ScaleStage_Destroy,
                                     ScaleStage_ProcessFinal, nullptr, nullptr};

// Euclid's algorithm on the magnitudes: 5760 and 3240 run through (3240, 2520), (2520, 720), (720,
// 360) and (360, 0) to give 360. Two zeros give 0, which the caller's g > 1 test keeps from
// becoming a divisor.
int64_t Gcd(int64_t a, int64_t b) {
  if (a < 0) a = -a;
  if (b < 0) b = -b;
  while (b) {
    const int64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// px * cw : py * tw, reduced so that both terms fit the format's words.
void SetScaledAspect(VideoFormat* f, int32_t px, int32_t py, uint32_t cw, uint32_t tw) {
  // Widened before multiplying, as the products can pass 32 bits. For 4:3 pixels and 1440 columns
  // stretched to 1920 this gives 5760 : 5760, so 1:1, and the picture keeps its shape.
  int64_t x = int64_t(px) * cw, y = int64_t(py) * tw;
  const int64_t g = Gcd(x, y);
  if (g > 1) {
    x /= g;
    y /= g;
  }
  // Terms without a large common factor may still be too big; halving both together keeps their
  // ratio up to rounding.
  while (x > INT32_MAX || y > INT32_MAX || x < INT32_MIN || y < INT32_MIN) {
    x /= 2;
    y /= 2;
  }
  f->parX = int32_t(x);
  f->parY = int32_t(y);
}

// Clearing the pointer is what makes the next ScaleStage_Resample build a new resampler.
void DestroyResampler(ScaleStage* stage) {
  if (stage->resampler) Resampler_Destroy(stage->resampler);
  stage->resampler = nullptr;
}

// The bands of one frame, each a share of every plane's output rows.
struct ScaleBands {
  ResamplerHandle* resampler;
  const uint8_t* const* from;
  uint8_t* const* to;
  std::atomic<int32_t> failed;
};

// Runs on pool threads, several at once on the same job, so a failure is only noted in the atomic
// flag and the other bands still run.
void ScaleBand(void* context, int32_t band, int32_t bandCount) {
  ScaleBands* job = static_cast<ScaleBands*>(context);
  if (Resampler_ProcessBand(job->resampler, job->from, job->to, 0, band, bandCount) != kResamplerOk)
    job->failed.store(1);
}

// The band count for a new resampler: twice the threads of the engine's pool
// (a threaded engine's), else one.
int32_t StageBands(const ScaleStage* stage) {
  const ka::WorkPool* pool = stage->engine->workPool;
  return pool ? ScaleStage_BandsForThreads(ka::WorkPool_Threads(pool)) : 1;
}

}  // namespace

// Four threads give 8 bands; the cap is the resampler's own limit on SetBands.
int32_t ScaleStage_BandsForThreads(int32_t threads) {
  const int32_t bands = threads * 2;
  return bands < kResamplerMaxBands ? bands : int32_t(kResamplerMaxBands);
}

// No resampler is made yet, since the sizes are known only with the first frame to be scaled. The
// resampler pointer has to start out null for that.
void* ScaleStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                        int32_t) {
  return StageState_New<ScaleStage>(engine, deliver, deliverContext);
}

void ScaleStage_Destroy(void* handle) {
  ScaleStage* stage = static_cast<ScaleStage*>(handle);
  if (!stage) return;
  DestroyResampler(stage);
  // free runs no destructors, so whatever a field owns must be released by hand before this, as
  // the resampler is.
  std::free(stage);
  // The chain is going away, and with it any performance console that the AI
  // stage opened for it.
  Engine_ClosePerformanceConsole();
}

int32_t ScaleStage_ProcessPre(void* stage, FrameRecord* frame) {
  return ScaleStage_Process(static_cast<ScaleStage*>(stage), frame, kScalePassPre);
}
int32_t ScaleStage_ProcessMid(void* stage, FrameRecord* frame) {
  return ScaleStage_Process(static_cast<ScaleStage*>(stage), frame, kScalePassMid);
}
int32_t ScaleStage_ProcessFinal(void* stage, FrameRecord* frame) {
  return ScaleStage_Process(static_cast<ScaleStage*>(stage), frame, kScalePassFinal);
}

int32_t ScaleStage_Process(ScaleStage* stage, FrameRecord* frame, ScalePass pass) {
  if (!frame) return 0;  // reset: the resampler and the format copy stay
  // A frame without picture planes is a marker; it is handed on at once and so keeps its place
  // among the pictures.
  if (!frame->desc.plane0) return stage->deliver(stage->deliverContext, frame);

  KvprocEngine* engine = stage->engine;
  const VideoFormat& in = *frame->format;
  const VideoFormat& out = engine->output.format;
  ScaleRuleInput rule;
  rule.srcWidth = uint32_t(in.width);
  rule.srcHeight = uint32_t(in.height);
  rule.srcParX = uint32_t(in.parX);
  rule.srcParY = uint32_t(in.parY);
  rule.outWidth = uint32_t(out.width);
  rule.outHeight = uint32_t(out.height);
  rule.outParX = uint32_t(out.parX);
  rule.outParY = uint32_t(out.parY);
  rule.outRotation = out.rotation;
  rule.zoom = engine->config.zoom;
  ScalePlacement p;
  // A doubled picture goes through the final pass even at its own size: it
  // is not yet where the scalers would have put it.
  const bool onDoubledGrid = pass == kScalePassFinal && frame->annotations.onDoubledGrid;
  // The compute call has to come first, as it fills p for the test after it and for everything
  // below.
  if (!ScaleRule_Compute(rule, pass, &p) ||
      !(onDoubledGrid || ScaleRule_ShouldScale(p, pass, frame->desc.fieldMode,
                                               engine->config.deintMethod, in.rotation,
                                               out.rotation)))
    return stage->deliver(stage->deliverContext, frame);

  // The pre pass changes the width only: its frames can be interlaced, and keeping every row keeps
  // the two fields apart.
  const uint32_t targetHeight = pass == kScalePassPre ? p.cropHeight : p.targetHeight;
  if (FormatSource_Changed(&stage->source, frame)) {
    // The cast reads a whole GenerationFormat through a VideoFormat pointer, so each frame's
    // format must sit at the start of one.
    stage->format = *reinterpret_cast<const GenerationFormat*>(frame->format);
    VideoFormat& f = stage->format.format;
    if (pass == kScalePassPre) {
      f.width = int32_t(p.targetWidth);
      f.height = int32_t(p.cropHeight);
      SetScaledAspect(&f, in.parX, in.parY, p.cropWidth, p.targetWidth);
    } else {
      // Normally the frame takes the full output size and the target rectangle lies inside it,
      // leaving room for bars. Ahead of a quarter turn it is just as large as the target.
      f.width = p.swapped ? int32_t(p.targetWidth) : out.width;
      f.height = p.swapped ? int32_t(p.targetHeight) : out.height;
      // Frames made ahead of a quarter turn carry the output's pixel shape
      // turned back, as the rotation stage turns it again.
      f.parX = p.swapped ? out.parY : out.parX;
      f.parY = p.swapped ? out.parX : out.parY;
    }
  }

  int32_t error = 0;
  FrameRecord* made = Frame_New(engine, FRAME_POOLED, frame, &stage->format, &error);
  if (!made) {
    Frame_Release(frame);
    Stage_Fail(engine, error, L"The scaling stage", &stage->format.format);
    return 0;
  }
  // The resampling below takes out the half-pixel offset, so the mark must not travel on with the
  // new frame.
  made->annotations.onDoubledGrid = 0;
  BufferDescriptor& src = frame->desc;
  src.rectWidth = int32_t(p.cropWidth);
  src.rectHeight = int32_t(p.cropHeight);
  src.rectX = int32_t(ScaleRule_CentreOffset(uint32_t(in.width), p.cropWidth));
  src.rectY = int32_t(ScaleRule_CentreOffset(uint32_t(in.height), p.cropHeight));
  src.flags |= BUFFER_RECT_VALID;
  const VideoFormat& made_format = stage->format.format;
  BufferDescriptor& dst = made->desc;
  dst.rectWidth = int32_t(p.targetWidth);
  dst.rectHeight = int32_t(targetHeight);
  dst.rectX = int32_t(ScaleRule_CentreOffset(uint32_t(made_format.width), p.targetWidth));
  dst.rectY = int32_t(ScaleRule_CentreOffset(uint32_t(made_format.height), targetHeight));
  dst.flags |= BUFFER_RECT_VALID;

  const int32_t result = ScaleStage_Resample(stage, &src, &in, &dst, &made_format, onDoubledGrid);
  // The input is finished with whatever the result, and in must not be read after this.
  // made_format is still good, as it refers to the stage's own copy.
  Frame_Release(frame);
  if (result != 0) {
    Frame_SetDropped(made);
    Frame_Release(made);
    Stage_Fail(engine, result, L"The scaling stage", &made_format,
               result == KVPROC_E_MEMORY ? L"no memory for the resampler of this size" : nullptr);
    return 0;
  }
  // Ownership of the new frame passes on with this call.
  return stage->deliver(stage->deliverContext, made);
}

int32_t ScaleStage_Resample(ScaleStage* stage, const BufferDescriptor* srcDesc, const VideoFormat*,
                            const BufferDescriptor* dstDesc, const VideoFormat* dstFormat,
                            bool onDoubledGrid) {
  const ProcessingConfig& config = stage->engine->config;
  const int32_t cw = srcDesc->rectWidth, ch = srcDesc->rectHeight;
  const int32_t tw = dstDesc->rectWidth, th = dstDesc->rectHeight;
  // Each axis chooses for itself, and an unchanged size counts as down-scaling: 720x480 to
  // 1280x480 takes the upscale kernel across and the downscale kernel down.
  int32_t hcode = tw > cw ? config.upscaleKernel : config.downscaleKernel;
  int32_t vcode = th > ch ? config.upscaleKernel : config.downscaleKernel;
  // An axis that is scaled moves the picture with its own kernel; one that
  // keeps its size is resampled only for the move.
  if (onDoubledGrid && tw == cw) hcode = kScaleMoveKernel;
  if (onDoubledGrid && th == ch) vcode = kScaleMoveKernel;
  // Same order as the key field's comment gives; plain int32 values without padding, so memcmp can
  // compare them. The move flag is checked separately because, when both axes are scaled, the
  // codes are the same with and without a move.
  const int32_t key[8] = {srcDesc->lumaPitch, cw, ch, dstDesc->lumaPitch, tw, th, hcode, vcode};

  if (stage->resampler &&
      (std::memcmp(key, stage->key, sizeof key) != 0 || stage->resamplerMoves != onDoubledGrid))
    DestroyResampler(stage);
  if (!stage->resampler) {
    // The pair only lives while the resampler evaluates the kernels.
    ScaleKernelPair pair;
    ScaleKernel_Setup(&pair, hcode, vcode, uint32_t(ch), uint32_t(th));
    // Every plane's source pixel x belongs at 2x + 1/2 of the doubled plane
    // and the library put it at 2x: each output sample is taken half a
    // source pixel up and left of where the scalers take it.
    if (onDoubledGrid)
      ScaleKernel_MoveCentre(&pair, -0.5, uint32_t(cw), uint32_t(tw), uint32_t(ch), uint32_t(th));
    // The supports are copied here, so this must follow the setup and the move, which widens them.
    const ResamplerFilterDesc filter = {ScaleKernel_Eval, ScaleKernel_EvalShaped, &pair,
                                        pair.horizontalSupport, pair.verticalSupport};
    const ResamplerGeometry from = {srcDesc->lumaPitch, uint32_t(cw), uint32_t(ch)};
    const ResamplerGeometry to = {dstDesc->lumaPitch, uint32_t(tw), uint32_t(th)};
    ResamplerHandle* handle = nullptr;
    // Without a size change an axis would need no filtering, but the move still shifts its
    // samples.
    const uint32_t flags = onDoubledGrid ? kResamplerFilterUnchanged : 0;
    if (Resampler_Create(&handle, kResamplerFormatPlanar420, &from, &to, kResamplerFilterCustom,
                         flags, &filter) != kResamplerOk)
      return KVPROC_E_MEMORY;
    const int32_t bands = StageBands(stage);
    // Until the bands are accepted the handle stays local. A failure leaves the stage without a
    // resampler, and the next frame tries again.
    if (Resampler_SetBands(handle, bands) != kResamplerOk) {
      Resampler_Destroy(handle);
      return KVPROC_E_MEMORY;
    }
    stage->resampler = handle;
    stage->resamplerMoves = onDoubledGrid;
    stage->bandCount = bands;
    std::memcpy(stage->key, key, sizeof key);
  }

  const int32_t sx = srcDesc->rectX, sy = srcDesc->rectY;
  // Chroma planes have half the resolution both ways: a rectangle at (8, 140) starts at column 4
  // of row 70 there.
  const uint8_t* const from[3] = {
      srcDesc->plane0 + ptrdiff_t(srcDesc->lumaPitch) * sy + sx,
      srcDesc->plane1 + ptrdiff_t(srcDesc->chromaPitch) * (sy / 2) + sx / 2,
      srcDesc->plane2 + ptrdiff_t(srcDesc->chromaPitch) * (sy / 2) + sx / 2};
  const int32_t dx = dstDesc->rectX, dy = dstDesc->rectY;
  uint8_t* const to[3] = {dstDesc->plane0 + ptrdiff_t(dstDesc->lumaPitch) * dy + dx,
                          dstDesc->plane1 + ptrdiff_t(dstDesc->chromaPitch) * (dy / 2) + dx / 2,
                          dstDesc->plane2 + ptrdiff_t(dstDesc->chromaPitch) * (dy / 2) + dx / 2};

  // RGB outputs get their bars in the output stage, after conversion.
  const int32_t outCode = stage->engine->output.format.pixelCode;
  const bool border = outCode != PIXEL_RGB32 && outCode != PIXEL_ARGB32;
  const Yv12Planes planes = {dstDesc->plane0, dstDesc->plane1, dstDesc->plane2,
                             dstDesc->lumaPitch, dstDesc->chromaPitch};
  const BorderRect rect = {uint32_t(dx), uint32_t(dy), uint32_t(tw), uint32_t(th)};
  // Video-range black, used unless a border colour is configured.
  BorderColour colour = {16, 128, 128};
  if (config.borderOn)
    colour = {stage->engine->borderY, stage->engine->borderU, stage->engine->borderV};
  if (border) BorderFill_Top(planes, uint32_t(dstFormat->width), rect, colour);

  // The job and its plane arrays live on this stack and the flag is read right after the run, so
  // every band must be done when WorkPool_Run returns. The count must be the one given to
  // Resampler_SetBands, as each band is a share of that split.
  ScaleBands job = {stage->resampler, from, to, {0}};
  ka::WorkPool_Run(stage->engine->workPool, stage->bandCount, ScaleBand, &job);
  if (job.failed.load()) return KVPROC_E_PROCESS;
  // Reached only when all bands succeeded; after a failure the caller drops the partly painted
  // frame.
  if (border)
    BorderFill_SidesAndBottom(planes, uint32_t(dstFormat->width), uint32_t(dstFormat->height), rect,
                              colour);
  return 0;
}

IKvproc_Filter* Kvproc_AddScaleStagePre(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kScalePre, next, Engine_StageThreads(engine), 0);
}
// Sits ahead of rotation in the chain, which is why its target can have width and height swapped.
IKvproc_Filter* Kvproc_AddScaleStageMid(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kScaleMid, next, Engine_StageThreads(engine), 0);
}
// The one scaling stage after 2x super resolution, and so the one that meets doubled pictures.
IKvproc_Filter* Kvproc_AddScaleStageFinal(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kScaleFinal, next, Engine_StageThreads(engine), 0);
}
