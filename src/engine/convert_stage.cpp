/*
 * Converts a picture into a newly allocated pooled frame and hands that on in place of the input.
 * CvtStage_Process decides between passing and converting, keeps the output format in step with
 * the input, and gives up the input before delivering. A failure ends in Stage_Fail and not in the
 * return value.
 */
#include "engine/convert_stage.h"

#include <cstdlib>

#include "engine/base/frame_record.h"
#include "engine/picture_convert.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"

namespace {

// The two nulls are the flush hooks, which the stage object tests before calling.
const StageDescriptor kToYV12 = {CvtStage_Create, CvtStage_Destroy, CvtStage_ProcessToYV12,
                                 nullptr, nullptr};
const StageDescriptor kToRGB32 = {CvtStage_Create, CvtStage_Destroy, CvtStage_ProcessToRGB32,
                                  nullptr, nullptr};

}  // namespace

void* CvtStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t always) {
  CvtStage* stage = StageState_New<CvtStage>(engine, deliver, deliverContext);
  if (!stage) return nullptr;
  stage->always = always == 1 ? 1 : 0;
  return stage;
}

void CvtStage_Destroy(void* handle) {
  CvtStage* stage = static_cast<CvtStage*>(handle);
  if (!stage) return;
  KaColor_Destroy(stage->color);
  PictureBands_Destroy(&stage->bands);
  std::free(stage);
}

int32_t CvtStage_Convert(CvtStage* stage, const BufferDescriptor& srcDesc,
                         const VideoFormat& srcFormat, const BufferDescriptor& dstDesc,
                         const VideoFormat& dstFormat, int32_t fieldMask) {
  // Create leaves color null in the zeroed state, so the context is obtained here, when a picture
  // first needs it.
  const int32_t ready = Picture_EnsureColor(&stage->color);
  if (ready != KVPROC_OK) return ready;
  const PictureRef dst = Picture_FromDesc(dstDesc, dstFormat);
  const PictureRef src = Picture_FromDesc(srcDesc, srcFormat);
  return PictureBands_Convert(&stage->bands, stage->color, stage->engine->workPool, dst, src,
                              srcFormat.width, srcFormat.height, fieldMask);
}

int32_t CvtStage_Process(CvtStage* stage, FrameRecord* frame, int32_t target) {
  if (!frame) return 0;  // holds nothing between calls: a reset has nothing to do
  // The plane test comes first, so the format of a frame without a picture is not read.
  if (!frame->desc.plane0 || (frame->format->pixelCode == target && !stage->always))
    return stage->deliver(stage->deliverContext, frame);

  if (FormatSource_Changed(&stage->source, frame)) {
    // frame->format points at the format member inside a GenerationFormat, and the cast back holds
    // only while that member comes first.
    stage->format = *reinterpret_cast<const GenerationFormat*>(frame->format);
    stage->format.format.pixelCode = target;
  }
  int32_t error = 0;
  FrameRecord* out = Frame_New(stage->engine, FRAME_POOLED, frame, &stage->format, &error);
  if (out) {
    error =
        CvtStage_Convert(stage, frame->desc, *frame->format, out->desc, stage->format.format, 0);
  }
  // Read before the release, after which the record may already serve another frame.
  const int32_t from = frame->format->pixelCode;
  Frame_Release(frame);
  if (error == KVPROC_OK) return stage->deliver(stage->deliverContext, out);
  // Null when Frame_New failed, in which case error holds its code. After this release, out is
  // only compared with null.
  if (out) {
    Frame_SetDropped(out);
    Frame_Release(out);
  }
  Stage_Fail(stage->engine, error, L"The conversion stage", &stage->format.format,
             out && error == KVPROC_E_PROCESS ? ConversionFailure(from) : nullptr);
  // The caller sees 0 even on failure; the engine's stage error carries the code.
  return 0;
}

int32_t CvtStage_ProcessToYV12(void* stage, FrameRecord* frame) {
  return CvtStage_Process(static_cast<CvtStage*>(stage), frame, PIXEL_YV12);
}

int32_t CvtStage_ProcessToRGB32(void* stage, FrameRecord* frame) {
  return CvtStage_Process(static_cast<CvtStage*>(stage), frame, PIXEL_RGB32);
}

IKvproc_Filter* Kvproc_AddConvertStageSync(KvprocEngine* engine, IKvproc_Filter* next) {
  // With 0 threads the copy is made inside Receive, and the 1 makes even YV12 input go through it.
  return Kvproc_CreateStage(engine, &kToYV12, next, 0, 1);
}

IKvproc_Filter* Kvproc_AddConvertStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kToYV12, next, Engine_StageThreads(engine), 0);
}

IKvproc_Filter* Kvproc_AddConvertToRGB32Stage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kToRGB32, next, Engine_StageThreads(engine), 0);
}
