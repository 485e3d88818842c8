// The records a module fills to describe its filters for registration: the
// media types of each pin, the pins, and the filter with its merit. Their
// layout matches the filter mapper's REGPINTYPES and REGFILTERPINS, with
// const names so that tables can be built from string literals.
#pragma once

#include <windows.h>
#include <strmif.h>

struct AMOVIESETUP_MEDIATYPE {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct AMOVIESETUP_PIN {
  const WCHAR* strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;
  const WCHAR* strConnectsToPin;
  UINT nMediaTypes;
  const AMOVIESETUP_MEDIATYPE* lpMediaType;
};

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const WCHAR* strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

static_assert(sizeof(AMOVIESETUP_MEDIATYPE) == sizeof(REGPINTYPES), "mapper layout");
static_assert(sizeof(AMOVIESETUP_PIN) == sizeof(REGFILTERPINS), "mapper layout");
