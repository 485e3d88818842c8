/*
 * Stores the failure code, then writes at most one log line, taking the reason from the caller or
 * else from the code's fixed meaning.
 */
#include "engine/base/stage_failure.h"

#include <windows.h>

#include "engine/log/logger.h"

namespace {

const wchar_t* CodeMeaning(int32_t code) {
  switch (code) {
    case KVPROC_E_MEMORY: return L"no memory for the frame or for the stage's working buffers";
    case KVPROC_E_PROCESS: return L"its processing library refused the picture";
    case KVPROC_E_INVALID: return L"the picture's layout is not one it takes";
    case KVPROC_E_HANDLE: return L"a record it needs is missing";
    default: return L"it failed";
  }
}

}  // namespace

const wchar_t* PixelCodeName(int32_t code) {
  static const wchar_t* const kNames[] = {
      L"?",     L"YUY2",   L"UYVY", L"YV12", L"NV12", L"IYUV", L"I420", L"RGB32", L"ARGB32",
      L"RGB24", L"RGB565", L"RGB1", L"RGB4", L"RGB8", L"HDYC", L"Y800", L"RGB555"};
  // The code indexes the table directly: 3 gives YV12 and 16 gives RGB555, while 0, negative codes
  // and 17 upwards give the question mark.
  return code > 0 && code < int32_t(sizeof kNames / sizeof kNames[0]) ? kNames[code] : kNames[0];
}

const wchar_t* ConversionFailure(int32_t fromPixelCode) {
  thread_local wchar_t text[64];
  // wsprintfW is told no buffer size. The longest names have six letters, which makes 40
  // characters and a terminator, within the 64.
  wsprintfW(text, L"the colour conversion from %s failed", PixelCodeName(fromPixelCode));
  return text;
}

void Stage_Fail(KvprocEngine* engine, int32_t code, const wchar_t* stage, const VideoFormat* format,
                const wchar_t* what) {
  if (code == KVPROC_OK || !engine) return;
  // Read before the store below, after which a first failure would look like a later one.
  const bool first = engine->stageError.load() == KVPROC_OK;
  Engine_SetStageError(engine, code);
  if (!first || code == KVPROC_E_FLUSHING) return;
  if (!what) what = CodeMeaning(code);
  if (format)
    g_engineLogger.Log(2, L"%s%s could not make a %dx%d %s frame: %s (%d)", kModuleLinePrefix,
                       stage, int(format->width), int(format->height),
                       PixelCodeName(format->pixelCode), what, int(code));
  else
    g_engineLogger.Log(2, L"%s%s: %s (%d)", kModuleLinePrefix, stage, what, int(code));
}
