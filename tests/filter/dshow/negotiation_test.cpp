// The filter's pins and types in Wine's graph manager: which input types it
// takes, the one output type it offers, connection rules, reconnection,
// allocator sizes and the end-of-stream hand-over.
#include <gtest/gtest.h>

#include "filter/media_subtypes.h"
#include "filter_rig.h"
#include "graph/com_scope.h"

using namespace katest;

namespace {

// The member is made before the test body runs and destroyed after it, so a rig declared in the
// body is gone before COM is closed.
struct ComThread : ::testing::Test {
  kagraph::ComScope com;
};
using Negotiation = ComThread;

// Gives null when the format block is too short for the header. Only the length is checked, not
// the format type, and the result points into the block of mt, so it must not outlive it.
const VIDEOINFOHEADER2* Vih2(const AM_MEDIA_TYPE& mt) {
  return mt.cbFormat >= sizeof(VIDEOINFOHEADER2) ? reinterpret_cast<VIDEOINFOHEADER2*>(mt.pbFormat)
                                                 : nullptr;
}

}  // namespace

TEST_F(Negotiation, InterfacesPinsAndPages) {
  FilterRig rig;
  for (REFIID iid : {IID_IBaseFilter, IID_IKaVideoProc, IID_IKaXMLFilterConfig,
                     IID_ISpecifyPropertyPages}) {
    IUnknown* p = nullptr;
    EXPECT_EQ(S_OK, rig.filter->QueryInterface(iid, reinterpret_cast<void**>(&p)));
    if (p) p->Release();
  }
  EXPECT_EQ(E_POINTER, rig.filter->NonDelegatingQueryInterface(IID_IUnknown, nullptr));

  PIN_INFO in = {}, out = {};
  rig.In()->QueryPinInfo(&in);
  rig.Out()->QueryPinInfo(&out);
  EXPECT_STREQ(L"In", in.achName);
  EXPECT_STREQ(L"Out", out.achName);
  // QueryPinInfo returns the filter with a reference added. Without these two releases the filter
  // would outlive the rig.
  in.pFilter->Release();
  out.pFilter->Release();
  // Only 0 and 1 are pin indexes; a value on either side gives null rather than an error code.
  EXPECT_EQ(nullptr, rig.filter->GetPin(2));
  EXPECT_EQ(nullptr, rig.filter->GetPin(-1));

  CAUUID pages = {};
  ASSERT_EQ(S_OK, rig.filter->GetPages(&pages));
  ASSERT_EQ(1u, pages.cElems);
  EXPECT_TRUE(IsEqualGUID(CLSID_KaVideoProcPropertyPage2, pages.pElems[0]));
  // The array of page identifiers was allocated for the caller, who has to free it.
  CoTaskMemFree(pages.pElems);
  EXPECT_EQ(E_POINTER, rig.filter->GetPages(nullptr));
}

TEST_F(Negotiation, InputTypesAcceptedAndRefused) {
  FilterRig rig;
  const GUID accepted[] = {MEDIASUBTYPE_NV12,   MEDIASUBTYPE_YV12,          MEDIASUBTYPE_IYUV,
                           kafilter::MEDIASUBTYPE_I420, MEDIASUBTYPE_YUY2,  MEDIASUBTYPE_UYVY,
                           kafilter::MEDIASUBTYPE_HDYC, MEDIASUBTYPE_RGB1,  MEDIASUBTYPE_RGB4,
                           MEDIASUBTYPE_RGB8,   MEDIASUBTYPE_RGB555,        MEDIASUBTYPE_RGB565,
                           MEDIASUBTYPE_RGB24,  MEDIASUBTYPE_RGB32,         MEDIASUBTYPE_ARGB32};
  // Each subtype is tried with both header kinds, as they are different format blocks and both
  // have to be understood.
  for (const GUID& g : accepted) {
    const CMediaType vih = VideoType(g, 64, 48, 16), vih2 = VideoType(g, 64, 48, 16, true);
    EXPECT_EQ(S_OK, rig.filter->CheckInputType(&vih));
    EXPECT_EQ(S_OK, rig.filter->CheckInputType(&vih2));
  }
  // This type and the five after it each differ in one respect from a YUY2 type that is accepted,
  // so a refusal can be put down to that one change.
  CMediaType audio = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  audio.SetType(&MEDIATYPE_Audio);
  CMediaType other = VideoType(MEDIASUBTYPE_Y41P, 64, 48, 16);
  CMediaType shortBlock = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  // One byte less than the header needs, the nearest length that must be refused.
  shortBlock.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
  CMediaType shortBlock2 = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16, true);
  shortBlock2.cbFormat = sizeof(VIDEOINFOHEADER2) - 1;
  CMediaType wrongFormat = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  wrongFormat.SetFormatType(&FORMAT_WaveFormatEx);
  CMediaType badHeader = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  // The header claims 4000 bytes, far more than the format block holds, so trusting it would mean
  // reading past the end.
  reinterpret_cast<VIDEOINFOHEADER*>(badHeader.pbFormat)->bmiHeader.biSize = 4000;
  for (const CMediaType* t : {&audio, &other, &shortBlock, &shortBlock2, &wrongFormat, &badHeader})
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.filter->CheckInputType(t));
  EXPECT_EQ(E_POINTER, rig.filter->CheckInputType(nullptr));
  // The pair is accepted although CheckInputType refuses both types: CheckTransform leaves judging
  // them to the other checks and only turns down a null pointer.
  EXPECT_EQ(S_OK, rig.filter->CheckTransform(&audio, &other));
  EXPECT_EQ(E_POINTER, rig.filter->CheckTransform(nullptr, &other));

  // Through the pin a refusal is the documented code.
  rig.source->types = {shortBlock};
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.In()->ReceiveConnection(rig.source->pin, &shortBlock));
}

TEST_F(Negotiation, OutputConnectsFirstWithTheConfiguredType) {
  FilterRig rig;
  // Default document: 640 x 480 YV12 at 30 frames per second.
  ASSERT_EQ(S_OK, rig.ConnectOutput());
  // The input is still unconnected, so the type can only come from the configuration. The frame
  // time is 10,000,000 / 30 cut to 333333, and a 4:2:0 picture takes 640 x 480 x 3 / 2 = 460800
  // bytes.
  const CMediaType& mt = rig.OutputType();
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_YV12, mt.subtype));
  const VIDEOINFOHEADER2* v = Vih2(mt);
  ASSERT_NE(nullptr, v);
  EXPECT_EQ(640, v->bmiHeader.biWidth);
  EXPECT_EQ(480, v->bmiHeader.biHeight);
  EXPECT_EQ(333333, v->AvgTimePerFrame);
  EXPECT_EQ(640u * 480 * 3 / 2, mt.GetSampleSize());

  // The output allocator holds at least the engine's wanted count of whole pictures.
  ALLOCATOR_PROPERTIES props = {};
  ASSERT_NE(nullptr, rig.sink->allocator);
  rig.sink->allocator->GetProperties(&props);
  EXPECT_GE(props.cBuffers, 2);
  EXPECT_GE(props.cbBuffer, LONG(640 * 480 * 3 / 2));

  IEnumMediaTypes* e = nullptr;
  ASSERT_EQ(S_OK, rig.Out()->EnumMediaTypes(&e));
  AM_MEDIA_TYPE* types[2] = {};
  ULONG got = 0;
  // Asks for two types and must get one, which shows that the enumeration ends after the first.
  e->Next(2, types, &got);
  EXPECT_EQ(1u, got);
  // Each type returned belongs to the caller, along with its format block.
  for (ULONG i = 0; i < got; ++i) DeleteMediaType(types[i]);
  e->Release();
}

TEST_F(Negotiation, OutputTypeFollowsTheConfiguration) {
  struct Case {
    const char* colorspace;
    GUID subtype;
    WORD bits;
    // The two YUV outputs share one nonzero value; the RGB outputs carry 0.
    DWORD controlFlags;
  } cases[] = {{"nv12", MEDIASUBTYPE_NV12, 12, 0xA081},
               {"yv12", MEDIASUBTYPE_YV12, 12, 0xA081},
               {"rgb32", MEDIASUBTYPE_RGB32, 32, 0},
               {"argb32", MEDIASUBTYPE_ARGB32, 32, 0}};
  for (const Case& c : cases) {
    FilterRig rig;
    ASSERT_EQ(S_OK, rig.Configure(ConfigText(c.colorspace, 1280, 720, 50, 1,
                                             "<framestructure dominance=\"topfieldfirst\">interlaced</framestructure>\n")));
    ASSERT_EQ(S_OK, rig.ConnectOutput());
    const VIDEOINFOHEADER2* v = Vih2(rig.OutputType());
    ASSERT_NE(nullptr, v);
    EXPECT_TRUE(IsEqualGUID(c.subtype, rig.OutputType().subtype)) << c.colorspace;
    EXPECT_EQ(c.bits, v->bmiHeader.biBitCount);
    EXPECT_EQ(c.controlFlags, v->dwControlFlags) << c.colorspace;
    // 50 frames per second in 100 ns units: 10,000,000 / 50 = 200000.
    EXPECT_EQ(200000, v->AvgTimePerFrame);
    EXPECT_EQ(0x81u, v->dwInterlaceFlags);
  }
}

TEST_F(Negotiation, AutomaticConfigurationUntilOneIsSet) {
  FilterRig rig;
  CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 720, 576, 16);
  ASSERT_EQ(S_OK, rig.ConnectInput(yuy2));
  VideoProcSettings s;
  rig.filter->GetSettings(&s);
  // The size of the input type, not the 640 x 480 of the default document: connecting the input
  // has rewritten the configuration.
  EXPECT_EQ(720u, s.width);
  EXPECT_EQ(576u, s.height);
  EXPECT_EQ(25000, s.frameRateNum);
  EXPECT_EQ(1000, s.frameRateDen);

  // Once a configuration is set, new input types leave it alone.
  ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.In()));
  ASSERT_EQ(S_OK, rig.graph->Disconnect(rig.source->pin));
  ASSERT_EQ(S_OK, rig.Configure(ConfigText("nv12", 320, 240)));
  // The new input differs from the configured 320 x 240, so a configuration derived from it again
  // would show in the settings.
  ASSERT_EQ(S_OK, rig.ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 352, 288, 16)));
  rig.filter->GetSettings(&s);
  EXPECT_EQ(320u, s.width);
  EXPECT_EQ(240u, s.height);
}

// A crop that leaves less than the engine's smallest picture is refused at
// connection, where the input type shows how much it leaves.
TEST_F(Negotiation, CropLeavingTooLittleIsRefusedAtConnection) {
  const struct {
    const char* name;
    // Columns and lines cut from a 320 x 240 input. 320 - 291 = 29 is one short of the smallest
    // width and 320 - 290 = 30 just fits; for the height, 240 - 221 = 19 fails and 240 - 220 = 20
    // fits.
    int right, bottom;
    bool accepted;
  } cases[] = {{"29 columns", 291, 0, false},
               {"30 columns", 290, 0, true},
               {"19 lines", 0, 221, false},
               {"20 lines", 0, 220, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilterRig rig;
    const std::string crop = "<crop left=\"0\" top=\"0\" right=\"" + std::to_string(c.right) +
                             "\" bottom=\"" + std::to_string(c.bottom) + "\" />\n";
    // Setting the crop succeeds even in the refused cases, because without an input type nothing
    // shows how much it leaves.
    ASSERT_EQ(S_OK, rig.Configure(ConfigText("yv12", 320, 240, 25, 1, crop)));
    const HRESULT hr = rig.ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16));
    EXPECT_EQ(c.accepted, SUCCEEDED(hr)) << std::hex << hr;
  }
}

TEST_F(Negotiation, ConnectionRules) {
  FilterRig rig;
  CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16);
  ASSERT_EQ(S_OK, rig.ConnectInput(yuy2));

  CPushSource other;
  // Gives the object on the stack a reference of its own, so the AddRef and Release pairs of a
  // connection attempt cannot bring its count to zero and delete it.
  other.NonDelegatingAddRef();
  EXPECT_EQ(VFW_E_ALREADY_CONNECTED, rig.In()->ReceiveConnection(other.pin, &yuy2));

  // The connected pin may connect again; a refused new type keeps the old connection.
  CMediaType uyvy = VideoType(MEDIASUBTYPE_UYVY, 64, 48, 16);
  EXPECT_EQ(S_OK, rig.source->pin->Reconnect(uyvy));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_UYVY, rig.InputPin()->CurrentMediaType().subtype));
  CMediaType refused = VideoType(MEDIASUBTYPE_Y41P, 64, 48, 16);
  EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED, rig.source->pin->Reconnect(refused));
  EXPECT_TRUE(rig.InputPin()->IsConnected());
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_UYVY, rig.InputPin()->CurrentMediaType().subtype));

  IPinConnection* dynamic = nullptr;
  ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IPinConnection, reinterpret_cast<void**>(&dynamic)));
  EXPECT_EQ(S_OK, dynamic->DynamicQueryAccept(&yuy2));
  // A type the pin would refuse is answered with S_FALSE here, not with the error code that a
  // connection attempt gives.
  EXPECT_EQ(S_FALSE, dynamic->DynamicQueryAccept(&refused));
  EXPECT_EQ(E_POINTER, dynamic->DynamicQueryAccept(nullptr));
  EXPECT_EQ(S_FALSE, dynamic->IsEndPin());
  // A null event cancels a registered one. It returns S_FALSE when there is none to cancel, so the
  // order matters: nothing registered, then an event set, cancelled with S_OK, and nothing left
  // for the second cancel.
  EXPECT_EQ(S_FALSE, dynamic->NotifyEndOfStream(nullptr));
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(S_OK, dynamic->NotifyEndOfStream(event));
  EXPECT_EQ(S_OK, dynamic->NotifyEndOfStream(nullptr));
  EXPECT_EQ(S_FALSE, dynamic->NotifyEndOfStream(nullptr));
  // Closed only after the registration is cancelled, so the pin does not keep a handle that is no
  // longer valid.
  CloseHandle(event);
  dynamic->Release();
}

TEST_F(Negotiation, InputAllocatorFollowsTheEngineCounts) {
  FilterRig rig;
  IMemInputPin* mem = nullptr;
  ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
  ALLOCATOR_PROPERTIES req = {};
  ASSERT_EQ(S_OK, mem->GetAllocatorRequirements(&req));
  // The pin states a count and an alignment but no size; 0 leaves the buffer size to the source.
  EXPECT_EQ(3, req.cBuffers);
  EXPECT_EQ(8, req.cbAlign);
  EXPECT_EQ(0, req.cbBuffer);
  EXPECT_EQ(E_POINTER, mem->GetAllocatorRequirements(nullptr));

  IMemAllocator* alloc = nullptr;
  ASSERT_EQ(S_OK, mem->GetAllocator(&alloc));
  IMemAllocator* again = nullptr;
  ASSERT_EQ(S_OK, mem->GetAllocator(&again));
  // The pin hands out the same allocator each time, with a reference for each caller, so the
  // second one is released at once.
  EXPECT_EQ(alloc, again);
  again->Release();
  // One buffer of 4096 bytes, alignment 1, no prefix. The count is raised to the pin's three while
  // the size is taken as asked.
  ALLOCATOR_PROPERTIES ask = {1, 4096, 1, 0}, actual = {};
  ASSERT_EQ(S_OK, alloc->SetProperties(&ask, &actual));
  EXPECT_EQ(3, actual.cBuffers);
  EXPECT_EQ(4096, actual.cbBuffer);
  ALLOCATOR_PROPERTIES bad = {1, 4096, 3, 0};  // an alignment the allocator refuses
  EXPECT_EQ(VFW_E_BADALIGN, alloc->SetProperties(&bad, &actual));
  alloc->Release();
  mem->Release();

  // A source that asks for one buffer gets three.
  rig.source->buffers = 1;
  // The request has to be set before this call, as the allocator is settled while the pins
  // connect; granted then holds what the source was given.
  ASSERT_EQ(S_OK, rig.ConnectInput(VideoType(MEDIASUBTYPE_YUY2, 64, 48, 16)));
  EXPECT_EQ(3, rig.source->granted.cBuffers);
}

// The allocator the pin made is detached from the filter when the pin goes,
// also after upstream named another allocator and let the pin's go: the pin
// keeps a reference of its own until then, so the detach never writes to a
// freed object.
TEST_F(Negotiation, OwnAllocatorOutlivesItsReplacementUntilThePinGoes) {
  // Both pointers live outside the block below, so they can still be used after the rig and its
  // pins are destroyed.
  IMemAllocator* own = nullptr;
  IMemAllocator* other = nullptr;
  {
    FilterRig rig;
    IMemInputPin* mem = nullptr;
    ASSERT_EQ(S_OK, rig.In()->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
    ASSERT_EQ(S_OK, mem->GetAllocator(&own));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IMemAllocator, reinterpret_cast<void**>(&other)));
    // From here on the pin uses the other allocator, and its own is no longer needed for
    // streaming.
    ASSERT_EQ(S_OK, mem->NotifyAllocator(other, FALSE));
    mem->Release();
    // Ours is still held: by the pin alone once this reference goes.
    own->AddRef();
    // AddRef and Release together leave the count unchanged; Release serves to read it.
    EXPECT_GE(own->Release(), 1u);
  }
  // The pin has gone and detached ours; this is the last reference.
  EXPECT_EQ(0u, own->Release());
  other->Release();
}

// The engine takes pictures from 30 x 20 up: a smaller input would connect
// and then fail every sample and end of stream, so it is refused at once.
TEST_F(Negotiation, InputsBelowTheEngineSmallestPictureAreRefusedAtConnection) {
  // The limits are tried from both sides: 30 x 20 is accepted, one column or one line less is not,
  // and 8194 lies beyond the largest width of 8192. Some sizes are repeated with VIDEOINFOHEADER2,
  // so the check has to cover both headers.
  const struct {
    LONG width, height;
    bool vih2;
    HRESULT connect;
  } cases[] = {
      {30, 20, false, S_OK},
      {30, 20, true, S_OK},
      {29, 20, false, VFW_E_TYPE_NOT_ACCEPTED},
      {30, 19, false, VFW_E_TYPE_NOT_ACCEPTED},
      {30, 19, true, VFW_E_TYPE_NOT_ACCEPTED},
      {16, 16, false, VFW_E_TYPE_NOT_ACCEPTED},
      {8194, 480, false, VFW_E_TYPE_NOT_ACCEPTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    FilterRig rig;
    const CMediaType type = VideoType(MEDIASUBTYPE_YUY2, c.width, c.height, 16, c.vih2);
    EXPECT_EQ(c.connect == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED,
              rig.filter->CheckInputType(&type));
    EXPECT_EQ(c.connect, rig.ConnectInput(type));
    IPin* peer = nullptr;
    // After a refusal the pin must report no connection, so nothing half-made is left behind. On
    // success ConnectedTo adds a reference to the peer, which is released below.
    EXPECT_EQ(c.connect == S_OK ? S_OK : VFW_E_NOT_CONNECTED, rig.In()->ConnectedTo(&peer));
    if (peer) peer->Release();
  }
}
