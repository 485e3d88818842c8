// Records that cross the border between the DirectShow filter and the
// processing engine. Their layout is shared with the filter word for word, so
// every field keeps its place and the sizes are checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/pixel_code.h"

// Time inside the engine: signed count of 27 MHz ticks.
typedef int64_t Tick27;

// Picture format of a stream (input or output side).
struct VideoFormat {
  int32_t width;
  int32_t height;
  int32_t pixelCode;         // PixelCode
  const uint8_t* palette;    // 4-byte entries B, G, R, reserved; null unless a palette format
  int32_t paletteCount;
  int32_t matrix;            // 0 unspecified, 1 BT.601, 2 BT.709 (never read by the engine)
  int32_t fullRange;         // never read by the engine
  int32_t reserved;          // 0
  int64_t startTime;         // Tick27 start of the output stream (output side only)
  int32_t fieldOrder;        // 0 progressive, 2 top field first, 3 bottom field first
  int32_t rotation;          // 0-7: quarter turns, bit 2 mirrors
  int32_t parX;              // pixel aspect ratio; 0:0 on the output side stretches
  int32_t parY;
};

// Processing choices read from the filter's configuration.
struct ProcessingConfig {
  int32_t frameRateNum;      // 0 with frameRateDen 0: frames keep their own times
  int32_t frameRateDen;
  int32_t pulldownMode;      // 0: 2:3 pulldown durations are evened out
  int32_t reserved3;
  int32_t reserved4;
  int32_t reserved5;
  int32_t quality;           // 0 normal, 1 low, 2 high
  int32_t reserved7;
  int32_t upscaleKernel;     // 1 bilinear, 2 bicubic, 3 Lanczos, 4 Spline36
  int32_t downscaleKernel;
  int32_t superResolution;
  int32_t aiModel;           // 0 none, 1 upconv7, 2 espcn
  int32_t hwa;
  uint32_t luidLow;
  int32_t luidHigh;
  int32_t hwaEngine;
  int32_t borderOn;          // non-zero: bars painted in borderColor, else black
  uint32_t borderColor;      // 0xAARRGGBB
  double zoom;               // 0.0 letterbox/pillarbox .. 1.0 fill and crop
  int32_t frcMethod;         // 0 none, 1 nearest neighbour, 2 motion compensated, 3 high quality
  int32_t
      deintMethod;  // 0 not given, 1 weave, 2 blend, 3 bob, 4 motion adaptive, 5 motion compensated
};

// Options of Kvproc_Create.
struct EngineOptions {
  int32_t reserved;          // kept, never acted on
  int32_t threaded;          // non-zero: one worker thread per stage object
  int32_t syncFirstStage;    // non-zero: synchronous, always-converting head
  int32_t stageFlags;        // ENGINE_STAGE_* bits
};

enum : int32_t {
  ENGINE_STAGE_ROTATION = 0x01,
  ENGINE_STAGE_AISR = 0x02,
};

// Buffer counts the filter negotiates with; all 2.
struct EngineBufferCounts {
  int32_t inputMin;
  int32_t inputWanted;
  int32_t outputMin;
  int32_t outputWanted;
};

struct BufferDescriptor;

// The filter's functions. Each receives `user` first. None is called with an
// engine lock held.
struct EngineCallbacks {
  // The engine is done with an input sample.
  void (*releaseInput)(void* user, void* sample);
  // An output sample is complete (dropped 0 or 1); false: downstream delivery failed.
  bool (*deliverOutput)(void* user, void* sample, int dropped);
  // Get an output sample stamped from desc; fill sample, planes and pitches.
  bool (*allocOutput)(void* user, BufferDescriptor* desc);
  // An end-of-stream marker has passed the chain; time is null when no marker frame could be made.
  void (*markerDone)(void* user, void* data, const int64_t* time);
  void* user;
};

// BufferDescriptor.flags
enum : uint32_t {
  BUFFER_FIELD_MODE_VALID = 0x01,
  BUFFER_START_VALID = 0x02,
  BUFFER_DURATION_VALID = 0x04,
  BUFFER_RECT_VALID = 0x08,
  BUFFER_DISCONTINUITY = 0x10,
};

// BufferDescriptor.fieldMode and VideoFormat.fieldOrder
enum : int32_t {
  FIELD_PROGRESSIVE = 0,
  FIELD_REPEAT = 1,
  FIELD_TOP_FIRST = 2,
  FIELD_BOTTOM_FIRST = 3,
};

// One media sample, in either direction.
struct BufferDescriptor {
  void* sample;              // the filter's sample; in a marker frame the marker's data
  uint8_t* plane0;           // luma or the only plane; null when no picture
  uint8_t* plane1;           // U, or NV12's interleaved chroma
  uint8_t* plane2;           // V
  int32_t lumaPitch;         // negative for a bottom-up RGB picture
  int32_t chromaPitch;
  uint32_t flags;            // BUFFER_* bits
  int32_t fieldMode;         // FIELD_*
  int64_t startTime;         // Tick27
  int64_t duration;          // Tick27
  int32_t rectX;             // picture rectangle inside an output sample
  int32_t rectY;
  int32_t rectWidth;
  int32_t rectHeight;
};

// Results of the engine, its stages and its library wrappers.
enum EngineError : int32_t {
  KVPROC_OK = 0,
  KVPROC_E_HANDLE = -1,     // null handle or required record
  KVPROC_E_INVALID = -2,    // bad format, frame type or descriptor
  KVPROC_E_PROCESS = -3,    // a processing library failed on a picture
  KVPROC_E_NOT_READY = -4,  // receive before both formats were set
  KVPROC_E_MEMORY = -5,     // allocation, library context or buffer pool
  KVPROC_E_FLUSHING = -6,   // frame-rate stage asked to work while flushing
  KVPROC_E_DELIVER = -100,  // deliverOutput returned false
  KVPROC_E_ALLOCATE =
      -101,  // allocOutput returned false, or asked for while a delivery error was pending
};

static_assert(sizeof(void*) == 4, "the records are laid out for 32-bit Windows");
static_assert(sizeof(VideoFormat) == 56, "VideoFormat is 56 bytes");
static_assert(offsetof(VideoFormat, startTime) == 32, "VideoFormat.startTime is word 8");
static_assert(offsetof(VideoFormat, parY) == 52, "VideoFormat.parY is word 13");
static_assert(sizeof(ProcessingConfig) == 88, "ProcessingConfig is 88 bytes");
static_assert(offsetof(ProcessingConfig, zoom) == 72, "ProcessingConfig.zoom is word 18");
static_assert(offsetof(ProcessingConfig, deintMethod) == 84,
              "ProcessingConfig.deintMethod is word 21");
static_assert(sizeof(EngineOptions) == 16, "EngineOptions is four words");
static_assert(sizeof(EngineBufferCounts) == 16, "EngineBufferCounts is four words");
static_assert(sizeof(EngineCallbacks) == 20, "EngineCallbacks is five words");
static_assert(sizeof(BufferDescriptor) == 64, "BufferDescriptor is 64 bytes");
static_assert(offsetof(BufferDescriptor, startTime) == 32, "BufferDescriptor.startTime is word 8");
static_assert(offsetof(BufferDescriptor, duration) == 40, "BufferDescriptor.duration is word 10");
static_assert(offsetof(BufferDescriptor, rectHeight) == 60,
              "BufferDescriptor.rectHeight is word 15");
