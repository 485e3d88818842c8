// Creation limits and the frame step: argument checks, the time fraction, the
// context's own output picture and the export of the motion fields.
#include <gtest/gtest.h>

#include <climits>

#include "tweener_fixture.h"

namespace {

using namespace tweentest;

constexpr int kW = 96, kH = 64;

TEST(TweenerCreate, SizeLimitsAndBlockSize) {
  struct Case {
    int w, h;
    bool ok;
  } cases[] = {{63, 48, false}, {8193, 48, false}, {64, 47, false}, {64, 8193, false},
               {-64, 48, false}, {64, 48, true},   {8192, 8192, true}};
  for (const Case& c : cases) {
    Context ctx(Tweener_Create(c.w, c.h, 0, 0, 1, nullptr, nullptr));
    EXPECT_EQ(ctx != nullptr, c.ok) << c.w << "x" << c.h;
  }
  EXPECT_EQ(Tweener_BlockSize(720, 1080), 8);
  EXPECT_EQ(Tweener_BlockSize(721, 576), 8);
  EXPECT_EQ(Tweener_BlockSize(721, 577), 16);
}

TEST(TweenerCreate, MotionRecordsShareOneGeometry) {
  Context ctx(Tweener_Create(1920, 1080, 0, 0, 1, nullptr, nullptr));
  ASSERT_TRUE(ctx);
  for (const MotionFieldRecord& r : ctx->records) {
    EXPECT_EQ(r.blockwidth, 16);
    EXPECT_EQ(r.width_b, 120);
    EXPECT_EQ(r.height_b, 67);
    EXPECT_EQ(r.stride_b, 128);
    EXPECT_EQ(r.max_x, 1904);
    EXPECT_EQ(r.max_y, 1064);
  }
  // Field k starts one margin row and two entries into its region.
  const int64_t region = int64_t(67 + 3) * 128 * 8;
  for (int k = 0; k < 7; ++k)
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->records[k].field) - ctx->motion_block, k * region + 8 * 128 + 16);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->row_scratch) - ctx->motion_block, 7 * region + 32);
}

TEST(TweenerProcess, NullAndFieldModeContexts) {
  Picture a(kW, kH), b(kW, kH);
  EXPECT_EQ(Tweener_Process(nullptr, &a.desc, &b.desc, nullptr, 0, 1, 0, 0, 0), TWEENER_E_INVALID);
  Context field(Tweener_Create(kW, kH, 1, 0, 1, nullptr, nullptr));
  ASSERT_TRUE(field);
  EXPECT_EQ(field->height, kH / 2);
  EXPECT_EQ(Tweener_Process(field.get(), &a.desc, &b.desc, nullptr, 0, 1, 0, 0, 0), TWEENER_E_REFUSED);
  Tweener_Flush(nullptr);
  Tweener_Wait(nullptr);
  Tweener_Destroy(nullptr);
}

// Every refusal of the frame step. Each case changes one thing of a valid
// call: sources, output and times.
TEST(TweenerProcess, RefusedCalls) {
  SeamScope seams;
  Recorder rec;
  TweenerCallbacks cb = rec.callbacks();
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, &cb, nullptr));
  ASSERT_TRUE(ctx);
  struct Call {
    Picture later{kW, kH}, earlier{kW, kH}, out{kW, kH};
    bool with_out = true;
    int32_t time = 1, time_base = 2, index = 0;
  };
  const uint32_t i420 = 0x30323449;
  struct Case {
    const char* name;
    void (*edit)(Call&);
    TweenerResult want;
  } cases[] = {
      {"later plane 1 missing", [](Call& c) { c.later.desc.plane[1] = nullptr; }, TWEENER_E_INVALID},
      {"earlier plane 2 missing", [](Call& c) { c.earlier.desc.plane[2] = nullptr; }, TWEENER_E_INVALID},
      {"source stride below width", [](Call& c) { c.later.desc.stride = c.earlier.desc.stride = kW - 2; }, TWEENER_E_INVALID},
      {"source strides INT32_MIN", [](Call& c) { c.later.desc.stride = c.earlier.desc.stride = INT32_MIN; }, TWEENER_E_INVALID},
      {"source strides differ", [](Call& c) { c.later.desc.stride = kW + 32; }, TWEENER_E_INVALID},
      {"source strides width and -width", [](Call& c) { c.later.desc.stride = -kW; }, TWEENER_E_INVALID},
      {"sources YV12 and NV12", [](Call& c) { c.later.desc.fourcc = TWEENER_FOURCC_NV12; }, TWEENER_E_INVALID},
      {"both sources I420", [](Call& c) { c.later.desc.fourcc = c.earlier.desc.fourcc = i420; }, TWEENER_E_FORMAT},
      {"odd YV12 source stride", [](Call& c) { c.later.desc.stride = c.earlier.desc.stride = -(kW + 1); }, TWEENER_E_INVALID},
      {"output stride below width", [](Call& c) { c.out.desc.stride = -(kW - 1); }, TWEENER_E_INVALID},
      {"output chroma plane missing", [](Call& c) { c.out.desc.plane[2] = nullptr; }, TWEENER_E_INVALID},
      {"output I420", [](Call& c) { c.out.desc.fourcc = i420; }, TWEENER_E_FORMAT},
      {"output NV12 from YV12", [](Call& c) { c.out.desc.fourcc = TWEENER_FOURCC_NV12; }, TWEENER_E_FORMAT},
      {"odd YV12 output stride", [](Call& c) { c.out.desc.stride = -(kW + 3); }, TWEENER_E_INVALID},
      {"internal NV12 output for YV12", [](Call& c) { c.out.desc = TweenerFrameDesc{}; c.out.desc.fourcc = TWEENER_FOURCC_NV12; }, TWEENER_E_FORMAT},
      {"internal odd output stride", [](Call& c) { c.out.desc.plane[0] = nullptr; c.out.desc.stride = kW + 1; }, TWEENER_E_INVALID},
      {"internal output stride below width", [](Call& c) { c.out.desc.plane[0] = nullptr; c.out.desc.stride = kW - 32; }, TWEENER_E_INVALID},
      {"time -1", [](Call& c) { c.time = -1; }, TWEENER_E_INVALID},
      {"time above time base", [](Call& c) { c.time = 5; c.time_base = 4; }, TWEENER_E_INVALID},
      {"time base 0", [](Call& c) { c.time = 0; c.time_base = 0; }, TWEENER_E_INVALID},
      {"index -1", [](Call& c) { c.index = -1; }, TWEENER_E_INVALID},
      {"index -1 without output", [](Call& c) { c.with_out = false; c.index = -1; }, TWEENER_E_INVALID},
  };
  for (const Case& k : cases) {
    Call c;
    k.edit(c);
    EXPECT_EQ(Tweener_Process(ctx.get(), &c.later.desc, &c.earlier.desc, c.with_out ? &c.out.desc : nullptr,
                              c.time, c.time_base, c.index, 0, 0),
              k.want)
        << k.name;
  }
  Tweener_Wait(ctx.get());
  EXPECT_TRUE(rec.Events().empty()) << "a refused call makes no callback";
  Picture any(kW, kH);
  EXPECT_EQ(Tweener_Process(ctx.get(), nullptr, &any.desc, nullptr, 0, 1, 0, 0, 0), TWEENER_E_INVALID);
  EXPECT_EQ(Tweener_Process(ctx.get(), &any.desc, nullptr, nullptr, 0, 1, 0, 0, 0), TWEENER_E_INVALID);
}

// With NV12 on both sides the output's plane 2 is not needed.
TEST(TweenerProcess, Nv12OutputNeedsNoThirdPlane) {
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr));
  Picture a(kW, kH, TWEENER_FOURCC_NV12), b(kW, kH, TWEENER_FOURCC_NV12), out(kW, kH, TWEENER_FOURCC_NV12);
  out.desc.plane[2] = nullptr;
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out.desc, 1, 2, 0, 0, 0), TWEENER_OK);
}

// Both source strides -width walk the rows upwards, and are accepted.
TEST(TweenerProcess, BottomUpSourcesAreAccepted) {
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr));
  Picture a(kW, kH), b(kW, kH);
  for (Picture* p : {&a, &b}) {
    p->desc.plane[0] += (kH - 1) * kW;
    p->desc.stride = -kW;
  }
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, nullptr, 0, 1, 0, 0, 0), TWEENER_OK);
}

TEST(TweenerProcess, TimeFraction) {
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr));
  Picture a(kW, kH), b(kW, kH), out(kW, kH);
  struct Case {
    int32_t time, base, want;
  } cases[] = {{0, 4096, 0}, {1, 3, 85}, {1, 2, 128}, {4095, 4096, 255}, {4096, 4096, 255}, {INT32_MAX, INT32_MAX, 255}};
  for (const Case& c : cases) {
    ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out.desc, c.time, c.base, 0, 0, 0), TWEENER_OK);
    EXPECT_EQ(ctx->timefraction_x256, c.want) << c.time << "/" << c.base;
  }
  // Without an output the times are not looked at and the fraction stays.
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, nullptr, -7, 0, 0, 0, 0), TWEENER_OK);
  EXPECT_EQ(ctx->timefraction_x256, 255);
}

// The context's own picture: the stride defaults to the width rounded up to
// 32 and is written back; YV12 keeps plane 2 before plane 1; NV12 chroma
// follows the luma and ends inside the buffer.
TEST(TweenerProcess, InternalOutputPicture) {
  const int w = 721, h = 97;
  Context ctx(Tweener_Create(w, h, 0, 0, 1, nullptr, nullptr));
  Picture a(w, h, TWEENER_FOURCC_YV12, 736), b(w, h, TWEENER_FOURCC_YV12, 736);
  TweenerFrameDesc out = InternalOutput(TWEENER_FOURCC_YV12);
  ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out, 1, 2, 0, 0, 0), TWEENER_OK);
  const int64_t c = int64_t((h + 1) / 2) * 368;
  EXPECT_EQ(out.stride, 736);
  EXPECT_EQ(out.plane[0], ctx->internal_output);
  EXPECT_EQ(out.plane[2] - out.plane[0], int64_t(h) * 736);
  EXPECT_EQ(out.plane[1] - out.plane[2], c);
  EXPECT_EQ(ctx->internal_output_size, 6 * c);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(out.plane[0]) % 32, 0u);

  // A smaller stride keeps the buffer; a larger one replaces it.
  uint8_t* first = ctx->internal_output;
  TweenerFrameDesc smaller = InternalOutput(TWEENER_FOURCC_YV12, 722);
  ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &smaller, 1, 2, 0, 0, 0), TWEENER_OK);
  EXPECT_EQ(ctx->internal_output, first);
  EXPECT_EQ(ctx->internal_output_size, 6 * c);
  TweenerFrameDesc larger = InternalOutput(TWEENER_FOURCC_YV12, 2048);
  ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &larger, 1, 2, 0, 0, 0), TWEENER_OK);
  EXPECT_EQ(ctx->internal_output_size, 6 * int64_t((h + 1) / 2) * 1024);

  // A failed call after the picture was set up has still written into out.
  TweenerFrameDesc late = InternalOutput(TWEENER_FOURCC_YV12);
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &late, 1, 2, -1, 0, 0), TWEENER_E_INVALID);
  EXPECT_EQ(late.stride, 736);
  EXPECT_EQ(late.plane[0], ctx->internal_output);
}

// NV12: the interleaved rows follow the luma and end inside the exactly sized
// buffer, also the last, partial row and pair that odd sizes render.
TEST(TweenerProcess, InternalNv12OutputStaysInside) {
  const int w = 721, h = 97;
  Context ctx(Tweener_Create(w, h, 0, 0, 1, nullptr, nullptr));
  Picture na(w, h, TWEENER_FOURCC_NV12, 736), nb(w, h, TWEENER_FOURCC_NV12, 736);
  TweenerFrameDesc nv = InternalOutput(TWEENER_FOURCC_NV12);
  ASSERT_EQ(Tweener_Process(ctx.get(), &na.desc, &nb.desc, &nv, 1, 2, 0, 0, 0), TWEENER_OK);
  EXPECT_EQ(ctx->internal_output_size, 6 * int64_t((h + 1) / 2) * 368);
  EXPECT_EQ(nv.plane[1] - nv.plane[0], int64_t(h) * 736);
  const int64_t chroma_end = (nv.plane[1] - nv.plane[0]) + int64_t((h + 1) / 2 - 1) * 736 + 2 * ((w + 1) / 2);
  EXPECT_LE(chroma_end, ctx->internal_output_size);
}

// A size the allocator cannot take is a failed allocation, and leaves neither
// a buffer nor its size behind; the next call allocates afresh.
TEST(TweenerProcess, InternalOutputTooLarge) {
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr));
  Picture a(kW, kH), b(kW, kH);
  TweenerFrameDesc out = InternalOutput(TWEENER_FOURCC_YV12);
  ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out, 1, 2, 0, 0, 0), TWEENER_OK);
  TweenerFrameDesc huge = InternalOutput(TWEENER_FOURCC_YV12, 0x40000000);
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &huge, 1, 2, 0, 0, 0), TWEENER_E_MEMORY);
  // Just fits int32, but no 32-bit process gets 2.1 GB in one piece.
  TweenerFrameDesc big = InternalOutput(TWEENER_FOURCC_YV12, 22000000);
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &big, 1, 2, 0, 0, 0), TWEENER_E_MEMORY);
  EXPECT_EQ(ctx->internal_output, nullptr);
  EXPECT_EQ(ctx->internal_output_size, 0);
  TweenerFrameDesc again = InternalOutput(TWEENER_FOURCC_YV12);
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &again, 1, 2, 0, 0, 0), TWEENER_OK);
  EXPECT_NE(ctx->internal_output, nullptr);
}

// The output descriptor receives both fields, also when the step fails.
TEST(TweenerProcess, MotionFieldExport) {
  Context ctx(Tweener_Create(kW, kH, 0, 0, 1, nullptr, nullptr));
  Picture a(kW, kH), b(kW, kH), out(kW, kH);
  MotionFieldDesc cur{}, prev{};
  out.desc.motion_current = &cur;
  out.desc.motion_previous = &prev;
  ASSERT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out.desc, 1, 2, 3, 0, 0), TWEENER_OK);
  EXPECT_EQ(cur.field, ctx->cur_record->field);
  EXPECT_EQ(prev.field, ctx->prev_record->field);
  EXPECT_EQ(cur.blockwidth, 8);
  EXPECT_EQ(cur.blockheight, 8);
  EXPECT_EQ(cur.width_b, kW / 8);
  EXPECT_EQ(cur.height_b, kH / 8);
  EXPECT_EQ(cur.stride_b, 64);

  // A step that cannot take a worker fails with -4 and still exports.
  BlockingPtrQueue* idle = ctx->idle_workers;
  ctx->idle_workers = nullptr;
  MotionFieldDesc cur2{}, prev2{};
  out.desc.motion_current = &cur2;
  out.desc.motion_previous = &prev2;
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out.desc, 1, 2, 4, 0, 0), TWEENER_E_REFUSED);
  ctx->idle_workers = idle;
  EXPECT_EQ(cur2.field, ctx->cur_record->field);
  EXPECT_EQ(prev2.field, cur.field) << "the pair's current field became the previous one";
  EXPECT_EQ(ctx->last_index, 4);

  out.desc.motion_current = out.desc.motion_previous = nullptr;
  EXPECT_EQ(Tweener_Process(ctx.get(), &a.desc, &b.desc, &out.desc, 1, 2, 4, 0, 0), TWEENER_OK);
}

}  // namespace
