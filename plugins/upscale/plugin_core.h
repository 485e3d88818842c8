// What our three inference plug-ins share: the network of the model chosen
// at initialisation for its picture size, the picture waiting to be run, and
// the finished results in submission order. Submissions and fetches may come
// from two threads at once; a mutex guards the queue, and the work itself
// runs outside it, one picture at a time on the network's own threads.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "nn/nn_model.h"
#include "nn/nn_network.h"

class PluginCore {
 public:
  // Reads the model's weight file (size bytes at weights) and readies its
  // network: E_INVALIDARG for a size of zero or too large, E_FAIL when the
  // weights are missing or are not the model's network, E_OUTOFMEMORY
  // without memory. cpuMask keeps kernel families out (kNnNo...); threads 0
  // means one per processor.
  HRESULT Initialize(uint32_t width, uint32_t height, NnModelKind model, const uint8_t* weights,
                     size_t size, uint32_t cpuMask = 0, unsigned threads = 0);
  // Copies the input picture; the caller may reuse its buffer at once.
  HRESULT Stage(const uint8_t* input);
  // Enlarges the staged picture into the queue of results.
  HRESULT Process();
  // Stage and Process in one.
  HRESULT Submit(const uint8_t* input);
  // Writes the oldest result; E_UNEXPECTED when none is outstanding.
  HRESULT Fetch(uint8_t* output);

 private:
  void Enlarge(const uint8_t* input, uint8_t* output);
  void ChromaBand(uint32_t band, unsigned slot, uint8_t* output);
  static void ReadRgb(const void* core, uint32_t x, uint32_t y, uint32_t n, float* out);
  static void ReadLuma(const void* core, uint32_t x, uint32_t y, uint32_t n, float* out);

  std::mutex mutex_;
  bool initialised_ = false;
  uint32_t width_ = 0, height_ = 0;
  NnModelKind model_ = NnModelKind::kEspcn;
  std::vector<uint8_t> staged_;
  bool hasStaged_ = false;
  std::deque<std::vector<uint8_t>> results_;
  std::vector<std::vector<uint8_t>> spare_;  // fetched results' buffers, for the next pictures

  // One picture through the network at a time, in these buffers.
  std::mutex runMutex_;
  std::unique_ptr<NnNetwork> network_;
  const uint8_t* running_ = nullptr;  // the picture the network reads
  std::vector<uint8_t> netOut_;
  // espcn's chroma is made and enlarged in bands of rows on the network's
  // threads, each with the enlarger's reach of rows around it, in buffers
  // per thread.
  uint32_t bandRows_ = 0, bands_ = 0;
  std::vector<std::vector<uint8_t>> bandChroma_, bandOut_, bandScratch_;
};
