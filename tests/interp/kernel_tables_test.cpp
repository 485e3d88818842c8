// The kernel tables: their layout, the one filling rule, the slots that
// members' names give, and the constant vectors of the SSE2 kernels against
// their printed values.
#include <gtest/gtest.h>
#include <stddef.h>

#include <map>
#include <set>

#include "interp/qpel_coefs.h"
#include "kernel_families.h"

namespace interptest {
namespace {

// The rule for a family of n members with three rows.
template <typename Kernel>
void ExpectRule(const Family<Kernel>& f, size_t n) {
  SCOPED_TRACE(f.label);
  // The mask keeps the high bit of each fraction, so 1 becomes 0 and 3 becomes 2. Slot 0x7F of a
  // 256-entry half row gives 0x7F & 0xAA = 0x2A, which is A at x0y2 and B at x2y2.
  const size_t half_mask = n == 16 ? 0xA : 0xAA;
  // The cell counts further down are keyed by function pointer, so they only make sense if no two
  // quarter slots share one.
  std::set<Kernel> distinct(f.quarter, f.quarter + n);
  EXPECT_EQ(distinct.size(), n) << "quarter entries are distinct";
  for (size_t j = 0; j < n; ++j) {
    EXPECT_EQ(f.half[j], f.quarter[j & half_mask]) << "half entry " << j;
    EXPECT_EQ(f.full[j], f.quarter[0]) << "full entry " << j;
  }
  // Each member sits in the quarter slot its name gives.
  for (const Member<Kernel>& m : f.members) {
    int slot;
    if (n == 256) {
      slot = PairFromName(m.name).index;
    } else {
      // CodeFromName needs somewhere to put the position; only the returned code is used here.
      Position q;
      slot = CodeFromName(m.name, &q);
    }
    // A name that did not parse gives -1, so this must stop the test before slot indexes the row.
    ASSERT_GE(slot, 0) << m.name;
    EXPECT_EQ(f.quarter[slot], m.fn) << m.name;
  }
  // Member 0 fills 1 + 16 + 256 cells, the other members with fractions of
  // 0 and 2 only 1 + 16, the rest 1 (one-reference tables: 1 + 4 + 16, 1 + 4, 1).
  std::map<Kernel, int> cells;
  for (size_t j = 0; j < n; ++j) {
    ++cells[f.quarter[j]];
    ++cells[f.half[j]];
    ++cells[f.full[j]];
  }
  // Masking drops two bits of a 16-entry index and four of a 256-entry one, so 4 or 16 half
  // entries land on each surviving member.
  const int half_share = n == 16 ? 4 : 16;
  for (size_t j = 0; j < n; ++j) {
    // With n = 256, member 0 has 1 + 16 + 256 = 273 cells, member 0x2A has 17 and member 0x25 has
    // 1. Over all members that is 273 + 15 * 17 + 240 = 768, the three full rows.
    const int want = j == 0 ? 1 + half_share + static_cast<int>(n) : (j & ~half_mask) == 0 ? 1 + half_share : 1;
    EXPECT_EQ(cells[f.quarter[j]], want) << "member " << j;
  }
}

TEST(KernelTables, EveryTableFollowsTheRule) {
  for (const BimedFamily& f : BimedFamilies()) ExpectRule(f, 256);
  for (const SadFamily& f : SadFamilies()) ExpectRule(f, 16);
  for (const SubpelFamily& f : PutFamilies()) ExpectRule(f, 16);
}

// These slots are written by hand, so they hold even if the name parsers and ExpectRule were wrong
// in the same way. In the quarter row, 52 is 0x34: A code 3 (x0y3), B code 4 (x1y0). In the half
// row of a 16-entry table, 13 & 0xA = 8, which is x2y0.
TEST(KernelTables, NamedExamplesSitInTheirSlots) {
  const TweenerKernelTablesC& c = TweenerKernelTables_C;
  const int q = TWEENER_C_ROW_QUARTER, h = TWEENER_C_ROW_HALF, f = TWEENER_C_ROW_FULL;
  EXPECT_EQ(c.bimed8[q][52], &Bimed8_C_Ax0y3_Bx1y0);
  EXPECT_EQ(c.bimed8[q][0x25], &Bimed8_C_Ax0y2_Bx1y1);
  EXPECT_EQ(c.bimed8[h][0x7F], &Bimed8_C_Ax0y2_Bx2y2);
  EXPECT_EQ(c.bimed8[f][0x93], &Bimed8_C_Ax0y0_Bx0y0);
  EXPECT_EQ(c.bimed16[q][113], &Bimed16_C_Ax1y3_Bx0y1);
  EXPECT_EQ(c.bimed16[h][0x5F], &Bimed16_C_Ax0y0_Bx2y2);
  EXPECT_EQ(c.sad8[q][11], &Sad8_C_x2y3);
  EXPECT_EQ(c.sad16[q][7], &Sad16_C_x1y3);
  EXPECT_EQ(c.sad8[h][7], &Sad8_C_x0y2);
  EXPECT_EQ(c.put16[h][13], &Put16_C_x2y0);
  EXPECT_EQ(c.sad8_full_block, &Sad8_C_x0y0);
  EXPECT_EQ(c.sad16_full_block, &Sad16_C_x0y0);
  // The SSE2 tables are indexed with their own row constants, not with the C ones used above.
  const int sq = TWEENER_SSE2_ROW_QUARTER, sh = TWEENER_SSE2_ROW_HALF, sf = TWEENER_SSE2_ROW_FULL;
  EXPECT_EQ(BimedSadTable8_SSE2.bimed[sq][0x69], &Bimed8_SSE2_Ax1y2_Bx2y1);
  EXPECT_EQ(BimedSadTable8_SSE2.bimed[sh][0x7F], &Bimed8_SSE2_Ax0y2_Bx2y2);
  EXPECT_EQ(BimedSadTable8_SSE2.bimed[sf][0xFF], &Bimed8_SSE2_Ax0y0_Bx0y0);
  EXPECT_EQ(BimedSadTable16_SSE2.bimed[sq][0x0E], &Bimed16_SSE2_Ax0y0_Bx3y2);
  EXPECT_EQ(BimedSadTable16_SSE2.bimed[sh][0x5F], &Bimed16_SSE2_Ax0y0_Bx2y2);
  EXPECT_EQ(BimedSadTable8_SSE2.sad[sh][7], &Sad8_SSE2_x0y2);
  EXPECT_EQ(BimedSadTable16_SSE2.sad[sq][15], &Sad16_SSE2_x3y3);
}

// The tables are single arrays of pointers in a fixed order.
TEST(KernelTables, LayoutIsTheFixedPointerOrder) {
  const size_t p = sizeof(void*);
  // A 16-entry family takes 3 * 16 = 48 pointers and a 256-entry one 3 * 256 = 768, so bimed16
  // starts at 96 + 768 = 864. The two full-block SAD pointers fill 1632 and 1633.
  EXPECT_EQ(offsetof(TweenerKernelTablesC, put16), 48 * p);
  EXPECT_EQ(offsetof(TweenerKernelTablesC, bimed8), 96 * p);
  EXPECT_EQ(offsetof(TweenerKernelTablesC, bimed16), 864 * p);
  EXPECT_EQ(offsetof(TweenerKernelTablesC, sad8_full_block), 1632 * p);
  EXPECT_EQ(offsetof(TweenerKernelTablesC, sad8), 1634 * p);
  EXPECT_EQ(offsetof(TweenerKernelTablesC, sad16), 1682 * p);
  EXPECT_EQ(sizeof(TweenerKernelTablesC), 1730 * p);
  EXPECT_EQ(offsetof(BimedSadTableSSE2, sad), 768 * p);
  EXPECT_EQ(sizeof(BimedSadTableSSE2), 816 * p);
}

// Row p is 4 * fx + fy, and each weight is four times the one Sample uses, so a row sums to 64.
// For p = 7 (fx 1, fy 3) the products 3, 1, 9, 3 become 12, 4, 36, 12.
TEST(QpelConstants, CoefficientsAreThePrintedTable) {
  const uint16_t printed[16][4] = {{64, 0, 0, 0},    {48, 0, 16, 0},   {32, 0, 32, 0},   {16, 0, 48, 0},
                                   {48, 16, 0, 0},   {36, 12, 12, 4},  {24, 8, 24, 8},   {12, 4, 36, 12},
                                   {32, 32, 0, 0},   {24, 24, 8, 8},   {16, 16, 16, 16}, {8, 8, 24, 24},
                                   {16, 48, 0, 0},   {12, 36, 4, 12},  {8, 24, 8, 24},   {4, 12, 12, 36}};
  for (int p = 0; p < 16; ++p)
    for (int t = 0; t < 4; ++t) {
      // An aligned SSE2 load or memory operand faults off a 16-byte boundary, so alignment is
      // checked along with the values.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(BilinearQpelCoefs[p][t]) % 16, 0u);
      // Each weight is repeated in all eight 16-bit lanes, so one vector serves eight pixels.
      for (int lane = 0; lane < 8; ++lane) EXPECT_EQ(BilinearQpelCoefs[p][t][lane], printed[p][t]) << p << " " << t;
    }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(QpelRound32) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(QpelRound2) % 16, 0u);
  for (int lane = 0; lane < 8; ++lane) {
    EXPECT_EQ(QpelRound32[lane], 32);
    EXPECT_EQ(QpelRound2[lane], 2);
  }
}

}  // namespace
}  // namespace interptest
