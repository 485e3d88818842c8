/* Loka Video Processor: what a host application needs to create and
 * configure the filter.
 *
 *   CLSID_KaVideoProc               the filter "Loka Video Processor"
 *   CLSID_KaVideoProcPropertyPage   the settings page over IKaVideoProc
 *   CLSID_KaVideoProcPropertyPage2  the full page over IKaXMLFilterConfig
 *
 * IKaXMLFilterConfig takes a new configuration only while the filter is
 * stopped and its output unconnected; IKaVideoProc only while the output is
 * unconnected. Text returned by GetXMLConfig is freed with CoTaskMemFree, and
 * SetXMLConfig takes it back unchanged. Configuration texts are at most
 * 65536 bytes; the output size is 30 x 20 to 8192 x 8192 and the pixel aspect
 * ratio 1:5 to 5:1, as in VideoProcSettings. A refused configuration
 * (E_INVALIDARG) leaves the reason in the thread's COM error object
 * (GetErrorInfo) and in the log.
 */
#ifndef KAVIDEOPROC_H_
#define KAVIDEOPROC_H_

#include <windows.h>
#include <unknwn.h>

/* {CF4C8B5C-9BB0-4C4F-B7B1-571079D3DFFA} */
static const GUID CLSID_KaVideoProc =
    {0xcf4c8b5c, 0x9bb0, 0x4c4f, {0xb7, 0xb1, 0x57, 0x10, 0x79, 0xd3, 0xdf, 0xfa}};
/* {169BF7CF-7D8F-4F34-8E5D-EBAB8B9F4B0C} */
static const GUID CLSID_KaVideoProcPropertyPage =
    {0x169bf7cf, 0x7d8f, 0x4f34, {0x8e, 0x5d, 0xeb, 0xab, 0x8b, 0x9f, 0x4b, 0x0c}};
/* {DC6C1616-C3D4-4753-B07A-0190E1452D47} */
static const GUID CLSID_KaVideoProcPropertyPage2 =
    {0xdc6c1616, 0xc3d4, 0x4753, {0xb0, 0x7a, 0x01, 0x90, 0xe1, 0x45, 0x2d, 0x47}};
/* {FB104612-5563-42E2-ACD0-2ACD53FC2DD6} */
static const GUID IID_IKaVideoProc =
    {0xfb104612, 0x5563, 0x42e2, {0xac, 0xd0, 0x2a, 0xcd, 0x53, 0xfc, 0x2d, 0xd6}};
/* {572EE665-34FB-4754-95C3-122EB43093E2} */
static const GUID IID_IKaXMLFilterConfig =
    {0x572ee665, 0x34fb, 0x4754, {0x95, 0xc3, 0x12, 0x2e, 0xb4, 0x30, 0x93, 0xe2}};
/* {9D55EF60-CA67-4FAD-A146-B9FFF22860AC} */
static const GUID IID_ISamplePictureRect =
    {0x9d55ef60, 0xca67, 0x4fad, {0xa1, 0x46, 0xb9, 0xff, 0xf2, 0x28, 0x60, 0xac}};

/* The record of IKaVideoProc: 112 bytes. The layout is part of the interface;
 * the explicit gap keeps startTime on an 8-byte offset whatever the
 * compiler's alignment of 64-bit members. */
typedef struct VideoProcSettings {
  INT32 quality;        /* 0 normal, 1 low, 2 high */
  INT32 colorSpace;     /* 0 YV12, 1 NV12, 2 RGB32, 3 ARGB32 */
  INT32 matrix;         /* 0 automatic, 1 BT.601, 2 BT.709 */
  INT32 fullRange;      /* non-zero: samples 0-255 */
  INT32 resizeMethod;   /* 0 automatic, 1 bilinear, 2 bicubic, 3 Lanczos, 4 super resolution */
  INT32 placement;      /* 0 standard, 1 stretch */
  double zoom;          /* 0.0 letterbox to 1.0 crop, standard placement only */
  UINT32 width;         /* 30 to 8192 */
  UINT32 height;        /* 20 to 8192 */
  INT32 parX;           /* output pixel aspect ratio: positive terms, 1:5 to 5:1 */
  INT32 parY;
  INT32 borderOn;       /* non-zero: borderColor is given */
  UINT32 borderColor;   /* 0xAARRGGBB */
  INT32 frcMethod;      /* 0 automatic, 1 nearest neighbour, 2 motion compensated, 3 high quality */
  INT32 frameRateNum;   /* non-zero */
  INT32 frameRateDen;   /* non-zero */
  INT32 alignmentGap;   /* zero when read, ignored when written */
  INT64 startTime;      /* start of the output, 27 MHz ticks */
  INT32 deintMethod;    /* 0 automatic, 1 weave, 2 blend, 3 bob, 4 motion adaptive, 5 motion compensated */
  INT32 frameStructure; /* 0 progressive, 1 top field first, 2 bottom field first */
  INT32 rotation;       /* 0 none, 1 90, 2 180, 3 270 degrees clockwise; never read back */
  INT32 hwa;            /* hardware acceleration for AI super resolution */
  INT32 aiModel;        /* 0 none, 1 upconv7, 2 espcn */
  INT32 luidLow;        /* display adapter identifier, low half */
  INT32 luidHigh;       /* high half */
  INT32 hwaEngine;      /* choice of the hardware-accelerated AI back end */
} VideoProcSettings;

/* A rectangle in pixels of a sample's picture. */
typedef struct KaPictureRect {
  INT32 left, top, right, bottom;
} KaPictureRect;

#ifdef __cplusplus
static_assert(sizeof(VideoProcSettings) == 112, "VideoProcSettings is 112 bytes");

struct IKaVideoProc : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSettings(VideoProcSettings* settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSettings(const VideoProcSettings* settings) = 0;
};

struct IKaXMLFilterConfig : public IUnknown {
  /* NUL-terminated UTF-8. */
  virtual HRESULT STDMETHODCALLTYPE SetXMLConfig(const char* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetXMLConfig(char** text) = 0;
};

/* Offered by output samples of a downstream component that wants to know
 * where the picture lies in the sample; {0,0,0,0} means the whole frame. */
struct ISamplePictureRect : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetPictureRect(const KaPictureRect* rect) = 0;
};
#endif

#endif /* KAVIDEOPROC_H_ */
