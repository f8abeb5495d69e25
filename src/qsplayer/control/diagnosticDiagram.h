// The developer's memory and frame diagram, drawn over the frame.
//
// Left, a column of the resident memory: one bar per fixed-memory entry of
// TDiagnostic (and one for the Lua state's memory), each with a legend box
// and a label, and below it the resident size, the part no entry explains
// and the number of running actions. Right, a column of the atlas pages'
// memory: what is used, what the sprite cache holds unused and in use, with
// its labels. Along the bottom, one pixel column per recorded frame: the
// frame time in a colour by its length (times of 401 ms and more printed
// above), counter 2 upwards and counter 0 downwards in red.
//
// It draws with the process's renderer in window coordinates (the master
// control's own paint area) and prints with font 0 of the master control's
// font manager. The Lua memory and the running-action count come from
// replaceable sources, so a test can set them. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

class TMasterControl;

class TDiagnosticDiagram
{
public:
    using TLuaMemorySource = std::function<int64_t()>;
    using TActionCountSource = std::function<int()>;

    static void DrawDiagram(TMasterControl& master);

    // Bytes the Lua state uses; by default the collector's count of the
    // process's state (0 without one). Null restores the default.
    static void SetLuaMemorySource(TLuaMemorySource source);
    // The number of running actions; by default the player's running
    // actions are counted. Null restores the default.
    static void SetActionCountSource(TActionCountSource source);
};
