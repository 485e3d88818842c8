// The records one AI super-resolution stage works out when it initialises:
// the construction parameters of its back-end proxy and its tiling.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/base/stage_object.h"

namespace AISR {

// Handed by value to the proxy factories and to the proxy base. The queue
// lengths grow as the input picture shrinks, up to 9 and 11: the pictures
// both queues hold (pluginQueue + ringCapacity of the input's size) stay
// within queueBudget, except that they are never shorter than 1 and 3, the
// lengths every output of more than 0x900000 pixels gets.
struct ProxyParams {
  int32_t inputWidth, inputHeight;    // the engine's input picture
  int32_t outputWidth, outputHeight;  // the engine's output picture
  int32_t queueBudget;   // always 480: input pixels in units of 65,536
  int32_t pluginQueue;   // 1..9: what "CreateHeron" and "CreatePlover" are given
  int32_t ringCapacity;  // 3..11 (pluginQueue + 2): how many output frames may
                         // wait in the ring for an asynchronous worker
};

struct Config {
  uint8_t is64;          // the system is 64-bit
  uint8_t asynchronous;  // a proxy's worker fetches the results
  uint8_t tiled;
  uint32_t scale;        // always 2
  uint32_t tileWidth, tileHeight;      // the whole picture when untiled
  uint32_t tilesAcross, tilesDown;     // only set when tiled
  // Context around each tile, on each side where the picture has it: the
  // plug-in works on windows of the tile plus both margins and only the
  // tile's own part of each result is kept. Zero along an axis of one tile.
  uint32_t marginX, marginY;
  uint32_t windowWidth, windowHeight;  // what the plug-in is initialised with
  uint32_t width, height;              // the initialising frame's picture
  uint32_t outputWidth, outputHeight;  // scale x width, scale x height
  StageDeliverFn deliver;
  void* deliverContext;
  // What the back-end is initialised with from the engine's configuration,
  // so that no proxy reads the engine itself.
  int32_t aiModel;  // 0 none, 1 "upconv7", 2 "espcn"
  LUID adapter;     // the display adapter's; both halves 0 when none is named
  // The engine runs its stages on threads of their own: only then may a
  // proxy deliver from a worker thread.
  uint8_t threaded;
};

// The back-end that the configuration and the system call for.
enum class Backend { kHeron, kMarlin, kPlover };

}  // namespace AISR
