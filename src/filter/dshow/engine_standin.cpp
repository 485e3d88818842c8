// Stands in for the processing engine until it is part of the build: the
// defaults are real, and an engine can never be made, so the filter builds,
// registers and negotiates but refuses to stream.
#include "engine/kvproc.h"

int32_t Kvproc_GetDefaults(EngineBufferCounts* counts) {
  if (!counts) return KVPROC_E_HANDLE;
  *counts = {2, 2, 2, 2};
  return KVPROC_OK;
}
KvprocEngine* Kvproc_Create(const EngineCallbacks*, const EngineOptions*) { return nullptr; }
int32_t Kvproc_SetOutput(KvprocEngine*, const VideoFormat*, const ProcessingConfig*) {
  return KVPROC_E_HANDLE;
}
int32_t Kvproc_SetInputFormat(KvprocEngine*, const VideoFormat*) { return KVPROC_E_HANDLE; }
int32_t Kvproc_Receive(KvprocEngine*, const BufferDescriptor*) { return KVPROC_E_HANDLE; }
int32_t Kvproc_PushMarker(KvprocEngine*, void*, const int64_t*) { return KVPROC_E_HANDLE; }
void Kvproc_BeginFlush(KvprocEngine*) {}
void Kvproc_EndFlush(KvprocEngine*) {}
void Kvproc_Reset(KvprocEngine*) {}
void Kvproc_Drain(KvprocEngine*) {}
void Kvproc_Destroy(KvprocEngine*) {}
int32_t Kvproc_ValidateFormat(const VideoFormat* format) {
  return format ? KVPROC_OK : KVPROC_E_HANDLE;
}
