// The trace switches of the player, set from the developer console: bit 0
// traces animations, bit 1 actions. Their traces are logged at message
// level; some warnings of actions and animations are only logged while
// their bit is set.
#pragma once

#include <cstdint>

extern int32_t g_traceFlags;

enum TTraceFlagEnum : int32_t
{
    eTraceAnimations = 1,
    eTraceActions = 2
};

inline bool IsTracing(TTraceFlagEnum flag)
{
    return (g_traceFlags & flag) != 0;
}
