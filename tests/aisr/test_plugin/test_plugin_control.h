// The test plug-in: a library with all three factories and the slot tables of
// the plug-in contract. Its fetch writes the submitted picture enlarged by
// pixel repetition (every input pixel a 2x2 block), so a test knows exactly
// which picture each output came from. It records every call with its
// arguments and thread, can fail the n-th call of any slot and can hold a
// fetch back. Built three times, as Marlin.dll, Heron.dll and Plover.dll.
#pragma once

#include <windows.h>

#include <cstdint>

enum TestPluginKind : int32_t { kTestMarlin = 0, kTestHeron = 1, kTestPlover = 2 };
constexpr int32_t kTestFactorySlot = -1;  // the factory call

struct TestPluginCall {
  int32_t kind;      // TestPluginKind
  int32_t slot;      // method slot, or kTestFactorySlot
  DWORD thread;      // GetCurrentThreadId of the caller
  int32_t args[8];   // the arguments after the object, pointers as numbers; for
                     // Marlin's initialise 6 and 7 are the adapter's halves
  int32_t argCount;
  HRESULT result;
};

// The control exports, cdecl.
typedef void(__cdecl* TestPluginResetFn)();
// The nth (1-based, counted since the reset) call of slot fails with code.
typedef void(__cdecl* TestPluginFailFn)(int32_t kind, int32_t slot, int32_t nth, HRESULT code);
typedef void(__cdecl* TestPluginDelayFetchFn)(int32_t milliseconds);
typedef int32_t(__cdecl* TestPluginCallCountFn)();
typedef bool(__cdecl* TestPluginGetCallFn)(int32_t index, TestPluginCall* call);
