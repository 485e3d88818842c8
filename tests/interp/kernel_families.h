// The kernel families as the tests see them: every member with the name it
// carries in the symbol table, and the family's three table rows. Positions
// are read back from the names, so a member whose name, slot and arithmetic
// disagree fails its checks.
#pragma once
#include <stdio.h>

#include <string>
#include <vector>

#include "interp/bimed_sse2.h"
#include "interp/kernel_tables.h"
#include "interp/kernels16/bimed16_c.h"
#include "interp/kernels8/bimed8_c.h"
#include "interp/put_kernels.h"
#include "interp/sad_kernels.h"
#include "kernel_reference.h"
#include "platform/cpu/cpu_probe.h"

namespace interptest {

#define INTERPTEST_STR(x) #x
// Going through a second macro expands the argument before # turns it into text; # alone would
// give the call as written, TWEENER_BIMED_NAME(...), not the identifier the name parsers need.
#define INTERPTEST_XSTR(x) INTERPTEST_STR(x)

template <typename Kernel>
struct Member {
  std::string name;
  Kernel fn;
};

template <typename Kernel>
struct Family {
  const char* label;
  int block;
  bool sse2;  // needs SSE2
  std::vector<Member<Kernel>> members;
  // The three rows point into the static kernel tables and are not owned. Their length is not kept
  // here: 256 entries for a median-blend family, 16 for the others, so a reader must bring the
  // right count.
  const Kernel* quarter;
  const Kernel* half;
  const Kernel* full;
};

using BimedFamily = Family<BlockKernel>;
using SubpelFamily = Family<BlockKernel>;
using SadFamily = Family<SadKernel>;

// The two positions a median-blend member's name gives, and its index.
struct NamedPair {
  Position a, b;
  // Slot in a 256-entry row, a's code in the high four bits and b's in the low four; -1 when the
  // name did not parse.
  int index;
};
// "Bimed8_C_Ax0y3_Bx1y0" gives codes 3 and 4, so index is (3 << 4) | 4 = 52. A partial match can
// leave some fractions filled in, so callers must test index, not the positions.
inline NamedPair PairFromName(const std::string& name) {
  NamedPair n{{-1, -1}, {-1, -1}, -1};
  const size_t at = name.rfind("_Ax");
  if (at != std::string::npos &&
      sscanf(name.c_str() + at, "_Ax%dy%d_Bx%dy%d", &n.a.fx, &n.a.fy, &n.b.fx, &n.b.fy) == 4)
    n.index = ((4 * n.a.fx + n.a.fy) << 4) | (4 * n.b.fx + n.b.fy);
  return n;
}
// The position of a one-reference member's name, and its code.
inline int CodeFromName(const std::string& name, Position* q) {
  // For "Sad8_C_x2y3" the code is 4 * 2 + 3 = 11. On a result of -1, *q may be untouched or half
  // written.
  const size_t at = name.rfind("_x");
  if (at == std::string::npos || sscanf(name.c_str() + at, "_x%dy%d", &q->fx, &q->fy) != 2) return -1;
  return 4 * q->fx + q->fy;
}

// The member list hands four numbers to the macro it is given, so the prefix is pasted into that
// macro's name to pick a wrapper that adds it back. The lambda is called at once, which lets the
// list stand inside an initializer.
#define INTERPTEST_BIMED(prefix) \
  [] { \
    std::vector<Member<BlockKernel>> m; \
    TWEENER_BIMED_MEMBERS(INTERPTEST_BIMED_ENTRY_##prefix) \
    return m; \
  }()
// Name and address come from the same TWEENER_BIMED_NAME arguments, so the text cannot drift from
// the function it labels.
#define INTERPTEST_BIMED_ENTRY(prefix, a, b, c, d) \
  m.push_back({INTERPTEST_XSTR(TWEENER_BIMED_NAME(prefix, a, b, c, d)), &TWEENER_BIMED_NAME(prefix, a, b, c, d)});
// A new prefix needs its own wrapper here, or the pasted name has no macro to expand to.
#define INTERPTEST_BIMED_ENTRY_Bimed8_C(a, b, c, d) INTERPTEST_BIMED_ENTRY(Bimed8_C, a, b, c, d)
#define INTERPTEST_BIMED_ENTRY_Bimed16_C(a, b, c, d) INTERPTEST_BIMED_ENTRY(Bimed16_C, a, b, c, d)
#define INTERPTEST_BIMED_ENTRY_Bimed8_SSE2(a, b, c, d) INTERPTEST_BIMED_ENTRY(Bimed8_SSE2, a, b, c, d)
#define INTERPTEST_BIMED_ENTRY_Bimed16_SSE2(a, b, c, d) INTERPTEST_BIMED_ENTRY(Bimed16_SSE2, a, b, c, d)

// Kernel is a parameter because SAD and put members share one member list but differ in function
// type.
#define INTERPTEST_SUBPEL(Kernel, prefix) \
  [] { \
    std::vector<Member<Kernel>> m; \
    TWEENER_SUBPEL_MEMBERS(INTERPTEST_SUBPEL_ENTRY_##prefix) \
    return m; \
  }()
#define INTERPTEST_SUBPEL_ENTRY(prefix, fx, fy) \
  m.push_back({INTERPTEST_XSTR(TWEENER_SUBPEL_NAME(prefix, fx, fy)), &TWEENER_SUBPEL_NAME(prefix, fx, fy)});
#define INTERPTEST_SUBPEL_ENTRY_Sad8_C(fx, fy) INTERPTEST_SUBPEL_ENTRY(Sad8_C, fx, fy)
#define INTERPTEST_SUBPEL_ENTRY_Sad16_C(fx, fy) INTERPTEST_SUBPEL_ENTRY(Sad16_C, fx, fy)
#define INTERPTEST_SUBPEL_ENTRY_Sad8_SSE2(fx, fy) INTERPTEST_SUBPEL_ENTRY(Sad8_SSE2, fx, fy)
#define INTERPTEST_SUBPEL_ENTRY_Sad16_SSE2(fx, fy) INTERPTEST_SUBPEL_ENTRY(Sad16_SSE2, fx, fy)
#define INTERPTEST_SUBPEL_ENTRY_Put8_C(fx, fy) INTERPTEST_SUBPEL_ENTRY(Put8_C, fx, fy)
#define INTERPTEST_SUBPEL_ENTRY_Put16_C(fx, fy) INTERPTEST_SUBPEL_ENTRY(Put16_C, fx, fy)

// Members come from the member list and rows from the tables, two separate sources that ExpectRule
// compares. Only addresses are taken, so the SSE2 families are listed on every processor; whoever
// runs a member must look at sse2 first.
inline const std::vector<BimedFamily>& BimedFamilies() {
  static const TweenerKernelTablesC& c = TweenerKernelTables_C;
  static const std::vector<BimedFamily> f = {
      {"Bimed8_C", 8, false, INTERPTEST_BIMED(Bimed8_C), c.bimed8[TWEENER_C_ROW_QUARTER],
       c.bimed8[TWEENER_C_ROW_HALF], c.bimed8[TWEENER_C_ROW_FULL]},
      {"Bimed16_C", 16, false, INTERPTEST_BIMED(Bimed16_C), c.bimed16[TWEENER_C_ROW_QUARTER],
       c.bimed16[TWEENER_C_ROW_HALF], c.bimed16[TWEENER_C_ROW_FULL]},
      {"Bimed8_SSE2", 8, true, INTERPTEST_BIMED(Bimed8_SSE2), BimedSadTable8_SSE2.bimed[TWEENER_SSE2_ROW_QUARTER],
       BimedSadTable8_SSE2.bimed[TWEENER_SSE2_ROW_HALF], BimedSadTable8_SSE2.bimed[TWEENER_SSE2_ROW_FULL]},
      {"Bimed16_SSE2", 16, true, INTERPTEST_BIMED(Bimed16_SSE2), BimedSadTable16_SSE2.bimed[TWEENER_SSE2_ROW_QUARTER],
       BimedSadTable16_SSE2.bimed[TWEENER_SSE2_ROW_HALF], BimedSadTable16_SSE2.bimed[TWEENER_SSE2_ROW_FULL]},
  };
  return f;
}

// The SSE2 rows come from the same two tables as the SSE2 median blends, through their sad part.
inline const std::vector<SadFamily>& SadFamilies() {
  static const TweenerKernelTablesC& c = TweenerKernelTables_C;
  static const std::vector<SadFamily> f = {
      {"Sad8_C", 8, false, INTERPTEST_SUBPEL(SadKernel, Sad8_C), c.sad8[TWEENER_C_ROW_QUARTER],
       c.sad8[TWEENER_C_ROW_HALF], c.sad8[TWEENER_C_ROW_FULL]},
      {"Sad16_C", 16, false, INTERPTEST_SUBPEL(SadKernel, Sad16_C), c.sad16[TWEENER_C_ROW_QUARTER],
       c.sad16[TWEENER_C_ROW_HALF], c.sad16[TWEENER_C_ROW_FULL]},
      {"Sad8_SSE2", 8, true, INTERPTEST_SUBPEL(SadKernel, Sad8_SSE2), BimedSadTable8_SSE2.sad[TWEENER_SSE2_ROW_QUARTER],
       BimedSadTable8_SSE2.sad[TWEENER_SSE2_ROW_HALF], BimedSadTable8_SSE2.sad[TWEENER_SSE2_ROW_FULL]},
      {"Sad16_SSE2", 16, true, INTERPTEST_SUBPEL(SadKernel, Sad16_SSE2),
       BimedSadTable16_SSE2.sad[TWEENER_SSE2_ROW_QUARTER], BimedSadTable16_SSE2.sad[TWEENER_SSE2_ROW_HALF],
       BimedSadTable16_SSE2.sad[TWEENER_SSE2_ROW_FULL]},
  };
  return f;
}

inline const std::vector<SubpelFamily>& PutFamilies() {
  static const TweenerKernelTablesC& c = TweenerKernelTables_C;
  static const std::vector<SubpelFamily> f = {
      {"Put8_C", 8, false, INTERPTEST_SUBPEL(BlockKernel, Put8_C), c.put8[TWEENER_C_ROW_QUARTER],
       c.put8[TWEENER_C_ROW_HALF], c.put8[TWEENER_C_ROW_FULL]},
      {"Put16_C", 16, false, INTERPTEST_SUBPEL(BlockKernel, Put16_C), c.put16[TWEENER_C_ROW_QUARTER],
       c.put16[TWEENER_C_ROW_HALF], c.put16[TWEENER_C_ROW_FULL]},
  };
  return f;
}

// What the processor runs, as CPUID leaf 1 EDX with SSE and SSE2 kept only
// when their test instructions run.
inline uint32_t DetectedFeatures() {
  static const uint32_t word = [] {
    const kaplat::CpuidBits bits = kaplat::ReadCpuid();
    uint32_t w = bits.edx1;
    // A test instruction is tried only when CPUID reports its bit. The two bits are cleared
    // independently, so SSE2 can stay set after SSE is dropped.
    if ((w & kaplat::kEdxSse) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse)) w &= ~kaplat::kEdxSse;
    if ((w & kaplat::kEdxSse2) && !kaplat::TestInstructionRuns(kaplat::ProbeInsn::kSse2)) w &= ~kaplat::kEdxSse2;
    return w;
  }();
  return word;
}
inline bool HasSse2() { return (DetectedFeatures() & kaplat::kEdxSse2) != 0; }

}  // namespace interptest
