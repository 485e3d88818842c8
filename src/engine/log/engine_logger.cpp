#include "engine/log/logger.h"

// Constructed by the module's static initialisers, destroyed when it unloads;
// the file itself opens at the first line.
Logger g_engineLogger(L"\\Loka\\tvx\\", L"kvproc.log");
