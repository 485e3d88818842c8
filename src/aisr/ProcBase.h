// The interface through which the AI stage drives a back-end proxy. Every
// back-end takes pictures (Receive) and hands out their enlarged results in
// the same order (GetOutput); results that a worker thread of the proxy
// fetches instead are queued behind Config::asynchronous.
#pragma once

#include <windows.h>

#include <cstdint>

#include "aisr/aisr_types.h"

struct KvprocEngine;

namespace AISR {

class ProcBase {
 public:
  explicit ProcBase(ProxyParams params) : params_(params) {}
  virtual ~ProcBase() {}
  ProcBase(const ProcBase&) = delete;
  ProcBase& operator=(const ProcBase&) = delete;

  // Once, before any picture; may set config.asynchronous.
  virtual HRESULT Initialize(KvprocEngine* engine, Config& config) = 0;
  // Reads the picture before it returns: the caller reuses the buffer at once.
  virtual HRESULT Receive(const uint8_t* input) = 0;
  // Writes the complete enlarged picture of the oldest outstanding Receive.
  virtual HRESULT GetOutput(uint8_t* output) = 0;

 protected:
  const ProxyParams params_;
};

}  // namespace AISR
