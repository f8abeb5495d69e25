/*
 * Defines the shared trace mask, zero at start, so IsTracing is false.
 */
#include "qsplayer/objects/traceFlags.h"

int32_t g_traceFlags = 0;
