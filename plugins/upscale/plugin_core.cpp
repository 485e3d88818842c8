/*
 * Takes pictures in, runs them through the network and queues the results until they are fetched.
 * Initialize must succeed once before anything else; Stage then copies a picture, Process takes it
 * over and enlarges it, and Fetch removes the front result. mutex_ covers the staged picture, the
 * queue and the spare buffers, while runMutex_ covers the network and its working buffers, so
 * staging and fetching need not wait for a running network.
 */
#include "upscale/plugin_core.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "nn/nn_kernels.h"
#include "nn/nn_workers.h"
#include "upscale/picture_planes.h"
#include "upscale2x/upscale2x.h"

namespace {
// Larger pictures than this are refused: the output alone would pass 1 GiB.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
}  // namespace

HRESULT PluginCore::Initialize(uint32_t width, uint32_t height, NnModelKind model,
                               const uint8_t* weights, size_t size, uint32_t cpuMask,
                               unsigned threads) {
  // Widening to 64 bits keeps the product from wrapping. Under the limit a result of 16 bytes per
  // input pixel is at most 2^30 bytes, which still fits a 32-bit size_t.
  if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialised_) return E_UNEXPECTED;
  NnModel parsed;
  const NnLoadResult loaded = NnParseModel(weights, size, &parsed);
  if (loaded == NnLoadResult::kNoMemory) return E_OUTOFMEMORY;
  // A readable file of the other model is refused too, because Enlarge chooses its reader and
  // output conversion by the model asked for.
  if (loaded != NnLoadResult::kOk || parsed.kind != model) return E_FAIL;
  const size_t n = size_t(width) * height;
  try {
    std::unique_ptr<NnNetwork> network(new NnNetwork());
    const NnBuildResult built = network->Build(parsed, width, height, NnSelectKernels(cpuMask),
                                               threads ? threads : NnDefaultThreads());
    if (built == NnBuildResult::kNoMemory) return E_OUTOFMEMORY;
    if (built == NnBuildResult::kBadSize) return E_INVALIDARG;
    if (built != NnBuildResult::kOk) return E_FAIL;
    staged_.assign(n * 4, 0);
    netOut_.resize(n * 4 * network->out_channels());
    if (model == NnModelKind::kEspcn) {
      const unsigned slots = network->workers().count();
      // About two bands per thread: 1080 rows on 8 threads give bands of 1095 / 16 = 68 rows, so
      // 16 bands, the last of 60 rows. The minimum of 8 limits the share of work spent on the
      // extra rows around each band.
      bandRows_ = (height + 2 * slots - 1) / (2 * slots);
      if (bandRows_ < 8) bandRows_ = 8;
      bands_ = (height + bandRows_ - 1) / bandRows_;
      const uint32_t rows = std::min(height, bandRows_ + 2 * kUpscale2xReach);
      bandChroma_.assign(slots, std::vector<uint8_t>(size_t(width) * rows * 4));
      bandOut_.assign(slots, std::vector<uint8_t>(size_t(width) * rows * 16));
      bandScratch_.assign(slots, std::vector<uint8_t>(Upscale2x_ScratchBytes(width, rows)));
    }
    network_ = std::move(network);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  width_ = width;
  height_ = height;
  model_ = model;
  // Set last, so after any failure above the core still counts as uninitialised and Initialize may
  // be tried again.
  initialised_ = true;
  return S_OK;
}

HRESULT PluginCore::Stage(const uint8_t* input) {
  if (!input) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) return E_UNEXPECTED;
  // The length comes from the buffer, so input must hold width * height * 4 bytes. Staging again
  // before Process replaces the waiting picture.
  std::memcpy(staged_.data(), input, staged_.size());
  hasStaged_ = true;
  return S_OK;
}

// Static because Reader takes a plain function pointer; the core arrives as its context. The
// network's threads call this at the same time, so it may only read.
void PluginCore::ReadRgb(const void* core, uint32_t x, uint32_t y, uint32_t n, float* out) {
  const PluginCore& c = *static_cast<const PluginCore*>(core);
  Picture_ToRgb(c.running_ + (size_t(y) * c.width_ + x) * 4, n, out);
}

void PluginCore::ReadLuma(const void* core, uint32_t x, uint32_t y, uint32_t n, float* out) {
  const PluginCore& c = *static_cast<const PluginCore*>(core);
  Picture_ToLuma(c.running_ + (size_t(y) * c.width_ + x) * 4, n, out);
}

// Runs on several threads at once: each band writes its own output rows, and each slot has its own
// buffers.
void PluginCore::ChromaBand(uint32_t band, unsigned slot, uint8_t* output) {
  // The band's rows and the reach of the enlarger around them, where the
  // picture has them; the rows beyond the band are enlarged and dropped.
  const uint32_t y0 = band * bandRows_, y1 = std::min(height_, y0 + bandRows_);
  // With 68-row bands and a reach of 3, band 1 covers rows 68 to 135 and reads 65 to 138. The join
  // below then skips the first 2 * 3 = 6 enlarged rows.
  const uint32_t from = y0 > kUpscale2xReach ? y0 - kUpscale2xReach : 0;
  const uint32_t to = std::min(height_, y1 + kUpscale2xReach);
  uint8_t* chroma = bandChroma_[slot].data();
  uint8_t* big = bandOut_[slot].data();
  Picture_ToChroma(running_ + size_t(from) * width_ * 4, size_t(to - from) * width_, chroma);
  Upscale2x(chroma, width_, to - from, big, bandScratch_[slot].data(),
            Upscale2xKernel::kCatmullRom);
  const size_t row = size_t(width_) * 2;  // output pixels per row
  Picture_FromLumaChroma(netOut_.data() + 2 * y0 * row, big + 2 * (y0 - from) * row * 4,
                         2 * (y1 - y0) * row, output + 2 * y0 * row * 4);
}

void PluginCore::Enlarge(const uint8_t* input, uint8_t* output) {
  std::lock_guard<std::mutex> lock(runMutex_);
  // The readers fetch the picture through this pointer, so input must stay valid and unchanged
  // until the run ends.
  running_ = input;
  if (model_ == NnModelKind::kUpconv7) {
    network_->Run(NnNetwork::Reader{ReadRgb, this}, netOut_.data());
    Picture_FromRgb(netOut_.data(), size_t(width_) * height_ * 4, output);
    return;
  }
  // The network doubles the luma; the chroma is enlarged the conventional way.
  network_->Run(NnNetwork::Reader{ReadLuma, this}, netOut_.data());
  // Starts only after the network's run has returned, because each band joins its chroma with the
  // finished luma in netOut_.
  network_->workers().ForEach(
      bands_, [&](uint32_t band, unsigned slot) { ChromaBand(band, slot, output); });
}

HRESULT PluginCore::Process() {
  std::vector<uint8_t> input, result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasStaged_) return E_UNEXPECTED;
    hasStaged_ = false;
    // Takes the picture without copying it. Stage copies as many bytes as staged_ holds, so
    // staged_ must regain its full size before the lock is released.
    input.swap(staged_);
    try {
      staged_.resize(input.size());
    } catch (const std::bad_alloc&) {
      staged_.swap(input);  // keep the staging buffer; this picture is lost
      return E_OUTOFMEMORY;
    }
    // A fetched result's buffer, if one is back: a new one of a few MB a
    // picture costs its page faults and its clearing every time.
    if (!spare_.empty()) {
      result.swap(spare_.back());
      spare_.pop_back();
    }
  }
  try {
    // A spare buffer already has this size, so nothing is allocated or cleared for it.
    result.resize(size_t(width_) * height_ * 16);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Enlarge(input.data(), result.data());
  std::lock_guard<std::mutex> lock(mutex_);
  // No exception may leave a plug-in method: it would end the host.
  try {
    results_.push_back(std::move(result));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT PluginCore::Submit(const uint8_t* input) {
  const HRESULT hr = Stage(input);
  return FAILED(hr) ? hr : Process();
}

HRESULT PluginCore::Fetch(uint8_t* output) {
  std::vector<uint8_t> result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (results_.empty()) return E_UNEXPECTED;
    result.swap(results_.front());
    results_.pop_front();
  }
  // The copy below runs without the lock, as this thread alone now holds the result. A null output
  // still uses it up.
  const HRESULT hr = output ? S_OK : E_POINTER;  // the result is consumed all the same
  if (output) std::memcpy(output, result.data(), result.size());
  std::lock_guard<std::mutex> lock(mutex_);
  try {
    // At most two buffers are kept. If storing one fails it is simply freed, and the fetch keeps
    // its outcome.
    if (spare_.size() < 2) spare_.push_back(std::move(result));
  } catch (const std::bad_alloc&) {
  }
  return hr;
}
