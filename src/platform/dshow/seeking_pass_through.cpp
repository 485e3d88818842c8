#include "platform/dshow/seeking_pass_through.h"

#include <uuids.h>

namespace {

constexpr double kUnitsPerSecond = 10000000.0;
// Automation booleans, as IMediaPosition answers them.
constexpr LONG kOaTrue = -1, kOaFalse = 0;

LONGLONG UnitsOf(REFTIME seconds) {
  return LONGLONG(seconds * kUnitsPerSecond + (seconds < 0 ? -0.5 : 0.5));
}

// Releases an interface pointer at the end of a scope.
template <class Interface>
struct Held {
  Interface* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

CSeekingPassThrough::CSeekingPassThrough(LPUNKNOWN outer, CBasePin* input)
    : CUnknown(nullptr, outer), m_pInput(input) {}

STDMETHODIMP CSeekingPassThrough::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGUIDs(riid, IID_IMediaSeeking))
    return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
  // IMediaPosition derives from IDispatch, so one pointer answers for both.
  if (IsEqualGUIDs(riid, IID_IMediaPosition) || IsEqualGUIDs(riid, IID_IDispatch))
    return GetInterface(static_cast<IMediaPosition*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

template <class Interface>
HRESULT CSeekingPassThrough::Upstream(REFIID iid, Interface** out) {
  *out = nullptr;
  // No lock: renderers ask for positions on the streaming thread inside end
  // of stream, while a Stop on another thread holds the filter lock and waits
  // for that very end of stream to leave the filter. The connection changes
  // only while the filter is stopped and disconnected by its graph, which
  // does not seek it at the same time.
  IPin* peer = m_pInput->GetConnected();
  if (!peer) return VFW_E_NOT_CONNECTED;
  // This reference only holds the peer during the query; the one the caller must release is the
  // one QueryInterface put on *out.
  peer->AddRef();
  HRESULT hr = peer->QueryInterface(iid, reinterpret_cast<void**>(out));
  peer->Release();
  // Callers see just three results: S_OK with a non-null pointer, VFW_E_NOT_CONNECTED, or
  // E_NOTIMPL for whatever else the query returned. That is why they can compare with S_OK.
  return SUCCEEDED(hr) && *out ? S_OK : E_NOTIMPL;
}

// Forms a whole method body: it declares up and hr and returns, so nothing can follow it and no
// parameter may use those names. GetDuration(d) becomes up.p->GetDuration(d), and up releases the
// interface only after that call has produced its result.
#define KA_PASS_SEEKING(call)                                   \
  Held<IMediaSeeking> up;                                       \
  HRESULT hr = Upstream(IID_IMediaSeeking, &up.p);              \
  return FAILED(hr) ? hr : up.p->call;

STDMETHODIMP CSeekingPassThrough::GetCapabilities(DWORD* c){KA_PASS_SEEKING(
    GetCapabilities(c))} STDMETHODIMP CSeekingPassThrough::CheckCapabilities(DWORD* c){
    KA_PASS_SEEKING(CheckCapabilities(c))} STDMETHODIMP
    CSeekingPassThrough::IsFormatSupported(const GUID* f){KA_PASS_SEEKING(
        IsFormatSupported(f))} STDMETHODIMP CSeekingPassThrough::QueryPreferredFormat(GUID* f){
        KA_PASS_SEEKING(QueryPreferredFormat(f))} STDMETHODIMP
    CSeekingPassThrough::GetTimeFormat(GUID* f){KA_PASS_SEEKING(GetTimeFormat(f))} STDMETHODIMP
    CSeekingPassThrough::IsUsingTimeFormat(const GUID* f){KA_PASS_SEEKING(
        IsUsingTimeFormat(f))} STDMETHODIMP CSeekingPassThrough::SetTimeFormat(const GUID* f){
        KA_PASS_SEEKING(SetTimeFormat(f))} STDMETHODIMP
    CSeekingPassThrough::GetDuration(LONGLONG* d){KA_PASS_SEEKING(GetDuration(d))} STDMETHODIMP
    CSeekingPassThrough::GetStopPosition(LONGLONG* s){KA_PASS_SEEKING(
        GetStopPosition(s))} STDMETHODIMP CSeekingPassThrough::GetCurrentPosition(LONGLONG* c){
        KA_PASS_SEEKING(GetCurrentPosition(c))} STDMETHODIMP
    CSeekingPassThrough::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                           LONGLONG source, const GUID* sourceFormat){
        KA_PASS_SEEKING(ConvertTimeFormat(target, targetFormat, source, sourceFormat))} STDMETHODIMP
    CSeekingPassThrough::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                      DWORD stopFlags){
        KA_PASS_SEEKING(SetPositions(current, currentFlags, stop, stopFlags))} STDMETHODIMP
    CSeekingPassThrough::GetPositions(LONGLONG* c, LONGLONG* s){KA_PASS_SEEKING(GetPositions(
        c, s))} STDMETHODIMP CSeekingPassThrough::GetAvailable(LONGLONG* e, LONGLONG* l){
        KA_PASS_SEEKING(GetAvailable(e, l))} STDMETHODIMP CSeekingPassThrough::SetRate(double r){
        KA_PASS_SEEKING(SetRate(r))} STDMETHODIMP CSeekingPassThrough::GetRate(double* r){
        KA_PASS_SEEKING(GetRate(r))} STDMETHODIMP CSeekingPassThrough::GetPreroll(LONGLONG* p){
        KA_PASS_SEEKING(GetPreroll(p))}
#undef KA_PASS_SEEKING

// A count of 0 tells automation clients that there is no type information, in line with the
// refusals of the three methods below.
STDMETHODIMP CSeekingPassThrough::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}
STDMETHODIMP CSeekingPassThrough::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}
STDMETHODIMP CSeekingPassThrough::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
STDMETHODIMP CSeekingPassThrough::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                         EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

// On S_OK the caller owns the reference; on failure *out is null, so a Held around it releases
// nothing. IsUsingTimeFormat says no with S_FALSE, which is a success code, so the test has to be
// against S_OK itself.
HRESULT CSeekingPassThrough::UpstreamMediaTime(IMediaSeeking** out) {
  HRESULT hr = Upstream(IID_IMediaSeeking, out);
  if (FAILED(hr)) return hr;
  // Seconds convert only from reference time.
  if ((*out)->IsUsingTimeFormat(&TIME_FORMAT_MEDIA_TIME) != S_OK) {
    (*out)->Release();
    *out = nullptr;
    return VFW_E_NO_TIME_FORMAT;
  }
  return S_OK;
}

HRESULT CSeekingPassThrough::GetSeconds(
    HRESULT (STDMETHODCALLTYPE IMediaPosition::*position)(REFTIME*),
    HRESULT (STDMETHODCALLTYPE IMediaSeeking::*seeking)(LONGLONG*), REFTIME* out) {
  Held<IMediaPosition> pos;
  if (Upstream(IID_IMediaPosition, &pos.p) == S_OK) return (pos.p->*position)(out);
  if (!out) return E_POINTER;
  Held<IMediaSeeking> up;
  HRESULT hr = UpstreamMediaTime(&up.p);
  if (FAILED(hr)) return hr;
  LONGLONG units = 0;
  hr = (up.p->*seeking)(&units);
  if (SUCCEEDED(hr)) *out = double(units) / kUnitsPerSecond;
  return hr;
}

HRESULT CSeekingPassThrough::SetSeconds(
    HRESULT (STDMETHODCALLTYPE IMediaPosition::*position)(REFTIME), bool stop, REFTIME time) {
  Held<IMediaPosition> pos;
  if (Upstream(IID_IMediaPosition, &pos.p) == S_OK) return (pos.p->*position)(time);
  Held<IMediaSeeking> up;
  HRESULT hr = UpstreamMediaTime(&up.p);
  if (FAILED(hr)) return hr;
  LONGLONG units = UnitsOf(time);
  return stop ? up.p->SetPositions(nullptr, AM_SEEKING_NoPositioning, &units,
                                   AM_SEEKING_AbsolutePositioning)
              : up.p->SetPositions(&units, AM_SEEKING_AbsolutePositioning, nullptr,
                                   AM_SEEKING_NoPositioning);
}

STDMETHODIMP CSeekingPassThrough::get_Duration(REFTIME* length) {
  return GetSeconds(&IMediaPosition::get_Duration, &IMediaSeeking::GetDuration, length);
}
STDMETHODIMP CSeekingPassThrough::get_CurrentPosition(REFTIME* time) {
  return GetSeconds(&IMediaPosition::get_CurrentPosition, &IMediaSeeking::GetCurrentPosition, time);
}
STDMETHODIMP CSeekingPassThrough::get_StopTime(REFTIME* time) {
  return GetSeconds(&IMediaPosition::get_StopTime, &IMediaSeeking::GetStopPosition, time);
}
STDMETHODIMP CSeekingPassThrough::get_PrerollTime(REFTIME* time) {
  return GetSeconds(&IMediaPosition::get_PrerollTime, &IMediaSeeking::GetPreroll, time);
}
STDMETHODIMP CSeekingPassThrough::put_CurrentPosition(REFTIME time) {
  return SetSeconds(&IMediaPosition::put_CurrentPosition, false, time);
}
STDMETHODIMP CSeekingPassThrough::put_StopTime(REFTIME time) {
  return SetSeconds(&IMediaPosition::put_StopTime, true, time);
}

// The upstream IMediaPosition when there is one, else what IMediaSeeking can
// say instead.
#define KA_PASS_POSITION(call)                                          \
  {                                                                     \
    Held<IMediaPosition> up;                                            \
    if (Upstream(IID_IMediaPosition, &up.p) == S_OK) return up.p->call; \
  }

// IMediaSeeking has no way to set a preroll.
STDMETHODIMP CSeekingPassThrough::put_PrerollTime(REFTIME time) {
  // The macro falls through for an unconnected input pin as well, so that case gives E_NOTIMPL
  // here and not VFW_E_NOT_CONNECTED.
  KA_PASS_POSITION(put_PrerollTime(time))
  return E_NOTIMPL;
}

STDMETHODIMP CSeekingPassThrough::put_Rate(double rate) {
  // The fallback is this object's own SetRate, which looks upstream again for IMediaSeeking and
  // supplies the error when there is none. A rate has no unit, so it needs no conversion or time
  // format check.
  KA_PASS_POSITION(put_Rate(rate))
  return SetRate(rate);
}

STDMETHODIMP CSeekingPassThrough::get_Rate(double* rate) {
  KA_PASS_POSITION(get_Rate(rate))
  return GetRate(rate);
}

// Turns one capability bit into an automation boolean. If the peer reports 0x3, absolute and
// forward seeking, the forward bit 0x2 gives -1 and the backward bit 0x4 gives 0. When the
// capabilities can't be had, the error is returned and *can is not written.
HRESULT CSeekingPassThrough::CanSeek(DWORD capability, LONG* can) {
  if (!can) return E_POINTER;
  DWORD caps = 0;
  HRESULT hr = GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  *can = (caps & capability) ? kOaTrue : kOaFalse;
  return S_OK;
}

STDMETHODIMP CSeekingPassThrough::CanSeekForward(LONG* can) {
  KA_PASS_POSITION(CanSeekForward(can))
  return CanSeek(AM_SEEKING_CanSeekForwards, can);
}

STDMETHODIMP CSeekingPassThrough::CanSeekBackward(LONG* can) {
  KA_PASS_POSITION(CanSeekBackward(can))
  return CanSeek(AM_SEEKING_CanSeekBackwards, can);
}

#undef KA_PASS_POSITION
