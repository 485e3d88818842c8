// What our three inference plug-ins share: the picture size and setting from
// initialisation, the picture waiting to be run, and the finished results in
// submission order. Submissions and fetches may come from two threads at
// once; a mutex guards the queue, and the work itself runs outside it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "upscale/upscale2x.h"

class PluginCore {
 public:
  HRESULT Initialize(uint32_t width, uint32_t height, Upscale2xKernel kernel);
  // Copies the input picture; the caller may reuse its buffer at once.
  HRESULT Stage(const uint8_t* input);
  // Enlarges the staged picture into the queue of results.
  HRESULT Process();
  // Stage and Process in one.
  HRESULT Submit(const uint8_t* input);
  // Writes the oldest result; E_UNEXPECTED when none is outstanding.
  HRESULT Fetch(uint8_t* output);

 private:
  std::mutex mutex_;
  bool initialised_ = false;
  uint32_t width_ = 0, height_ = 0;
  Upscale2xKernel kernel_ = Upscale2xKernel::kLanczos3;
  std::vector<uint8_t> staged_;
  bool hasStaged_ = false;
  std::deque<std::vector<uint8_t>> results_;
};
