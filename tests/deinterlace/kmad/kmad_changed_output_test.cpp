// A detector of changed output, not a check of correctness: whole sequences
// through method 9 against checksums recorded from the library's own earlier
// output (the single-threaded block search). Work on speed (the wavefront over
// block rows, the bands, the kernels) must leave every output byte as it was,
// in both layouts, every mode, both field orders and odd geometry. Whether the
// bytes are right is for the tests against worked values and the progressive
// originals.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "deinterlace/kmad/kmad.h"
#include "platform/sync/work_pool.h"
#include "deinterlace/method_kmad.h"

namespace {

struct SeqCase {
  int w, h, pad;
  bool nv12;
  int mode;
  bool tff;
  int frames;
  uint32_t cpu;
  uint32_t checksum;
  int workers;  // of the motion pass; 0 keeps the context's own choice
};

constexpr uint32_t kSimd = KDEINT_CPU_MMX | KDEINT_CPU_SSE | KDEINT_CPU_SSE2;

uint32_t Fnv(uint32_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// A smooth-and-detailed texture that pans, a square that moves against it
// and a flat band, so that every search path and both sources get used.
uint8_t Sample(int plane, int x, int y, int t) {
  const int px = x - 3 * t, py = y + t;
  uint32_t v = uint32_t(px * 7 + py * 13) ^ uint32_t(px * py);
  v = (v * 2654435761u) >> 24;
  int s = int(v % 64) + 96 + ((px >> 3) & 1) * 40 - ((py >> 4) & 1) * 30;
  if (plane) s = 128 + (s - 128) / 3 + plane * 9;
  const int sx = 20 + 5 * t, sy = 10 + 2 * t;
  if (x >= sx && x < sx + 24 && y >= sy && y < sy + 20) s = plane ? 90 : 230;
  if (y % 97 > 80) s = plane ? 128 : 60;
  return uint8_t(s < 0 ? 0 : s > 255 ? 255 : s);
}

// Frame n is woven from the moments 2n and 2n + 1 (top field first) or the
// other way round.
void MakeFrame(std::vector<uint8_t>& m, const SeqCase& c, int n) {
  const int st = c.w + c.pad;
  const int cst = c.nv12 ? st : st / 2;
  m.assign(size_t(st) * c.h * 3 / 2, 0xA5);
  auto moment = [&](int y) { return 2 * n + (((y & 1) == 0) == c.tff ? 0 : 1); };
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) m[size_t(y) * st + x] = Sample(0, x, y, moment(y));
  uint8_t* cb = m.data() + size_t(st) * c.h;
  for (int y = 0; y < c.h / 2; ++y)
    for (int x = 0; x < c.w / 2; ++x) {
      const int t = moment(y);
      if (c.nv12) {
        cb[size_t(y) * cst + 2 * x] = Sample(1, 2 * x, 2 * y, t);
        cb[size_t(y) * cst + 2 * x + 1] = Sample(2, 2 * x, 2 * y, t);
      } else {
        cb[size_t(y) * cst + x] = Sample(2, 2 * x, 2 * y, t);                       // V
        cb[size_t(cst) * (c.h / 2) + size_t(y) * cst + x] = Sample(1, 2 * x, 2 * y, t);  // U
      }
    }
}

DeintPlaneSet SetOf(std::vector<uint8_t>& m, const SeqCase& c) {
  const int st = c.w + c.pad;
  uint8_t* y = m.data();
  uint8_t* c0 = y + size_t(st) * c.h;
  if (c.nv12) return {y, c0, c0, nullptr};
  return {y, c0 + size_t(st / 2) * (c.h / 2), c0, nullptr};
}

uint32_t RunSequence(const SeqCase& c) {
  const int32_t option = c.mode;
  void* s = kKmadMethodOps.create(c.w, c.h, c.nv12 ? KDEINT_FOURCC_NV12 : KDEINT_FOURCC_YV12,
                                  c.cpu, &option, 1);
  EXPECT_NE(s, nullptr);
  if (!s) return 0;
  // Without a count the context gets this machine's pool, as an engine
  // lends it; with one, exactly the threads the case asks for.
  KmadContext* k = static_cast<KmadMethodState*>(s)->kmad;
  ka::WorkPool* pool = c.workers > 0 ? ka::WorkPool_Create(c.workers) : ka::WorkPool_CreateDefault();
  kmad_UsePool(k, pool);
  if (c.workers > 0) k->motion_threads = c.workers;
  std::vector<std::vector<uint8_t>> in(c.frames);
  for (int n = 0; n < c.frames; ++n) MakeFrame(in[n], c, n);
  std::vector<uint8_t> a, b;
  uint32_t h = 2166136261u;
  for (int n = 0; n < c.frames; ++n) {
    a.assign(in[0].size(), 0x5A);
    b.assign(in[0].size(), 0x5A);
    DeintFrameRecord r = {};
    r.out_a = SetOf(a, c);
    r.out_b = SetOf(b, c);
    if (n > 0) r.prev = SetOf(in[n - 1], c);
    r.cur = SetOf(in[n], c);
    if (n + 1 < c.frames) r.next = SetOf(in[n + 1], c);
    r.in_stride = r.out_stride = c.w + c.pad;
    r.flags = c.tff ? DEINT_TOP_FIELD_FIRST : 0;
    r.frame_number = n;
    EXPECT_EQ(kKmadMethodOps.process(s, &r), 0);
    h = Fnv(h, a.data(), a.size());
    h = Fnv(h, b.data(), b.size());
  }
  kKmadMethodOps.destroy(s);
  ka::WorkPool_Destroy(pool);
  return h;
}

const SeqCase kCases[] = {
    {720, 576, 0, false, 3, true, 4, kSimd, 0xadc0c079},
    {720, 576, 0, false, 3, true, 3, 0, 0xbb132c95},
    {352, 288, 32, true, 3, false, 4, kSimd, 0xfcd4b800},
    {352, 288, 0, false, 0, true, 4, kSimd, 0x2ca8053c},
    {352, 288, 0, true, 1, true, 4, kSimd, 0x20be6466},
    {352, 288, 16, false, 2, false, 4, kSimd, 0x59c189ae},
    {98, 66, 6, false, 3, true, 5, kSimd, 0x729bd4b6},
    {98, 66, 6, true, 0, false, 5, 0, 0xf6069793},
    {16, 16, 0, false, 3, true, 3, kSimd, 0x43f4467b},
    // The same sequences with the wavefront's worker count fixed, whatever
    // the machine's processor count.
    {720, 576, 0, false, 3, true, 4, kSimd, 0xadc0c079, 1},
    {720, 576, 0, false, 3, true, 4, kSimd, 0xadc0c079, 6},
    {352, 288, 32, true, 3, false, 4, kSimd, 0xfcd4b800, 2},
    {352, 288, 0, false, 0, true, 4, kSimd, 0x2ca8053c, 3},
    {98, 66, 6, true, 0, false, 5, 0, 0xf6069793, 5},
    // The most workers the context makes, and the wavefront's own limit.
    {720, 576, 0, false, 3, true, 4, kSimd, 0xadc0c079, 8},
    {352, 288, 16, false, 2, false, 4, kSimd, 0x59c189ae, 8},
    {352, 288, 0, true, 1, true, 4, kSimd, 0x20be6466, 16},
    {720, 576, 0, false, 3, true, 3, 0, 0xbb132c95, 8},
};

TEST(KmadChangedOutput, SequencesKeepTheirRecordedBytes) {
  for (const SeqCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.pad
                                    << (c.nv12 ? " NV12" : " YV12") << " mode " << c.mode
                                    << (c.tff ? " tff" : " bff") << " cpu " << c.cpu
                                    << " workers " << c.workers);
    const uint32_t got = RunSequence(c);
    EXPECT_EQ(got, c.checksum);
  }
}

}  // namespace
