/* KaColor: colour space conversion between the sixteen pixel formats of the
 * module (the PixelCode numbers 1 to 16 shared with the engine and filter).
 *
 * Create a context, call KaColor_Convert once per picture with a
 * ColorConvertRecord, destroy the context. A context belongs to one thread at
 * a time; distinct contexts may convert concurrently.
 *
 * Planar 4:2:0 pictures (codes 3, 5, 6) are given with their planes by role:
 * plane 1 luma, plane 2 Cb (U), plane 3 Cr (V), whatever their memory order.
 * NV12 (code 4) has the luma plane and one plane of Cb, Cr pairs.
 */
#ifndef KACOLOR_H_
#define KACOLOR_H_

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KACOLOR_INTERFACE_VERSION 0x01090000u

/* Results of KaColor_Convert. */
#define KACOLOR_OK 0
#define KACOLOR_ERR_NULL_CONTEXT (-1)
#define KACOLOR_ERR_BAD_MATRIX (-2) /* explicit selector with range > 1 or matrix outside 1..7 */
#define KACOLOR_ERR_BAD_PICTURE (-3)     /* null plane, size <= 0 or a pitch shorter than a row */
#define KACOLOR_ERR_NO_CONVERTER (-4)    /* a code of 0 or above 16 on either side */
#define KACOLOR_ERR_OUT_OF_MEMORY (-5)   /* the temporary picture could not be had */

/* Field mask bits: leave the even (bit 0) or odd (bit 1) lines untouched. */
#define KACOLOR_KEEP_EVEN_LINES 1
#define KACOLOR_KEEP_ODD_LINES 2

/* One conversion request: 25 32-bit words, written by the caller and only
 * read by the library. Strides are signed byte distances between lines. */
typedef struct ColorConvertRecord {
  int32_t dstCode;              /* PixelCode of the destination */
  uint8_t* dstPlane[3];         /* planes 1, 2, 3; planes the format lacks may be null */
  int32_t dstStride[3];
  int32_t dstBottomUp;          /* non-zero: first line in memory is the bottom line */
  uint8_t* dstPalette;          /* 4-byte entries B, G, R, reserved; or null */
  int32_t dstPaletteCount;
  int32_t srcCode;              /* PixelCode of the source */
  const uint8_t* srcPlane[3];
  int32_t srcStride[3];
  int32_t srcBottomUp;
  const uint8_t* srcPalette;    /* 4-byte entries B, G, R, reserved; or null */
  int32_t srcPaletteCount;
  int32_t width;                /* pixels, the same for both sides */
  int32_t height;               /* lines */
  int32_t interlaced;           /* non-zero: two interleaved fields */
  uint32_t matrixSelector;      /* see KaColor_MatrixSelector; 0 selects the default */
  int32_t fieldMask;            /* KACOLOR_KEEP_EVEN_LINES | KACOLOR_KEEP_ODD_LINES */
} ColorConvertRecord;

/* The selector word's bytes, lowest first: explicit flag, range (0 limited,
 * 1 full), matrix code (1 BT.709, 2 and 5 and 6 BT.601, 3 GBR, 4 FCC,
 * 7 SMPTE 240M), a spare byte. Without the explicit flag the conversion
 * uses range 0, matrix 6. */
static inline uint32_t KaColor_MatrixSelector(uint32_t range, uint32_t matrix) {
  return 1u | ((range & 0xFFu) << 8) | ((matrix & 0xFFu) << 16);
}

typedef struct KaColorContext KaColorContext;

/* A converter: one whole picture for one pair of codes. */
typedef void (*KaColorConverter)(KaColorContext* ctx, const ColorConvertRecord* rec);

uint32_t KaColor_InterfaceVersion(void);

/* cpuMask: the processor features the context may use (bit 23 MMX, bit 26
 * SSE2, bit 30 AVX2); null means all. Returns null when memory runs out. */
KaColorContext* KaColor_Create(const uint32_t* cpuMask);

/* Returns KACOLOR_OK or one of the negative codes above. A failed call
 * writes nothing to the destination. */
int32_t KaColor_Convert(KaColorContext* ctx, const ColorConvertRecord* rec);

/* Frees the context and its temporary picture; null is accepted. */
void KaColor_Destroy(KaColorContext* ctx);

/* The direct converter for (destination, source), or null when the pair
 * takes the two-step path through YV12 or does not convert at all. */
KaColorConverter KaColor_SelectConverter(int32_t dstCode, int32_t srcCode);

/* CPUID leaf 1 EDX, with SSE (bit 25) and SSE2 (bit 26) cleared when their
 * test instruction does not run, and the reserved bit 30 standing for AVX2:
 * set where the processor has it, the OS saves its registers and its test
 * instruction runs. */
uint32_t KaColor_DetectCpu(void);

/* Aligned blocks from the C heap. The alignment is rounded up to a power of
 * two (0 and 1 mean none, anything above 1024 gives 2048); a size of 0 or a
 * request that does not fit the address space returns null. */
void* KaColor_AlignedMalloc(size_t size, size_t alignment);
void KaColor_AlignedFree(void* block);

#ifdef __cplusplus
}
#endif

#endif /* KACOLOR_H_ */
