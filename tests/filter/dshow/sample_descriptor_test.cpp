// Media samples described for the engine: planes by the sample's real size,
// times in 27 MHz ticks, discontinuity and the field mode of interlaced input.
#include <gtest/gtest.h>

#include "filter/dshow/sample_descriptor.h"
#include "video_type.h"

using namespace katest;

namespace {

// A sample of `bytes` bytes from an allocator of its own.
class SampleSource {
 public:
  explicit SampleSource(LONG bytes) {
    CMemAllocator::Create(&alloc_);
    // One buffer with no extra alignment or prefix, so the buffer size is the number of bytes a
    // test asks for. GetBuffer needs the commit that follows.
    ALLOCATOR_PROPERTIES want = {1, bytes, 1, 0}, got = {};
    alloc_->SetProperties(&want, &got);
    alloc_->Commit();
  }
  ~SampleSource() {
    // The sample goes back first, so that the allocator has no buffer outstanding when it is
    // decommitted and released.
    if (sample_) sample_->Release();
    alloc_->Decommit();
    alloc_->Release();
  }
  // Call this once per source: the only buffer stays out until the destructor, so a second
  // GetBuffer would wait for it. The source keeps the reference, and callers must not release the
  // sample.
  IMediaSample* Get(LONG actual) {
    alloc_->GetBuffer(&sample_, nullptr, nullptr, 0);
    sample_->SetActualDataLength(actual);
    return sample_;
  }

 private:
  IMemAllocator* alloc_ = nullptr;
  IMediaSample* sample_ = nullptr;
};

// Hides IMediaSample2, as samples of some upstream filters do.
class PlainSample : public IMediaSample {
 public:
  // Takes no reference, so the wrapped sample must outlive the wrapper.
  explicit PlainSample(IMediaSample* inner) : in_(inner) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // Any other interface, IMediaSample2 included, is denied, which leaves the code under test
    // with the plain interface alone. No AddRef is needed here because the counts are fixed.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMediaSample)) {
      *ppv = static_cast<IMediaSample*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Constant counts suit an object on the stack: balanced or not, calls to Release never delete
  // it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetPointer(BYTE** p) override { return in_->GetPointer(p); }
  STDMETHODIMP_(LONG) GetSize() override { return in_->GetSize(); }
  STDMETHODIMP GetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override { return in_->GetTime(a, b); }
  STDMETHODIMP SetTime(REFERENCE_TIME* a, REFERENCE_TIME* b) override { return in_->SetTime(a, b); }
  STDMETHODIMP IsSyncPoint() override { return in_->IsSyncPoint(); }
  STDMETHODIMP SetSyncPoint(BOOL v) override { return in_->SetSyncPoint(v); }
  STDMETHODIMP IsPreroll() override { return in_->IsPreroll(); }
  STDMETHODIMP SetPreroll(BOOL v) override { return in_->SetPreroll(v); }
  STDMETHODIMP_(LONG) GetActualDataLength() override { return in_->GetActualDataLength(); }
  STDMETHODIMP SetActualDataLength(LONG n) override { return in_->SetActualDataLength(n); }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** t) override { return in_->GetMediaType(t); }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* t) override { return in_->SetMediaType(t); }
  STDMETHODIMP IsDiscontinuity() override { return in_->IsDiscontinuity(); }
  STDMETHODIMP SetDiscontinuity(BOOL v) override { return in_->SetDiscontinuity(v); }
  STDMETHODIMP GetMediaTime(LONGLONG* a, LONGLONG* b) override { return in_->GetMediaTime(a, b); }
  STDMETHODIMP SetMediaTime(LONGLONG* a, LONGLONG* b) override { return in_->SetMediaTime(a, b); }

 private:
  IMediaSample* in_;
};

void SetFieldFlags(IMediaSample* s, DWORD flags) {
  IMediaSample2* s2 = nullptr;
  ASSERT_EQ(S_OK, s->QueryInterface(IID_IMediaSample2, reinterpret_cast<void**>(&s2)));
  AM_SAMPLE2_PROPERTIES props = {};
  // Eight bytes cover just cbData and the type-specific flags. The zeros in the rest of the block
  // then do not overwrite the sample's times, length or other properties.
  props.cbData = 8;
  props.dwTypeSpecificFlags = flags;
  s2->SetProperties(8, reinterpret_cast<BYTE*>(&props));
  s2->Release();
}

}  // namespace

TEST(SampleDescriptor, PlanesFollowTheTypeAndTheSampleSize) {
  const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16);
  SampleSource src(64);
  IMediaSample* s = src.Get(64);
  BYTE* base = nullptr;
  s->GetPointer(&base);
  BufferDescriptor d;
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &yuy2, true, 3, 1));
  EXPECT_EQ(base + 2 * 8 * 1 + 2 * 2, d.plane0);  // packed pairs stay whole
  EXPECT_EQ(16, d.lumaPitch);
  EXPECT_EQ(s, d.sample);

  // Upstream wrote less than the picture: the engine must not read past it.
  s->SetActualDataLength(63);
  // The picture needs 8 x 2 x 4 = 64 bytes, one more than the sample now claims to hold.
  EXPECT_FALSE(FillBufferDescriptor(&d, s, &yuy2, true));
  // The output side may fill the whole buffer, but no more than it holds.
  const CMediaType big = VideoType(MEDIASUBTYPE_YUY2, 8, 5, 16);
  // Five lines need 80 bytes, but the buffer has 64.
  EXPECT_FALSE(FillBufferDescriptor(&d, s, &big, false));
  const CMediaType audio = [] {
    CMediaType t = VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16);
    t.SetFormatType(&FORMAT_WaveFormatEx);
    return t;
  }();
  EXPECT_FALSE(FillBufferDescriptor(&d, s, &audio, false));

  // Bottom-up RGB24 of width 3: 12-byte lines, the last one first.
  const CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24, 3, 2, 24);
  // Three RGB24 pixels take 9 bytes, padded to 12, so two lines fill exactly 24 bytes.
  s->SetActualDataLength(24);
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &rgb, true));
  // A positive height means bottom-up storage, so the top line is the second in memory and the
  // pitch runs backwards.
  EXPECT_EQ(base + 12, d.plane0);
  EXPECT_EQ(-12, d.lumaPitch);

  // The output side keeps what the engine stamped.
  d.flags = BUFFER_RECT_VALID;
  d.fieldMode = 3;
  d.startTime = 77;
  // The data length is still 24 here, yet the 64-byte picture is accepted: for output the buffer's
  // capacity counts, not the length set so far.
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &yuy2, false));
  EXPECT_EQ(uint32_t(BUFFER_RECT_VALID), d.flags);
  EXPECT_EQ(3, d.fieldMode);
  EXPECT_EQ(77, d.startTime);
}

TEST(SampleDescriptor, TimesAndDiscontinuity) {
  const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16);
  SampleSource src(64);
  IMediaSample* s = src.Get(64);
  BufferDescriptor d;
  REFERENCE_TIME a = 100, b = 500;
  s->SetTime(&a, &b);
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &yuy2, true));
  EXPECT_EQ(uint32_t(BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DURATION_VALID), d.flags);
  // One unit of 100 ns is 2.7 ticks, so 100 becomes 270 and the length of 500 - 100 = 400 becomes
  // 1080.
  EXPECT_EQ(270, d.startTime);
  EXPECT_EQ(1080, d.duration);

  a = -37;
  s->SetTime(&a, nullptr);  // no stop time: a start without a duration
  s->SetDiscontinuity(TRUE);
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &yuy2, true));
  EXPECT_EQ(uint32_t(BUFFER_FIELD_MODE_VALID | BUFFER_START_VALID | BUFFER_DISCONTINUITY), d.flags);
  // -37 x 2.7 is -99.9; rounding down would have given -100.
  EXPECT_EQ(-99, d.startTime);  // truncated towards zero

  s->SetTime(nullptr, nullptr);
  s->SetDiscontinuity(FALSE);
  ASSERT_TRUE(FillBufferDescriptor(&d, s, &yuy2, true));
  // Without times both time flags are gone, and the discontinuity flag has been cleared too. The
  // field mode stays valid, with 0 for this type that is not interlaced.
  EXPECT_EQ(uint32_t(BUFFER_FIELD_MODE_VALID), d.flags);
  EXPECT_EQ(0, d.fieldMode);
}

TEST(SampleDescriptor, FieldModeOfInterlacedInput) {
  const DWORD kBobOrWeave = AMINTERLACE_DisplayModeBobOrWeave;
  struct Case {
    bool vih2;
    DWORD interlace;
    // With the newer interface hidden, the field order has to come from the type's header:
    // Field1First there gives mode 2, and its absence gives 3.
    bool plain;  // without IMediaSample2
    DWORD sampleFlags;
    // In these rows 0 stands for whole frames, by type or by weave flag, 1 for a repeated field, 2
    // for field 1 first and 3 for the other order. The weave flag counts only when the type allows
    // bob or weave.
    int32_t mode;
  } cases[] = {
      {false, 0, false, kVideoFlagField1First, 0},
      {true, 0, false, kVideoFlagField1First, 0},  // not interlaced
      {true, AMINTERLACE_IsInterlaced | kBobOrWeave, false, kVideoFlagField1First, 2},
      {true, AMINTERLACE_IsInterlaced | kBobOrWeave, false, 0, 3},
      {true, AMINTERLACE_IsInterlaced | kBobOrWeave, false, kVideoFlagWeave, 0},
      {true, AMINTERLACE_IsInterlaced | kBobOrWeave, false, kVideoFlagRepeatField, 1},
      {true, AMINTERLACE_IsInterlaced, false, kVideoFlagWeave, 3},  // bob only: weave flag ignored
      {true, AMINTERLACE_IsInterlaced | AMINTERLACE_Field1First, true, 0, 2},
      {true, AMINTERLACE_IsInterlaced, true, 0, 3},
  };
  for (const Case& c : cases) {
    const CMediaType t = VideoType(MEDIASUBTYPE_YUY2, 8, 4, 16, c.vih2, c.interlace);
    SampleSource src(64);
    IMediaSample* s = src.Get(64);
    // Set on the real sample in every case, before the wrapper exists, because the wrapper would
    // refuse the IMediaSample2 query.
    SetFieldFlags(s, c.sampleFlags);
    PlainSample plain(s);
    BufferDescriptor d;
    // The descriptor starts out fresh for each row, so the mode read below was written by this
    // call.
    ASSERT_TRUE(FillBufferDescriptor(&d, c.plain ? &plain : s, &t, true));
    EXPECT_EQ(c.mode, d.fieldMode) << "interlace " << c.interlace << " flags " << c.sampleFlags;
  }
}
