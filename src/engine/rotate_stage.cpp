#include "engine/rotate_stage.h"

#include <cstddef>
#include <cstdlib>

#include "engine/base/frame_record.h"
#include "engine/stage_chain.h"
#include "engine/base/stage_failure.h"

namespace {

const StageDescriptor kRotate = {RotStage_Create, RotStage_Destroy, RotStage_Process, nullptr,
                                 nullptr};

struct Orientation {
  int32_t quarterTurns;
  int32_t mirror;
};

Orientation OrientationOf(int32_t code) {
  if (code < 0 || code > 7) return {0, +1};
  return {code & 3, code >= 4 ? -1 : +1};
}

// Where pixel (x, y) of a w x h source plane lands in the destination plane,
// as coefficients of x, y, w - 1 and h - 1.
struct PixelMap {
  int32_t xx, xy, xw, xh;  // X = xx*x + xy*y + xw*(w-1) + xh*(h-1)
  int32_t yx, yy, yw, yh;  // Y = yx*x + yy*y + yw*(w-1) + yh*(h-1)
};

PixelMap MapFor(int32_t steps, int32_t mirror) {
  // Mirrored codes flip x first, then turn.
  static const PixelMap kPlain[4] = {
      {1, 0, 0, 0, 0, 1, 0, 0},    // (x, y)
      {0, -1, 0, 1, 1, 0, 0, 0},   // (h-1-y, x)
      {-1, 0, 1, 0, 0, -1, 0, 1},  // (w-1-x, h-1-y)
      {0, 1, 0, 0, -1, 0, 1, 0},   // (y, w-1-x)
  };
  static const PixelMap kMirrored[4] = {
      {-1, 0, 1, 0, 0, 1, 0, 0},   // (w-1-x, y)
      {0, -1, 0, 1, -1, 0, 1, 0},  // (h-1-y, w-1-x)
      {1, 0, 0, 0, 0, -1, 0, 1},   // (x, h-1-y)
      {0, 1, 0, 0, 1, 0, 0, 0},    // (y, x)
  };
  return mirror < 0 ? kMirrored[steps & 3] : kPlain[steps & 3];
}

void RotatePlane(const uint8_t* src, int32_t srcPitch, int32_t w, int32_t h, uint8_t* dst,
                 int32_t dstPitch, const PixelMap& m) {
  if (w <= 0 || h <= 0) return;
  // Destination address of (x, y) is a linear function of x along a row.
  const ptrdiff_t stepX = ptrdiff_t(m.yx) * dstPitch + m.xx;
  const ptrdiff_t stepY = ptrdiff_t(m.yy) * dstPitch + m.xy;
  const ptrdiff_t origin = (ptrdiff_t(m.yw) * (w - 1) + ptrdiff_t(m.yh) * (h - 1)) * dstPitch +
                           ptrdiff_t(m.xw) * (w - 1) + ptrdiff_t(m.xh) * (h - 1);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + ptrdiff_t(y) * srcPitch;
    uint8_t* d = dst + origin + ptrdiff_t(y) * stepY;
    for (int32_t x = 0; x < w; ++x, d += stepX) *d = s[x];
  }
}

// The picture rectangle after the same turn as the pixels.
void TurnRectangle(BufferDescriptor* desc, int32_t w, int32_t h, int32_t steps, int32_t mirror) {
  const int32_t left = desc->rectX, top = desc->rectY;
  const int32_t right = w - desc->rectX - desc->rectWidth;
  const int32_t bottom = h - desc->rectY - desc->rectHeight;
  struct Margins { int32_t left, top; };
  Margins m = {left, top};
  if (mirror > 0) {
    switch (steps) {
      case 1: m = {bottom, left}; break;
      case 2: m = {right, bottom}; break;
      case 3: m = {top, right}; break;
      default: break;
    }
  } else {
    switch (steps) {
      case 0: m = {right, top}; break;
      case 1: m = {bottom, right}; break;
      case 2: m = {left, bottom}; break;
      case 3: m = {top, left}; break;
      default: break;
    }
  }
  if (steps & 1) {
    const int32_t t = desc->rectWidth;
    desc->rectWidth = desc->rectHeight;
    desc->rectHeight = t;
  }
  desc->rectX = m.left;
  desc->rectY = m.top;
  desc->flags |= BUFFER_RECT_VALID;
}

}  // namespace

RotationTurn Rotation_Turn(int32_t frameCode, int32_t outputCode) {
  const Orientation f = OrientationOf(frameCode), o = OrientationOf(outputCode);
  // Undo the frame's orientation, then apply the output's. A mirror commutes
  // with a turn only by reversing it, hence the sign on the frame's turns.
  RotationTurn turn;
  turn.mirror = o.mirror * f.mirror;
  turn.steps = (o.quarterTurns - turn.mirror * f.quarterTurns) & 3;
  return turn;
}

void* RotStage_Create(KvprocEngine* engine, StageDeliverFn deliver, void* deliverContext,
                      int32_t) {
  RotStage* stage = StageState_New<RotStage>(engine, deliver, deliverContext);
  if (!stage) return nullptr;
  stage->mirror = 1;
  return stage;
}

void RotStage_Destroy(void* stage) { std::free(stage); }

void RotatePlanes(RotStage*, const BufferDescriptor& src, const VideoFormat& srcFormat,
                  const BufferDescriptor& dst, const VideoFormat&, int32_t mirror, int32_t steps) {
  const PixelMap map = MapFor(steps, mirror);
  const int32_t w = srcFormat.width, h = srcFormat.height;
  RotatePlane(src.plane0, src.lumaPitch, w, h, dst.plane0, dst.lumaPitch, map);
  RotatePlane(src.plane1, src.chromaPitch, w / 2, h / 2, dst.plane1, dst.chromaPitch, map);
  RotatePlane(src.plane2, src.chromaPitch, w / 2, h / 2, dst.plane2, dst.chromaPitch, map);
}

int32_t RotStage_Process(void* handle, FrameRecord* frame) {
  RotStage* stage = static_cast<RotStage*>(handle);
  if (!frame) return 0;
  if (!frame->desc.plane0) return stage->deliver(stage->deliverContext, frame);

  if (FormatSource_Changed(&stage->source, frame)) {
    stage->format = *reinterpret_cast<const GenerationFormat*>(frame->format);
    VideoFormat& f = stage->format.format;
    const int32_t outputCode = stage->engine->output.format.rotation;
    const RotationTurn turn = Rotation_Turn(f.rotation, outputCode);
    f.rotation = outputCode;
    if (turn.steps & 1) {
      // A quarter turn swaps the axes, and with them the pixel's shape.
      int32_t t = f.width; f.width = f.height; f.height = t;
      t = f.parX; f.parX = f.parY; f.parY = t;
    }
    stage->steps = turn.steps;
    stage->mirror = turn.mirror;
  }
  if (stage->steps == 0 && stage->mirror == 1) return stage->deliver(stage->deliverContext, frame);

  int32_t error = 0;
  FrameRecord* out = Frame_New(stage->engine, FRAME_POOLED, frame, &stage->format, &error);
  if (!out) {
    Frame_Release(frame);
    Stage_Fail(stage->engine, error, L"The rotation stage", &stage->format.format);
    return 0;
  }
  if (frame->desc.flags & BUFFER_RECT_VALID)
    TurnRectangle(&out->desc, frame->format->width, frame->format->height, stage->steps,
                  stage->mirror);
  RotatePlanes(stage, frame->desc, *frame->format, out->desc, stage->format.format, stage->mirror,
               stage->steps);
  Frame_Release(frame);
  return stage->deliver(stage->deliverContext, out);
}

IKvproc_Filter* Kvproc_AddRotateStage(KvprocEngine* engine, IKvproc_Filter* next) {
  return Kvproc_CreateStage(engine, &kRotate, next, Engine_StageThreads(engine), 0);
}
