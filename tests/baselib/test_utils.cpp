/*
 * Checks the timer, temporary file, text parsing and byte order helpers. The timer tests create a
 * test clock before any timer and advance it by hand, so elapsed times are exact and nothing
 * waits. The temporary file test follows one life cycle from registering a name to removing the
 * directory. The parser tests also fix what unusable text leaves behind: -1 for numbers, an
 * untouched output argument for sizes and colours.
 */
#include "baselib/clock.h"
#include "baselib/utils.h"

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/ffile.h>

#include <sys/stat.h>

TEST(Timer, MeasuresAndShiftsOnTheTestClock)
{
    TTestClock clock;
    TTimer timer;
    EXPECT_EQ(timer.GetTime(), 0);
    clock.Advance(120);
    EXPECT_EQ(timer.GetTime(), 120);
    // The adjustment moves the start time, so a negative value lengthens the elapsed time: 120 +
    // 500 = 620.
    timer.AdjustTimer(-500);
    EXPECT_EQ(timer.GetTime(), 620);
    EXPECT_EQ(timer.SetTime(), clock.Now());
    EXPECT_EQ(timer.GetTime(), 0);
    TTimer fresh;
    fresh.AdjustTimer(1000);
    EXPECT_EQ(fresh.GetTime(), -1000);
    TTimer copy = timer;
    clock.Advance(7);
    EXPECT_EQ(copy.GetTime(), 7);
}

TEST(Timer, SavegameRestoreContinuesFromStoredTime)
{
    TTestClock clock;
    TTimer timer;
    clock.Advance(3000);
    const int64_t stored = timer.GetTime();
    clock.Advance(100000);  // the game is loaded much later
    TTimer restored;
    restored.SetTime();
    // SetTime has just restarted the timer at the moment of loading, so the 100000 in between does
    // not count. Moving the start back by the stored 3000 makes the timer go on from there.
    restored.AdjustTimer(static_cast<long>(-stored));
    EXPECT_EQ(restored.GetTime(), 3000);
}

TEST(TempFile, PrivateDirectoryAndDeletion)
{
    const wxFileName a = TTempFile::AddTempFile("qtp_savepic1", "webp");
    const wxFileName b = TTempFile::AddTempFile("qtp_savepic1", "webp");
    ASSERT_TRUE(a.IsOk());
    EXPECT_EQ(a.GetFullPath(), b.GetFullPath());
    EXPECT_EQ(a.GetFullName(), "qtp_savepic1.webp");
    EXPECT_FALSE(wxFileExists(a.GetFullPath()));  // not created

    const wxString dir = TTempFile::GetDirectory();
    EXPECT_EQ(a.GetPath(), dir);
    struct stat st{};
    ASSERT_EQ(stat(dir.utf8_string().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The temporary wxFFile closes at the end of this statement, so the text is written out before
    // the file is checked and deleted.
    wxFFile(a.GetFullPath(), "w").Write("x");
    ASSERT_TRUE(wxFileExists(a.GetFullPath()));
    TTempFile::DeleteTempFiles();  // the second, missing copy is passed over
    EXPECT_FALSE(wxFileExists(a.GetFullPath()));

    TTempFile::CleanUp();
    EXPECT_FALSE(wxDirExists(dir));
    EXPECT_TRUE(TTempFile::GetDirectory().empty());
}

TEST(TextParsers, NumbersWithMinusOnePreset)
{
    struct Case { const char* text; long value; };
    const Case cases[] = {{"", -1}, {"abc", -1}, {"12abc", 12}, {"-7", -7}, {"  +42", 42},
                          {"99999999999999999999999", -1}, {"0", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(strToLong(c.text), c.value) << c.text;
    // 4294967297 is 2^32 + 1, so the low 32 bits leave 1.
    EXPECT_EQ(strtoint("4294967297"), 1);  // truncated to 32 bits
    EXPECT_FLOAT_EQ(strToFloat("1.5x"), 1.5f);
    EXPECT_FLOAT_EQ(strToFloat("abc"), -1.0f);
}

TEST(TextParsers, SizeAcceptsOnlyDigitsXDigits)
{
    struct Case { const char* text; bool ok; int w, h; };
    const Case cases[] = {
        {"1024x768", true, 1024, 768}, {"0800x0600", true, 800, 600},
        {"1024X768", false, 0, 0},     {"1024x", false, 0, 0},
        {"x768", false, 0, 0},         {"1024 x 768", false, 0, 0},
        {"+1024x768", false, 0, 0},    {"", false, 0, 0},
        {"10x20x30", false, 0, 0},     {"99999999999999999999x1", false, 0, 0},
        // A number that fits a long but not an int is no size either (it
        // would come out cut, even negative).
        {"2147483647x1", true, 2147483647, 1}, {"2147483648x1", false, 0, 0},
        {"1x99999999999", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // The odd starting size shows that a refused text writes neither width nor height, not
        // even after a valid first number.
        wxSize size(-3, -4);
        EXPECT_EQ(ConvertStringToSize(c.text, size), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(size, wxSize(c.w, c.h)) << c.text;
        else
            EXPECT_EQ(size, wxSize(-3, -4)) << c.text;
    }
}

TEST(TextParsers, HexColour)
{
    TColour c;
    EXPECT_TRUE(ConvertHexStringToColor("ff8000", c));
    // Six digits carry no alpha, so it is set to 255.
    EXPECT_EQ(c, (TColour{255, 128, 0, 255}));
    TColour d;
    EXPECT_TRUE(ConvertHexStringToColor("FF8000", d));
    EXPECT_EQ(d, c);
    for (const char* bad : {"#ff8000", "ff800", "ff80001", "gg0000", ""})
    {
        TColour e{1, 2, 3, 4};
        EXPECT_FALSE(ConvertHexStringToColor(bad, e)) << bad;
        EXPECT_EQ(e, (TColour{1, 2, 3, 4})) << bad;
    }
}

TEST(ByteStreams, BigEndianSignedWidening)
{
    const unsigned char v256[4] = {0, 0, 1, 0};
    const unsigned char minus1[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const unsigned char top[4] = {0x80, 0, 0, 0};
    EXPECT_EQ(ByteStreamToLong(v256), 256);
    EXPECT_EQ(ByteStreamToLong(minus1), -1);
    EXPECT_EQ(ByteStreamToLong(top), -2147483648L);
    EXPECT_EQ(ByteStreamToULong(v256), 256u);
    // The four bytes are read as a signed 32-bit number and then widened, so a set top bit fills
    // the upper half even in the unsigned result. The expected value needs a 64-bit unsigned long.
    EXPECT_EQ(ByteStreamToULong(top), 0xFFFFFFFF80000000ul);
    EXPECT_EQ(GetLargestFreeHeapBlock(), -1);
}
