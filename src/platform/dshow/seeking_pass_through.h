// Seeking through a filter that does not seek itself: an output pin hands out
// IMediaSeeking and IMediaPosition, and every call goes to the pin upstream
// of the filter's input pin. The graph manager seeks a graph through its
// renderers, which ask the pin they are connected to; without this a filter
// in the middle of the graph would stop every seek.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <control.h>

#include "platform/dshow/base_pin.h"
#include "platform/dshow/com_object.h"

class CSeekingPassThrough : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // outer: the output pin that hands out our interfaces (we share its
  // identity and count); input: the filter's input pin, whose connected peer
  // answers. The input pin outlives this object.
  CSeekingPassThrough(LPUNKNOWN outer, CBasePin* input);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking: each call goes upstream unchanged. VFW_E_NOT_CONNECTED
  // without an upstream pin, E_NOTIMPL when it does not seek.
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                            DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IDispatch: no type information; the interface is for early-bound callers.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // IMediaPosition: seconds. The upstream pin's IMediaPosition answers when
  // it has one; otherwise its IMediaSeeking does, in 100 ns units.
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* can) override;
  STDMETHODIMP CanSeekBackward(LONG* can) override;

 private:
  // The upstream pin's interface with a reference added, or the failure.
  template <class Interface>
  HRESULT Upstream(REFIID iid, Interface** out);
  // The upstream IMediaSeeking, and whether it counts in 100 ns units.
  HRESULT UpstreamMediaTime(IMediaSeeking** out);
  // A time in seconds: the upstream IMediaPosition's answer, or the
  // upstream IMediaSeeking's converted from 100 ns units.
  HRESULT GetSeconds(HRESULT (STDMETHODCALLTYPE IMediaPosition::*position)(REFTIME*),
                     HRESULT (STDMETHODCALLTYPE IMediaSeeking::*seeking)(LONGLONG*), REFTIME* out);
  // Sets the current (or, with stop, the stop) position the same way.
  HRESULT SetSeconds(HRESULT (STDMETHODCALLTYPE IMediaPosition::*position)(REFTIME), bool stop,
                     REFTIME time);
  HRESULT CanSeek(DWORD capability, LONG* can);

  CBasePin* const m_pInput;
};
