// The SSE2 forms of the row blends, the 16x16 block blend, the 16x16 full-pel
// median and the 16x16 full-block SAD.

#include "interp/bimed_block_sse2.h"
#include "interp/common/block_rows.h"
#include "interp/common/subpel_sample.h"
#include "interp/sad_block_sse2.h"
#include "interp/sse2_pixels.h"
#include "interp/tweener_primitives.h"

using namespace tweener::sse2;

namespace {

enum class RowStore { kUnaligned, kStreaming };

template <RowStore kStore>
inline void BlendRowSse2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                         int32_t count) {
  if (count < 16) {
    // No whole step fits: a step over "the last 16 bytes" would start before
    // the row. Such rows are blended byte by byte instead.
    for (int32_t i = 0; i < count; ++i)
      dst[i] = static_cast<uint8_t>(tweener::BlendLow8(a[i], b[i], w));
    return;
  }
  const __m128i w64 = WeightLanes(w);
  const int32_t steps = count >> 4;
  for (int32_t i = 0; i < steps; ++i) {
    const __m128i v = Blend16(Load16(a + 16 * i), Load16(b + 16 * i), w64);
    if constexpr (kStore == RowStore::kStreaming)
      _mm_stream_si128(reinterpret_cast<__m128i*>(dst + 16 * i), v);
    else
      Store16(dst + 16 * i, v);
  }
  if (count & 15) {
    // One more step over the last 16 bytes, recomputing a few with the same values.
    const int32_t last = count - 16;
    Store16(dst + last, Blend16(Load16(a + last), Load16(b + last), w64));
  }
  // Streaming stores are weakly ordered: fence them, so that whoever takes
  // the picture next (another thread, after a lock or a queue hand-off) sees
  // the whole row.
  if constexpr (kStore == RowStore::kStreaming) _mm_sfence();
}

}  // namespace

extern "C" {

void TweenerBlendRow_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                          int32_t count) {
  BlendRowSse2<RowStore::kUnaligned>(dst, a, b, w, count);
}

void TweenerBlendRowNT_SSE2(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w,
                            int32_t count) {
  // Streaming stores fault on a destination off a 16-byte boundary; such a
  // row takes the ordinary stores instead of bringing the process down.
  if (reinterpret_cast<uintptr_t>(dst) & 15)
    BlendRowSse2<RowStore::kUnaligned>(dst, a, b, w, count);
  else
    BlendRowSse2<RowStore::kStreaming>(dst, a, b, w, count);
}

void TweenerBlend16x16_SSE2(const BlockJob* job) {
  const __m128i w64 = WeightLanes(job);
  tweener::BlockRows r(job);
  for (int y = 0; y < 16; ++y, r.Next()) Store16(r.dst, Blend16(Load16(r.a), Load16(r.b), w64));
}

// The full-pel median is member 0 of the median-blend family.
void TweenerBimedFullPel16_SSE2(const BlockJob* job) {
  tweener::BimedBlockSse2<16, 0, 0, 0, 0>(job);
}

// The full-pel SAD member without its early exit.
int32_t TweenerSad16x16_SSE2(const uint8_t* cur, const uint8_t* ref, int32_t stride,
                             int32_t threshold) {
  return tweener::SadBlockSse2<16, 0, 0, false>(cur, ref, stride, threshold);
}

}  // extern "C"
