/*
 * Checks two parts of the diagnostics with figures the tests control: memory regions, whose size
 * is the resident size at the end minus that at the start, and a ring of per-frame counters. The
 * fixture's `resident` is read through a pointer by the fake reader, so a test changes it between
 * begin and end to set a region's size. The recorded list and the open region are static state
 * shared by the tests, hence the resets. The last test runs the process reader on real and on
 * written files.
 */
#include "baselib/clock.h"
#include "baselib/diagnostic.h"
#include "baselib/file_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
// Memory figures set by the test.
struct TFakeMemory : TMemoryStatReader
{
    int64_t* resident;
    explicit TFakeMemory(int64_t* r) : resident(r) {}
    int64_t ResidentBytes() const override { return *resident; }
    int64_t FreeBytes() const override { return 7 * 1048576; }
};

class Diagnostic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDiagnostic::ResetForTests();
        TDiagnostic::SetMemoryReader(std::make_unique<TFakeMemory>(&resident));
    }
    void TearDown() override { TDiagnostic::ResetForTests(); }

    // Opens a region, moves the resident size by `change` and closes it.
    void Region(const wxString& name, int64_t change, bool add = false)
    {
        TDiagnostic::BeginFixedRegion(name);
        resident += change;
        if (add)
            TDiagnostic::EndAddFixedRegion();
        else
            TDiagnostic::EndFixedRegion();
    }

    // Starts well above zero, because a size of 0 counts as unreadable and the negative changes
    // must not reach it.
    int64_t resident = 64 * int64_t(1048576);
};
}

TEST_F(Diagnostic, RegionRecordsChangesOfAtLeastOneMebibyteEitherWay)
{
    const struct
    {
        int64_t change;
        bool recorded;
    } cases[] = {
        {1048575, false},
        {1048576, true},
        {-1048575, false},
        {-1048576, true},
        {0, false},
        {int64_t(5) << 30, true},  // 5 GiB: beyond 32 bits
    };
    // `resident` is not reset between cases; the first four changes cancel out, so the last case
    // starts at 64 MiB again.
    for (const auto& c : cases)
    {
        TDiagnostic::ResetForTests();
        TDiagnostic::SetMemoryReader(std::make_unique<TFakeMemory>(&resident));
        Region("Struktur", c.change);
        SCOPED_TRACE(c.change);
        ASSERT_EQ(TDiagnostic::GetFixedMemory().size(), c.recorded ? 1u : 0u);
        if (c.recorded)
        {
            // Cut to 32 bits, 5 GiB would become 1 GiB and still be recorded; only this comparison
            // shows it.
            EXPECT_EQ(TDiagnostic::GetFixedMemory()[0].bytes, c.change);
            EXPECT_EQ(TDiagnostic::GetFixedMemory()[0].name, "Struktur");
        }
        EXPECT_TRUE(TDiagnostic::GetOpenRegion().empty());
    }
}

TEST_F(Diagnostic, RegionEndWithoutOpenRegionOrReadableSizeRecordsNothing)
{
    Region("GL Window", 4 * 1048576);
    resident += 8 * 1048576;
    // The size is now 12 MiB above the closed region's start, so an end that still used that start
    // would add an entry.
    TDiagnostic::EndFixedRegion();  // nothing open any more
    TDiagnostic::EndAddFixedRegion();
    ASSERT_EQ(TDiagnostic::GetFixedMemory().size(), 1u);

    // A resident size that cannot be read (0) at either end gives no figure.
    resident = 0;
    // Taken as plain differences, these two regions would give +50 MiB and -50 MiB, both over the
    // threshold.
    Region("unreadable start", 50 * 1048576);
    TDiagnostic::BeginFixedRegion("unreadable end");
    resident = 0;
    TDiagnostic::EndFixedRegion();
    EXPECT_EQ(TDiagnostic::GetFixedMemory().size(), 1u);
}

TEST_F(Diagnostic, PartsAddUpByName)
{
    // Always appends, even when the name exists: the later 10 bytes become entry 2, while the 4
    // bytes join entry 0.
    TDiagnostic::AddFixedMemory(2048 * 2048 * 4, "Texture Memory");
    TDiagnostic::AddToPart("Sprites", 100);      // new name: appended
    TDiagnostic::AddToPart("Texture Memory", 4);  // first entry of the name
    TDiagnostic::AddFixedMemory(10, "Texture Memory");
    TDiagnostic::RemoveFromPart("Sprites", 30);
    TDiagnostic::RemoveFromPart("Unknown", 30);  // nothing
    Region("Sprites", 5, true);                    // added below the threshold
    Region("Fonts", -6, true);                     // appended, negative kept

    const auto& list = TDiagnostic::GetFixedMemory();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].name, "Texture Memory");
    EXPECT_EQ(list[0].bytes, 2048 * 2048 * 4 + 4);
    EXPECT_EQ(list[1].name, "Sprites");
    // 100 - 30 + 5: adding to a part has no 1 MiB threshold.
    EXPECT_EQ(list[1].bytes, 75);
    EXPECT_EQ(list[2].bytes, 10);
    EXPECT_EQ(list[3].name, "Fonts");
    EXPECT_EQ(list[3].bytes, -6);
}

TEST_F(Diagnostic, FrameRingKeepsTheNewest300WhenFull)
{
    TTestClock clock;
    TDiagnostic::ResetForTests();
    // As the renderer's frame start does it: end the previous frame, begin
    // the next. Frame k lasts k % 97 + 1 ms.
    TDiagnostic::BeginFrameStat(3);
    for (int k = 0; k < 1200; ++k)
    {
        // Counter 3 must end last: writing it completes the record and moves on, so a counter
        // written later would land in the next frame.
        TDiagnostic::FrameStat(2, 99);
        TDiagnostic::BeginFrameStat(0);
        clock.Advance(k % 97 + 1);
        TDiagnostic::EndFrameStat(0);
        TDiagnostic::EndFrameStat(3);
        TDiagnostic::BeginFrameStat(3);
    }
    // The 1200th frame fills the ring; the newest 300 move to the front and the rest is cleared.
    // Index 0 then holds frame 900, which lasted 900 % 97 + 1 = 28 ms.
    EXPECT_EQ(TDiagnostic::GetFramePosition(), 300);
    const auto& frames = TDiagnostic::GetFrames();
    for (int i = 0; i < 300; ++i)
    {
        const uint64_t expected = (900 + i) % 97 + 1;
        ASSERT_EQ(frames[i][3], expected) << i;
        ASSERT_EQ(frames[i][0], expected) << i;
        ASSERT_EQ(frames[i][2], 99u) << i;
    }
    // The new current record holds only the frame's begin tick.
    EXPECT_EQ(frames[300][0], 0u);
    EXPECT_EQ(frames[300][2], 0u);
    for (int i = 301; i < 1200; ++i)
        ASSERT_EQ(frames[i], TDiagnostic::TFrameRecord{}) << i;

    TDiagnostic::EndFrameStat(7);  // no such counter: ignored
    TDiagnostic::FrameStat(3, 42);
    EXPECT_EQ(TDiagnostic::GetFramePosition(), 301);
    EXPECT_EQ(frames[300][3], 42u);
}

TEST(ProcMemoryReader, ReadsThisProcessAndGivesZeroOnFailure)
{
    TProcMemoryReader proc;
    EXPECT_GT(proc.ResidentBytes(), 0);
    EXPECT_GT(proc.FreeBytes(), 0);

    filetest::TempDir dir("qvdiag");
    const std::string statm = dir.Path("statm");
    const std::string meminfo = dir.Path("meminfo");
    const auto write = [](const std::string& path, const std::string& text) {
        filetest::WriteFile(path, filetest::Bytes(text.begin(), text.end()));
    };
    write(statm, "1000 250 3 4 0 5 0\n");
    write(meminfo, "MemTotal:  900 kB\nMemFree:   123 kB\nMemAvailable: 5 kB\n");
    TProcMemoryReader fixture(statm.c_str(), meminfo.c_str());
    EXPECT_EQ(fixture.ResidentBytes(), 250 * sysconf(_SC_PAGESIZE));
    // The figure comes from MemFree, not MemAvailable, with a kB of 1024 bytes: 125952.
    EXPECT_EQ(fixture.FreeBytes(), 123 * 1024);

    // The same reader sees each rewritten file, so nothing is kept between calls. In the last text
    // the second field is fine, but the overflowing first one still makes the reading fail.
    for (const char* broken : {"", "1000", "1000 x", "99999999999999999999999 5"})
    {
        write(statm, broken);
        EXPECT_EQ(fixture.ResidentBytes(), 0) << broken;
    }
    write(meminfo, "MemTotal: 900 kB\nMemFree: none\n");
    EXPECT_EQ(fixture.FreeBytes(), 0);
    TProcMemoryReader missing((dir.Root() + "/none").c_str(), (dir.Root() + "/none").c_str());
    EXPECT_EQ(missing.ResidentBytes(), 0);
    EXPECT_EQ(missing.FreeBytes(), 0);
}
