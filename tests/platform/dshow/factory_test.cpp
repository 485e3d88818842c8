#include <gtest/gtest.h>

#include "test_filters.h"

// The class table of this test program.
CFactoryTemplate g_Templates[] = {
    {L"Ka test pass-through", &CLSID_KaTestPassThrough, CPassThrough::CreateInstance, nullptr,
     nullptr},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

namespace {
// A minimal controlling object for aggregation.
struct Outer : IUnknown {
  LONG refs = 1;
  IUnknown* inner = nullptr;
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualGUID(riid, IID_IUnknown)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

IClassFactory* Factory() {
  IClassFactory* f = nullptr;
  EXPECT_EQ(S_OK, DllGetClassObject(CLSID_KaTestPassThrough, IID_IClassFactory,
                                    reinterpret_cast<void**>(&f)));
  return f;
}
}  // namespace

TEST(ClassFactory, ClassObjectsByClassId) {
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, DllGetClassObject(IID_IPin, IID_IClassFactory, &p));
  EXPECT_EQ(nullptr, p);
  EXPECT_EQ(E_POINTER, DllGetClassObject(CLSID_KaTestPassThrough, IID_IClassFactory, nullptr));
  EXPECT_EQ(S_OK, DllCanUnloadNow());
  IClassFactory* f = Factory();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());  // a live factory keeps the module
  f->LockServer(TRUE);
  f->Release();
  EXPECT_EQ(S_FALSE, DllCanUnloadNow());
  f = Factory();
  f->LockServer(FALSE);
  f->Release();
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ClassFactory, InterfaceTableOfTheCreatedFilter) {
  IClassFactory* f = Factory();
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, f->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  f->Release();
  struct Case { const IID* iid; HRESULT hr; } cases[] = {
      {&IID_IUnknown, S_OK},      {&IID_IPersist, S_OK},    {&IID_IMediaFilter, S_OK},
      {&IID_IBaseFilter, S_OK},   {&IID_IPin, E_NOINTERFACE}, {&IID_IMemInputPin, E_NOINTERFACE},
      {&IID_IMediaSeeking, E_NOINTERFACE},
  };
  for (auto& c : cases) {
    IUnknown* u = nullptr;
    EXPECT_EQ(c.hr, filter->QueryInterface(*c.iid, reinterpret_cast<void**>(&u)));
    if (u) u->Release();
  }
  // Pins share the filter's identity count and hand out their interfaces.
  IEnumPins* pins = nullptr;
  ASSERT_EQ(S_OK, filter->EnumPins(&pins));
  IPin* pin[3] = {};
  ULONG n = 0;
  EXPECT_EQ(S_FALSE, pins->Next(3, pin, &n));
  ASSERT_EQ(2u, n);
  PIN_DIRECTION dirs[2];
  pin[0]->QueryDirection(&dirs[0]);
  pin[1]->QueryDirection(&dirs[1]);
  EXPECT_EQ(PINDIR_INPUT, dirs[0]);
  EXPECT_EQ(PINDIR_OUTPUT, dirs[1]);
  IMemInputPin* mem = nullptr;
  EXPECT_EQ(S_OK, pin[0]->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
  mem->Release();
  EXPECT_EQ(E_NOINTERFACE, pin[1]->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&mem)));
  pin[0]->Release();
  pin[1]->Release();
  pins->Release();
  EXPECT_EQ(0u, filter->Release());
  EXPECT_EQ(0, CBaseObject::ObjectsActive());
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

TEST(ClassFactory, AggregationOnlyThroughIUnknown) {
  IClassFactory* f = Factory();
  Outer outer;
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(E_NOINTERFACE,
            f->CreateInstance(&outer, IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  ASSERT_EQ(S_OK, f->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)));
  f->Release();
  // Interfaces of the inner object count on the outer one.
  ASSERT_EQ(S_OK, outer.QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  EXPECT_EQ(2, outer.refs);
  IUnknown* back = nullptr;
  filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&back));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), back);
  back->Release();
  filter->Release();
  EXPECT_EQ(1, outer.refs);
  EXPECT_EQ(0u, outer.inner->Release());
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// The lock is taken twice on a worker thread, so a lock that is not
// recursive stalls the worker and fails the test instead of hanging it. While
// the worker still holds one of its two entries, a prober on a third thread
// must stay out; once the worker leaves its last entry the prober gets in.
namespace {
struct RecursionRun {
  CCritSec cs;
  HANDLE enteredTwice = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leftOnce = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leaveLast = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE proberIn = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

DWORD WINAPI EnterTwice(void* p) {
  RecursionRun* run = static_cast<RecursionRun*>(p);
  run->cs.Lock();
  run->cs.Lock();
  SetEvent(run->enteredTwice);
  run->cs.Unlock();
  SetEvent(run->leftOnce);
  WaitForSingleObject(run->leaveLast, INFINITE);
  run->cs.Unlock();
  return 0;
}

DWORD WINAPI Probe(void* p) {
  RecursionRun* run = static_cast<RecursionRun*>(p);
  CAutoLock lock(&run->cs);
  SetEvent(run->proberIn);
  return 0;
}
}  // namespace

TEST(CritSec, IsRecursive) {
  // Leaked on failure: a stalled worker may still use it.
  RecursionRun* run = new RecursionRun;
  HANDLE worker = CreateThread(nullptr, 0, EnterTwice, run, 0, nullptr);
  ASSERT_NE(nullptr, worker);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run->enteredTwice, 5000))
      << "the owning thread could not enter the lock a second time";
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run->leftOnce, 5000));
  HANDLE prober = CreateThread(nullptr, 0, Probe, run, 0, nullptr);
  ASSERT_NE(nullptr, prober);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(run->proberIn, 100))
      << "one Unlock of two entries released the lock";
  SetEvent(run->leaveLast);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run->proberIn, 5000))
      << "the lock stayed held after the owner left both entries";
  WaitForSingleObject(worker, INFINITE);
  WaitForSingleObject(prober, INFINITE);
  CloseHandle(worker);
  CloseHandle(prober);
  for (HANDLE h : {run->enteredTwice, run->leftOnce, run->leaveLast, run->proberIn}) CloseHandle(h);
  delete run;
}
