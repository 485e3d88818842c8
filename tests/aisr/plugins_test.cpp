// Our enlarger against the resampling formula, and our three plug-ins through
// their exports and slot tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "aisr/plugin/plugin_abi.h"
#include "upscale/upscale2x.h"
#include "wine_path.h"

namespace {

std::vector<uint8_t> Noise(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (uint8_t& b : p) {
    seed = seed * 1664525u + 1013904223u;
    b = uint8_t(seed >> 24);
  }
  return p;
}

std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& in, uint32_t w, uint32_t h,
                              Upscale2xKernel kernel, uint8_t fill = 0xCD) {
  std::vector<uint8_t> out(in.size() * 4, fill), scratch(Upscale2x_ScratchBytes(w, h));
  Upscale2x(in.data(), w, h, out.data(), scratch.data(), kernel);
  return out;
}

// The kernels from their formulas: weights at the distances of an output
// sample a quarter pixel from its input pixel, normalised.
double Lanczos3(double x) {
  if (x == 0) return 1;
  if (std::fabs(x) >= 3) return 0;
  const double pi = 3.14159265358979323846;
  return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}
double CatmullRom(double x) {
  x = std::fabs(x);
  if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
  if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
  return 0;
}

// One output sample along a line: position u = (X + 0.5) / 2 - 0.5 in input
// pixels, taps at every whole pixel within reach, edges repeated.
double Resample(const std::vector<double>& line, int32_t X, double (*k)(double)) {
  const double u = (X + 0.5) / 2 - 0.5;
  double sum = 0, weights = 0;
  for (int32_t n = int32_t(std::floor(u)) - 3; n <= int32_t(std::floor(u)) + 4; ++n) {
    const double w = k(u - n);
    const int32_t at = n < 0 ? 0 : n >= int32_t(line.size()) ? int32_t(line.size()) - 1 : n;
    sum += w * line[size_t(at)];
    weights += w;
  }
  return sum / weights;
}

double Clamp255(double v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The separable formula, rows first, each pass rounded to bytes as a
// fixed-point resampler must.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& in, uint32_t w, uint32_t h,
                               double (*k)(double)) {
  std::vector<uint8_t> wide(size_t(2 * w) * h * 4), out(size_t(4 * w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t c = 0; c < 4; ++c) {
      std::vector<double> line(w);
      for (uint32_t x = 0; x < w; ++x) line[x] = in[(size_t(y) * w + x) * 4 + c];
      for (uint32_t X = 0; X < 2 * w; ++X)
        wide[(size_t(y) * 2 * w + X) * 4 + c] = uint8_t(std::lround(Clamp255(Resample(line, int32_t(X), k))));
    }
  for (uint32_t X = 0; X < 2 * w; ++X)
    for (uint32_t c = 0; c < 4; ++c) {
      std::vector<double> line(h);
      for (uint32_t y = 0; y < h; ++y) line[y] = wide[(size_t(y) * 2 * w + X) * 4 + c];
      for (uint32_t Y = 0; Y < 2 * h; ++Y)
        out[(size_t(Y) * 2 * w + X) * 4 + c] = uint8_t(std::lround(Clamp255(Resample(line, int32_t(Y), k))));
    }
  return out;
}

struct KernelCase {
  const char* name;
  Upscale2xKernel kernel;
  double (*formula)(double);
};
const KernelCase kKernels[] = {{"lanczos3", Upscale2xKernel::kLanczos3, Lanczos3},
                               {"catmull_rom", Upscale2xKernel::kCatmullRom, CatmullRom}};

struct Size {
  uint32_t w, h;
};
const Size kSizes[] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}, {64, 48}};

}  // namespace

// Within two steps of the formula, on random pictures of odd and tiny sizes:
// the weights are rounded to 1/4096, and a step off after the first pass can
// grow by the kernel's negative lobes in the second.
TEST(Upscale2x, FollowsTheResamplingFormula) {
  for (const KernelCase& k : kKernels)
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h);
      const std::vector<uint8_t> in = Noise(s.w, s.h, s.w * 31 + s.h);
      const std::vector<uint8_t> got = Enlarged(in, s.w, s.h, k.kernel);
      const std::vector<uint8_t> want = Reference(in, s.w, s.h, k.formula);
      int worst = 0;
      for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
      EXPECT_LE(worst, 2);
    }
}

// Whatever the output buffer held before, every byte of it is written; a flat
// picture stays exactly flat.
TEST(Upscale2x, WritesEveryPixelAndKeepsFlatPicturesFlat) {
  for (const KernelCase& k : kKernels)
    for (const Size& s : kSizes) {
      SCOPED_TRACE(testing::Message() << k.name << " " << s.w << "x" << s.h);
      const std::vector<uint8_t> in = Noise(s.w, s.h, 7);
      EXPECT_TRUE(Enlarged(in, s.w, s.h, k.kernel, 0x00) == Enlarged(in, s.w, s.h, k.kernel, 0xFF));
      const uint8_t flat[4] = {0, 255, 17, 200};
      std::vector<uint8_t> plain(in.size());
      for (size_t i = 0; i < plain.size(); ++i) plain[i] = flat[i % 4];
      const std::vector<uint8_t> out = Enlarged(plain, s.w, s.h, k.kernel);
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(flat[i % 4], out[i]) << i;
    }
}

// A tile enlarged on its own equals the whole picture enlarged wherever the
// enlarger's reach stays inside the tile.
TEST(Upscale2x, TilesMatchTheWholePictureAwayFromTheirEdges) {
  const uint32_t w = 96, h = 64, tx = 30, ty = 20, tw = 40, th = 28;
  const std::vector<uint8_t> in = Noise(w, h, 99);
  std::vector<uint8_t> tile(size_t(tw) * th * 4);
  for (uint32_t y = 0; y < th; ++y)
    std::memcpy(&tile[size_t(y) * tw * 4], &in[(size_t(ty + y) * w + tx) * 4], tw * 4);
  for (const KernelCase& k : kKernels) {
    SCOPED_TRACE(k.name);
    const std::vector<uint8_t> whole = Enlarged(in, w, h, k.kernel);
    const std::vector<uint8_t> part = Enlarged(tile, tw, th, k.kernel);
    // Output pixel X of the tile reads input pixels X/2 - reach - 1 .. X/2 + reach.
    const uint32_t margin = 2 * (kUpscale2xReach + 1);
    for (uint32_t Y = margin; Y < 2 * th - margin; ++Y)
      ASSERT_EQ(0, std::memcmp(&part[(size_t(Y) * 2 * tw + margin) * 4],
                               &whole[(size_t(2 * ty + Y) * 2 * w + 2 * tx + margin) * 4],
                               (2 * tw - 2 * margin) * 4))
          << "row " << Y;
  }
}

namespace {

std::wstring PluginPath(const char* file) { return WinePath(std::string(KA_PLUGIN_DIR) + "/" + file); }

typedef HRESULT(__thiscall* NoArgumentSlot)(void* self);
typedef HRESULT(__thiscall* PictureSlot)(void* self, const uint8_t* picture);
typedef void(__thiscall* DeleteSlot)(void* self, int32_t flags);

// The object's method table, slot by slot.
template <class T>
void* const* Slots(T* object) {
  return *reinterpret_cast<void* const* const*>(object);
}

}  // namespace

// Each plug-in through its factory: the unnamed slots refuse, the model
// argument picks the kernel, the results equal our enlarger's, and each slot
// sits at its number in the contract.
TEST(OurPlugins, HonourTheirSlotTables) {
  const uint32_t w = 24, h = 10;
  const std::vector<uint8_t> in = Noise(w, h, 5);
  const std::vector<uint8_t> sharp = Enlarged(in, w, h, Upscale2xKernel::kLanczos3);
  const std::vector<uint8_t> soft = Enlarged(in, w, h, Upscale2xKernel::kCatmullRom);
  ASSERT_FALSE(sharp == soft);
  std::vector<uint8_t> out(in.size() * 4);

  HMODULE marlin = LoadLibraryW(PluginPath("Marlin.dll").c_str());
  HMODULE heron = LoadLibraryW(PluginPath("Heron.dll").c_str());
  HMODULE plover = LoadLibraryW(PluginPath("Plover.dll").c_str());
  ASSERT_TRUE(marlin && heron && plover);
  auto createMarlin = reinterpret_cast<CreateMarlinFn>(GetProcAddress(marlin, "CreateMarlin"));
  auto createHeron = reinterpret_cast<CreateHeronFn>(GetProcAddress(heron, "CreateHeron"));
  auto createPlover = reinterpret_cast<CreatePloverFn>(GetProcAddress(plover, "CreatePlover"));
  ASSERT_TRUE(createMarlin && createHeron && createPlover);

  for (int espcn = 0; espcn < 2; ++espcn) {
    SCOPED_TRACE(espcn ? "espcn" : "upconv7");
    const std::vector<uint8_t>& want = espcn ? soft : sharp;

    MarlinPlugin* m = createMarlin();
    ASSERT_TRUE(m);
    EXPECT_EQ(E_UNEXPECTED, m->Submit(in.data()));  // before initialisation
    EXPECT_EQ(S_OK, m->Initialize(w, h, espcn ? 1 : 2, espcn ? 0 : 1, 1, nullptr));
    EXPECT_EQ(E_NOTIMPL, m->Unused3());
    EXPECT_EQ(E_NOTIMPL, m->Unused5());
    EXPECT_EQ(E_UNEXPECTED, m->Run());  // nothing submitted
    EXPECT_EQ(S_OK, m->Submit(in.data()));
    EXPECT_EQ(S_OK, m->Run());
    EXPECT_EQ(S_OK, m->Fetch(out.data()));
    EXPECT_TRUE(out == want);
    EXPECT_EQ(E_UNEXPECTED, m->Fetch(out.data()));  // nothing outstanding
    m->Delete(1);

    HeronPlugin* he = createHeron(1, 9);
    ASSERT_TRUE(he);
    EXPECT_EQ(E_INVALIDARG, he->Initialize(0, h, 1, 1));
    EXPECT_EQ(S_OK, he->Initialize(w, h, espcn ? 0 : 1, 1));
    EXPECT_EQ(S_OK, he->Submit(in.data()));
    EXPECT_EQ(S_OK, he->Fetch(out.data()));
    EXPECT_TRUE(out == want);
    he->Delete(1);

    PloverPlugin* p = createPlover(9);
    ASSERT_TRUE(p);
    EXPECT_EQ(E_NOTIMPL, p->Unused1());
    EXPECT_EQ(E_NOTIMPL, p->Unused2());
    EXPECT_EQ(S_OK, p->Initialize(w, h, espcn ? 0 : 1));
    EXPECT_EQ(S_OK, p->Submit(in.data()));
    EXPECT_EQ(S_OK, p->Fetch(out.data()));
    EXPECT_TRUE(out == want);
    p->Delete(1);
  }
  // The slots by their numbers in the contract, called through the raw
  // tables rather than the header's names.
  {
    MarlinPlugin* m = createMarlin();
    ASSERT_EQ(S_OK, m->Initialize(w, h, 2, 1, 1, nullptr));
    void* const* t = Slots(m);
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[3])(m));
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[5])(m));
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[4])(m, in.data()));
    EXPECT_EQ(S_OK, reinterpret_cast<NoArgumentSlot>(t[6])(m));
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[2])(m, out.data()));
    EXPECT_TRUE(out == sharp);
    reinterpret_cast<DeleteSlot>(t[0])(m, 1);
  }
  {
    HeronPlugin* he = createHeron(4, 1);
    ASSERT_EQ(S_OK, he->Initialize(w, h, 1, 1));
    void* const* t = Slots(he);
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[3])(he, in.data()));
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[2])(he, out.data()));
    EXPECT_TRUE(out == sharp);
    reinterpret_cast<DeleteSlot>(t[0])(he, 1);
  }
  {
    PloverPlugin* p = createPlover(1);
    ASSERT_EQ(S_OK, p->Initialize(w, h, 1));
    void* const* t = Slots(p);
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[1])(p));
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[2])(p));
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[5])(p, in.data()));
    EXPECT_EQ(S_OK, reinterpret_cast<PictureSlot>(t[3])(p, out.data()));
    EXPECT_TRUE(out == sharp);
    reinterpret_cast<DeleteSlot>(t[0])(p, 1);
  }
  FreeLibrary(plover);
  FreeLibrary(heron);
  FreeLibrary(marlin);
}

// Submissions on one thread and fetches on another, at once: every result is
// the one of its own picture, in order.
TEST(OurPlugins, SubmitAndFetchFromTwoThreads) {
  const uint32_t w = 40, h = 30, frames = 24;
  HMODULE heron = LoadLibraryW(PluginPath("Heron.dll").c_str());
  ASSERT_TRUE(heron);
  auto create = reinterpret_cast<CreateHeronFn>(GetProcAddress(heron, "CreateHeron"));
  HeronPlugin* plugin = create(4, 9);
  ASSERT_EQ(S_OK, plugin->Initialize(w, h, 1, 1));
  std::vector<std::vector<uint8_t>> inputs;
  for (uint32_t f = 0; f < frames; ++f) inputs.push_back(Noise(w, h, f + 1));
  std::thread submitter([&] {
    for (const auto& in : inputs) EXPECT_EQ(S_OK, plugin->Submit(in.data()));
  });
  std::vector<uint8_t> out(size_t(w) * h * 16);
  for (uint32_t f = 0; f < frames; ++f) {
    HRESULT r;
    while ((r = plugin->Fetch(out.data())) == E_UNEXPECTED) Sleep(1);
    ASSERT_EQ(S_OK, r);
    EXPECT_TRUE(out == Enlarged(inputs[f], w, h, Upscale2xKernel::kLanczos3)) << "frame " << f;
  }
  submitter.join();
  plugin->Delete(1);
  FreeLibrary(heron);
}
