// A game played by its normal paths leaves a clean log: the real player
// started as an installed game starts (no game on the command line, the
// "config.ini" beside the executable naming the packed demo), playing the
// intro movie. FFmpeg's messages (the movie's format dump) go to the log,
// not to standard error.
#include "playerRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace
{
using namespace playertest;
namespace fs = std::filesystem;

// The log lines that hold `text`, without their time stamps.
std::string LinesWith(const std::string& log, const std::string& text)
{
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find(text) != std::string::npos)
            found += (line.size() > 10 ? line.substr(10) : line) + "\n";
    }
    return found;
}

TEST(PlayerCleanLog, AStartThroughTheExecutablesConfigIniWithTheIntroLogsNoErrorAndKeepsFFmpegOffStandardError)
{
    TempDir dir("qvplayer");
    fs::create_directories(dir.Path("bin"));
    std::error_code linked;
    fs::create_hard_link(QV_PLAYER_EXE, dir.Path("bin/player"), linked);
    if (linked)
        fs::copy_file(QV_PLAYER_EXE, dir.Path("bin/player"));
    fs::copy_file(QV_DEMO_GAME, dir.Path("bin/demo.qor"));
    // The game named relative to the executable's folder.
    WriteText(dir.Path("bin/config.ini"), "File = demo.qor\n");
    TPlayerRun run(dir, {"-w", "--no-dialogs"}, {"QV_TEST_FRAMES=3"}, dir.Path("bin/player"));
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string log = ReadText(dir.Path("messages.log")) + ReadText(UserLog(dir));
    ASSERT_NE(log.find("Time needed for loading game"), std::string::npos) << "the game was played:\n" << log;

    EXPECT_EQ(ErrorAndWarningLines(log), "");
    // The game path made absolute is a message, as the pre-load step logs it.
    EXPECT_NE(LinesWith(log, "m_gamePath: " + dir.Path("bin/demo.qor")), "") << log;
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << "no empty line:\n" << log;
    // The intro's format dump is in the log, as messages.
    const std::string dump = LinesWith(log, "Input #0, matroska,webm, from 'videos/intro.mkv");
    EXPECT_EQ(dump.rfind("Input #0, matroska,webm, from 'videos/intro.mkv", 0), 0u) << log;
    EXPECT_NE(LinesWith(log, "Stream #0:0"), "") << log;
    // Standard error has nothing of FFmpeg's.
    const std::string err = run.Stderr();
    for (const char* ffmpeg : {"Input #", "Stream #", "Duration:", "matroska", "[mpeg4", "[mp2"})
        EXPECT_EQ(err.find(ffmpeg), std::string::npos) << ffmpeg << " on standard error:\n" << err;
}

} // namespace
