// Kernel dispatch: CPUID leaf 1 and the AVX2 probe, masked by the create
// flags, then the bytes per pixel, the tap count, the destination width and
// the wide flags.
#include <cpuid.h>

#include "platform/cpu/cpu_probe.h"
#include "resample/plane_scaler.h"
#include "resample/row_kernels.h"

// The array is both input and output: regs[0] holds the leaf number on entry, and on return the
// four entries hold EAX, EBX, ECX and EDX in that order. When the query fails all four become 0,
// so feature tests on them come out false.
void Resampler_CpuId(uint32_t regs[4]) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid checks for the instruction and the leaf; a processor without
  // them reports no features.
  if (!__get_cpuid(regs[0], &a, &b, &c, &d)) a = b = c = d = 0;
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

// MMX instructions share the x87 registers and leave them marked in use, so x87 arithmetic that
// follows would go wrong until emms empties them. PlaneScaler_ProcessRows calls this once, after
// its last row.
void Resampler_Emms() {
  // Only reached when MMX is present; the assembler needs no -mmmx for it.
  asm volatile("emms");
}

// Both hooks are empty, so the 16-byte area that PlaneScaler_ProcessRows hands them is neither
// written nor read.
void Resampler_SimdSave(void*) {}
void Resampler_SimdRestore(void*) {}

static ResamplerHFilterFn Choose8BitHorizontalSse(int32_t taps, bool ssse3) {
  static const ResamplerHFilterFn kSse2Fixed[7] = {
      Resampler_HFilter8_SSE2_T2,  Resampler_HFilter8_SSE2_T4,  Resampler_HFilter8_SSE2_T6,
      Resampler_HFilter8_SSE2_T8,  Resampler_HFilter8_SSE2_T10, Resampler_HFilter8_SSE2_T12,
      Resampler_HFilter8_SSE2_T14};
  static const ResamplerHFilterFn kSse2Loop[4] = {
      Resampler_HFilter8_SSE2_N8, Resampler_HFilter8_SSE2_N8r2, Resampler_HFilter8_SSE2_N8r4,
      Resampler_HFilter8_SSE2_N8r6};
  static const ResamplerHFilterFn kSsse3Fixed[7] = {
      Resampler_HFilter8_SSSE3_T2,  Resampler_HFilter8_SSSE3_T4,  Resampler_HFilter8_SSSE3_T6,
      Resampler_HFilter8_SSSE3_T8,  Resampler_HFilter8_SSSE3_T10, Resampler_HFilter8_SSSE3_T12,
      Resampler_HFilter8_SSSE3_T14};
  static const ResamplerHFilterFn kSsse3Loop[4] = {
      Resampler_HFilter8_SSSE3_N8, Resampler_HFilter8_SSSE3_N8r2, Resampler_HFilter8_SSSE3_N8r4,
      Resampler_HFilter8_SSSE3_N8r6};
  // Tables picked first, then indexed: GCC 12's bounds sanitizer misreads an
  // index applied to a conditional expression of arrays.
  const ResamplerHFilterFn* fixed = ssse3 ? kSsse3Fixed : kSse2Fixed;
  const ResamplerHFilterFn* loop = ssse3 ? kSsse3Loop : kSse2Loop;
  // Even windows of 2 to 14 taps have a member each: six taps give index 6 / 2 - 1 = 2, the T6
  // entry.
  if (taps >= 2 && taps <= 14 && taps % 2 == 0) return fixed[taps / 2 - 1];
  // Longer windows go by what is left after groups of eight: 20 taps leave 4, so index 2 picks
  // N8r4, while 16 leave 0 and pick N8.
  return loop[(taps % 8) / 2];
}

static ResamplerHFilterFn Choose8BitHorizontalMmx(int32_t taps) {
  switch (taps) {
    case 2: return Resampler_HFilter8_MMX_T2;
    case 4: return Resampler_HFilter8_MMX_T4;
    case 6: return Resampler_HFilter8_MMX_T6;
    // The tap count is even, so groups of four leave 0 or 2: 8 and 12 taps take N4, 10 and 14 take
    // N4r2.
    default: return taps % 4 == 0 ? Resampler_HFilter8_MMX_N4 : Resampler_HFilter8_MMX_N4r2;
  }
}

// Works only from fields already in the scaler and the flags, so the feature words, taps_x and the
// wide flags must be set before the call. A kernel is stored even for an axis that is not
// filtered; PlaneScaler_ProcessRows then does not call it.
void Resampler_ChooseKernels(PlaneScaler* s, uint32_t flags) {
  const uint32_t edx = s->cpu[3], ecx = s->cpu[2];
  const bool sse2 = (edx & kResamplerEdxSse2) && !(flags & kResamplerNoSse2);
  const bool mmx = (edx & kResamplerEdxMmx) && !(flags & kResamplerNoMmx);
  // SSSE3 and AVX2 both depend on sse2, so kResamplerNoSse2 rules out all three and leaves MMX or
  // portable code.
  const bool ssse3 = sse2 && (ecx & kResamplerEcxSsse3) && !(flags & kResamplerNoSsse3);
  const bool avx2 = sse2 && (edx & kResamplerEdxAvx2) && !(flags & kResamplerNoAvx2);
  const bool wide_y = s->wide_y != 0, wide_x = s->wide_x != 0;
  const int32_t taps = s->taps_x;
  const uint32_t width = s->dst_width;

  switch (s->bits_per_pixel) {
    case 8:
      s->pad = Resampler_Pad8_Portable;
      if (sse2) {
        s->vfilter = wide_y ? Resampler_VFilter8_SSE2_Wide : Resampler_VFilter8_SSE2;
        if (avx2) s->vfilter = wide_y ? Resampler_VFilter8_AVX2_Wide : Resampler_VFilter8_AVX2;
        // wide_x plays no part at 8 bits, because these kernels form their sums with 32-bit
        // multiply-adds.
        s->hfilter = Choose8BitHorizontalSse(taps, ssse3);
        // T2Mod4 writes four bytes a step and T2Even two, so the width must be a multiple of that
        // or the last step would pass the end of the row. Width 8 takes two steps of four, width 6
        // three steps of two, and width 7 keeps the one-output member.
        if (taps == 2 && width % 4 == 0) s->hfilter = Resampler_HFilter8_SSE2_T2Mod4;
        else if (taps == 2 && width % 2 == 0) s->hfilter = Resampler_HFilter8_SSE2_T2Even;
        // The AVX2 members join lanes as the SSSE3 ones do, so flag 4 keeps
        // them out too.
        if (avx2 && ssse3 && taps == 4) s->hfilter = Resampler_HFilter8_AVX2_T4;
        else if (avx2 && ssse3 && taps == 6) s->hfilter = Resampler_HFilter8_AVX2_T6;
      } else if (mmx) {
        s->vfilter = wide_y ? Resampler_VFilter8_MMX_Wide : Resampler_VFilter8_MMX;
        s->hfilter = Choose8BitHorizontalMmx(taps);
      } else {
        s->vfilter = Resampler_VFilter8_Portable;
        s->hfilter = Resampler_HFilter8_Portable;
      }
      break;
    case 24:
      s->pad = Resampler_Pad24_Portable;
      if (sse2) {
        s->vfilter = wide_y ? Resampler_VFilter24_SSE2_Wide : Resampler_VFilter24_SSE2;
        if (avx2) s->vfilter = wide_y ? Resampler_VFilter24_AVX2_Wide : Resampler_VFilter24_AVX2;
        // The narrow member adds in 16-bit lanes. A coefficient of 140 on a sample of 255 gives
        // 35700, already above 32767, so a table flagged wide needs the member that sums in 32
        // bits.
        s->hfilter = wide_x ? Resampler_HFilter24_SSE2_Wide : Resampler_HFilter24_SSE2;
      } else if (mmx) {
        s->vfilter = wide_y ? Resampler_VFilter24_MMX_Wide : Resampler_VFilter24_MMX;
        s->hfilter = wide_x ? Resampler_HFilter24_MMX_Wide : Resampler_HFilter24_MMX;
      } else {
        s->vfilter = Resampler_VFilter24_Portable;
        s->hfilter = Resampler_HFilter24_Portable;
      }
      break;
    default:
      s->pad = Resampler_Pad32_Portable;
      if (sse2) {
        s->vfilter = wide_y ? Resampler_VFilter32_SSE2_Wide : Resampler_VFilter32_SSE2;
        if (avx2) s->vfilter = wide_y ? Resampler_VFilter32_AVX2_Wide : Resampler_VFilter32_AVX2;
        s->hfilter = wide_x ? Resampler_HFilter32_SSE2_Wide : Resampler_HFilter32_SSE2;
      } else if (mmx) {
        s->vfilter = wide_y ? Resampler_VFilter32_MMX_Wide : Resampler_VFilter32_MMX;
        s->hfilter = wide_x ? Resampler_HFilter32_MMX_Wide : Resampler_HFilter32_MMX;
      } else {
        s->vfilter = Resampler_VFilter32_Portable;
        s->hfilter = Resampler_HFilter32_Portable;
      }
      break;
  }
}

void Resampler_SelectKernels(PlaneScaler* s, uint32_t flags) {
  s->cpu[0] = 1;
  Resampler_CpuId(s->cpu);
  // CPUID does not report AVX2 in leaf 1, so this bit of the EDX word is borrowed for it. Whatever
  // the processor put there is cleared first, and the bit is set again only when CPUID claims AVX2
  // and a test instruction really runs.
  s->cpu[3] &= ~kResamplerEdxAvx2;
  const kaplat::CpuidBits bits = kaplat::ReadCpuid();
  if (kaplat::Avx2Claimed(bits) && kaplat::TestInstructionRuns(kaplat::ProbeInsn::kAvx2))
    s->cpu[3] |= kResamplerEdxAvx2;
  Resampler_ChooseKernels(s, flags);
}
