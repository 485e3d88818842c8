// The motion pass: the search patterns, the mask clean-up and the choice of
// the build of the block pass (kmad_motion_pass.h) for the context.
#include "deinterlace/kmad/kmad.h"
#include "deinterlace/kmad/kmad_motion_pass.inl"

const KmadPatternPoint kKmadEightNeighbours[8] = {
    {-1, 0, 0x83}, {-1, 1, 0x07}, {0, 1, 0x0E},  {1, 1, 0x1C},
    {1, 0, 0x38},  {1, -1, 0x70}, {0, -1, 0xE0}, {-1, -1, 0xC1}};
const KmadPatternPoint kKmadHexagon[6] = {{-2, 0, 0x23}, {-1, 2, 0x07}, {1, 2, 0x0E},
                                          {2, 0, 0x1C},  {1, -2, 0x38}, {-1, -2, 0x31}};
const KmadPatternPoint kKmadSmallDiamond[4] = {{-1, 0, 0x0B}, {0, 1, 0x07}, {1, 0, 0x0E},
                                               {0, -1, 0x0D}};

namespace {

// The block pass on the context's kernel table. The early-exit SADs of the
// table return exact sums below their bound, as the pass needs.
class TableKernels {
 public:
  explicit TableKernels(const KmadContext* c) : k_(c->k) {}
  int LumaCost(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs, int bound) const {
    return k_.luma_sad(a, as, b, bs, bound);
  }
  int ChromaCost(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                 const uint8_t* b2, intptr_t bs, int bound) const {
    return k_.chroma_sad(a1, a2, as, b1, b2, bs, bound);
  }
  void LumaRowSads(const uint8_t* a, intptr_t as, const uint8_t* b, intptr_t bs,
                   int32_t out[8]) const {
    k_.luma_row_sads(a, as, b, bs, out);
  }
  void ChromaRowSads(const uint8_t* a1, const uint8_t* a2, intptr_t as, const uint8_t* b1,
                     const uint8_t* b2, intptr_t bs, int32_t out[4]) const {
    k_.chroma_row_sads(a1, a2, as, b1, b2, bs, out);
  }
  int ChromaRowSad(const uint8_t* a1, const uint8_t* a2, const uint8_t* b1,
                   const uint8_t* b2) const {
    return k_.chroma_row_sad(a1, a2, b1, b2);
  }
  int LumaRowSad(const uint8_t* a, const uint8_t* b) const { return k_.luma_row_sad(a, b); }
  int Activity(const uint8_t* luma, intptr_t ls, const uint8_t* c1, const uint8_t* c2,
               intptr_t cs) const {
    return k_.luma_activity(luma, ls) + k_.chroma_activity(c1, c2, cs);
  }

 private:
  const KmadKernels& k_;
};

}  // namespace

uint32_t kmad_CleanMask(uint32_t mask, int bits) {
  for (int k = 0; k < bits; ++k) {
    const bool lower = k > 0 && (mask & (1u << (k - 1)));
    const bool upper = k < bits - 1 && (mask & (1u << (k + 1)));
    if (!lower && !upper) mask &= ~(1u << k);
  }
  return mask;
}

void kmad_MotionPass(KmadContext* c) {
  if (c->simd_flags & KMAD_CPU_SSE2)
    kmad_MotionPassSse2(c);
  else
    kmad_pass::RunBlockPass<TableKernels>(c);
}
