// Work in a child process within bounds: what the child writes comes back
// when it exits; a crash, endless work, a memory hunger, a flood of output
// and a child that waits for ever each end the child (never the test
// process) and are told apart; the child's log records reach neither the
// log nor the log file.
#include "modellib/importProcess.h"

#include "baselib/file_test_support.h"
#include "baselib/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <vector>

using namespace modellib;

namespace
{
// Small bounds, so that the cases end soon.
TChildLimits TestLimits()
{
    TChildLimits limits;
    limits.cpuSeconds = 0.3;
    limits.memoryBytes = size_t(64) << 20;
    limits.outputBytes = size_t(1) << 20;
    limits.waitSeconds = 2;
    return limits;
}

volatile int* volatile g_nowhere = nullptr;

int Recurse(int depth)
{
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return frame[0];
    return Recurse(depth + 1) + frame[0];
}

// Touches 1 MB blocks until `total` bytes; 7 when an allocation fails.
int Touch(size_t total)
{
    std::vector<char*> blocks;
    try
    {
        for (size_t got = 0; got < total; got += 1 << 20)
        {
            blocks.push_back(new char[1 << 20]);
            std::memset(blocks.back(), 1, 1 << 20);
        }
    }
    catch (const std::bad_alloc&)
    {
        return 7;
    }
    for (char* block : blocks)
        delete[] block;
    return 0;
}
} // namespace

TEST(ImportProcess, WhatTheChildWritesComesBackWhenItExits)
{
    const TChildLimits limits = TestLimits();
    const TChildOutcome outcome = RunInChildProcess(
        [](int out) {
            const std::string text = "hello from the child";
            return WriteAll(out, text.data(), text.size()) ? 0 : 9;
        },
        limits);
    EXPECT_EQ(outcome.end, TChildEnd::eExited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, "hello from the child");
    EXPECT_EQ(DescribeChildEnd(outcome, limits), "");

    // Output in many pieces, more than the pipe holds at once.
    const TChildOutcome large = RunInChildProcess(
        [](int out) {
            const std::string piece(1000, 'x');
            for (int i = 0; i < 900; ++i)
                if (!WriteAll(out, piece.data(), piece.size()))
                    return 9;
            return 0;
        },
        limits);
    EXPECT_EQ(large.end, TChildEnd::eExited);
    EXPECT_EQ(large.output, std::string(900000, 'x'));

    // A peak measured above the child's start.
    const TChildOutcome touched = RunInChildProcess([](int) { return Touch(size_t(32) << 20); }, limits);
    EXPECT_EQ(touched.end, TChildEnd::eExited);
    EXPECT_EQ(touched.exitCode, 0);
    EXPECT_GE(touched.peakBytes, size_t(32) << 20);
    EXPECT_LE(touched.peakBytes, limits.memoryBytes);
}

TEST(ImportProcess, EachWayAChildGoesWrongEndsOnlyTheChild)
{
    const TChildLimits limits = TestLimits();
    const struct
    {
        const char* what;
        std::function<int(int)> work;
        std::vector<TChildEnd> ends; // what may be seen
        int exitCode;                // for an exit
        const char* told;            // the start of the description
    } cases[] = {
        {"exit code 3", [](int) { return 3; }, {TChildEnd::eExited}, 3, "the importer failed (exit code 3)"},
        {"an exception", [](int) -> int { throw std::runtime_error("no"); }, {TChildEnd::eExited}, 1,
         "the importer failed (exit code 1)"},
        {"a null dereference", [](int) { return *g_nowhere = 1; }, {TChildEnd::eCrashed}, -1,
         "the importer crashed (signal "},
        {"a stack overflow", [](int) { return Recurse(0); }, {TChildEnd::eCrashed}, -1,
         "the importer crashed (signal "},
        {"endless work",
         [](int) {
             for (volatile unsigned long i = 0;; ++i)
             {
             }
             return 0;
         },
         {TChildEnd::eOverCpu}, -1, "reading it takes more than 0.3 s of processor time"},
        // The address space limit turns the hunger into a failed allocation
        // where it applies (not under the sanitizers).
        {"a memory hunger", [](int) { return Touch(size_t(1) << 30); }, {TChildEnd::eOverMemory, TChildEnd::eExited},
         7, nullptr},
        {"a flood of output",
         [](int out) {
             const std::string piece(65536, 'y');
             for (;;)
                 if (!WriteAll(out, piece.data(), piece.size()))
                     return 9;
         },
         {TChildEnd::eOverOutput}, -1, "its scene takes more than 1 MB"},
        {"a wait for ever",
         [](int) {
             for (;;)
                 pause();
             return 0;
         },
         {TChildEnd::eStalled}, -1, "the importer did not finish within 2 s"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TChildOutcome outcome = RunInChildProcess(c.work, limits);
        EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), outcome.end), c.ends.end())
            << static_cast<int>(outcome.end);
        if (outcome.end == TChildEnd::eExited)
            EXPECT_EQ(outcome.exitCode, c.exitCode);
        const std::string told = DescribeChildEnd(outcome, limits);
        EXPECT_FALSE(told.empty());
        if (c.told)
            EXPECT_EQ(told.compare(0, std::strlen(c.told), c.told), 0) << told;
    }
    // The test process goes on, and so does the next child.
    EXPECT_EQ(RunInChildProcess([](int) { return 0; }, limits).end, TChildEnd::eExited);
}

TEST(ImportProcess, TheChildLogsNothing)
{
    filetest::TempDir dir("qvchild");
    const std::string path = dir.Path("log.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    {
        TLogCapture capture;
        wxLog* previous = TLog::SetTarget(new TLogFileTarget(file));
        QLOG_WARNING("before the child");
        const TChildOutcome outcome = RunInChildProcess(
            [](int) {
                QLOG_WARNING("from the child");
                return 0;
            },
            TestLimits());
        EXPECT_EQ(outcome.end, TChildEnd::eExited);
        QLOG_WARNING("after the child");
        delete TLog::SetTarget(previous);
    }
    std::fclose(file);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("before the child"), std::string::npos);
    EXPECT_NE(text.str().find("after the child"), std::string::npos);
    EXPECT_EQ(text.str().find("from the child"), std::string::npos) << text.str();
}
