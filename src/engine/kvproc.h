// The processing engine as the filter sees it: plain functions behind one
// opaque handle. A null handle is accepted everywhere (-1 or no action).
//
// Order of calls: Kvproc_GetDefaults when the filter is built; Kvproc_Create,
// Kvproc_SetOutput and Kvproc_SetInputFormat when streaming starts; then one
// Kvproc_Receive per input sample (0: the engine owns the sample and gives it
// back through releaseInput exactly once); Kvproc_PushMarker and
// Kvproc_EndFlush at end of stream; Kvproc_BeginFlush and Kvproc_Reset around
// a flush; Kvproc_Reset and Kvproc_Destroy at stop.
#pragma once

#include <cstdint>

#include "records/kvproc_records.h"

struct KvprocEngine;

int32_t Kvproc_GetDefaults(EngineBufferCounts* counts);
// callbacks is required; options may be null (threaded, ordinary head, no optional stages).
KvprocEngine* Kvproc_Create(const EngineCallbacks* callbacks, const EngineOptions* options);
// Resets the chain, then takes the configuration (zeros when null) and the
// output format (kept when null).
int32_t Kvproc_SetOutput(KvprocEngine* engine, const VideoFormat* output,
                         const ProcessingConfig* config);
// Drains the chain when a format is in force, then takes the new one.
int32_t Kvproc_SetInputFormat(KvprocEngine* engine, const VideoFormat* input);
int32_t Kvproc_Receive(KvprocEngine* engine, const BufferDescriptor* input);
// The error the next Kvproc_Receive would report: a pending delivery error
// first, then a pending stage error; 0 when none.
int32_t Kvproc_GetError(KvprocEngine* engine);
// An end-of-stream marker; markerDone(user, data, time) follows once it has
// passed the chain. time may be null.
int32_t Kvproc_PushMarker(KvprocEngine* engine, void* data, const int64_t* time);
void Kvproc_BeginFlush(KvprocEngine* engine);
// Returns once every stage has finished what it was handed.
void Kvproc_EndFlush(KvprocEngine* engine);
void Kvproc_Reset(KvprocEngine* engine);
void Kvproc_Drain(KvprocEngine* engine);
void Kvproc_Destroy(KvprocEngine* engine);
// 0 valid, -1 null, -2 invalid.
int32_t Kvproc_ValidateFormat(const VideoFormat* format);
