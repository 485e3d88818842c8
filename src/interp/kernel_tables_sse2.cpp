// The SSE2 kernel tables of both block sizes, filled by the same rule as the
// portable ones; their rows run quarter, half, full.
#include "interp/bimed_sse2.h"
#include "interp/kernel_table_rows.h"
#include "interp/kernel_tables.h"
#include "interp/sad_kernels.h"

// Each macro ends in a comma, so a member list expanded through it becomes an array initialiser in
// list order. BuildTable spreads the resulting arrays over three precision rows at compile time,
// and the two finished tables are exported, one per block size.
#define TWEENER_SAD8_SSE2(fx, fy) TWEENER_SUBPEL_NAME(Sad8_SSE2, fx, fy),
#define TWEENER_SAD16_SSE2(fx, fy) TWEENER_SUBPEL_NAME(Sad16_SSE2, fx, fy),
#define TWEENER_BIMED8_SSE2(a, b, c, d) TWEENER_BIMED_NAME(Bimed8_SSE2, a, b, c, d),
#define TWEENER_BIMED16_SSE2(a, b, c, d) TWEENER_BIMED_NAME(Bimed16_SSE2, a, b, c, d),

namespace {

constexpr SadKernel kSad8[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_SAD8_SSE2)};
constexpr SadKernel kSad16[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_SAD16_SSE2)};
constexpr BlockKernel kBimed8[256] = {TWEENER_BIMED_MEMBERS(TWEENER_BIMED8_SSE2)};
constexpr BlockKernel kBimed16[256] = {TWEENER_BIMED_MEMBERS(TWEENER_BIMED16_SSE2)};

// Taking the arrays by reference keeps their lengths, from which FillRowsByRule deduces N and its
// mask: half entry 0x7D of bimed holds member 0x28, half entry 7 of sad holds member 2.
constexpr BimedSadTableSSE2 BuildTable(const BlockKernel (&bimed)[256],
                                       const SadKernel (&sad)[16]) {
  using tweener::FillRowsByRule;
  BimedSadTableSSE2 t{};
  const int q = TWEENER_SSE2_ROW_QUARTER, h = TWEENER_SSE2_ROW_HALF, f = TWEENER_SSE2_ROW_FULL;
  FillRowsByRule(t.bimed, bimed, q, h, f);
  FillRowsByRule(t.sad, sad, q, h, f);
  return t;
}

constexpr BimedSadTableSSE2 kTable8 = BuildTable(kBimed8, kSad8);
constexpr BimedSadTableSSE2 kTable16 = BuildTable(kBimed16, kSad16);

}  // namespace

extern "C" const BimedSadTableSSE2 BimedSadTable8_SSE2 = kTable8;
extern "C" const BimedSadTableSSE2 BimedSadTable16_SSE2 = kTable16;
