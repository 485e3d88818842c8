// The method tables of the three inference plug-ins, as the proxies call them
// and as our own plug-ins implement them.
//
// Each plug-in library exports one cdecl factory that returns an object whose
// first word points at a table of thiscall methods. The classes below describe
// those tables slot by slot: the declaration order is the slot order. None of
// them may declare a destructor: g++ would give a virtual destructor two
// slots (complete and deleting) and shift every later slot by one. Slot 0 is
// therefore an ordinary method that deletes the object.
//
// thiscall is callee-cleans, so the argument count of every slot is part of
// the contract: a caller and a plug-in that disagree corrupt the stack. Slots
// the contract does not use take no arguments and return E_NOTIMPL.
//
// Pictures are RGB32, 4 bytes per pixel, rows packed without gaps; an output
// picture is twice as wide and twice as high as the input given to initialise.
// A submission reads its input before it returns. Results come back in
// submission order; every fetch, whether it succeeds or not, consumes the
// oldest outstanding submission, and a failed submission (or, for Marlin, a
// failed run) leaves nothing outstanding, so later fetches stay paired with
// their own pictures.
#pragma once

#include <windows.h>

#include <cstdint>

#define AISR_PLUGIN_CALL __thiscall

// "Marlin.dll", factory "CreateMarlin"(). Submit, then run, then fetch.
class MarlinPlugin {
 public:
  virtual void AISR_PLUGIN_CALL Delete(int32_t flags) = 0;  // 0: frees the object
  // 1: model pair (1, 0) for "espcn", (2, 1) otherwise; one is always 1;
  // adapter is the display adapter's LUID or null.
  virtual HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight,
                                              int32_t modelA, int32_t modelB, int32_t one,
                                              const LUID* adapter) = 0;
  virtual HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) = 0;       // 2
  virtual HRESULT AISR_PLUGIN_CALL Unused3() = 0;                    // 3
  virtual HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) = 0;  // 4
  virtual HRESULT AISR_PLUGIN_CALL Unused5() = 0;                    // 5
  virtual HRESULT AISR_PLUGIN_CALL Run() = 0;                        // 6
};

// "Heron.dll", factory "CreateHeron"(count, a). Submit, then fetch.
class HeronPlugin {
 public:
  virtual void AISR_PLUGIN_CALL Delete(int32_t flags) = 0;  // 0
  // 1: model 0 for "espcn", 1 otherwise; one is always 1.
  virtual HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight,
                                              int32_t model, int32_t one) = 0;
  virtual HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) = 0;       // 2
  virtual HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) = 0;  // 3
};

// "Plover.dll", factory "CreatePlover"(a). Submit, then fetch.
class PloverPlugin {
 public:
  virtual void AISR_PLUGIN_CALL Delete(int32_t flags) = 0;  // 0
  virtual HRESULT AISR_PLUGIN_CALL Unused1() = 0;           // 1
  virtual HRESULT AISR_PLUGIN_CALL Unused2() = 0;           // 2
  virtual HRESULT AISR_PLUGIN_CALL Fetch(uint8_t* output) = 0;  // 3
  // 4: upconv7 is 1 for "upconv7", 0 otherwise.
  virtual HRESULT AISR_PLUGIN_CALL Initialize(uint32_t tileWidth, uint32_t tileHeight,
                                              int32_t upconv7) = 0;
  virtual HRESULT AISR_PLUGIN_CALL Submit(const uint8_t* input) = 0;  // 5
};

typedef MarlinPlugin*(__cdecl* CreateMarlinFn)();
typedef HeronPlugin*(__cdecl* CreateHeronFn)(int32_t count, int32_t a);
typedef PloverPlugin*(__cdecl* CreatePloverFn)(int32_t a);

// The slot tables' sizes, checked by the tests against the objects' tables.
enum : int32_t { kMarlinSlots = 7, kHeronSlots = 4, kPloverSlots = 6 };
