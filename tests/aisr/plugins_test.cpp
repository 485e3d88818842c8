// Our three plug-ins through their exports and slot tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "aisr/plugin/plugin_abi.h"
#include "nn_test_models.h"
#include "upscale/plugin_core.h"
#include "upscale2x_pictures.h"
#include "wine_path.h"

using upscale_pictures::Noise;

namespace {

std::wstring PluginPath(const char* file) { return WinePath(std::string(KA_PLUGIN_DIR) + "/" + file); }

// The object comes first as an explicit argument. On 32-bit x86, `__thiscall` passes it in ECX, so
// with another convention the method would read a wrong object; x64 has a single convention and
// the keyword changes nothing.
typedef HRESULT(__thiscall* NoArgumentSlot)(void* self);
typedef HRESULT(__thiscall* PictureSlot)(void* self, const uint8_t* picture);
typedef void(__thiscall* DeleteSlot)(void* self, int32_t flags);

// The object's method table, slot by slot.
template <class T>
void* const* Slots(T* object) {
  // The first pointer-sized field of the object is taken as the address of its method table, so
  // the cast holds only for a class whose table pointer sits at offset 0.
  return *reinterpret_cast<void* const* const*>(object);
}

// The picture enlarged by the plug-ins' core with the weight file the build
// put into the plug-ins; empty when plugins/weights has none for the model,
// and then the plug-ins must refuse it.
std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, NnModelKind model) {
  const std::vector<uint8_t> file = nntest::ReadFile(
      std::string(KA_WEIGHTS_DIR) + (model == NnModelKind::kEspcn ? "/espcn.kaw" : "/upconv7.kaw"));
  if (file.empty()) return file;
  PluginCore core;
  std::vector<uint8_t> out(in.size() * 4);
  EXPECT_EQ(S_OK, core.Initialize(w, h, model, file.data(), file.size()));
  EXPECT_EQ(S_OK, core.Submit(in.data()));
  EXPECT_EQ(S_OK, core.Fetch(out.data()));
  return out;
}

}  // namespace

// Each plug-in through its factory: the unnamed slots refuse, the model
// argument picks the network, the results equal our core's with the model's
// weights (or, where the tree has none, initialisation fails and nothing is
// enlarged), and each slot sits at its number in the contract.
TEST(OurPlugins, HonourTheirSlotTables) {
  const uint32_t w = 24, h = 10;
  const std::vector<uint8_t> in = Noise(w, h, 5);
  const std::vector<uint8_t> sharp = Enlarged(in, w, h, NnModelKind::kUpconv7);
  const std::vector<uint8_t> soft = Enlarged(in, w, h, NnModelKind::kEspcn);
  ASSERT_TRUE(sharp.empty() || soft.empty() || sharp != soft);
  if (sharp.empty()) std::printf("[ INFO     ] no upconv7 weights in plugins/weights: checking the refusal\n");
  if (soft.empty()) std::printf("[ INFO     ] no espcn weights in plugins/weights: checking the refusal\n");
  std::vector<uint8_t> out(in.size() * 4);
  const HRESULT sharpInit = sharp.empty() ? E_FAIL : S_OK;
  const HRESULT sharpDone = sharp.empty() ? E_UNEXPECTED : S_OK;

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
    const HRESULT init = want.empty() ? E_FAIL : S_OK;
    const HRESULT done = want.empty() ? E_UNEXPECTED : S_OK;

    MarlinPlugin* m = createMarlin();
    ASSERT_TRUE(m);
    EXPECT_EQ(E_UNEXPECTED, m->Submit(in.data()));  // before initialisation
    EXPECT_EQ(init, m->Initialize(w, h, espcn ? 1 : 2, espcn ? 0 : 1, 1, nullptr));
    EXPECT_EQ(E_NOTIMPL, m->Unused3());
    EXPECT_EQ(E_NOTIMPL, m->Unused5());
    EXPECT_EQ(E_UNEXPECTED, m->Run());  // nothing submitted
    EXPECT_EQ(done, m->Submit(in.data()));
    EXPECT_EQ(done, m->Run());
    EXPECT_EQ(done, m->Fetch(out.data()));
    EXPECT_TRUE(want.empty() || out == want);
    EXPECT_EQ(E_UNEXPECTED, m->Fetch(out.data()));  // nothing outstanding
    m->Delete(1);

    HeronPlugin* he = createHeron(1, 9);
    ASSERT_TRUE(he);
    EXPECT_EQ(E_INVALIDARG, he->Initialize(0, h, 1, 1));
    EXPECT_EQ(init, he->Initialize(w, h, espcn ? 0 : 1, 1));
    EXPECT_EQ(done, he->Submit(in.data()));
    EXPECT_EQ(done, he->Fetch(out.data()));
    EXPECT_TRUE(want.empty() || out == want);
    he->Delete(1);

    PloverPlugin* p = createPlover(9);
    ASSERT_TRUE(p);
    EXPECT_EQ(E_NOTIMPL, p->Unused1());
    EXPECT_EQ(E_NOTIMPL, p->Unused2());
    EXPECT_EQ(init, p->Initialize(w, h, espcn ? 0 : 1));
    EXPECT_EQ(done, p->Submit(in.data()));
    EXPECT_EQ(done, p->Fetch(out.data()));
    EXPECT_TRUE(want.empty() || out == want);
    p->Delete(1);
  }
  // The slots by their numbers in the contract, called through the raw
  // tables rather than the header's names.
  {
    MarlinPlugin* m = createMarlin();
    ASSERT_EQ(sharpInit, m->Initialize(w, h, 2, 1, 1, nullptr));
    void* const* t = Slots(m);
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[3])(m));
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[5])(m));
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[4])(m, in.data()));
    EXPECT_EQ(sharpDone, reinterpret_cast<NoArgumentSlot>(t[6])(m));
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[2])(m, out.data()));
    EXPECT_TRUE(sharp.empty() || out == sharp);
    reinterpret_cast<DeleteSlot>(t[0])(m, 1);
  }
  {
    HeronPlugin* he = createHeron(4, 1);
    ASSERT_EQ(sharpInit, he->Initialize(w, h, 1, 1));
    void* const* t = Slots(he);
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[3])(he, in.data()));
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[2])(he, out.data()));
    EXPECT_TRUE(sharp.empty() || out == sharp);
    reinterpret_cast<DeleteSlot>(t[0])(he, 1);
  }
  {
    PloverPlugin* p = createPlover(1);
    ASSERT_EQ(sharpInit, p->Initialize(w, h, 1));
    void* const* t = Slots(p);
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[1])(p));
    EXPECT_EQ(E_NOTIMPL, reinterpret_cast<NoArgumentSlot>(t[2])(p));
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[5])(p, in.data()));
    EXPECT_EQ(sharpDone, reinterpret_cast<PictureSlot>(t[3])(p, out.data()));
    EXPECT_TRUE(sharp.empty() || out == sharp);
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
  std::vector<std::vector<uint8_t>> inputs;
  for (uint32_t f = 0; f < frames; ++f) inputs.push_back(Noise(w, h, f + 1));
  if (Enlarged(inputs[0], w, h, NnModelKind::kUpconv7).empty())
    GTEST_SKIP() << "no upconv7 weights in plugins/weights: the plug-ins refuse the model";
  HMODULE heron = LoadLibraryW(PluginPath("Heron.dll").c_str());
  ASSERT_TRUE(heron);
  auto create = reinterpret_cast<CreateHeronFn>(GetProcAddress(heron, "CreateHeron"));
  HeronPlugin* plugin = create(4, 9);
  ASSERT_EQ(S_OK, plugin->Initialize(w, h, 1, 1));
  std::thread submitter([&] {
    for (const auto& in : inputs) EXPECT_EQ(S_OK, plugin->Submit(in.data()));
  });
  std::vector<uint8_t> out(size_t(w) * h * 16);
  for (uint32_t f = 0; f < frames; ++f) {
    HRESULT r;
    while ((r = plugin->Fetch(out.data())) == E_UNEXPECTED) Sleep(1);
    ASSERT_EQ(S_OK, r);
    EXPECT_TRUE(out == Enlarged(inputs[f], w, h, NnModelKind::kUpconv7)) << "frame " << f;
  }
  submitter.join();
  plugin->Delete(1);
  FreeLibrary(heron);
}
