/*
 * Tests the layer's memory allocator and its samples directly, with no pins around them. The order
 * that works is SetProperties, Commit, GetBuffer, Release and Decommit, and the tests step out of
 * it to check the error for each wrong turn. Every sample is released before the Alloc helper
 * drops its own reference to the allocator.
 */
#include <gtest/gtest.h>

#include <thread>

#include "test_filters.h"

namespace {
struct Alloc {
  Alloc() {
    HRESULT hr = S_OK;
    a = static_cast<CMemAllocator*>(CMemAllocator::CreateInstance(nullptr, &hr));
    a->AddRef();
  }
  ~Alloc() { a->Release(); }
  HRESULT Set(LONG count, LONG size, LONG align = 1, LONG prefix = 0) {
    // The fields are buffer count, buffer size, alignment and prefix, in that order; actual
    // receives what was granted.
    ALLOCATOR_PROPERTIES req = {count, size, align, prefix};
    return a->SetProperties(&req, &actual);
  }
  CMemAllocator* a;
  ALLOCATOR_PROPERTIES actual = {};
};
}  // namespace

TEST(Allocator, PropertyAndCommitErrors) {
  Alloc al;
  IMediaSample* s = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, al.a->GetBuffer(&s, nullptr, nullptr, 0));
  EXPECT_EQ(VFW_E_SIZENOTSET, al.a->Commit());
  // An alignment has to be a power of two, so 0 and 3 are refused.
  struct Case { LONG align; HRESULT hr; } cases[] = {{0, VFW_E_BADALIGN}, {3, VFW_E_BADALIGN},
                                                     {16, S_OK}};
  for (auto& c : cases) EXPECT_EQ(c.hr, al.Set(2, 100, c.align));
  // 100 bytes at an alignment of 16 become 7 * 16 = 112.
  EXPECT_EQ(112, al.actual.cbBuffer);  // rounded up to the alignment
  ASSERT_EQ(S_OK, al.a->Commit());
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, al.Set(2, 100));
  ASSERT_EQ(S_OK, al.a->GetBuffer(&s, nullptr, nullptr, 0));
  BYTE* p = nullptr;
  s->GetPointer(&p);
  EXPECT_EQ(0u, reinterpret_cast<UINT_PTR>(p) % 16);
  ASSERT_EQ(S_OK, al.a->Decommit());
  // Decommit alone is not enough: the sample still out pins the old layout until it is released.
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, al.Set(2, 100));
  s->Release();
  EXPECT_EQ(S_OK, al.Set(3, 50));
}

TEST(Allocator, GetBufferBlocksUntilReleaseAndFailsAfterDecommit) {
  Alloc al;
  ASSERT_EQ(S_OK, al.Set(1, 64));
  ASSERT_EQ(S_OK, al.a->Commit());
  IMediaSample* first = nullptr;
  ASSERT_EQ(S_OK, al.a->GetBuffer(&first, nullptr, nullptr, 0));
  IMediaSample* none = nullptr;
  EXPECT_EQ(VFW_E_TIMEOUT, al.a->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

  // Starts as a failure, so S_OK can only come from the thread. Both results are read after the
  // join.
  HRESULT waited = E_FAIL;
  IMediaSample* second = nullptr;
  std::thread t([&] { waited = al.a->GetBuffer(&second, nullptr, nullptr, 0); });
  first->Release();  // wakes the waiter with this very sample
  t.join();
  ASSERT_EQ(S_OK, waited);

  // The pool's only buffer is held by second, so this request has nothing to take.
  std::thread t2([&] { waited = al.a->GetBuffer(&none, nullptr, nullptr, 0); });
  Sleep(50);  // let it block; the outcome is the same if it has not yet
  al.a->Decommit();
  t2.join();
  EXPECT_EQ(VFW_E_NOT_COMMITTED, waited);
  EXPECT_EQ(nullptr, none);
  second->Release();
}

TEST(MediaSample, TimesFlagsAndPartialPropertyBlocks) {
  Alloc al;
  ASSERT_EQ(S_OK, al.Set(1, 64));
  ASSERT_EQ(S_OK, al.a->Commit());
  IMediaSample* s = nullptr;
  ASSERT_EQ(S_OK, al.a->GetBuffer(&s, nullptr, nullptr, 0));
  REFERENCE_TIME a = 0, b = 0, start = 100, stop = 200;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, s->GetTime(&a, &b));
  s->SetTime(&start, nullptr);
  EXPECT_EQ(VFW_S_NO_STOP_TIME, s->GetTime(&a, &b));
  s->SetTime(&start, &stop);
  EXPECT_EQ(S_OK, s->GetTime(&a, &b));
  EXPECT_EQ(200, b);
  // One byte more than the 64 the buffer holds.
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, s->SetActualDataLength(65));
  // A pointer that is not null, to show that the call clears it when the sample carries no type.
  AM_MEDIA_TYPE* mt = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_FALSE, s->GetMediaType(&mt));
  EXPECT_EQ(nullptr, mt);

  IMediaSample2* s2 = nullptr;
  ASSERT_EQ(S_OK, s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)));
  // An 8-byte block carries only the type-specific flags.
  AM_SAMPLE2_PROPERTIES p = {};
  p.cbData = 8;
  p.dwTypeSpecificFlags = 0x4 /* AM_VIDEO_FLAG_FIELD1FIRST */;
  p.dwSampleFlags = 0xffff;  // outside the block: ignored
  ASSERT_EQ(S_OK, s2->SetProperties(8, reinterpret_cast<BYTE*>(&p)));
  AM_SAMPLE2_PROPERTIES got = {};
  ASSERT_EQ(S_OK, s2->GetProperties(sizeof(got), reinterpret_cast<BYTE*>(&got)));
  EXPECT_EQ(sizeof(got), got.cbData);
  EXPECT_EQ(static_cast<DWORD>(0x4 /* AM_VIDEO_FLAG_FIELD1FIRST */), got.dwTypeSpecificFlags);
  // Just the two flags that came from SetTime; none of the 0xffff got through.
  EXPECT_EQ(static_cast<DWORD>(AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID), got.dwSampleFlags);
  EXPECT_EQ(100, got.tStart);
  AM_SAMPLE2_PROPERTIES head = {};
  ASSERT_EQ(S_OK, s2->GetProperties(8, reinterpret_cast<BYTE*>(&head)));
  EXPECT_EQ(8u, head.cbData);
  EXPECT_EQ(0u, head.dwSampleFlags);  // beyond the 8 bytes asked for
  p.cbData = 12;  // disagrees with the size given
  EXPECT_EQ(E_INVALIDARG, s2->SetProperties(8, reinterpret_cast<BYTE*>(&p)));
  s2->Release();
  s->Release();
  // Back on the free list with its properties cleared.
  ASSERT_EQ(S_OK, al.a->GetBuffer(&s, nullptr, nullptr, 0));
  // With a pool of one this is the same sample object, so the times set above would show if they
  // were kept.
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, s->GetTime(&a, &b));
  s->Release();
}
