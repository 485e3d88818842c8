#include "nn/nn_network.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "nn/nn_reference.h"

struct NnNetwork::Stage {
  int32_t k = 0, pad = 0;
  int32_t cp = 0;      // floats per input pixel
  int32_t blocks = 0;  // output channels / 8, rounded up
  NnActivation activation = NnActivation::kNone;
  int32_t out_w = 0, out_h = 0;  // the stage's output over the whole picture
  std::vector<float> weights, bias;
};

struct NnNetwork::Scratch {
  std::vector<std::vector<float>> planes;  // the input of each stage, then the last output
  std::vector<float> row;                  // the source pixels of one row of the input region
};

namespace {

// A tile's region of one tensor: its first column and row (negative beyond
// the top left edge) and its size.
struct Region {
  int32_t x, y, w, h;
};

int32_t Blocks(uint32_t channels) { return int32_t((channels + 7) / 8); }

// The largest tiles, in output pixels of the last convolution: large enough
// that the margins each tile recomputes stay small, small enough that a
// tile's tensors stay near the cache and a picture gives every thread work.
void TileSize(NnModelKind kind, int32_t* w, int32_t* h) {
  *w = 64;
  *h = kind == NnModelKind::kUpconv7 ? 24 : 32;
}

}  // namespace

const char* NnBuildResultText(NnBuildResult r) {
  switch (r) {
    case NnBuildResult::kOk: return "ready";
    case NnBuildResult::kBadNetwork: return "the weight file's layers are not the model's network";
    case NnBuildResult::kBadSize: return "unsupported picture size";
    case NnBuildResult::kNoMemory: return "no memory for the network";
    case NnBuildResult::kNoThreads: return "no threads for the network";
  }
  return "?";
}

NnNetwork::NnNetwork() = default;
NnNetwork::~NnNetwork() = default;

NnBuildResult NnNetwork::Build(const NnModel& model, uint32_t width, uint32_t height,
                               const NnKernels& kernels, unsigned threads) {
  if (width == 0 || height == 0 || width > (1u << 16) || height > (1u << 16))
    return NnBuildResult::kBadSize;
  const bool upconv7 = model.kind == NnModelKind::kUpconv7;
  const uint32_t channels = upconv7 ? 3 : 1;
  const std::vector<NnLayer>& layers = model.layers;
  // The networks never learnt what lies beyond a picture's edge: the zeros
  // of a convolution's padding there darken the enlarged picture's outer
  // pixels by tens of levels. Each convolution's padding is therefore given
  // as edge-replicated pixels around the input, and the convolutions run
  // without padding of their own; upconv7's 7 pixels come on top.
  int32_t input_pad = upconv7 ? 7 : 0;
  for (const NnLayer& l : layers)
    if (l.kind == NnLayerKind::kConv) input_pad += int32_t(l.padding);
  // Convolutions, then one step that doubles the picture: a pixel shuffle by
  // 2 after them, or a transposed convolution of stride 2 as the last layer.
  if (layers.empty()) return NnBuildResult::kBadNetwork;
  const NnLayer& last = layers.back();
  const bool shuffle = last.kind == NnLayerKind::kPixelShuffle;
  if (shuffle
          ? last.stride != 2 || last.out != channels
          : last.kind != NnLayerKind::kTransposedConv || last.stride != 2 || last.out != channels)
    return NnBuildResult::kBadNetwork;
  if (layers.size() < (shuffle ? 2u : 1u)) return NnBuildResult::kBadNetwork;
  const size_t convs = shuffle ? layers.size() - 1 : layers.size();

  std::vector<Stage> stages;
  try {
    uint32_t in = channels;
    int32_t ew = int32_t(width) + 2 * input_pad, eh = int32_t(height) + 2 * input_pad;
    int32_t cp = int32_t(channels);
    for (size_t i = 0; i < convs; ++i) {
      const NnLayer& l = layers[i];
      if (l.in != in) return NnBuildResult::kBadNetwork;
      const bool transposed = l.kind == NnLayerKind::kTransposedConv;
      if (transposed ? i + 1 != layers.size() : l.kind != NnLayerKind::kConv || l.stride != 1)
        return NnBuildResult::kBadNetwork;
      Stage s;
      s.activation = l.activation;
      s.cp = cp;
      const int32_t k = int32_t(l.kernel), p = int32_t(l.padding);
      uint32_t outs;
      if (!transposed) {
        s.k = k;
        s.pad = 0;  // given around the input
        outs = l.out;
      } else {
        // Output pixel 2m + d of the transposed convolution takes input
        // m + (d + p - kt) / 2 through tap kt, for the taps of d + p's parity:
        // a convolution over the window of those offsets, four output channels
        // per channel o (o * 4 + dy * 2 + dx, the shuffle's order).
        int32_t lo = 1 << 20, hi = -(1 << 20);
        for (int32_t d = 0; d < 2; ++d)
          for (int32_t kt = 0; kt < k; ++kt)
            if (((d + p - kt) & 1) == 0) {
              lo = std::min(lo, (d + p - kt) / 2);
              hi = std::max(hi, (d + p - kt) / 2);
            }
        if (lo > 0) return NnBuildResult::kBadNetwork;
        s.k = hi - lo + 1;
        s.pad = -lo;
        // The transposed layer's size must be twice the window convolution's.
        if ((ew - 1) * 2 - 2 * p + k != 2 * (ew + 2 * s.pad - s.k + 1) ||
            (eh - 1) * 2 - 2 * p + k != 2 * (eh + 2 * s.pad - s.k + 1))
          return NnBuildResult::kBadNetwork;
        outs = l.out * 4;
      }
      // The weights packed for the kernels: output channel o, input channel c, tap (ky, kx).
      s.blocks = Blocks(outs);
      s.weights.assign(size_t(s.blocks) * s.k * s.k * cp * 8, 0.0f);
      s.bias.assign(size_t(s.blocks) * 8, 0.0f);
      for (uint32_t o = 0; o < outs; ++o) {
        float* wb = s.weights.data() + size_t(o / 8) * s.k * s.k * cp * 8 + o % 8;
        for (int32_t ky = 0; ky < s.k; ++ky)
          for (int32_t kx = 0; kx < s.k; ++kx)
            for (uint32_t c = 0; c < in; ++c) {
              float v;
              if (!transposed) {
                v = l.weights[((size_t(o) * in + c) * k + ky) * k + kx];
              } else {
                const int32_t oc = int32_t(o / 4), dy = int32_t(o / 2 % 2), dx = int32_t(o % 2);
                // Window tap j reads offset j - pad, through kernel tap d + p - 2 (j - pad).
                const int32_t ty = dy + p - 2 * (ky - s.pad), tx = dx + p - 2 * (kx - s.pad);
                v = ty < 0 || ty >= k || tx < 0 || tx >= k
                        ? 0.0f
                        : l.weights[((size_t(c) * l.out + oc) * k + ty) * k + tx];
              }
              wb[((size_t(ky) * s.k + kx) * cp + c) * 8] = v;
            }
        s.bias[o] = transposed ? l.bias[o / 4] : l.bias[o];
      }
      ew = ew + 2 * s.pad - s.k + 1;
      eh = eh + 2 * s.pad - s.k + 1;
      if (ew < 1 || eh < 1) return NnBuildResult::kBadNetwork;
      s.out_w = ew;
      s.out_h = eh;
      in = l.out;
      cp = s.blocks * 8;
      stages.push_back(std::move(s));
      if (transposed) in = channels * 4;
    }
    if (in != channels * 4 || ew != int32_t(width) || eh != int32_t(height))
      return NnBuildResult::kBadNetwork;

    // Tiles of equal size up to the largest, so that no thread is left with
    // a long tile while the others wait.
    TileSize(model.kind, &tile_w_, &tile_h_);
    tiles_x_ = (int32_t(width) + tile_w_ - 1) / tile_w_;
    tiles_y_ = (int32_t(height) + tile_h_ - 1) / tile_h_;
    tile_w_ = (int32_t(width) + tiles_x_ - 1) / tiles_x_;
    tile_h_ = (int32_t(height) + tiles_y_ - 1) / tiles_y_;
    tiles_x_ = (int32_t(width) + tile_w_ - 1) / tile_w_;
    tiles_y_ = (int32_t(height) + tile_h_ - 1) / tile_h_;
    if (threads < 1) threads = 1;
    threads = std::min<unsigned>(threads, unsigned(tiles_x_ * tiles_y_));

    std::vector<Scratch> scratch(threads);
    for (Scratch& sc : scratch) {
      int32_t w = tile_w_, h = tile_h_;
      sc.planes.resize(stages.size() + 1);
      sc.planes[stages.size()].resize(size_t(w) * h * stages.back().blocks * 8);
      for (size_t i = stages.size(); i-- > 0;) {
        w += stages[i].k - 1;
        h += stages[i].k - 1;
        sc.planes[i].resize(size_t(w) * h * stages[i].cp);
      }
      sc.row.resize(size_t(w) * channels);
    }
    stages_ = std::move(stages);
    scratch_ = std::move(scratch);
  } catch (const std::bad_alloc&) {
    return NnBuildResult::kNoMemory;
  }
  if (!workers_.Start(unsigned(scratch_.size()), kernels.conv_row != NnConvRow_Portable))
    return NnBuildResult::kNoThreads;
  conv_row_ = kernels.conv_row;
  kind_ = model.kind;
  width_ = width;
  height_ = height;
  in_channels_ = channels;
  out_channels_ = channels;
  input_pad_ = input_pad;
  return NnBuildResult::kOk;
}

void NnNetwork::Run(const Reader& input, uint8_t* output) {
  workers_.ForEach(uint32_t(tiles_x_ * tiles_y_), [&](uint32_t index, unsigned slot) {
    RunTile(index, scratch_[slot], input, output);
  });
}

namespace {
struct FloatPicture {
  const float* pixels;
  uint32_t width, channels;
};
void ReadFloats(const void* context, uint32_t x, uint32_t y, uint32_t n, float* out) {
  const FloatPicture& p = *static_cast<const FloatPicture*>(context);
  std::memcpy(out, p.pixels + (size_t(y) * p.width + x) * p.channels,
              size_t(n) * p.channels * sizeof(float));
}
}  // namespace

void NnNetwork::Run(const float* input, uint8_t* output) {
  const FloatPicture picture = {input, width_, in_channels_};
  Run(Reader{ReadFloats, &picture}, output);
}

void NnNetwork::RunTile(uint32_t index, Scratch& s, const Reader& input, uint8_t* output) const {
  const size_t n = stages_.size();
  // The regions of every stage's input, from the tile backwards.
  std::vector<Region> regions(n + 1);
  Region r;
  r.x = int32_t(index % uint32_t(tiles_x_)) * tile_w_;
  r.y = int32_t(index / uint32_t(tiles_x_)) * tile_h_;
  r.w = std::min(tile_w_, int32_t(width_) - r.x);
  r.h = std::min(tile_h_, int32_t(height_) - r.y);
  regions[n] = r;
  for (size_t i = n; i-- > 0;) {
    r.x -= stages_[i].pad;
    r.y -= stages_[i].pad;
    r.w += stages_[i].k - 1;
    r.h += stages_[i].k - 1;
    regions[i] = r;
  }

  // The network's input: edges replicated into the padding, zero beyond it.
  {
    const Region& g = regions[0];
    const int32_t c = int32_t(in_channels_), ew = int32_t(width_) + 2 * input_pad_,
                  eh = int32_t(height_) + 2 * input_pad_;
    const auto source = [&](int32_t px) {
      return std::min(std::max(px - input_pad_, 0), int32_t(width_) - 1);
    };
    // The source columns of the region's pixels inside the padded picture.
    const int32_t first = source(std::max(g.x, 0)), last = source(std::min(g.x + g.w, ew) - 1);
    float* dst = s.planes[0].data();
    for (int32_t y = 0; y < g.h; ++y) {
      const int32_t py = g.y + y;
      const bool inside = py >= 0 && py < eh;
      if (inside) {
        const int32_t sy = std::min(std::max(py - input_pad_, 0), int32_t(height_) - 1);
        input.read(input.context, uint32_t(first), uint32_t(sy), uint32_t(last - first + 1),
                   s.row.data());
      }
      for (int32_t x = 0; x < g.w; ++x, dst += c) {
        const int32_t px = g.x + x;
        if (!inside || px < 0 || px >= ew) {
          for (int32_t i = 0; i < c; ++i) dst[i] = 0.0f;
          continue;
        }
        std::memcpy(dst, s.row.data() + size_t(source(px) - first) * c, size_t(c) * sizeof(float));
      }
    }
  }

  for (size_t i = 0; i < n; ++i) {
    const Stage& st = stages_[i];
    const Region& in = regions[i];
    const Region& out = regions[i + 1];
    const int32_t ocp = st.blocks * 8;
    NnConvRowArgs a;
    a.in_stride = ptrdiff_t(in.w) * st.cp;
    a.cp = st.cp;
    a.k = st.k;
    a.weights = st.weights.data();
    a.bias = st.bias.data();
    a.blocks = st.blocks;
    a.n = out.w;
    a.activation = st.activation;
    // Positions outside the stage's output are the next layer's zero padding.
    const int32_t left = std::max(0, -out.x), right = std::max(0, out.x + out.w - st.out_w);
    for (int32_t y = 0; y < out.h; ++y) {
      float* row = s.planes[i + 1].data() + size_t(y) * out.w * ocp;
      const int32_t py = out.y + y;
      if (py < 0 || py >= st.out_h) {
        std::fill(row, row + size_t(out.w) * ocp, 0.0f);
        continue;
      }
      a.in = s.planes[i].data() + y * a.in_stride;
      a.out = row;
      conv_row_(&a);
      std::fill(row, row + size_t(std::min(left, out.w)) * ocp, 0.0f);
      if (right > 0)
        std::fill(row + size_t(std::max(out.w - right, 0)) * ocp, row + size_t(out.w) * ocp, 0.0f);
    }
  }

  // Depth to space: channel o * 4 + dy * 2 + dx of pixel (x, y) is output
  // pixel (2x + dx, 2y + dy) of channel o.
  const Region& g = regions[n];
  const int32_t ocp = stages_.back().blocks * 8, c = int32_t(out_channels_);
  const float* last = s.planes[n].data();
  for (int32_t y = 0; y < g.h; ++y)
    for (int32_t dy = 0; dy < 2; ++dy) {
      uint8_t* dst = output + ((size_t(2 * (g.y + y) + dy) * 2 * width_) + 2 * g.x) * c;
      for (int32_t x = 0; x < g.w; ++x) {
        const float* v = last + (size_t(y) * g.w + x) * ocp;
        for (int32_t dx = 0; dx < 2; ++dx)
          for (int32_t o = 0; o < c; ++o) *dst++ = NnToByte(v[o * 4 + dy * 2 + dx]);
      }
    }
}
