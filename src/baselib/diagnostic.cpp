/*
 * Collects memory use per named phase and timings per frame in static tables. A region stores the
 * resident size at its start, CloseRegion turns that into a difference, and the two End methods
 * put it into the fixed-memory list. Frame counters are written into the record at the current
 * position until the frame-time counter is set, which moves on to the next record. Memory figures
 * come through a replaceable reader, and times come from TClock relative to the first tick.
 */
#include "baselib/diagnostic.h"

#include "baselib/clock.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
constexpr int64_t kRegionThreshold = 1048576;

// Reads a small text file whole; false when it cannot be opened.
bool ReadSmallFile(const std::string& path, std::string& text)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    text.clear();
    size_t got;
    // Reads until nothing more comes instead of asking for the size, because files under /proc
    // report a size of 0. The loop also stops once the text has reached 1 MiB.
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, got);
    fclose(file);
    return true;
}

// The unsigned decimal number at `text`; false when there is none or it
// does not fit.
bool ParseCount(const char* text, int64_t& value)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text < '0' || *text > '9')
        return false;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        // Refuses before the multiplication could overflow. The largest value let through,
        // 922337203685477579, gives at most 9223372036854775799, just under INT64_MAX; the few
        // numbers above that are refused as well.
        if (v > (INT64_MAX - 9) / 10)
            return false;
        v = v * 10 + (*text - '0');
    }
    value = v;
    return true;
}

int64_t Multiply(int64_t count, int64_t unit)
{
    // Zero means "unknown" to the callers. The unit is tested too because sysconf returns -1 on
    // failure, and the division finds an overflow without causing one.
    if (count <= 0 || unit <= 0 || count > INT64_MAX / unit)
        return 0;
    return count * unit;
}
}

TProcMemoryReader::TProcMemoryReader(const char* statmPath, const char* meminfoPath)
    : m_statmPath(statmPath), m_meminfoPath(meminfoPath)
{
}

int64_t TProcMemoryReader::ResidentBytes() const
{
    // "size resident shared text lib data dt", counted in pages.
    std::string text;
    if (!ReadSmallFile(m_statmPath, text))
        return 0;
    const char* p = text.c_str();
    int64_t size = 0;
    int64_t resident = 0;
    if (!ParseCount(p, size))
        return 0;
    // ParseCount does not move the caller's pointer, so the first field is skipped by hand. For
    // "5000 1200 ..." and pages of 4096 bytes the result is 1200 * 4096 = 4915200.
    p += strspn(p, " \t");
    p += strspn(p, "0123456789");
    if (!ParseCount(p, resident))
        return 0;
    return Multiply(resident, sysconf(_SC_PAGESIZE));
}

int64_t TProcMemoryReader::FreeBytes() const
{
    std::string text;
    if (!ReadSmallFile(m_meminfoPath, text))
        return 0;
    static const char kKey[] = "MemFree:";
    size_t at = 0;
    while (at < text.size())
    {
        // The key is compared only at the start of a line, so the same text further along a line
        // does not match. "MemFree: 2048 kB" gives 2097152.
        if (text.compare(at, sizeof(kKey) - 1, kKey) == 0)
        {
            int64_t kib = 0;
            if (!ParseCount(text.c_str() + at + sizeof(kKey) - 1, kib))
                return 0;
            return Multiply(kib, 1024);
        }
        const size_t end = text.find('\n', at);
        // A last line without a line end finishes the search, and the result is 0.
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------

std::vector<TDiagnostic::TFixedMemory> TDiagnostic::s_fixed;
wxString TDiagnostic::s_section;
int64_t TDiagnostic::s_regionBegin = 0;
bool TDiagnostic::s_regionOpen = false;
std::array<TDiagnostic::TFrameRecord, TDiagnostic::kFrameCount> TDiagnostic::s_frames{};
int TDiagnostic::s_framePosition = 0;
std::unique_ptr<TMemoryStatReader> TDiagnostic::s_reader;
int64_t TDiagnostic::s_tickBase = -1;

const TMemoryStatReader& TDiagnostic::Reader()
{
    // The default reader is made on first use, which is also how a null passed to SetMemoryReader
    // brings /proc back.
    if (!s_reader)
        s_reader = std::make_unique<TProcMemoryReader>();
    return *s_reader;
}

void TDiagnostic::SetMemoryReader(std::unique_ptr<TMemoryStatReader> reader)
{
    s_reader = std::move(reader);
}

int64_t TDiagnostic::GetProcessMem()
{
    return Reader().ResidentBytes();
}

int64_t TDiagnostic::FreeMemory()
{
    return Reader().FreeBytes();
}

TDiagnostic::TFixedMemory* TDiagnostic::Find(const wxString& name)
{
    // AddFixedMemory and EndFixedRegion can append a name twice, and then the earliest entry wins.
    // The pointer holds only until the list grows.
    for (TFixedMemory& entry : s_fixed)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

void TDiagnostic::BeginFixedRegion(const wxString& name)
{
    // Regions do not nest: a second begin overwrites the start size and name of the first.
    s_regionBegin = GetProcessMem();
    s_section = name;
    s_regionOpen = true;
}

bool TDiagnostic::CloseRegion(int64_t& difference)
{
    // The state is copied and reset before any return, so a failed measurement cannot leave a
    // region open for the next End call.
    const bool wasOpen = s_regionOpen;
    const int64_t begin = s_regionBegin;
    s_regionOpen = false;
    s_regionBegin = 0;
    if (!wasOpen)
        return false;
    // A resident size of 0 means it could not be read: the difference
    // would be the whole process, not the region.
    const int64_t now = GetProcessMem();
    if (begin <= 0 || now <= 0)
        return false;
    difference = now - begin;
    return true;
}

void TDiagnostic::EndFixedRegion()
{
    int64_t difference = 0;
    // Memory given back counts as well: a drop of 3 MiB is stored as -3145728, while a change of
    // 1000 bytes is dropped.
    if (CloseRegion(difference) && (difference <= -kRegionThreshold || difference >= kRegionThreshold))
        s_fixed.push_back(TFixedMemory{difference, s_section});
    // Cleared only now because the new entry takes its name from here.
    s_section.clear();
}

void TDiagnostic::EndAddFixedRegion()
{
    int64_t difference = 0;
    if (CloseRegion(difference))
        AddToPart(s_section, difference);
    s_section.clear();
}

void TDiagnostic::ClampNegativeFixedMemory()
{
    for (TFixedMemory& entry : s_fixed)
        if (entry.bytes < 0)
            entry.bytes = 1;
}

void TDiagnostic::AddFixedMemory(int64_t bytes, const wxString& name)
{
    s_fixed.push_back(TFixedMemory{bytes, name});
}

void TDiagnostic::AddToPart(const wxString& name, int64_t bytes)
{
    if (TFixedMemory* entry = Find(name))
        entry->bytes += bytes;
    else
        s_fixed.push_back(TFixedMemory{bytes, name});
}

void TDiagnostic::RemoveFromPart(const wxString& name, int64_t bytes)
{
    // The amount may fall below zero, and an entry that reaches zero stays in the list.
    if (TFixedMemory* entry = Find(name))
        entry->bytes -= bytes;
}

uint64_t TDiagnostic::Ticks()
{
    const int64_t now = TClock::NowMs();
    // The first call sets the base and so returns 0. A clock that steps back behind the base also
    // gives 0 instead of wrapping to a huge unsigned value.
    if (s_tickBase < 0)
        s_tickBase = now;
    return now > s_tickBase ? static_cast<uint64_t>(now - s_tickBase) : 0;
}

void TDiagnostic::CloseFrame()
{
    ++s_framePosition;
    // When position 1199 closes, records 900 to 1199 move to 0 to 299, the rest is zeroed and
    // writing goes on at 300. This keeps the position a valid index for the callers, which do not
    // check it.
    if (s_framePosition >= kFrameCount)
    {
        std::copy(s_frames.end() - kFramesKept, s_frames.end(), s_frames.begin());
        std::fill(s_frames.begin() + kFramesKept, s_frames.end(), TFrameRecord{});
        s_framePosition = kFramesKept;
    }
    s_frames[s_framePosition][2] = 0;
}

void TDiagnostic::BeginFrameStat(int counter)
{
    if (counter < 0 || counter >= kCounters)
        return;
    // The start tick sits in the slot that later receives the duration, so until the matching end
    // the slot holds a time and not a length.
    s_frames[s_framePosition][counter] = Ticks();
}

void TDiagnostic::EndFrameStat(int counter)
{
    if (counter < 0 || counter >= kCounters)
        return;
    const uint64_t now = Ticks();
    uint64_t& value = s_frames[s_framePosition][counter];
    // Begin and end must fall in the same frame record: started at tick 5000 and ended at 5016,
    // the slot becomes 16. The value is written before CloseFrame, which may move the records.
    value = now > value ? now - value : 0;
    if (counter == kFrameTimeCounter)
        CloseFrame();
}

void TDiagnostic::FrameStat(int counter, uint64_t value)
{
    if (counter < 0 || counter >= kCounters)
        return;
    s_frames[s_framePosition][counter] = value;
    if (counter == kFrameTimeCounter)
        CloseFrame();
}

void TDiagnostic::ResetForTests()
{
    s_fixed.clear();
    s_section.clear();
    s_regionBegin = 0;
    s_regionOpen = false;
    s_frames.fill(TFrameRecord{});
    s_framePosition = 0;
    s_reader.reset();
    // The next tick becomes the new base, so times start from 0 again.
    s_tickBase = -1;
}
