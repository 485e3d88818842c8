#include "engine/log/logger.h"

// Constructed by the module's static initialisers, destroyed when it unloads.
Logger g_engineLogger(L"\\Loka\\tvx\\", L"kvproc.log");
