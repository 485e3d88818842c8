// Image resampler: separable polyphase scaling of packed 32-bit, packed 24-bit
// and planar 4:2:0 pictures, whole frames or field by field.
//
// A resampler is made once per pair of geometries and kernel pair; creation
// evaluates the kernels and builds every table, so processing is integer work
// only. One resampler is used by one thread at a time.
#pragma once
#include <stdint.h>

typedef int32_t ResamplerResult;

enum : int32_t {
  kResamplerOk = 0,
  kResamplerBadArgument = 1,   // null pointer, missing kernel, unusable support
  kResamplerOutOfMemory = 2,
  kResamplerUnsupported = 3,   // format or filter
  kResamplerBadFields = 4,     // height does not split into fields
  kResamplerBadSize = 5,       // size, stride or table range out of bounds
};

// Picture formats.
enum : int32_t {
  kResamplerFormat32 = 0,       // packed, 4 bytes per pixel
  kResamplerFormatPlanar420 = 1,
  kResamplerFormat24 = 2,       // packed, 3 bytes per pixel
};

// Filters: built-in kernels, or the caller's own (a ResamplerFilterDesc).
enum : int32_t {
  kResamplerFilterTriangle = 0,
  kResamplerFilterMitchell = 1,
  kResamplerFilterLanczos3 = 2,
  kResamplerFilterCustom = 3,
};

// Create flags.
enum : uint32_t {
  kResamplerNoMmx = 1,
  kResamplerNoSse2 = 2,   // also keeps the SSSE3 kernels out, they sit on the SSE2 path
  kResamplerNoSsse3 = 4,
  kResamplerBottomUp = 8,
  kResamplerNoAvx2 = 16,  // AVX2 kernels sit on the SSE2 path too
  // An axis whose size does not change is filtered too instead of copied:
  // with a kernel centred off the sample, that moves the picture.
  kResamplerFilterUnchanged = 32,
};

// Process flags: 0 is the whole frame.
enum : uint32_t {
  kResamplerBothFields = 1,
  kResamplerBottomField = 2,
  kResamplerTopField = 4,
};

struct ResamplerGeometry {
  int32_t stride;   // bytes per row; for planar 4:2:0 the luma stride
  uint32_t width;   // pixels
  uint32_t height;  // rows
};

typedef double (*ResamplerKernelFn)(double x, void* ctx);

struct ResamplerFilterDesc {
  ResamplerKernelFn kernel_x;  // horizontal pass
  ResamplerKernelFn kernel_y;  // vertical pass
  void* ctx;                   // second argument of both kernels; used only during create
  double support_x;            // half-width of each kernel, in kernel units
  double support_y;
};

struct PlaneScaler;

struct ResamplerHandle {
  PlaneScaler* luma;         // planar 4:2:0 only
  PlaneScaler* chroma;       // planar 4:2:0 only; serves both chroma planes
  PlaneScaler* packed32;     // format 0 only
  PlaneScaler* packed24;     // format 2 only
  uint32_t src_plane_bytes;  // source height x source stride
  uint32_t dst_plane_bytes;  // destination height x destination stride as given
  int32_t src_stride;
  int32_t dst_stride;        // negated for bottom-up output
  uint32_t bottom_up;        // create flags & 8
  int32_t format;
};

ResamplerResult Resampler_Create(ResamplerHandle** out, int32_t format,
                                 const ResamplerGeometry* src, const ResamplerGeometry* dst,
                                 int32_t filter, uint32_t flags, const ResamplerFilterDesc* custom);

// src and dst hold three plane pointers (luma, Cb, Cr); packed formats use the first.
ResamplerResult Resampler_Process(ResamplerHandle* handle, const uint8_t* const src[3],
                                  uint8_t* const dst[3], uint32_t flags);

// Band splitting: after Resampler_SetBands(handle, n), the n bands of one
// picture may run at the same time on different threads, each with
// Resampler_ProcessBand(..., band, n); together they write exactly the bytes of
// one Resampler_Process call with the same flags. Each band writes its own
// share of every plane's output rows. n is at most kResamplerMaxBands.
enum : int32_t { kResamplerMaxBands = 32 };
ResamplerResult Resampler_SetBands(ResamplerHandle* handle, int32_t bands);
ResamplerResult Resampler_ProcessBand(ResamplerHandle* handle, const uint8_t* const src[3],
                                      uint8_t* const dst[3], uint32_t flags, int32_t band,
                                      int32_t bandCount);

ResamplerResult Resampler_Destroy(ResamplerHandle* handle);
