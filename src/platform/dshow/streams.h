// The whole DirectShow base-class layer in one include.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <uuids.h>
#include <amvideo.h>
#include <dvdmedia.h>
#include <control.h>
#include <evcode.h>
#include <vfwmsgs.h>

#include "platform/dshow/allocator.h"
#include "platform/dshow/base_filter.h"
#include "platform/dshow/base_pin.h"
#include "platform/dshow/class_factory.h"
#include "platform/dshow/com_object.h"
#include "platform/dshow/critsec.h"
#include "platform/dshow/input_pin.h"
#include "platform/dshow/media_sample.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/output_pin.h"
#include "platform/dshow/property_page.h"
#include "platform/dshow/registration.h"
#include "platform/dshow/seeking_pass_through.h"
#include "platform/dshow/setup_records.h"
#include "platform/dshow/transform_filter.h"
