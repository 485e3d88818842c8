// The console window that the AI stage may open for its per-frame timing.
//
// Only a console this module opened is ever released: freeing the process's
// console unconditionally would take a console host's own window away.
#pragma once

// Called by the code that allocated the console.
void Engine_NotePerformanceConsoleOpened();
// Detaches the console again when this module opened it; otherwise nothing.
void Engine_ClosePerformanceConsole();
