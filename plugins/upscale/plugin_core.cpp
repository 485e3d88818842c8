/*
 * Moves a picture through one staging slot, an unlocked enlargement and a queue of results.
 * Initialize must succeed once before the first Stage; calls out of order get E_UNEXPECTED.
 * Process reads the size and kernel without the lock, which relies on Initialize setting them only
 * once.
 */
#include "upscale/plugin_core.h"

#include <cstring>
#include <new>

namespace {
// Larger pictures than this are refused: the output alone would pass 1 GiB.
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
}  // namespace

HRESULT PluginCore::Initialize(uint32_t width, uint32_t height, Upscale2xKernel kernel) {
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  if (width == 0 || height == 0 || uint64_t(width) * height > kMaxPixels) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  if (initialised_) return E_UNEXPECTED;
  try {
    staged_.assign(size_t(width) * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  width_ = width;
  height_ = height;
  kernel_ = kernel;
  initialised_ = true;
  return S_OK;
}

HRESULT PluginCore::Stage(const uint8_t* input) {
  if (!input) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!initialised_) return E_UNEXPECTED;
  std::memcpy(staged_.data(), input, staged_.size());
  hasStaged_ = true;
  return S_OK;
}

HRESULT PluginCore::Process() {
  std::vector<uint8_t> input, result, scratch;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasStaged_) return E_UNEXPECTED;
    hasStaged_ = false;
    input.swap(staged_);
    try {
      // After the swap staged_ is empty. Stage copies staged_.size() bytes, so the slot must
      // regain its full size before the lock is released.
      staged_.resize(input.size());
    } catch (const std::bad_alloc&) {
      staged_.swap(input);  // keep the staging buffer; this picture is lost
      return E_OUTOFMEMORY;
    }
  }
  try {
    // Sixteen is four output pixels per input pixel times four bytes.
    result.resize(size_t(width_) * height_ * 16);
    scratch.resize(Upscale2x_ScratchBytes(width_, height_));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  Upscale2x(input.data(), width_, height_, result.data(), scratch.data(), kernel_);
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
    // Swapping under the lock leaves the large copy below outside it.
    result.swap(results_.front());
    results_.pop_front();
  }
  if (!output) return E_POINTER;  // the result is consumed all the same
  std::memcpy(output, result.data(), result.size());
  return S_OK;
}
