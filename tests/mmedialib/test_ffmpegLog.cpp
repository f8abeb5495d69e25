// FFmpeg's own messages in the player's log: the level each goes at, lines
// gathered from several calls (per thread), the prefix of the context that
// logs, FFmpeg's level and its collapsing of repeats honoured, texts that are
// no UTF-8, and nothing on standard error.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "mmedialib/ffmpegLog.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Standard error goes to a file while it lives; Text() is what was written.
class TStderrFile
{
public:
    TStderrFile()
    {
        std::fflush(stderr);
        m_saved = dup(2);
        const int file = open(m_dir.Path("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~TStderrFile() { Restore(); }
    std::string Text()
    {
        Restore();
        std::ifstream in(m_dir.Path("stderr.txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    filetest::TempDir m_dir{"qvffmpeglog"};
    int m_saved = -1;
};

// FFmpeg's level and flags as they were, put back at the end.
class FFmpegLog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        media::RouteFFmpegMessagesToLog();
        m_level = av_log_get_level();
        m_flags = av_log_get_flags();
        av_log_set_level(AV_LOG_INFO);
        av_log_set_flags(0);
        // Repeats an earlier test left counted are written before the
        // test's own lines.
        av_log(nullptr, AV_LOG_QUIET, "%s", "");
    }
    void TearDown() override
    {
        av_log_set_level(m_level);
        av_log_set_flags(m_flags);
    }

    // The records' levels and texts.
    static std::vector<std::pair<int, std::string>> Lines(const TLogCapture& log)
    {
        std::vector<std::pair<int, std::string>> lines;
        for (const TLogCapture::Record& record : log.Records())
            lines.emplace_back(record.level, record.message.utf8_string());
        return lines;
    }

    int m_level = AV_LOG_INFO;
    int m_flags = 0;
};

using TLines = std::vector<std::pair<int, std::string>>;

// A context of FFmpeg's kind: an AVClass pointer first.
struct TContext
{
    const AVClass* avClass;
};
AVClass TesterClass()
{
    AVClass tester{};
    tester.class_name = "tester";
    tester.item_name = av_default_item_name;
    tester.version = LIBAVUTIL_VERSION_INT;
    return tester;
}
const AVClass kTesterClass = TesterClass();

TEST_F(FFmpegLog, EachLevelGoesAtItsOwn)
{
    const struct
    {
        int ffmpeg;
        int log;
    } cases[] = {
        {AV_LOG_QUIET, -1},          {AV_LOG_PANIC, eLogError},  {AV_LOG_FATAL, eLogError},
        {AV_LOG_ERROR, eLogError},   {AV_LOG_WARNING, eLogWarning}, {AV_LOG_INFO, eLogMessage},
        {AV_LOG_VERBOSE, eLogInfo},  {AV_LOG_DEBUG, eLogInfo},   {AV_LOG_TRACE, eLogInfo},
    };
    for (const auto& c : cases)
        EXPECT_EQ(media::LogLevelOfFFmpegLevel(c.ffmpeg), c.log) << c.ffmpeg;
}

TEST_F(FFmpegLog, LinesReachTheLogAndNothingReachesStandardError)
{
    TStderrFile err;
    TLogCapture log;
    TContext context{&kTesterClass};
    av_log(nullptr, AV_LOG_ERROR, "Broken frame %d\n", 3);
    av_log(nullptr, AV_LOG_WARNING, "Careful\r\n");
    // A line written in several calls, as the format dump writes its lines.
    av_log(nullptr, AV_LOG_INFO, "Input #%d, ", 0);
    av_log(nullptr, AV_LOG_INFO, "%s", "matroska,webm");
    av_log(nullptr, AV_LOG_INFO, ", from 'intro.mkv':\n  Duration: 00:00:02.00\n");
    av_log(&context, AV_LOG_WARNING, "Packet corrupt\n");
    // Beyond FFmpeg's level (information): left out.
    av_log(nullptr, AV_LOG_VERBOSE, "Probing\n");
    // A blank line adds nothing.
    av_log(nullptr, AV_LOG_INFO, "\n");
    // A tag in another encoding than UTF-8, and a control character.
    av_log(nullptr, AV_LOG_INFO, "title: caf\xe9\x01 ok\n");
    EXPECT_EQ(Lines(log), (TLines{{eLogError, "Broken frame 3"},
                                  {eLogWarning, "Careful"},
                                  {eLogMessage, "Input #0, matroska,webm, from 'intro.mkv':"},
                                  {eLogMessage, "  Duration: 00:00:02.00"},
                                  {eLogWarning, "[tester] Packet corrupt"},
                                  {eLogMessage, "title: caf?? ok"}}));
    EXPECT_EQ(err.Text(), "");
}

TEST_F(FFmpegLog, FFmpegsOwnLevelDecides)
{
    TLogCapture log;
    av_log_set_level(AV_LOG_ERROR);
    av_log(nullptr, AV_LOG_WARNING, "left out\n");
    av_log(nullptr, AV_LOG_ERROR, "kept\n");
    // A level with a colour (AV_LOG_C) counts as the level alone.
    av_log(nullptr, AV_LOG_WARNING | AV_LOG_C(134), "tinted, left out\n");
    av_log(nullptr, AV_LOG_ERROR | AV_LOG_C(134), "tinted, kept\n");
    av_log_set_level(AV_LOG_DEBUG);
    av_log(nullptr, AV_LOG_DEBUG, "detail\n");
    av_log(nullptr, AV_LOG_WARNING | AV_LOG_C(134), "tinted warning\n");
    EXPECT_EQ(Lines(log), (TLines{{eLogError, "kept"},
                                  {eLogError, "tinted, kept"},
                                  {eLogInfo, "detail"},
                                  {eLogWarning, "tinted warning"}}));
}

// With AV_LOG_SKIP_REPEATED (as the cut-scene player sets it) a repeated
// line is counted; the count follows with the next other line, or when an
// empty message at the quiet level flushes it.
TEST_F(FFmpegLog, RepeatedLinesAreCountedWhileFFmpegCollapsesThem)
{
    TLogCapture log;
    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    for (int i = 0; i < 3; ++i)
        av_log(nullptr, AV_LOG_ERROR, "Invalid data\n");
    av_log(nullptr, AV_LOG_ERROR, "Other\n");
    av_log(nullptr, AV_LOG_ERROR, "Other\n");
    av_log(nullptr, AV_LOG_QUIET, "%s", "");
    av_log_set_flags(0);
    av_log(nullptr, AV_LOG_INFO, "Twice\n");
    av_log(nullptr, AV_LOG_INFO, "Twice\n");
    EXPECT_EQ(Lines(log), (TLines{{eLogError, "Invalid data"},
                                  {eLogError, "    Last message repeated 2 times"},
                                  {eLogError, "Other"},
                                  {eLogError, "    Last message repeated 1 time"},
                                  {eLogMessage, "Twice"},
                                  {eLogMessage, "Twice"}}));
}

// Threads that write their lines in several calls at the same time each
// get their own lines whole.
TEST_F(FFmpegLog, EachThreadGathersItsOwnLine)
{
    TLogCapture log;
    const auto writer = [](const char* first, const char* second) {
        for (int i = 0; i < 200; ++i)
        {
            av_log(nullptr, AV_LOG_INFO, "%s", first);
            av_log(nullptr, AV_LOG_INFO, "%s\n", second);
        }
    };
    std::thread a(writer, "sound ", "thread");
    std::thread b(writer, "movie ", "reader");
    a.join();
    b.join();
    int sound = 0, movie = 0;
    for (const auto& [level, text] : Lines(log))
    {
        EXPECT_EQ(level, eLogMessage);
        sound += text == "sound thread";
        movie += text == "movie reader";
    }
    EXPECT_EQ(sound, 200);
    EXPECT_EQ(movie, 200);
    EXPECT_EQ(log.Count(-1), 400);
}

} // namespace
