// Method 9 ("kmad") of the deinterlacing library.
#pragma once
#include "deinterlace/kdeint.h"

extern "C" const DeintMethodOps kKmadMethodOps;
