// The portable forms of the dispatch set's fixed pixel operations. Weights
// are not clamped: a result outside 0..255 keeps its low 8 bits.
#include "interp/common/bimed_c.h"
#include "interp/common/block_rows.h"
#include "interp/common/put_c.h"
#include "interp/common/subpel_sample.h"
#include "interp/touch_range.h"
#include "interp/tweener_primitives.h"

using tweener::BlendLow8;

namespace {

template <int B>
inline void BlendBlockC(const BlockJob* job) {
  const int w = job->weight[0];
  tweener::BlockRows r(job);
  for (int y = 0; y < B; ++y, r.Next()) {
#pragma GCC unroll 16
    for (int x = 0; x < B; ++x) r.dst[x] = static_cast<uint8_t>(BlendLow8(r.a[x], r.b[x], w));
  }
}

}  // namespace

extern "C" {

void TweenerBlendRow_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t w, int32_t count) {
  for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(BlendLow8(a[i], b[i], w));
}

void TweenerFieldRowInterp_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* c,
                             int32_t w, int32_t count) {
  // The product is formed unsigned, so that any weight wraps as 32-bit
  // arithmetic does instead of overflowing.
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(a[i] + b[i] - 2 * c[i]) *
                                           static_cast<uint32_t>(w));
    dst[i] = static_cast<uint8_t>(c[i] + (d >> 9));
  }
}

void TweenerBlendDeinterleaveRow_C(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* a,
                                   const uint8_t* b, int32_t w, int32_t count) {
  const int32_t pairs = count / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    even_dst[k] = static_cast<uint8_t>(BlendLow8(a[2 * k], b[2 * k], w));
    odd_dst[k] = static_cast<uint8_t>(BlendLow8(a[2 * k + 1], b[2 * k + 1], w));
  }
}

void TweenerAverageRow_C(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t count) {
  for (int32_t i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
}

void TweenerCopyRow_C(uint8_t* dst, const uint8_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i) dst[i] = src[i];
}

void TweenerDeinterleaveRow_C(uint8_t* even_dst, uint8_t* odd_dst, const uint8_t* src,
                              int32_t count) {
  const int32_t pairs = count / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    even_dst[k] = src[2 * k];
    odd_dst[k] = src[2 * k + 1];
  }
}

void TweenerBlend8x8_C(const BlockJob* job) { BlendBlockC<8>(job); }
void TweenerBlend16x16_C(const BlockJob* job) { BlendBlockC<16>(job); }
// The block copy is the full-pel sub-pel copy.
void TweenerCopy8x8_C(const BlockJob* job) { tweener::PutBlockC<8, 0, 0>(job); }
void TweenerCopy16x16_C(const BlockJob* job) { tweener::PutBlockC<16, 0, 0>(job); }

// The full-pel median is member 0 of the median-blend families.
void TweenerBimedFullPel8_C(const BlockJob* job) { tweener::BimedBlockC<8, 0, 0, 0, 0>(job); }
void TweenerBimedFullPel16_C(const BlockJob* job) { tweener::BimedBlockC<16, 0, 0, 0, 0>(job); }

void TweenerTouchMemory(const uint8_t* p, int32_t bytes) {
  const int32_t pairs = tweener::TouchLinePairs(bytes);
  for (int32_t k = 0; k < pairs; ++k) {
    // Volatile, so the reads happen although their values are dropped.
    const volatile uint8_t* line = p + 128 * k;
    int32_t v0, v1;
    v0 = *reinterpret_cast<const volatile int32_t*>(line);
    v1 = *reinterpret_cast<const volatile int32_t*>(line + 64);
    (void)v0;
    (void)v1;
  }
}

void NoOpHook(void) {}
void TweenerNoPrefetchRows(const uint8_t*, int32_t) {}
void TweenerNoPrefetchRange(const uint8_t*, int32_t) {}

}  // extern "C"
