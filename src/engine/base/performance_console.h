// The console window that the AI stage may open for its per-frame timing.
//
// Only a console this module opened is ever released: freeing the process's
// console unconditionally would take a console host's own window away.
#pragma once

// Called by the code that allocated the console, with a handle of its own on
// the console's screen buffer (closed when the console is released).
void Engine_NotePerformanceConsoleOpened(void* output);
// That handle while the console this module opened is there; else null.
void* Engine_PerformanceConsoleOutput();
// Detaches the console again when this module opened it; otherwise nothing.
void Engine_ClosePerformanceConsole();
