// Logging facade, geometry stand-ins, byte-order helpers, clock, signals.
#include "baselib/byteorder.h"
#include "baselib/clock.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/signalslot.h"

#include <gtest/gtest.h>

#include <climits>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

TEST(Log, RecordsCarryLevelSourceAndFunction)
{
    TLogCapture capture;
    // The record holds the finished text, with the arguments already filled in, not the format
    // string.
    QLOG_ERROR("Font '%s' (id: %d) does not have a single character.", "Big", 7);
    QLOG_WARNING("w");
    QLOG_MESSAGE("m");
    QLOG_INFO("i");
    const auto records = capture.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].level, eLogError);
    EXPECT_EQ(records[0].message, "Font 'Big' (id: 7) does not have a single character.");
    // The file as the checkout names it, whatever folder the checkout is in.
    EXPECT_EQ(records[0].file, "tests/baselib/test_plumbing.cpp");
    EXPECT_GT(records[0].line, 0);
    // gtest compiles the body of a TEST into a method named TestBody, so the recorded function
    // name must contain that.
    EXPECT_NE(records[0].function.find("TestBody"), std::string::npos);
    EXPECT_EQ(records[1].level, eLogWarning);
    EXPECT_EQ(records[2].level, eLogMessage);
    EXPECT_EQ(records[3].level, eLogInfo);
}

TEST(Log, LevelFiltersRecords)
{
    TLogCapture capture;
    TLog::SetLevel(eLogWarning);
    QLOG_ERROR("e");
    QLOG_WARNING("w");
    QLOG_MESSAGE("m");
    QLOG_INFO("i");
    // Of four records at four levels two remain, so -1 counts records of whatever level.
    EXPECT_EQ(capture.Count(-1), 2);
}

TEST(Log, RecordsFromOtherThreadsArriveAtOnce)
{
    TLogCapture capture;
    std::thread worker([] { QLOG_WARNING("from the sound thread %d", 1); });
    worker.join();
    // No flush of the main thread's buffer: the record is already there.
    EXPECT_TRUE(capture.Has(eLogWarning, "from the sound thread 1"));
}

TEST(Log, FileTargetWritesLevelWordsThenMessage)
{
    char path[] = "/tmp/qvlogXXXXXX";
    // mkstemp writes the generated name over the X's, so path must be a writable array; remove()
    // below uses the result.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w+");
    TLogFileTarget target(f);
    // The target lives on this stack and writes to f, so the previous target has to be back in
    // place before f is closed.
    wxLog* previous = TLog::SetTarget(&target);
    // The file's time stamp has a form of its own, whatever wxLog's is.
    const wxString oldStamp = wxLog::GetTimestamp();
    wxLog::SetTimestamp("");
    QLOG_ERROR("bad %s", "thing");
    QLOG_WARNING("careful");
    QLOG_MESSAGE("Engine Version: %s", "3.7.1");
    // A text that ends in a line end (as some given texts do) is one line
    // all the same, with no empty line after it.
    QLOG_MESSAGE("Vertex shader compiled (status: %i)\n", 1);
    QLOG_ERROR("printlog: Not a shader or a program\r\n");
    // The literal is split before the last e because a hex escape takes in every hex digit that
    // follows: \x9fe would be one escape, too large for a char.
    std::thread worker([] { QLOG_INFO("%s", wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f" "e")); });
    worker.join();
    TLog::SetTarget(previous);
    wxLog::SetTimestamp(oldStamp);
    // A stream opened for update must be repositioned between writing and reading; rewind also
    // flushes what was written.
    rewind(f);
    char buf[512] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    remove(path);
    // Each line: "hh:mm:ss: ", then the level word and the message.
    std::istringstream lines(std::string(buf, n));
    std::string text;
    for (std::string line; std::getline(lines, line);)
    {
        ASSERT_TRUE(TLogFileTarget::StartsWithTimeStamp(line.c_str(), line.size())) << line;
        // Stops before the fixed positions below are read: a stamp is ten characters, as in
        // "12:34:56: ", and substr(10) throws on a shorter line.
        ASSERT_GE(line.size(), 10u);
        for (const size_t digit : {0, 1, 3, 4, 6, 7})
            EXPECT_TRUE(line[digit] >= '0' && line[digit] <= '9') << line;
        EXPECT_EQ(line.substr(8, 2), ": ") << line;
        text += line.substr(10) + "\n";
    }
    EXPECT_EQ(text, "Error: bad thing\nWarning: careful\nEngine Version: 3.7.1\nVertex shader compiled (status: 1)\n"
                    "Error: printlog: Not a shader or a program\nGr\xc3\xbc\xc3\x9f" "e\n");
}

// A line of a log is told by its start: the time stamp as the file target
// writes it, and nothing else.
TEST(Log, TimeStampIsToldFromOtherText)
{
    const std::string now = TLogFileTarget::TimeStamp().utf8_string();
    EXPECT_TRUE(TLogFileTarget::StartsWithTimeStamp(now.c_str(), now.size())) << now;
    struct TCase
    {
        const char* text;
        bool stamp;
    };
    // A stamp needs all ten characters including the closing blank, two digits per field, and hour
    // and minute in range: 23:59:59 passes, 24:00:00 and 12:60:00 do not.
    const TCase cases[] = {
        {"00:00:00: ", true},
        {"23:59:59: Error: x", true},
        {"12:34:56:", false},
        {"12:34:56 x", false},
        {" 1:02:03: ", false},
        {"1:02:03: x", false},
        {"24:00:00: ", false},
        {"12:60:00: ", false},
        {"QOR3\x01\x02", false},
        {"my notes", false},
        {"", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TLogFileTarget::StartsWithTimeStamp(c.text, std::strlen(c.text)), c.stamp) << c.text;
}

TEST(LogDeathTest, FatalEndsTheProcess)
{
    // The statement runs in a child process whose stderr must match the second argument as a
    // regular expression, so this process goes on.
    EXPECT_DEATH(QLOG_FATAL("AddXMLName failed: %s", "x"), "AddXMLName failed: x");
}

TEST(Geometry, ContainsIntersectUnionInflate)
{
    // r covers x 10 to 39 and y 20 to 59; the right edge 40 and the bottom edge 60 are outside.
    const wxRect r(10, 20, 30, 40);
    EXPECT_TRUE(RectContains(r, 10, 20));
    EXPECT_TRUE(RectContains(r, 39, 59));
    EXPECT_FALSE(RectContains(r, 40, 30));
    EXPECT_FALSE(RectContains(r, 20, 60));
    EXPECT_TRUE(RectContains(r, wxRect(15, 25, 5, 5)));
    EXPECT_FALSE(RectContains(r, wxRect(15, 25, 50, 5)));

    EXPECT_EQ(RectIntersect(r, wxRect(30, 50, 100, 100)), wxRect(30, 50, 10, 10));
    EXPECT_EQ(RectIntersect(r, wxRect(40, 20, 5, 5)), wxRect());
    EXPECT_TRUE(RectIntersects(r, wxRect(39, 59, 1, 1)));
    EXPECT_FALSE(RectIntersects(r, wxRect(40, 59, 1, 1)));      // touching edge only
    EXPECT_FALSE(RectIntersects(r, wxRect(15, 25, 0, 0)));      // no area

    EXPECT_EQ(RectUnion(r, wxRect(0, 0, 5, 5)), wxRect(0, 0, 40, 60));
    // An empty rectangle adds nothing to a union; taken as a point at 0,0 it would stretch the
    // result to 40 by 60.
    EXPECT_EQ(RectUnion(r, wxRect()), r);
    EXPECT_EQ(RectUnion(wxRect(), r), r);

    EXPECT_EQ(RectInflate(r, 2, 3), wxRect(8, 17, 34, 46));
    // The width would be 30 - 200 = -170, so it becomes 0 and x lands in the middle of r: 10 + 15
    // = 25.
    EXPECT_EQ(RectInflate(r, -100, 0), wxRect(25, 20, 0, 40));
    // Both corners count as inside, hence the extra one: 5 - 1 + 1 = 5 wide and 9 - 2 + 1 = 8
    // high.
    EXPECT_EQ(RectFromCorners(wxPoint(5, 9), wxPoint(1, 2)), wxRect(1, 2, 5, 8));

    // Rectangles anywhere in the int range (a picture placed at a script's
    // hostile position): edges are computed wide, extents saturate.
    const wxRect far(INT_MIN, INT_MIN, 0, 0);
    const wxRect wide(INT_MIN, 0, INT_MAX, 10);
    EXPECT_EQ(RectIntersect(far, r), wxRect());
    // Both right edges lie beyond INT_MAX and would overflow in int; the overlap still comes out 5
    // wide.
    EXPECT_EQ(RectIntersect(wxRect(INT_MAX, 0, 5, 5), wxRect(INT_MAX - 2, 0, 10, 10)), wxRect(INT_MAX, 0, 5, 5));
    EXPECT_FALSE(RectContains(far, INT_MIN, INT_MIN));
    EXPECT_TRUE(RectContains(wide, INT_MIN, 5));
    EXPECT_FALSE(RectContains(r, far));
    // The true width is 2^32 - 1, so the left edge is kept and the width stops at INT_MAX.
    EXPECT_EQ(RectUnion(wxRect(INT_MIN, 0, 1, 1), wxRect(INT_MAX - 1, 0, 1, 1)), wxRect(INT_MIN, 0, INT_MAX, 1));
    EXPECT_EQ(RectInflate(wide, INT_MAX, 0), wxRect(INT_MIN, 0, INT_MAX, 10));
    EXPECT_EQ(RectInflate(r, INT_MIN, 0).width, 0);
    EXPECT_EQ(RectFromCorners(wxPoint(INT_MIN, 0), wxPoint(INT_MAX, 0)), wxRect(INT_MIN, 0, INT_MAX, 1));
    EXPECT_EQ(ToRealPoint(wxPoint(3, -4)), wxRealPoint(3.0, -4.0));
}

TEST(ByteOrder, BigAndLittleEndianRoundTrip)
{
    unsigned char b[4];
    WriteBE32(b, 0x01020304u);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(ReadBE32(b), 0x01020304u);
    // The same bytes 01 02 03 04, now read with the lowest first.
    EXPECT_EQ(ReadLE32(b), 0x04030201u);
    WriteLE32(b, 0xFFFFFFFEu);
    EXPECT_EQ(b[0], 0xFE);
    EXPECT_EQ(ReadLE32s(b), -2);
    WriteBE16(b, 0xABCD);
    EXPECT_EQ(ReadBE16(b), 0xABCD);
    EXPECT_EQ(ReadLE16(b), 0xCDAB);
    WriteLE16(b, 0x1234);
    EXPECT_EQ(b[0], 0x34);
    const unsigned char neg[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(ReadBE32s(neg), -1);
}

TEST(Clock, TestClockDrivesTime)
{
    const int64_t before = TClock::NowMs();
    {
        TTestClock clock(5000);
        EXPECT_EQ(TClock::NowMs(), 5000);
        clock.Advance(250);
        EXPECT_EQ(TClock::NowMs(), 5250);
        clock.Set(10);  // a test may even move it backwards
        EXPECT_EQ(TClock::NowMs(), 10);
    }
    // The test clock is gone with its block, so real time is back; a clock still standing at 10
    // would normally fall below the first reading.
    EXPECT_GE(TClock::NowMs(), before);
}

TEST(Signals, DefaultRecordAndSlotCall)
{
    struct Receiver : TSignalSlot
    {
        void Signal(const TSignalData& in, TSignalData& out) override
        {
            // Clearing the id first makes 0 the answer for a signal the receiver does not handle,
            // as with 4105 below.
            out.id = 0;
            if (in.id == eSignalMusicVolume)
            {
                out.id = in.id;
                out.value1 = 70;
            }
        }
    } receiver;
    TSignalData request(eSignalMusicVolume), reply;
    EXPECT_EQ(reply.id, 0);
    EXPECT_EQ(reply.value1, -1);
    EXPECT_EQ(reply.value4, -1);
    EXPECT_TRUE(reply.text.empty());
    receiver.Signal(request, reply);
    EXPECT_EQ(reply.id, eSignalMusicVolume);
    EXPECT_EQ(reply.value1, 70);
    TSignalData unknown(4105), reply2;
    receiver.Signal(unknown, reply2);
    EXPECT_EQ(reply2.id, 0);
}
