// Interpolates a 25 fps clip back to 50 fps with the high-quality
// interpolator, for the quality comparison of bench/frc_hq_vs_ffmpeg.sh:
//   kabench mcihq-clip IN.yuv WIDTH HEIGHT OUT.yuv
// IN holds raw YV12-ordered 4:2:0 frames (Y, U, V); OUT gets every input frame
// followed by the picture half way to the next. Prints the share of pairs that
// fell back to a frame copy and the time per pair.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mcihq/mcihq_context.h"

int MciHqClipMain(int argc, char** argv) {
  if (argc < 6) return 2;
  const int w = atoi(argv[3]), h = atoi(argv[4]);
  const size_t frame = static_cast<size_t>(w) * h * 3 / 2;
  FILE* in = fopen(argv[2], "rb");
  FILE* out = fopen(argv[5], "wb");
  if (!in || !out) return 3;
  std::vector<std::vector<uint8_t>> frames;
  for (;;) {
    std::vector<uint8_t> f(frame);
    if (fread(f.data(), 1, frame, in) != frame) break;
    frames.push_back(std::move(f));
  }
  fclose(in);
  MciHqContext* c = MciHq_Create(w, h, w, argc > 6 ? strtoul(argv[6], nullptr, 0) : 0xFFFFFFFFu, MCIHQ_FOURCC_YV12);
  if (!c) return 4;
  std::vector<uint8_t> mid(frame);
  int pairs = 0, fallbacks = 0;
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  double seconds = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    fwrite(frames[i].data(), 1, frame, out);
    if (i + 1 == frames.size()) break;
    // Planes in the file's order: Y, then U, then V.
    uint8_t* e = frames[i].data();
    uint8_t* l = frames[i + 1].data();
    const size_t y = static_cast<size_t>(w) * h, q = y / 4;
    QueryPerformanceCounter(&t0);
    MciHq_Process(c, mid.data(), mid.data() + y, mid.data() + y + q, w, 1, 2, e, e + y, e + y + q, l, l + y,
                  l + y + q, static_cast<int32_t>(i));
    QueryPerformanceCounter(&t1);
    seconds += double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart);
    ++pairs;
    fallbacks += c->fallback;
    fwrite(mid.data(), 1, frame, out);
  }
  fclose(out);
  MciHq_Destroy(c);
  printf("pairs %d fallback %d (%.1f%%) ms/pair %.2f\n", pairs, fallbacks, pairs ? 100.0 * fallbacks / pairs : 0.0,
         pairs ? 1000 * seconds / pairs : 0.0);
  return 0;
}
