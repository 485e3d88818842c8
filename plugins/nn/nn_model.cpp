/*
 * Turns the bytes of a weight file into an NnModel, checking each layer's fields before they size
 * anything. NnParseModel pulls everything through one Reader, whose position moves with each read,
 * so the reads must keep the file's order. The layers gather in a local model that is moved to the
 * caller's after the last check, so a refused file leaves the caller's model as it was.
 */
#include "nn/nn_model.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Layer fields beyond these are refused before any size is multiplied, so the
// weight count cannot overflow; the largest layer of our networks has 256
// channels and a kernel of 5.
constexpr uint32_t kMaxChannels = 4096;
// At both limits a layer has 4096 * 4096 * 15 * 15 = 3,774,873,600 weights, which still fits in 32
// bits.
constexpr uint32_t kMaxKernel = 15;
constexpr uint32_t kMaxLayers = 64;

// Walks a buffer it does not own; left_ shrinks by whatever p_ advances, and every read checks it
// first.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool U32(uint32_t* v) {
    if (left_ < 4) return false;
    *v = uint32_t(p_[0]) | uint32_t(p_[1]) << 8 | uint32_t(p_[2]) << 16 | uint32_t(p_[3]) << 24;
    p_ += 4;
    left_ -= 4;
    return true;
  }
  bool Floats(float* out, size_t count) {
    // Dividing avoids a count * 4 that could wrap; with 10 bytes left, 10 / 4 = 2, so three floats
    // are refused before any is read.
    if (left_ / 4 < count) return false;
    for (size_t i = 0; i < count; ++i) {
      uint32_t bits = 0;
      U32(&bits);
      std::memcpy(&out[i], &bits, 4);
    }
    return true;
  }
  bool Bytes(const char* want, size_t n) {
    if (left_ < n) return false;
    const bool same = std::memcmp(p_, want, n) == 0;
    p_ += n;
    left_ -= n;
    return same;
  }
  size_t left() const { return left_; }

 private:
  const uint8_t* p_;
  size_t left_;
};

bool AllFinite(const std::vector<float>& v) {
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

}  // namespace

const char* NnLoadResultText(NnLoadResult result) {
  switch (result) {
    case NnLoadResult::kOk: return "loaded";
    case NnLoadResult::kTruncated: return "the weight file is truncated";
    case NnLoadResult::kBadMagic: return "not a weight file";
    case NnLoadResult::kBadModel: return "unknown model";
    case NnLoadResult::kBadLayer: return "a layer our inference does not run";
    case NnLoadResult::kTrailing: return "bytes after the last layer";
    case NnLoadResult::kNotFinite: return "a weight is not a finite number";
    case NnLoadResult::kNoMemory: return "no memory for the weights";
  }
  return "?";
}

size_t NnWeightCount(const NnLayer& l) {
  if (l.kind == NnLayerKind::kPixelShuffle) return 0;
  return size_t(l.out) * l.in * l.kernel * l.kernel;
}

NnLoadResult NnParseModel(const uint8_t* data, size_t size, NnModel* model) {
  if (!data) return NnLoadResult::kTruncated;
  Reader r(data, size);
  // Bytes returns false for a short buffer as well as for a mismatch, so the length is tested
  // first to tell the two results apart.
  if (size < 4) return NnLoadResult::kTruncated;
  if (!r.Bytes("KAW1", 4)) return NnLoadResult::kBadMagic;
  uint32_t kind, count;
  if (!r.U32(&kind) || !r.U32(&count)) return NnLoadResult::kTruncated;
  if (kind != uint32_t(NnModelKind::kUpconv7) && kind != uint32_t(NnModelKind::kEspcn))
    return NnLoadResult::kBadModel;
  if (count == 0 || count > kMaxLayers) return NnLoadResult::kBadLayer;
  NnModel m;
  m.kind = NnModelKind(kind);
  try {
    m.layers.resize(count);
    for (NnLayer& l : m.layers) {
      uint32_t f[7];
      for (uint32_t& v : f)
        if (!r.U32(&v)) return NnLoadResult::kTruncated;
      // Checked while still plain integers, so the casts below yield only named enumerators.
      if (f[0] < 1 || f[0] > 3 || f[6] > 2) return NnLoadResult::kBadLayer;
      l.kind = NnLayerKind(f[0]);
      l.in = f[1];
      l.out = f[2];
      l.kernel = f[3];
      l.stride = f[4];
      l.padding = f[5];
      l.activation = NnActivation(f[6]);
      if (l.in == 0 || l.out == 0 || l.in > kMaxChannels || l.out > kMaxChannels)
        return NnLoadResult::kBadLayer;
      if (l.kind == NnLayerKind::kPixelShuffle) {
        // A shuffle trades channels for pixels: 12 channels in at stride 2 must give 12 / (2 * 2)
        // = 3 out.
        if (l.kernel != 0 || l.stride < 2 || l.stride > 4 || l.in != l.out * l.stride * l.stride)
          return NnLoadResult::kBadLayer;
        // No weights or bias follow a shuffle's seven fields; the next layer starts right there.
        continue;
      }
      if (l.kernel == 0 || l.kernel > kMaxKernel || l.stride == 0 || l.stride > 4 ||
          l.padding >= l.kernel)
        return NnLoadResult::kBadLayer;
      l.weights.resize(NnWeightCount(l));
      l.bias.resize(l.out);
      if (!r.Floats(l.weights.data(), l.weights.size()) || !r.Floats(l.bias.data(), l.bias.size()))
        return NnLoadResult::kTruncated;
      if (!AllFinite(l.weights) || !AllFinite(l.bias)) return NnLoadResult::kNotFinite;
    }
    if (r.left() != 0) return NnLoadResult::kTrailing;
    *model = std::move(m);
  } catch (const std::bad_alloc&) {
    return NnLoadResult::kNoMemory;
  }
  return NnLoadResult::kOk;
}
