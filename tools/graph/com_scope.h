// COM for the calling thread, for the lifetime of the object: the tools', the
// benchmarks' and the tests' one way to bring COM up and down.
#pragma once
#include <windows.h>
#include <objbase.h>

namespace kagraph {

class ComScope {
 public:
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() { if (SUCCEEDED(hr_)) CoUninitialize(); }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  HRESULT hr() const { return hr_; }
 private:
  HRESULT hr_;
};

}  // namespace kagraph
