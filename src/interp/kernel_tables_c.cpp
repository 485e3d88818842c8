// The portable kernel tables, filled by the one rule from the member lists:
// quarter entry j = member j, half entry j = member j & 0xA (j & 0xAA for two
// references), every full entry = member 0.
#include "interp/kernel_tables.h"
#include "interp/kernel_table_rows.h"
#include "interp/kernels16/bimed16_c.h"
#include "interp/kernels8/bimed8_c.h"
#include "interp/put_kernels.h"
#include "interp/sad_kernels.h"

#define TWEENER_PUT8_C(fx, fy) TWEENER_SUBPEL_NAME(Put8_C, fx, fy),
#define TWEENER_PUT16_C(fx, fy) TWEENER_SUBPEL_NAME(Put16_C, fx, fy),
#define TWEENER_SAD8_C(fx, fy) TWEENER_SUBPEL_NAME(Sad8_C, fx, fy),
#define TWEENER_SAD16_C(fx, fy) TWEENER_SUBPEL_NAME(Sad16_C, fx, fy),
#define TWEENER_BIMED8_C(a, b, c, d) TWEENER_BIMED_NAME(Bimed8_C, a, b, c, d),
#define TWEENER_BIMED16_C(a, b, c, d) TWEENER_BIMED_NAME(Bimed16_C, a, b, c, d),

namespace {
constexpr BlockKernel kPut8[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_PUT8_C)};
constexpr BlockKernel kPut16[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_PUT16_C)};
constexpr SadKernel kSad8[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_SAD8_C)};
constexpr SadKernel kSad16[16] = {TWEENER_SUBPEL_MEMBERS(TWEENER_SAD16_C)};
constexpr BlockKernel kBimed8[256] = {TWEENER_BIMED_MEMBERS(TWEENER_BIMED8_C)};
constexpr BlockKernel kBimed16[256] = {TWEENER_BIMED_MEMBERS(TWEENER_BIMED16_C)};

constexpr TweenerKernelTablesC BuildTables() {
  using tweener::FillRowsByRule;
  TweenerKernelTablesC t{};
  const int q = TWEENER_C_ROW_QUARTER, h = TWEENER_C_ROW_HALF, f = TWEENER_C_ROW_FULL;
  FillRowsByRule(t.put8, kPut8, q, h, f);
  FillRowsByRule(t.put16, kPut16, q, h, f);
  FillRowsByRule(t.bimed8, kBimed8, q, h, f);
  FillRowsByRule(t.bimed16, kBimed16, q, h, f);
  t.sad8_full_block = kSad8[0];
  t.sad16_full_block = kSad16[0];
  FillRowsByRule(t.sad8, kSad8, q, h, f);
  FillRowsByRule(t.sad16, kSad16, q, h, f);
  return t;
}

// Built by the compiler: constant data, no start-up code.
constexpr TweenerKernelTablesC kTables = BuildTables();

}  // namespace

extern "C" const TweenerKernelTablesC TweenerKernelTables_C = kTables;
