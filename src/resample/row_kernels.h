// Row kernels of the plane scaler and their dispatch.
//
// Samples are uint8, coefficients int16 in 7-bit fixed point (a row sums to
// 128). Every kernel writes clamp((S + 64) >> 7, 0, 255) for its sum S; the
// portable kernels sum exactly in 32 bits and are the reference for the rest.
// The table builder sets an axis's wide flag whenever a 16-bit sum could wrap,
// so every member, as dispatched, writes exactly the portable bytes.
#pragma once
#include <stdint.h>

struct PlaneScaler;

// Filters `width` pixels: tap j reads the row reached after steps 0..j-1.
typedef void (*ResamplerVFilterFn)(int32_t width, int32_t taps, const int16_t* coefs,
                                   const int32_t* row_steps, const uint8_t* src, uint8_t* dst);
// Copies the first and last of the `width` pixels at pixel `margin` of `row`
// into the `margin` pixels on either side.
typedef void (*ResamplerPadFn)(int32_t width, uint8_t* row, int32_t margin);
// For output x the window pointer advances by window_steps[x] bytes, then
// taps pixels from there are filtered with coefs[x * taps ...].
typedef void (*ResamplerHFilterFn)(int32_t dst_width, int32_t taps, const int16_t* coefs,
                                   const int16_t* window_steps, const uint8_t* row, uint8_t* dst);

#define KA_RESAMPLER_VFILTER(name)                                                          \
  void name(int32_t width, int32_t taps, const int16_t* coefs, const int32_t* row_steps, \
            const uint8_t* src, uint8_t* dst)
#define KA_RESAMPLER_HFILTER(name)                                                      \
  void name(int32_t dst_width, int32_t taps, const int16_t* coefs,                     \
            const int16_t* window_steps, const uint8_t* row, uint8_t* dst)
#define KA_RESAMPLER_PAD(name) void name(int32_t width, uint8_t* row, int32_t margin)

// Portable.
KA_RESAMPLER_PAD(Resampler_Pad8_Portable);
KA_RESAMPLER_PAD(Resampler_Pad24_Portable);
KA_RESAMPLER_PAD(Resampler_Pad32_Portable);
KA_RESAMPLER_VFILTER(Resampler_VFilter8_Portable);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_Portable);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_Portable);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_Portable);
KA_RESAMPLER_HFILTER(Resampler_HFilter24_Portable);
KA_RESAMPLER_HFILTER(Resampler_HFilter32_Portable);

// MMX.
KA_RESAMPLER_VFILTER(Resampler_VFilter8_MMX);
KA_RESAMPLER_VFILTER(Resampler_VFilter8_MMX_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_MMX);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_MMX_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_MMX);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_MMX_Wide);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T2);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_T6);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_N4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_MMX_N4r2);
KA_RESAMPLER_HFILTER(Resampler_HFilter24_MMX);
KA_RESAMPLER_HFILTER(Resampler_HFilter24_MMX_Wide);
KA_RESAMPLER_HFILTER(Resampler_HFilter32_MMX);
KA_RESAMPLER_HFILTER(Resampler_HFilter32_MMX_Wide);

// SSE2.
KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2);
KA_RESAMPLER_VFILTER(Resampler_VFilter8_SSE2_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_SSE2_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_SSE2_Wide);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T6);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T8);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T10);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T12);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T14);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_N8);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_N8r2);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_N8r4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_N8r6);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Mod4);  // destination width a multiple of 4
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSE2_T2Even);  // even destination width
KA_RESAMPLER_HFILTER(Resampler_HFilter24_SSE2);
KA_RESAMPLER_HFILTER(Resampler_HFilter24_SSE2_Wide);
KA_RESAMPLER_HFILTER(Resampler_HFilter32_SSE2);
KA_RESAMPLER_HFILTER(Resampler_HFilter32_SSE2_Wide);

// AVX2 (vertical; 8-bit horizontal for four and six taps).
KA_RESAMPLER_VFILTER(Resampler_VFilter8_AVX2);
KA_RESAMPLER_VFILTER(Resampler_VFilter8_AVX2_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_AVX2);
KA_RESAMPLER_VFILTER(Resampler_VFilter24_AVX2_Wide);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_AVX2);
KA_RESAMPLER_VFILTER(Resampler_VFilter32_AVX2_Wide);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_AVX2_T4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_AVX2_T6);

// SSSE3 (8-bit horizontal only).
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T2);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T6);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T8);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T10);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T12);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_T14);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_N8);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_N8r2);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_N8r4);
KA_RESAMPLER_HFILTER(Resampler_HFilter8_SSSE3_N8r6);

// CPUID bits the dispatch reads from leaf 1.
enum : uint32_t {
  kResamplerEdxMmx = 1u << 23,
  kResamplerEdxSse2 = 1u << 26,
  kResamplerEcxSsse3 = 1u << 9,
  // Leaf 1 does not report AVX2; the scaler keeps the probe's answer
  // (CPUID leaf 7, the OS's YMM state, a test instruction) in the reserved
  // EDX bit 30.
  kResamplerEdxAvx2 = 1u << 30,
};

// Runs CPUID with EAX = regs[0]; stores EAX, EBX, ECX, EDX into regs[0..3].
void Resampler_CpuId(uint32_t regs[4]);
// Reads CPUID leaf 1 and the AVX2 probe into the scaler, then chooses its
// kernels.
void Resampler_SelectKernels(PlaneScaler* scaler, uint32_t flags);
// The choice itself, from the features already in the scaler (tests set them).
void Resampler_ChooseKernels(PlaneScaler* scaler, uint32_t flags);
// Clears the MMX state so that x87 code may run after the SIMD kernels.
void Resampler_Emms();
// Hooks around each plane on the SSE2 path; there is no state to keep.
void Resampler_SimdSave(void* area);
void Resampler_SimdRestore(void* area);

// The final rounding of every kernel, for a sum held exactly.
static inline uint8_t Resampler_RoundSum(int32_t sum) {
  const int32_t v = (sum + 64) >> 7;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}
