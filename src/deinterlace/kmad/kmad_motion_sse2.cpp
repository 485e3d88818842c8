// The block pass with the SSE2 kernels inlined.
#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_motion_pass.inl"
#include "deinterlace/kmad/kmad_sad_sse2.h"

namespace {

// Runs the block pass with its SAD and activity calls bound at compile time instead of going
// through the context's function pointers. Sse2Kernels is a stateless adapter that offers the pass
// template the member functions it calls, and kmad_MotionPassSse2 picks the chroma layout once for
// the whole pass. The processor must support SSE2, which the caller has to check beforehand.
template <bool kNv12>
class Sse2Kernels {
 public:
  explicit Sse2Kernels(const KmadContext*) {}
  int LumaCost(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs, int bound) const {
    return kmad_sse2::LumaCost(a, as, b, bs, bound);
  }
  // Chroma windows are small: always the whole sum.
  int ChromaCost(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                 const uint8_t* b2, intptr_t bs, int) const {
    // Ignoring the bound keeps the contract: a sum below it is exact, and one at or above it still
    // compares that way.
    return kmad_sse2::ChromaSad<kNv12>(a1, a2, as, b1, b2, bs);
  }
  void LumaRowSads(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs,
                   int32_t out[8]) const {
    kmad_sse2::LumaRowSads(a, as, b, bs, out);
  }
  void ChromaRowSads(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                     const uint8_t* b2, intptr_t bs, int32_t out[4]) const {
    kmad_sse2::ChromaRowSads<kNv12>(a1, a2, as, b1, b2, bs, out);
  }
  int ChromaRowSad(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1,
                   const uint8_t* b2) const {
    return kmad_sse2::ChromaRowSad<kNv12>(a1, a2, b1, b2);
  }
  int LumaRowSad(const uint8_t* a, const uint8_t* b) const { return kmad_sse2::LumaRowSad(a, b); }
  // Luma and chroma are each measured against their own mean before the two are added, so a
  // difference in level between them adds nothing.
  int Activity(const uint8_t* luma, intptr_t ls, const uint8_t* c1, const uint8_t* c2,
               intptr_t cs) const {
    return kmad_sse2::LumaActivity(luma, ls) + kmad_sse2::ChromaActivity<kNv12>(c1, c2, cs);
  }
};

}  // namespace

void kmad_MotionPassSse2(KmadContext* c) {
  // A chroma step of 2 selects the interleaved kernels; any other value is treated as separate
  // planes.
  if (c->chroma_step == 2)
    kmad_pass::RunBlockPass<Sse2Kernels<true>>(c);
  else
    kmad_pass::RunBlockPass<Sse2Kernels<false>>(c);
}
