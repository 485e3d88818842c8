// A model made ready to run on pictures of one size: its layers as a chain
// of stride-1 convolutions whose last one gives four values per output
// channel, then the depth-to-space step that doubles the picture. A
// transposed convolution of stride 2 becomes such a convolution (each of its
// four output phases reads a small window of the input), so one kernel runs
// every layer.
//
// The picture is cut into tiles of the last convolution's output; each tile
// computes every layer over just the region it needs, so a tile's result does
// not depend on the tiling or on which thread ran it, and the whole picture
// comes out the same at any thread count.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "nn/nn_kernels.h"
#include "nn/nn_model.h"
#include "nn/nn_workers.h"

enum class NnBuildResult {
  kOk,
  kBadNetwork,  // the layers do not make the model's network
  kBadSize,     // a picture size of zero or too large
  kNoMemory,
  kNoThreads,
};

const char* NnBuildResultText(NnBuildResult result);

class NnNetwork {
 public:
  NnNetwork();
  ~NnNetwork();

  // Checks the model, packs its weights for the kernels and starts `threads`
  // threads in all (the caller's included) for pictures of width x height.
  NnBuildResult Build(const NnModel& model, uint32_t width, uint32_t height,
                      const NnKernels& kernels, unsigned threads);

  uint32_t in_channels() const { return in_channels_; }
  uint32_t out_channels() const { return out_channels_; }

  // Writes n input pixels of row y from column x (all inside the picture),
  // in_channels() floats in [0,1] each, side by side. Each tile reads the
  // rows of its own region, so the conversion into the network's input runs
  // on the network's threads with the network itself.
  struct Reader {
    void (*read)(const void* context, uint32_t x, uint32_t y, uint32_t n, float* out);
    const void* context;
  };

  // input: width x height pixels; output: 2 width x 2 height pixels of
  // out_channels() bytes.
  void Run(const Reader& input, uint8_t* output);
  // input: width x height pixels of in_channels() floats, side by side.
  void Run(const float* input, uint8_t* output);

  // The network's threads, for the work around a run (colour conversion).
  NnWorkers& workers() { return workers_; }

 private:
  struct Stage;
  struct Scratch;
  void RunTile(uint32_t index, Scratch& s, const Reader& input, uint8_t* output) const;

  std::vector<Stage> stages_;
  std::vector<Scratch> scratch_;
  NnWorkers workers_;
  NnConvRowFn conv_row_ = nullptr;
  NnModelKind kind_ = NnModelKind::kEspcn;
  uint32_t width_ = 0, height_ = 0;
  uint32_t in_channels_ = 0, out_channels_ = 0;
  int32_t input_pad_ = 0;  // edge-replicated pixels around the input
  int32_t tile_w_ = 0, tile_h_ = 0, tiles_x_ = 0, tiles_y_ = 0;
};
