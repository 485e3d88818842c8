// Whole sequences through method 9: still pictures, flat areas, the end of
// a stream, moving texture against bob, and identical output under every CPU
// mask.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <functional>
#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "deinterlace/method_kmad.h"

namespace {

// Runs synthetic sequences through the deinterlacer and judges the pictures that come out. Texture
// supplies content, Moving shifts it over time and weaves pairs of progressive pictures into
// interlaced frames, and RunDoubleRate feeds those to the adapter in order and collects two
// outputs per frame. Results are compared with the known progressive picture, with a plain line
// average, or with a run using other CPU flags. FieldSet and FrameSet serve the tests that bypass
// the adapter and hand single fields to kmad_ProcessField. Row padding is filled with a fixed byte
// so that stray writes show up.
constexpr uint8_t kPad = 0xA5;

// One 4:2:0 picture with padded rows ('YV12': Y, V, U planes; 'NV12': Y, UV).
struct Picture {
  int w, h, stride;
  bool nv12;
  std::vector<uint8_t> mem;
  // The whole buffer starts as padding bytes and the fill functions touch visible samples only, so
  // the padding keeps this value. For YV12 the chroma rows get half the pad, which therefore has
  // to be even.
  Picture(int w_, int h_, bool nv12_, int pad = 0)
      : w(w_), h(h_), stride(w_ + pad), nv12(nv12_), mem(size_t(stride) * h * 3 / 2, kPad) {}
  uint8_t* Y() { return mem.data(); }
  int ChromaStride() const { return nv12 ? stride : stride / 2; }
  int ChromaBytes() const { return nv12 ? w : w / 2; }
  // In YV12 memory V comes directly after luma and U follows it, so plane 0 is the later one. NV12
  // ignores the argument.
  uint8_t* C(int plane) {  // plane 0: U (NV12: the pair plane), 1: V
    uint8_t* c = mem.data() + size_t(stride) * h;
    if (nv12) return c;
    return plane == 0 ? c + size_t(stride / 2) * (h / 2) : c;
  }
  DeintPlaneSet Set() { return {Y(), C(0), nv12 ? C(0) : C(1), nullptr}; }
  // Fills every sample from f(plane, x, y); plane 0 luma, 1 U, 2 V.
  void Fill(const std::function<int(int, int, int)>& f) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Y()[y * stride + x] = uint8_t(f(0, x, y));
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        if (nv12) {
          C(0)[y * stride + 2 * x] = uint8_t(f(1, x, y));
          C(0)[y * stride + 2 * x + 1] = uint8_t(f(2, x, y));
        } else {
          C(0)[y * (stride / 2) + x] = uint8_t(f(1, x, y));
          C(1)[y * (stride / 2) + x] = uint8_t(f(2, x, y));
        }
      }
  }
  // Interlaced frame: even lines (luma and chroma) from `top`, odd from `bottom`.
  static Picture Weave(Picture& top, Picture& bottom) {
    // Rows are copied at the same offsets in all three pictures, so top and bottom must agree in
    // size, format and stride.
    Picture p(top.w, top.h, top.nv12, top.stride - top.w);
    for (int y = 0; y < p.h; ++y) memcpy(p.Y() + y * p.stride, ((y & 1) ? bottom : top).Y() + y * p.stride, p.w);
    for (int pl = 0; pl < (p.nv12 ? 1 : 2); ++pl)
      for (int y = 0; y < p.h / 2; ++y)
        memcpy(p.C(pl) + y * p.ChromaStride(), ((y & 1) ? bottom : top).C(pl) + y * p.ChromaStride(),
               p.ChromaBytes());
    return p;
  }
  // Each picture uses its own stride, so a padded input can be compared with an unpadded output.
  // Size and format must match.
  bool SameAs(Picture& o) {  // visible samples only
    for (int y = 0; y < h; ++y)
      if (memcmp(Y() + y * stride, o.Y() + y * o.stride, w)) return false;
    for (int pl = 0; pl < (nv12 ? 1 : 2); ++pl)
      for (int y = 0; y < h / 2; ++y)
        if (memcmp(C(pl) + y * ChromaStride(), o.C(pl) + y * o.ChromaStride(), ChromaBytes())) return false;
    return true;
  }
  bool PaddingIntact() {
    for (int y = 0; y < h; ++y)
      for (int x = w; x < stride; ++x)
        if (Y()[y * stride + x] != kPad) return false;
    for (int pl = 0; pl < (nv12 ? 1 : 2); ++pl)
      for (int y = 0; y < h / 2; ++y)
        for (int x = ChromaBytes(); x < ChromaStride(); ++x)
          if (C(pl)[y * ChromaStride() + x] != kPad) return false;
    return true;
  }
};

double LumaPsnr(Picture& a, Picture& b) {
  double se = 0;
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const int d = a.Y()[y * a.stride + x] - b.Y()[y * b.stride + x];
      se += d * d;
    }
  const double mse = se / (a.w * a.h);
  // Identical pictures would divide by zero, so 99 stands for a perfect match. An error of 1 in
  // every sample gives a mean of 1 and about 48.1 dB.
  return mse == 0 ? 99 : 10 * log10(255.0 * 255.0 / mse);
}

// A smooth random texture (noise blurred twice with a 3 x 3 box).
struct Texture {
  int w, h;
  std::vector<int> v;
  Texture(int w_, int h_, unsigned seed) : w(w_), h(h_), v(w_ * h_) {
    srand(seed);
    for (int& x : v) x = rand() % 256;
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass writes to a second buffer, because At still reads the neighbours' unblurred
      // values from v.
      std::vector<int> o(v.size());
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int s = 0;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) s += At(x + dx, y + dy);
          o[y * w + x] = s / 9;
        }
      v = o;
    }
    // Stretch the contrast back after the blur.
    for (int& x : v) x = std::min(255, std::max(0, (x - 128) * 4 + 128));
  }
  // Columns wrap around, so a texture can move without end; rows stop at the edge. Adding w before
  // the second remainder handles negative x: with w = 96, -3 becomes 93.
  int At(int x, int y) const {
    x = ((x % w) + w) % w;
    y = std::min(h - 1, std::max(0, y));
    return v[y * w + x];
  }
};

// Runs method 9 double rate over interlaced frames; returns A, B per frame.
std::vector<Picture> RunDoubleRate(std::vector<Picture>& frames, uint32_t cpu, int mode, bool tff,
                                   int out_pad = 0) {
  const bool nv12 = frames[0].nv12;
  const int32_t option = mode;
  auto* s = static_cast<KmadMethodState*>(kKmadMethodOps.create(
      frames[0].w, frames[0].h, nv12 ? KDEINT_FOURCC_NV12 : KDEINT_FOURCC_YV12, cpu, &option, 1));
  EXPECT_NE(s, nullptr);
  std::vector<Picture> out;
  // EXPECT_NE does not leave the function, so a failed creation returns an empty list here instead
  // of using the null state.
  if (!s) return out;
  // Output 2n is field A of frame n and 2n + 1 its field B, the same numbering as the progressive
  // pictures in Moving.
  for (size_t n = 0; n < frames.size(); ++n) {
    out.emplace_back(frames[0].w, frames[0].h, nv12, out_pad);
    out.emplace_back(frames[0].w, frames[0].h, nv12, out_pad);
  }
  for (size_t n = 0; n < frames.size(); ++n) {
    DeintFrameRecord r = {};
    r.out_a = out[2 * n].Set();
    r.out_b = out[2 * n + 1].Set();
    // The record starts zeroed, so the first frame has null pointers for its predecessor and the
    // last one for its successor.
    if (n > 0) r.prev = frames[n - 1].Set();
    r.cur = frames[n].Set();
    if (n + 1 < frames.size()) r.next = frames[n + 1].Set();
    r.out_stride = out[0].stride;
    r.in_stride = frames[0].stride;
    r.flags = tff ? DEINT_TOP_FIELD_FIRST : 0;
    // Consecutive numbers let the adapter carry its motion data from frame to frame.
    r.frame_number = int32_t(n);
    EXPECT_EQ(kKmadMethodOps.process(s, &r), 0);
  }
  kKmadMethodOps.destroy(s);
  return out;
}

// Progressive pictures of a texture moving `speed` pixels right per field,
// and the interlaced frames made from them (top field first).
struct Moving {
  std::vector<Picture> progressive, interlaced;
  Moving(int w, int h, bool nv12, int frames, int speed, int pad = 0,
         const std::function<int(int, int, int, int)>& extra = nullptr) {
    // Both textures are twice as wide as the plane they fill, so content repeats only after two
    // plane widths.
    Texture tex(w * 2, h, 7), ctex(w, h / 2, 8);
    for (int t = 0; t < 2 * frames; ++t) {
      Picture p(w, h, nv12, pad);
      p.Fill([&](int plane, int x, int y) {
        if (extra) {
          // A value of zero or more from extra replaces the sample; a negative one leaves the
          // moving texture in place.
          const int e = extra(plane, x, y, t);
          if (e >= 0) return e;
        }
        if (plane == 0) return tex.At(x - speed * t, y);
        // Chroma has half the horizontal resolution and moves at half the speed, rounded down. U
        // spans 0 to 127 and V 64 to 191, so swapped planes would be noticed.
        return (ctex.At(x - speed * t / 2, y) + (plane == 1 ? 0 : 128)) / 2;
      });
      progressive.push_back(std::move(p));
    }
    // Frame n takes its even lines from time 2n and its odd lines from 2n + 1, as an interlaced
    // camera would.
    for (int n = 0; n < frames; ++n)
      interlaced.push_back(Picture::Weave(progressive[2 * n], progressive[2 * n + 1]));
  }
};

TEST(KmadSequence, StillPicturesComeOutWoven) {
  for (bool nv12 : {false, true}) {
    Texture tex(96, 64, 3);
    std::vector<Picture> frames;
    for (int n = 0; n < 4; ++n) {
      frames.emplace_back(96, 64, nv12, 16);
      // Taking every third column makes the luma detail finer, so lines that are interpolated
      // rather than woven would differ from the original.
      frames.back().Fill([&](int plane, int x, int y) { return plane == 0 ? tex.At(x * 3, y) : tex.At(x, y + 17); });
    }
    std::vector<Picture> out = RunDoubleRate(frames, 0, 3, true);
    // Every output with fields on both sides reproduces the still picture.
    for (size_t i = 1; i + 1 < out.size(); ++i) EXPECT_TRUE(out[i].SameAs(frames[0])) << (nv12 ? "NV12 " : "YV12 ") << i;
  }
}

// A field is the frame seen at twice the stride, starting one row down for the odd lines. No
// samples are copied, so p must outlive the result.
KmadPlaneSet FieldSet(Picture& p, int odd) {
  KmadPlaneSet s = {};
  s.luma = p.Y() + (odd ? p.stride : 0);
  s.chroma2 = p.C(0) + (odd ? p.ChromaStride() : 0);
  s.chroma1 = p.nv12 ? s.chroma2 : p.C(1) + (odd ? p.ChromaStride() : 0);
  s.stride = 2 * p.stride;
  return s;
}

KmadPlaneSet FrameSet(Picture& p) {
  KmadPlaneSet s = {};
  s.luma = p.Y();
  s.chroma2 = p.C(0);
  s.chroma1 = p.nv12 ? p.C(0) : p.C(1);
  s.stride = p.stride;
  return s;
}

TEST(KmadSequence, FlatAreasComeOutSpatial) {
  for (bool nv12 : {false, true}) {
    // Own field flat at 100; the fields around it flat at 160.
    Picture own(64, 48, nv12), other(64, 48, nv12), out(64, 48, nv12);
    // Every line of own is 100, so interpolating within the field reproduces it exactly, while any
    // line taken from a neighbouring field would show 160.
    own.Fill([](int, int, int) { return 100; });
    other.Fill([](int, int, int) { return 160; });
    KmadContext* c = kmad_Create(64, 48, 1, 1, nv12 ? kKmadFourccNv12 : kKmadFourccYv12, 0xFFFFFFFF);
    ASSERT_NE(c, nullptr);
    for (int parity : {0, 1}) {
      // Both neighbours are the same field of opposite parity, so they agree with each other and
      // differ from the own field by 60.
      const KmadPlaneSet o = FrameSet(out), f = FieldSet(own, parity), b = FieldSet(other, !parity),
                         a = FieldSet(other, !parity);
      kmad_ProcessField(c, &o, &f, &b, &a, parity);
      for (int i = 0; i < c->blocks_across * c->blocks_down; ++i) {
        EXPECT_EQ(c->blocks[i].confidence, 0);
        // A set bit marks a row filled from its own field: eight luma rows and four chroma rows
        // per block.
        EXPECT_EQ(c->blocks[i].spatial_mask, 0xFFu);
        EXPECT_EQ(c->blocks[i].chroma_mask, 0x0Fu);
      }
      EXPECT_TRUE(out.SameAs(own)) << "parity " << parity;
    }
    kmad_Destroy(c);
  }
}

TEST(KmadSequence, WithoutPreviousFrameTheFieldAfterServesAsBeforeAndNoForwardSearchRuns) {
  Moving m(96, 64, false, 2, 2);
  Picture& cur = m.interlaced[1];
  // Through the adapter: output A only, no previous frame.
  Picture via_adapter(96, 64, false);
  auto* s = static_cast<KmadMethodState*>(kKmadMethodOps.create(96, 64, KDEINT_FOURCC_YV12, 0, nullptr, 0));
  DeintFrameRecord r = {};
  r.out_a = via_adapter.Set();
  r.cur = cur.Set();
  r.out_stride = r.in_stride = cur.stride;
  r.flags = DEINT_TOP_FIELD_FIRST;
  kKmadMethodOps.process(s, &r);
  for (int i = 0; i < s->kmad->blocks_across * s->kmad->blocks_down; ++i) {
    // Both components still at -1 show that no forward vector was stored for the block.
    EXPECT_EQ(s->kmad->blocks[i].fwd_vy, -1);
    EXPECT_EQ(s->kmad->blocks[i].fwd_vx, -1);
  }
  kKmadMethodOps.destroy(s);
  // The same field processed directly with the current second field before it.
  KmadContext* c = kmad_Create(96, 64, 1, 1, kKmadFourccYv12, 0);
  Picture direct(96, 64, false), spatial_only(96, 64, false);
  const KmadPlaneSet own = FieldSet(cur, 0), second = FieldSet(cur, 1);
  KmadPlaneSet o = FrameSet(direct);
  kmad_ProcessField(c, &o, &own, nullptr, &second, 0);
  EXPECT_TRUE(direct.SameAs(via_adapter));
  // Without the reset, motion data left by the first run could influence the second.
  kmad_Reset(c);
  o = FrameSet(spatial_only);
  // The parity again works out to 0. With both neighbours null only the own field is left to fill
  // the missing lines.
  kmad_ProcessField(c, &o, &own, nullptr, nullptr, 1 - 1);
  EXPECT_FALSE(spatial_only.SameAs(via_adapter));  // the field before was really used
  kmad_Destroy(c);
}

TEST(KmadSequence, ForwardSearchRunsWhenAFieldAfterExists) {
  Moving m(96, 64, false, 3, 3);
  auto* s = static_cast<KmadMethodState*>(kKmadMethodOps.create(96, 64, KDEINT_FOURCC_YV12, 0, nullptr, 0));
  Picture a(96, 64, false), b(96, 64, false);
  DeintFrameRecord r = {};
  r.out_a = a.Set();
  r.out_b = b.Set();
  r.prev = m.interlaced[0].Set();
  r.cur = m.interlaced[1].Set();
  r.next = m.interlaced[2].Set();
  r.out_stride = r.in_stride = 96;
  r.flags = DEINT_TOP_FIELD_FIRST;
  kKmadMethodOps.process(s, &r);
  int forward = 0;
  // The comparison adds 0 or 1 per block. One block with a forward vector is enough, as the number
  // depends on the content.
  for (int i = 0; i < s->kmad->blocks_across * s->kmad->blocks_down; ++i) forward += s->kmad->blocks[i].fwd_vy != -1;
  EXPECT_GT(forward, 0);
  kKmadMethodOps.destroy(s);
}

// Bob: each missing line the average of the own lines around it.
Picture Bob(Picture& frame, int own_odd) {
  // Only luma is filled in; chroma keeps the padding byte, so the result is fit for LumaPsnr but
  // not for SameAs.
  Picture p(frame.w, frame.h, frame.nv12);
  for (int y = 0; y < p.h; ++y) {
    uint8_t* d = p.Y() + y * p.stride;
    if ((y & 1) == own_odd) {
      memcpy(d, frame.Y() + y * frame.stride, p.w);
      continue;
    }
    const int up = y - 1 >= 0 ? y - 1 : y + 1, down = y + 1 < p.h ? y + 1 : y - 1;
    for (int x = 0; x < p.w; ++x)
      d[x] = uint8_t((frame.Y()[up * frame.stride + x] + frame.Y()[down * frame.stride + x] + 1) / 2);
  }
  return p;
}

TEST(KmadSequence, MovingTextureBeatsBob) {
  Moving m(160, 96, false, 6, 2);
  std::vector<Picture> out = RunDoubleRate(m.interlaced, 0xFFFFFFFF, 3, true);
  double kmad_psnr = 0, bob_psnr = 0;
  int count = 0;
  // The first and last frame lack a neighbour and are left out, so frames 1 to 4 give eight
  // outputs to average.
  for (size_t n = 1; n + 1 < m.interlaced.size(); ++n)
    for (int o = 0; o < 2; ++o) {
      // Output A shows time 2n and B 2n + 1, so each is judged against the progressive picture of
      // its own moment.
      Picture& truth = m.progressive[2 * n + o];
      Picture bob = Bob(m.interlaced[n], o);  // A keeps the even lines
      kmad_psnr += LumaPsnr(out[2 * n + o], truth);
      bob_psnr += LumaPsnr(bob, truth);
      ++count;
    }
  kmad_psnr /= count;
  bob_psnr /= count;
  RecordProperty("kmad_psnr", std::to_string(kmad_psnr));
  RecordProperty("bob_psnr", std::to_string(bob_psnr));
  // The margin is one decibel on the average, so a single output may do worse.
  EXPECT_GT(kmad_psnr, bob_psnr + 1.0) << "kmad " << kmad_psnr << " dB, bob " << bob_psnr << " dB";
}

TEST(KmadSequence, EveryCpuMaskGivesTheSameOutput) {
  struct Config {
    int w, h, mode;
    bool tff;
  };
  // 712: a multiple of 8 but not of 16; 118: odd field and chroma heights.
  const Config configs[] = {{712, 118, 3, true}, {720, 120, 0, false}, {720, 96, 1, true}, {712, 64, 2, false}};
  const uint32_t masks[] = {0, KDEINT_CPU_MMX, KDEINT_CPU_MMX | KDEINT_CPU_SSE,
                            KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2};
  for (const Config& cfg : configs)
    for (bool nv12 : {false, true}) {
      SCOPED_TRACE(::testing::Message() << cfg.w << "x" << cfg.h << " mode " << cfg.mode << (nv12 ? " NV12" : " YV12"));
      // Moving texture, with a still band and a flat band across it.
      Moving m(cfg.w, cfg.h, nv12, 4, 3, 32, [](int plane, int x, int y, int t) {
        // The still band does not depend on t, and its odd lines are 40 brighter, giving fixed
        // line detail. It is tested first and wins over the flat area where the two cross in luma.
        if (plane == 0 && y >= 20 && y < 36) return (x * 13) % 200 + (y & 1) * 40;  // still detail
        // No plane is checked here, so chroma columns 100 to 179 are flat too. The value
        // alternates between 90 and 91 from field to field.
        if (x >= 100 && x < 180) return 90 + (t & 1);                           // flat, flickering
        return -1;
      });
      // The portable run is the reference. Its output padding of 16 differs from the 32 of the
      // input, so mixing up the two strides would spoil the picture or the padding.
      std::vector<Picture> ref = RunDoubleRate(m.interlaced, 0, cfg.mode, cfg.tff, 16);
      for (Picture& p : ref) EXPECT_TRUE(p.PaddingIntact());
      for (uint32_t mask : masks) {
        // Mask 0 is the reference itself.
        if (!mask) continue;
        std::vector<Picture> got = RunDoubleRate(m.interlaced, mask, cfg.mode, cfg.tff, 16);
        ASSERT_EQ(got.size(), ref.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i].SameAs(ref[i])) << "mask " << mask << " output " << i;
      }
    }
}

}  // namespace

namespace {

// At width 18 the last column starts at 18 - 16 = 2 and overlaps the first by 14 pixels instead of
// the usual 8 or 4.
TEST(KmadSequence, SmallAndOddPicturesStayInsideTheirPlanes) {
  // Sizes where the moved-up last block row and column overlap their
  // neighbours by other amounts than the step, down to the 16 x 16 minimum.
  const int sizes[][2] = {{16, 16}, {18, 18}, {34, 20}, {30, 30}, {50, 46}, {20, 38}};
  for (const auto& sz : sizes)
    for (bool nv12 : {false, true})
      for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(::testing::Message() << sz[0] << "x" << sz[1] << " mode " << mode << (nv12 ? " NV12" : " YV12"));
        Moving m(sz[0], sz[1], nv12, 3, 1, 8);
        // The lowest mode bit also sets the field order, so both orders occur among the four
        // modes.
        std::vector<Picture> out = RunDoubleRate(m.interlaced, 0xFFFFFFFF, mode, mode & 1, 8);
        // Only the padding is examined: 8 bytes after each luma row, and 4 after a YV12 chroma
        // row.
        for (Picture& p : out) EXPECT_TRUE(p.PaddingIntact());
      }
}

}  // namespace
