// The engine's one road into the colour library: a picture described by its
// planes and pitches, converted at a given size with the library's default
// coefficients.
#pragma once

#include <cstdint>

#include "color/kacolor.h"
#include "platform/sync/work_pool.h"
#include "records/kvproc_records.h"

struct PictureRef {
  int32_t pixelCode;        // any code; outside 1..16 the library converts nothing
  uint8_t* planes[3];       // luma (or the only plane), Cb (NV12: CbCr), Cr
  int32_t lumaPitch;
  int32_t chromaPitch;      // both chroma planes
  const uint8_t* palette;
  int32_t paletteCount;
  int32_t interlaced;       // source only: two interleaved fields
};

// The picture of a descriptor in a format.
PictureRef Picture_FromDesc(const BufferDescriptor& desc, const VideoFormat& format);

// Creates *context on first use with every processor feature allowed: 0 or -5.
int32_t Picture_EnsureColor(KaColorContext** context);

// Converts width x height of src into dst; fieldMask leaves lines of dst
// untouched (KACOLOR_KEEP_*). 0, or -3 when the library refuses.
int32_t Picture_Convert(KaColorContext* context, const PictureRef& dst, const PictureRef& src,
                        int32_t width, int32_t height, int32_t fieldMask);

// Work that rides along with a conversion: band b of n of it runs with band
// b of the conversion, so a stage hands its frame to the pool once. It must
// touch none of the bytes the conversion reads or writes.
struct PictureBandWork {
  ka::WorkFn fn;
  void* context;
};

// The same conversion split into `bands` horizontal bands run at once on
// `pool`, band b with contexts[b] (each made with Picture_EnsureColor). Bands
// start on lines that are multiples of 4, where the two fields and the
// chroma line pairs of 4:2:0 begin afresh, so every line is converted exactly
// as by one call over the whole picture. Pictures too short for that run in
// fewer bands. `also` (optional) runs in as many bands, or as band 0 of 1
// after a conversion in one call. 0, or -3 when the library refuses any band.
int32_t Picture_ConvertBands(ka::WorkPool* pool, KaColorContext* const* contexts, int32_t bands,
                             const PictureRef& dst, const PictureRef& src, int32_t width,
                             int32_t height, int32_t fieldMask,
                             const PictureBandWork* also = nullptr);

// What a stage converts in bands with: the engine's pool and a colour
// context per band, band 0 with the stage's own. Zeroed, it has made nothing
// yet.
struct PictureBands {
  ka::WorkPool* pool;  // the engine's, not owned
  int32_t count;       // 0 until first use, then the bands made (1: none)
  KaColorContext* colors[ka::kWorkPoolMaxThreads];
};

// Converts as Picture_Convert does with `own` (made): with a pool (a
// threaded engine's) in as many bands as it has threads, with a context per
// band made on first use; else, or when any of that cannot be made, in one
// call.
int32_t PictureBands_Convert(PictureBands* bands, KaColorContext* own, ka::WorkPool* pool,
                             const PictureRef& dst, const PictureRef& src, int32_t width,
                             int32_t height, int32_t fieldMask,
                             const PictureBandWork* also = nullptr);
// Frees the contexts of bands 1 and up (band 0's is the stage's).
void PictureBands_Destroy(PictureBands* bands);
