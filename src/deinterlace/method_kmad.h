// Method 9 ("kmad") of the deinterlacing library.
#pragma once
#include "deinterlace/kdeint.h"
#include "deinterlace/kmad/kmad.h"

// The method's state behind the library's handle.
struct KmadMethodState {
  KmadContext* kmad;
  int32_t last_field;  // number of the last field processed, -1 after create
  int32_t mode;        // 0..3: bit 0 horizontal step 8, bit 1 vertical step 8
  uint32_t fourcc;
};

extern "C" const DeintMethodOps kKmadMethodOps;
