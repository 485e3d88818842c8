// The bars around an output sample's picture rectangle.
#include <cstddef>
#include <cstring>

#include "engine/output_stage.h"
#include "engine/scale/border_fill.h"
#include "platform/sync/work_pool.h"

namespace {

// The descriptor's rectangle, kept inside the W x H sample whatever it says.
bool RectInside(const BufferDescriptor& desc, const VideoFormat& format, BorderRect* r) {
  // Without a valid rectangle or a first plane there are no bars to paint, and the callers return
  // on false.
  if (!(desc.flags & BUFFER_RECT_VALID) || !desc.plane0) return false;
  const uint32_t W = uint32_t(format.width), H = uint32_t(format.height);
  auto clamp = [](int32_t v, uint32_t hi) {
    return v < 0 ? 0u : (uint32_t(v) > hi ? hi : uint32_t(v));
  };
  r->x = clamp(desc.rectX, W);
  r->y = clamp(desc.rectY, H);
  // The size is limited to what remains after the corner: x = 1800 and width 300 in a 1920 sample
  // leave 120. So x + width never exceeds W, and the unsigned W - right in the painters cannot
  // wrap.
  r->width = clamp(desc.rectWidth, W - r->x);
  r->height = clamp(desc.rectHeight, H - r->y);
  return true;
}

void Fill32(uint8_t* row, uint32_t count, uint32_t colour) {
  for (uint32_t i = 0; i < count; ++i) std::memcpy(row + 4 * i, &colour, 4);
}

void FillPairs(uint8_t* row, uint32_t count, uint8_t u, uint8_t v) {
  for (uint32_t i = 0; i < count; ++i) {
    row[2 * i] = u;
    row[2 * i + 1] = v;
  }
}

}  // namespace

// The job keeps a pointer to desc, which must outlive the painting, but its own copy of the
// rectangle, so later changes to desc's rectangle do not move the bars.
bool OutStage_PrepareBars32(const BufferDescriptor& desc, const VideoFormat& format,
                            uint32_t colour, OutBars32* job) {
  *job = {&desc, {}, uint32_t(format.width), uint32_t(format.height), colour};
  return RectInside(desc, format, &job->r);
}

// Lines of band b of n; lines are independent, so any split paints the same.
void OutStage_PaintBars32Band(void* context, int32_t band, int32_t count) {
  const OutBars32& job = *static_cast<const OutBars32*>(context);
  const BorderRect& r = job.r;
  const uint32_t right = r.x + r.width;
  // The product is taken in 64 bits so that it cannot overflow. Each band ends where the next
  // begins: 1080 lines in 7 bands give 0 to 154, 154 to 308, and at last 925 to 1080.
  const uint32_t first = uint32_t(uint64_t(job.height) * uint32_t(band) / uint32_t(count));
  const uint32_t end = uint32_t(uint64_t(job.height) * uint32_t(band + 1) / uint32_t(count));
  for (uint32_t row = first; row < end; ++row) {
    uint8_t* line = job.desc->plane0 + ptrdiff_t(job.desc->lumaPitch) * row;
    if (row < r.y || row >= r.y + r.height) {
      Fill32(line, job.width, job.colour);
    } else {
      // On picture lines only the two sides are written, so the picture's own pixels stay
      // untouched while a conversion may be filling them.
      Fill32(line, r.x, job.colour);
      Fill32(line + 4 * right, job.width - right, job.colour);
    }
  }
}

void OutStage_FillBorder32(const BufferDescriptor& desc, const VideoFormat& format, uint32_t colour,
                           ka::WorkPool* pool, int32_t bands) {
  OutBars32 job;
  if (!OutStage_PrepareBars32(desc, format, colour, &job)) return;
  if (bands < 1) bands = 1;
  // More bands than lines would leave some of them empty.
  if (uint32_t(bands) > job.height) bands = int32_t(job.height);
  // The job is a local variable, so the bands must be finished with it when this call returns.
  ka::WorkPool_Run(pool, bands, OutStage_PaintBars32Band, &job);
}

void OutStage_FillBorderYV12(const BufferDescriptor& desc, const VideoFormat& format, uint8_t y,
                             uint8_t u, uint8_t v) {
  BorderRect r;
  if (!RectInside(desc, format, &r)) return;
  const Yv12Planes planes = {desc.plane0, desc.plane1, desc.plane2, desc.lumaPitch,
                             desc.chromaPitch};
  const BorderColour c = {y, u, v};
  BorderFill_Top(planes, uint32_t(format.width), r, c);
  BorderFill_SidesAndBottom(planes, uint32_t(format.width), uint32_t(format.height), r, c);
}

void OutStage_FillBorderNV12(const BufferDescriptor& desc, const VideoFormat& format, uint8_t y,
                             uint8_t u, uint8_t v) {
  BorderRect r;
  if (!RectInside(desc, format, &r)) return;
  const uint32_t W = uint32_t(format.width), H = uint32_t(format.height);
  const uint32_t right = r.x + r.width;
  // Chroma row i serves luma rows 2i and 2i + 1.
  for (uint32_t i = 0; i < H / 2; ++i) {
    uint8_t* luma0 = desc.plane0 + ptrdiff_t(desc.lumaPitch) * (2 * i);
    uint8_t* luma1 = luma0 + desc.lumaPitch;
    uint8_t* chroma = desc.plane1 + ptrdiff_t(desc.chromaPitch) * i;
    // Rows are counted in line pairs: a picture at y = 138 with height 804 covers chroma rows 69
    // to 470, and the rows outside are all bar.
    if (i < r.y / 2 || i >= (r.y + r.height) / 2) {
      std::memset(luma0, y, W);
      std::memset(luma1, y, W);
      FillPairs(chroma, W / 2, u, v);
    } else {
      std::memset(luma0, y, r.x);
      std::memset(luma1, y, r.x);
      std::memset(luma0 + right, y, W - right);
      std::memset(luma1 + right, y, W - right);
      FillPairs(chroma, r.x / 2, u, v);
      // A U and V pair spans two luma columns and two bytes, so right = 1680 starts at byte 1680
      // and a 1920 line needs 120 pairs.
      FillPairs(chroma + 2 * (right / 2), (W - right) / 2, u, v);
    }
  }
}
