// Drives a threaded engine as the filter would, for the engine bench cases:
// YV12 input frames of one size in, output frames of another out, a few of
// each in turn, more than the caches hold, as fresh frames from upstream are.
#pragma once

#include <cstdint>
#include <vector>

#include "bench.h"
#include "engine/kvproc.h"

namespace kabench {

struct Yv12Frames {
  Yv12Frames(int width, int height, int count);
  // The descriptor of frame `index` (taken modulo the count), stamped `start`.
  BufferDescriptor Descriptor(int index, int64_t start);

  int width, height;
  std::vector<std::vector<uint8_t>> memory;
  int32_t fieldMode = FIELD_PROGRESSIVE;  // stamped on every frame and on the input format
  int64_t duration = 900900;              // 27 MHz ticks between frames
};

// The filter's side: output buffers of one format (NV12, RGB32 or ARGB32)
// handed out in turn.
struct OutputSink {
  OutputSink(int width, int height, int pixelCode, int count);
  // Fills d with the planes of the next buffer.
  void Next(BufferDescriptor* d);
  EngineCallbacks Callbacks();

  int width, height, pixelCode;
  std::vector<std::vector<uint8_t>> buffers;
  int next = 0;
};

// Seconds per frame through a threaded engine that converts `frames` to the
// sink's format and size under `config` (null: zeros); with `stretch` the
// picture fills the output whatever its shape. The chain stays full
// between iterations, so the time of one Kvproc_Receive is the throughput.
// Counts the frames the engine refused in *refused.
double EngineSecondsPerFrame(Yv12Frames& frames, OutputSink& sink, const ProcessingConfig* config,
                             bool stretch, Run& run, int* refused);

}  // namespace kabench
