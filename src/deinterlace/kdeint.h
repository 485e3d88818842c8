// Deinterlacing library: turns one interlaced frame into up to two progressive
// frames, one per field, with one of nine methods chosen by number at create.
//
// C interface (32-bit cdecl). Formats are FOURCC codes; strides are signed
// byte counts (negative = bottom-up picture). Chroma planes have half the
// height; for 'YV12' also half the width and half the stride (arithmetic
// shift); 'NV12' has one interleaved chroma plane with the luma stride.
#pragma once
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KDEINT_FOURCC_YV12 0x32315659u
#define KDEINT_FOURCC_NV12 0x3231564Eu
#define KDEINT_FOURCC_Y800 0x30303859u
#define KDEINT_FOURCC_YUY2 0x32595559u

// DeintFrameRecord.flags
#define DEINT_TOP_FIELD_FIRST 0x1u  // the current frame's even lines are its first field
#define DEINT_A_HAS_FIELD 0x2u      // out_a already holds its own field's lines
#define DEINT_B_HAS_FIELD 0x4u      // out_b already holds its own field's lines
#define DEINT_KEEP_HISTORY 0x100u   // keep each current frame as the next call's previous

// KdeintCpuFlags: the library's processor feature word.
#define KDEINT_CPU_FPU 0x4u
#define KDEINT_CPU_MMX 0x8u
#define KDEINT_CPU_CMOV 0x10u
#define KDEINT_CPU_3DNOW 0x20u
#define KDEINT_CPU_MMXEXT 0x40u
#define KDEINT_CPU_SSE 0x80u
#define KDEINT_CPU_3DNOWEXT 0x100u
#define KDEINT_CPU_SSE2 0x200u
#define KDEINT_CPU_HTT 0x400u
#define KDEINT_CPU_SSE3 0x800u
#define KDEINT_CPU_LONGMODE 0x1000u
#define KDEINT_CPU_SSSE3 0x10000u
typedef uint32_t KdeintCpuFlags;

// One picture: luma, chroma 1, chroma 2, and a word callers set to 0. For
// 'YV12' the chroma planes may come in either order; for 'NV12' both chroma
// pointers name the interleaved plane; 'Y800' reads only the luma pointer.
typedef struct DeintPlaneSet {
  uint8_t* luma;
  uint8_t* chroma1;
  uint8_t* chroma2;
  void* reserved;
} DeintPlaneSet;

// Per-call record, 26 words. A null luma pointer means "no such picture".
typedef struct DeintFrameRecord {
  DeintPlaneSet out_a;   // progressive frame at the time of the first field
  DeintPlaneSet out_b;   // progressive frame at the time of the second field
  DeintPlaneSet prev;
  DeintPlaneSet cur;     // always required
  DeintPlaneSet next;
  int32_t out_stride;    // luma stride of both outputs
  int32_t in_stride;     // luma stride of all three inputs
  uint32_t flags;        // DEINT_* bits
  int32_t frame_number;  // consecutive frames differ by 1
  const int32_t* options;
  int32_t option_count;
} DeintFrameRecord;

typedef struct KdeintContext KdeintContext;

// Method ids: 1 weave, 2 blend, 3 bob, 4 vtlin, 5 vtmed, 6 kavideo, 7 kpad,
// 8 kead, 9 kmad. Null on an unknown id, a refused format, size or option
// count, or out of memory. Kdeint_Create uses a CPU mask of all ones.
// kmad works on 16 x 16 blocks and refuses a smaller width or height.
#define KDEINT_KMAD_MIN_SIZE 16
KdeintContext* Kdeint_Create(int32_t method_id, int32_t width, int32_t height, uint32_t fourcc,
                             const int32_t* options, int32_t option_count);
KdeintContext* Kdeint_CreateEx(int32_t method_id, int32_t width, int32_t height, uint32_t fourcc,
                               uint32_t cpu_mask, const int32_t* options, int32_t option_count);
// -1 null context, -2 null record, else the method's result (0 or negative).
// The caller's record is never written.
int32_t Kdeint_Process(KdeintContext* context, const DeintFrameRecord* record);
void Kdeint_Destroy(KdeintContext* context);

// Aligned allocation: the alignment is the next power of two of the request
// (any request above 8192 gives 16384); a 16-byte header below the returned
// pointer holds the raw pointer, the malloc size, the size asked for and
// log2 of the alignment. Null for size <= 0.
void* Kdeint_AlignedMalloc(int32_t size, uint32_t alignment);
void Kdeint_AlignedFree(void* p);

KdeintCpuFlags Kdeint_DetectCpu(void);

// ---- Method plug-in interface (used by the method implementations) ----
//
// A method is four operations. `cpu_flags` handed to create is the detected
// KdeintCpuFlags ANDed with the caller's mask; create returns null to refuse.
// `reset` may be null: the library then installs a function returning 0.
typedef struct DeintMethodOps {
  void* (*create)(int32_t width, int32_t height, uint32_t fourcc, KdeintCpuFlags cpu_flags,
                  const int32_t* options, int32_t option_count);
  void (*destroy)(void* state);
  int32_t (*process)(void* state, const DeintFrameRecord* record);
  int32_t (*reset)(void* state);
} DeintMethodOps;

// One row of the method table. Only the id is read; key and description are
// names for people.
//
// A method declares its operations as one constant object, for example
//   extern "C" const DeintMethodOps kKmadMethodOps = {KmadCreate, KmadDestroy,
//                                                    KmadProcess, KmadReset};
// and the table (method_table.cpp) names it in one line:
//   {9, L"kmad", L"Motion Adaptive Deinterlacer", &kKmadMethodOps},
typedef struct DeintMethodEntry {
  int32_t id;
  const wchar_t* key;
  const wchar_t* description;
  const DeintMethodOps* ops;
} DeintMethodEntry;

#ifdef __cplusplus
}

namespace ka {
class WorkPool;
}
// Lends a context its owner's worker threads (null: none, the default): the
// method that splits its work ("kmad") then runs it on them and the caller.
// The pool must outlive the context's calls. C++ callers only.
void Kdeint_UseWorkPool(KdeintContext* context, ka::WorkPool* pool);
#endif
