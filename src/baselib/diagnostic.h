// Memory and frame diagnostics for the developer.
//
// Two kinds of numbers are collected: how much memory named start-up phases
// took (fixed regions, measured as the change of the process's resident
// memory, and blocks recorded by their owners), and how long each frame took
// (a ring of 1200 frame records of four counters; counter 3 is the frame
// time in milliseconds). The developer console's memory display draws both.
// All state is process-wide and used from the main thread only.
#pragma once

#include <wx/string.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Where the memory figures come from. The process's resident size and the
// machine's free memory, in bytes; 0 when they cannot be read.
class TMemoryStatReader
{
public:
    virtual ~TMemoryStatReader() = default;
    virtual int64_t ResidentBytes() const = 0;
    virtual int64_t FreeBytes() const = 0;
};

// Reads "/proc/self/statm" (resident pages times the page size) and
// "/proc/meminfo" (the "MemFree:" line in KiB). Other paths serve tests.
class TProcMemoryReader : public TMemoryStatReader
{
public:
    explicit TProcMemoryReader(const char* statmPath = "/proc/self/statm",
                               const char* meminfoPath = "/proc/meminfo");
    int64_t ResidentBytes() const override;
    int64_t FreeBytes() const override;

private:
    std::string m_statmPath;
    std::string m_meminfoPath;
};

class TDiagnostic
{
public:
    // One entry of the fixed-memory list.
    struct TFixedMemory
    {
        int64_t bytes;
        wxString name;
    };
    static constexpr int kFrameCount = 1200;
    // Records kept when the ring is full: the newest 300 move to the front.
    static constexpr int kFramesKept = 300;
    static constexpr int kCounters = 4;
    // The counter that holds the frame time; closing it closes the frame.
    static constexpr int kFrameTimeCounter = 3;
    using TFrameRecord = std::array<uint64_t, kCounters>;

    // --- fixed memory ---

    // Opens a region: notes the resident size now and the name.
    static void BeginFixedRegion(const wxString& name);
    // Closes the open region: a change of the resident size of at least
    // 1 MiB either way is appended as (signed difference, name). Without an
    // open region, or when the resident size could not be read at either
    // end, nothing is recorded.
    static void EndFixedRegion();
    // As EndFixedRegion, without the 1 MiB threshold, adding the difference
    // to the first entry of the region's name (appending when none exists).
    static void EndAddFixedRegion();
    static void AddFixedMemory(int64_t bytes, const wxString& name);
    // Adds to the first entry of that name; appends (bytes, name) when none.
    static void AddToPart(const wxString& name, int64_t bytes);
    // Subtracts from the first entry of that name; nothing when none.
    static void RemoveFromPart(const wxString& name, int64_t bytes);
    static const std::vector<TFixedMemory>& GetFixedMemory() { return s_fixed; }
    // Every entry with a negative amount gets the amount 1 (the memory
    // diagram draws the list that way and leaves it so).
    static void ClampNegativeFixedMemory();
    // The open region's name; empty when none is open.
    static const wxString& GetOpenRegion() { return s_section; }

    // --- frame statistics. Counters outside 0..3 are ignored. ---

    // Counter := the tick count now (milliseconds since the first tick).
    static void BeginFrameStat(int counter);
    // Counter := milliseconds since its BeginFrameStat (never negative);
    // counter 3 also closes the frame.
    static void EndFrameStat(int counter);
    // Counter := value; counter 3 also closes the frame.
    static void FrameStat(int counter, uint64_t value);
    static const std::array<TFrameRecord, kFrameCount>& GetFrames() { return s_frames; }
    // Index of the current frame's record, 0 to 1199.
    static int GetFramePosition() { return s_framePosition; }

    // --- memory figures ---

    static int64_t GetProcessMem();
    static int64_t FreeMemory();
    // Replaces the source of the memory figures; null restores /proc.
    static void SetMemoryReader(std::unique_ptr<TMemoryStatReader> reader);

    // Empties the list, closes any region, clears the frame ring and
    // restores the /proc reader.
    static void ResetForTests();

    // The memory and frame diagram over the frame (DrawDiagram) needs the
    // renderer, the fonts and the game's running actions, so it lives with
    // the master control: src/qsplayer/control/diagnosticDiagram.h.

private:
    static const TMemoryStatReader& Reader();
    static uint64_t Ticks();
    static void CloseFrame();
    static TFixedMemory* Find(const wxString& name);
    // Resident size change of the open region; false when there is none or
    // the size could not be read. Closes the region either way.
    static bool CloseRegion(int64_t& difference);

    static std::vector<TFixedMemory> s_fixed;
    static wxString s_section;
    static int64_t s_regionBegin;
    static bool s_regionOpen;
    static std::array<TFrameRecord, kFrameCount> s_frames;
    static int s_framePosition;
    static std::unique_ptr<TMemoryStatReader> s_reader;
    // Clock time of the first tick; -1 until then.
    static int64_t s_tickBase;
};
