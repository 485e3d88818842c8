/*
 * Maps a method id to its names and operations through one constant table, which a linear search
 * scans until the id matches.
 */
#include "deinterlace/method_table.h"

#include "deinterlace/method_kmad.h"

namespace {

// Stored in the order 1, 2, 3, 4, 5, 7, 8, 9, 6; only the id is looked at.
const DeintMethodEntry kMethodTable[] = {
    {1, L"weave", L"Weave", &kWeaveMethodOps},
    {2, L"blend", L"Field Blending", &kBlendMethodOps},
    {3, L"bob", L"Line Averaging (Bob)", &kBobMethodOps},
    {4, L"vtlin", L"Vertical Temporal Linear Filter", &kVtlinMethodOps},
    {5, L"vtmed", L"Vertical Temporal Median Filter", &kVtmedMethodOps},
    {7, L"kpad", L"Pixel Adaptive Deinterlacer", &kKpadMethodOps},
    {8, L"kead", L"Edge Adaptive Deinterlacer", &kKeadMethodOps},
    {9, L"kmad", L"Motion Adaptive Deinterlacer", &kKmadMethodOps},
    {6, L"kavideo", L"Comb Detecting Deinterlacer", &kKavideoMethodOps},
};

}  // namespace

namespace kdeint {

const DeintMethodEntry* FindMethod(int32_t id) {
  // Position says nothing about the id: index 5 holds method 7, and method 6 comes last. An id
  // without an entry, such as 0 or 10, gives nullptr.
  for (const DeintMethodEntry& e : kMethodTable)
    if (e.id == id) return &e;
  return nullptr;
}

}  // namespace kdeint
