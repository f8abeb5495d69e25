// Sound streams through a real OpenAL Soft device: a loopback device whose
// mix the test renders block by block (so no test waits for real time), and
// once the wave-file backend, whose capture is read back from disk.
#include "baselib/log.h"
#include "sound_test_support.h"
#include "support/hangBound.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace soundtest;
using soundengine::Stream;
using soundengine::priv::AudioDevice;

namespace
{

class LoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
        ASSERT_TRUE(AudioDevice::ensure()) << "no loopback device";
    }
    void TearDown() override { AudioDevice::setOpener(nullptr); }

    static std::unique_ptr<Stream> MakeStream(const std::vector<char>& bytes, bool loop = false, float gain = 1.0f)
    {
        return std::make_unique<Stream>(tonewriter::ToBlock(bytes), bytes.size(), loop, "tone", gain);
    }

    // Renders the mix while the streaming thread's work (update, and
    // playback when the source ran dry) is done between blocks, until the
    // stream has finished or `maxFrames` are rendered.
    static pcm::Capture Play(Stream& stream, int maxFrames = 5 * 44100)
    {
        pcm::Capture capture;
        for (int rendered = 0; rendered < maxFrames; rendered += 512)
        {
            pcm::RenderLoopback(512, capture);
            if (stream.update() && stream.state() == Stream::kPlaying && !stream.isPlaying())
                stream.playback();
            if (stream.hasFinished())
                break;
        }
        return capture;
    }
};

std::vector<char> MonoTone(Format format, int rate, double seconds)
{
    return tonewriter::WriteTone(MakeTone(format, rate, 1, static_cast<int>(seconds * rate)));
}

} // namespace

// The tone is heard from start to end, at its pitch, on both sides: every
// rate reaches OpenAL as the decoder gives it (Opus 48000, Vorbis its own,
// FFmpeg 22050), a 5.1 file's centre channel is down-mixed to both sides, and
// the audio of a file whose first stream is video plays.
TEST_F(LoopbackTest, PlaysTheTone)
{
    struct Row
    {
        const char* name;
        Tone tone;
    };
    const std::vector<Row> rows = {
        {"Opus at 48000", MakeTone(Format::OggOpus, 48000, 1, 24000)},
        {"Vorbis at its own 32000", MakeTone(Format::OggVorbis, 32000, 1, 16000)},
        {"Vorbis stereo at 44100", MakeTone(Format::OggVorbis, 44100, 2, 22050)},
        {"WAV at 16000 resampled to 22050", MakeTone(Format::Wav, 16000, 1, 8000)},
        {"5.1 WAV, tone on the centre channel", MakeTone(Format::Wav, 44100, 6, 22050, 2)},
        {"Matroska, video stream first", MakeTone(Format::MatroskaVideoFirst, 22050, 1, 11025)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto stream = MakeStream(tonewriter::WriteTone(row.tone));
        EXPECT_TRUE(stream->isPlaying());
        const pcm::Capture capture = Play(*stream);
        EXPECT_TRUE(stream->hasFinished());
        EXPECT_EQ(stream->state(), Stream::kStopped);
        size_t first = 0, last = 0;
        ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
        EXPECT_LT(first, 200u);
        EXPECT_NEAR(static_cast<double>(last - first), 0.5 * 44100, 600.0);
        EXPECT_NEAR(pcm::ZeroCrossingHz(capture, 0, first + 2000, last - 2000), 440.0, 8.0);
        const double left = pcm::Rms(capture, 0, first + 2000, last - 2000);
        EXPECT_GT(left, 0.05);
        EXPECT_NEAR(left, pcm::Rms(capture, 1, first + 2000, last - 2000), 0.01);
    }
}

// A looping stream of a file without a sample rewinds once and ends: no
// recursion, no endless refills, silence.
TEST_F(LoopbackTest, EmptyLoopingFileEnds)
{
    auto stream = MakeStream(tonewriter::WriteTone(MakeTone(Format::OggVorbis, 44100, 1, 0)), true);
    EXPECT_TRUE(stream->isFinished());
    const pcm::Capture capture = Play(*stream, 44100);
    EXPECT_TRUE(stream->hasFinished());
    EXPECT_EQ(stream->state(), Stream::kStopped);
    EXPECT_LT(pcm::Rms(capture, 0), 1e-4);
    EXPECT_LT(capture.Frames(), 44100u) << "ended at once";
}

TEST_F(LoopbackTest, GainAndBalance)
{
    const std::vector<char> tone = MonoTone(Format::OggVorbis, 44100, 0.3);
    struct Row
    {
        const char* name;
        float gain;
        float balance;
        double left, right; // rms expected at least (or at most, when 0)
    };
    auto measure = [&](float gain, float balance, double& left, double& right) {
        auto stream = MakeStream(tone, false, gain);
        stream->setBalance(balance);
        const pcm::Capture capture = Play(*stream);
        left = pcm::Rms(capture, 0, 2000, 11000);
        right = pcm::Rms(capture, 1, 2000, 11000);
    };
    double left = 0, right = 0;
    measure(0.0f, 0.0f, left, right);
    EXPECT_LT(left, 1e-4) << "muted: silence";
    EXPECT_LT(right, 1e-4);

    double centreLeft = 0, centreRight = 0;
    measure(1.0f, 0.0f, centreLeft, centreRight);
    EXPECT_GT(centreLeft, 0.1);
    EXPECT_NEAR(centreLeft, centreRight, 0.01);

    measure(0.5f, 0.0f, left, right);
    EXPECT_NEAR(left, centreLeft / 2, 0.01) << "half the gain, half the level";

    measure(1.0f, -1.0f, left, right);
    EXPECT_GT(left, 2 * right) << "balance -1 favours the left";
    measure(1.0f, 1.0f, left, right);
    EXPECT_GT(right, 2 * left) << "balance +1 favours the right";
}

// getPlayingOffset is the decoder's position: where a seek put it, kept by
// pause, back at 0 after stop; play after stop starts from the beginning.
TEST_F(LoopbackTest, OffsetsAfterSeekPauseAndStop)
{
    auto stream = MakeStream(tonewriter::WriteTone(MakeTone(Format::OggOpus, 48000, 2, 4 * 48000)));
    EXPECT_EQ(stream->getDuration(), 4000);
    stream->pause();
    EXPECT_EQ(stream->state(), Stream::kPaused);
    const int primed = stream->getPlayingOffset();
    EXPECT_GT(primed, 0); // two buffers were decoded at the start

    stream->setPlayingOffset(2999);
    EXPECT_EQ(stream->getPlayingOffset(), 2999);
    pcm::Capture silent;
    pcm::RenderLoopback(4096, silent);
    EXPECT_EQ(stream->getPlayingOffset(), 2999) << "a paused stream decodes nothing";
    EXPECT_FALSE(stream->isPlaying());

    stream->play();
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_GT(stream->getPlayingOffset(), 2999);
    const pcm::Capture rest = Play(*stream);
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(rest, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), 1.0 * 44100, 600.0) << "the last second only";

    stream->stop();
    EXPECT_EQ(stream->getPlayingOffset(), 0);
    EXPECT_FALSE(stream->isPlaying());
    stream->play();
    EXPECT_TRUE(stream->isPlaying());
    const pcm::Capture whole = Play(*stream);
    ASSERT_TRUE(pcm::AudibleRange(whole, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), 4.0 * 44100, 600.0);
}

// The streaming thread's restart test asks OpenAL's state only when the
// source may have stopped; at every step it must give the answer the state
// itself gives: through normal play, a starved source that ran dry, pause
// and play, a seek while playing, and the end.
TEST_F(LoopbackTest, RestartTestAgreesWithTheSourceState)
{
    auto stream = MakeStream(MonoTone(Format::OggVorbis, 44100, 3.0));
    int restarts = 0;
    // One pass of the streaming thread after `frames` of mix.
    auto pass = [&](int frames) {
        pcm::Capture capture;
        if (frames > 0)
            pcm::RenderLoopback(frames, capture);
        const bool updated = stream->update();
        const bool ranDry = updated && stream->state() == Stream::kPlaying && stream->source() &&
                            !stream->isPlaying();
        EXPECT_EQ(updated && stream->sourceNeedsRestart(), ranDry);
        if (ranDry)
        {
            ++restarts;
            stream->playback();
        }
    };
    for (int i = 0; i < 20; ++i)
        pass(512);
    EXPECT_EQ(restarts, 0);
    pass((soundengine::kBuffers + 1) * 8192); // every buffer (8192 mono frames each) played out
    EXPECT_EQ(restarts, 1);
    pass(512);
    EXPECT_TRUE(stream->isPlaying());

    stream->pause();
    pass(4096);
    stream->play();
    pass(0);
    pass(512);
    stream->setPlayingOffset(1000);
    pass(0);
    pass((soundengine::kBuffers + 1) * 8192); // ran dry again after the seek
    EXPECT_EQ(restarts, 2);
    for (int i = 0; i < 400 && !stream->hasFinished(); ++i)
        pass(512);
    EXPECT_TRUE(stream->hasFinished());
    EXPECT_EQ(restarts, 2);
}

TEST_F(LoopbackTest, LoopingStreamGoesOn)
{
    auto stream = MakeStream(MonoTone(Format::Wav, 22050, 0.2), true);
    const pcm::Capture capture = Play(*stream, 44100);
    EXPECT_FALSE(stream->hasFinished());
    EXPECT_TRUE(stream->isPlaying());
    EXPECT_GT(pcm::Rms(capture, 0, 40000, 44100), 0.1) << "still sounding after five passes";
    stream->setLoop(false);
    Play(*stream);
    EXPECT_TRUE(stream->hasFinished());
}

TEST_F(LoopbackTest, UndecodableFileHasNoSource)
{
    TLogCapture log;
    std::vector<char> garbage(3000, 'x');
    auto stream = MakeStream(garbage);
    EXPECT_EQ(stream->source(), 0u);
    EXPECT_TRUE(stream->hasFinished());
    EXPECT_FALSE(stream->isPlaying());
    stream->play();
    stream->setPlayingOffset(100);
    EXPECT_TRUE(stream->hasFinished());
    EXPECT_FALSE(stream->update());
    EXPECT_EQ(stream->state(), Stream::kStopped);
    EXPECT_TRUE(log.Has(eLogError, "couldn't probe input format"));
}

// Without a device the stream is finished at once and the game runs silent.
TEST(SoundDevice, NoDeviceGivesFinishedStreams)
{
    TLogCapture log;
    AudioDevice::setOpener([]() -> ALCdevice* { return nullptr; });
    const std::vector<char> tone = MonoTone(Format::OggVorbis, 44100, 0.1);
    for (int i = 0; i < 2; ++i)
    {
        Stream stream(tonewriter::ToBlock(tone), tone.size(), true, "tone", 1.0f);
        EXPECT_EQ(stream.source(), 0u);
        EXPECT_TRUE(stream.hasFinished());
        EXPECT_FALSE(stream.isPlaying());
    }
    EXPECT_EQ(log.Count(eLogError, "Failed to open the audio device"), 1) << "reported once";
    AudioDevice::setOpener(nullptr);
}

// The player's end closes the device for good: no later ensure opens it
// again (from any thread), without an error, and a stream made then stays
// silent. Only a new opener (a test's) lifts that.
TEST(SoundDevice, ShutDownKeepsTheDeviceClosed)
{
    TLogCapture log;
    AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
    ASSERT_TRUE(AudioDevice::ensure()) << "no loopback device";
    const unsigned opened = AudioDevice::generation();
    AudioDevice::shutDown();
    EXPECT_FALSE(AudioDevice::isOpen());
    EXPECT_FALSE(AudioDevice::ensure());
    bool elsewhere = true;
    std::thread([&] { elsewhere = AudioDevice::ensure(); }).join();
    EXPECT_FALSE(elsewhere);
    const std::vector<char> tone = MonoTone(Format::OggVorbis, 44100, 0.1);
    {
        Stream stream(tonewriter::ToBlock(tone), tone.size(), false, "tone", 1.0f);
        EXPECT_EQ(stream.source(), 0u);
        EXPECT_TRUE(stream.hasFinished());
    }
    EXPECT_EQ(AudioDevice::generation(), opened) << "opened again";
    EXPECT_EQ(log.Count(eLogError), 0);
    AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
    EXPECT_TRUE(AudioDevice::ensure());
    AudioDevice::setOpener(nullptr);
}

// The wave-file backend writes what the device plays: the tone is in the
// capture, readable while the device is open (header sizes still
// 0xFFFFFFFF) and after it is closed. OpenAL reads its configuration once
// per process, so this needs a process of its own (ctest gives every test
// one).
TEST(SoundDevice, WaveCaptureShowsTheTone)
{
    if (AudioDevice::generation() != 0)
        GTEST_SKIP() << "OpenAL was already set up in this process; run this test alone";
    char pattern[] = "/tmp/qvwaveXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string capturePath = dir + "/capture.wav";
    const std::string confPath = dir + "/alsoft.conf";
    std::ofstream(confPath) << "[general]\ndrivers = wave\nchannels = stereo\nfrequency = 44100\n"
                               "sample-type = int16\n[wave]\nfile = "
                            << capturePath << "\n";
    // The backend chosen by the environment, given back at the end.
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    const bool hadDrivers = drivers != nullptr;
    const std::string previousDrivers = hadDrivers ? drivers : "";
    setenv("ALSOFT_CONF", confPath.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    AudioDevice::setOpener(nullptr);

    const std::vector<char> tone = MonoTone(Format::OggOpus, 48000, 0.3);
    {
        Stream stream(tonewriter::ToBlock(tone), tone.size(), false, "tone", 1.0f);
        ASSERT_NE(stream.source(), 0u);
        // The streaming thread's work, in real time (the wave backend
        // plays at the pace of the wall clock); the deadline only guards
        // against a hang.
        const auto deadline = hangbound::Deadline();
        while (!stream.hasFinished() && std::chrono::steady_clock::now() < deadline)
        {
            if (stream.update() && stream.state() == Stream::kPlaying && !stream.isPlaying())
                stream.playback();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(stream.hasFinished());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pcm::Capture open;
    std::string error;
    ASSERT_TRUE(pcm::ReadWave(capturePath, open, &error)) << error;
    EXPECT_TRUE(open.sizesOpen);
    AudioDevice::close();

    pcm::Capture closed;
    ASSERT_TRUE(pcm::ReadWave(capturePath, closed, &error)) << error;
    EXPECT_FALSE(closed.sizesOpen);
    EXPECT_EQ(closed.channels, 2);
    EXPECT_EQ(closed.rate, 44100);
    EXPECT_EQ(closed.bits, 16);
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(closed, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), 0.3 * 44100, 600.0);
    EXPECT_NEAR(pcm::ZeroCrossingHz(closed, 0, first + 1000, last - 1000), 440.0, 8.0);
    EXPECT_GE(open.Frames(), first) << "the open capture already held the start";

    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    unsetenv("ALSOFT_CONF");
    if (hadDrivers)
        setenv("ALSOFT_DRIVERS", previousDrivers.c_str(), 1);
}

// How long a source plays on without a refill (the streaming thread's wait
// follows it): both primed buffers at first, less what was mixed, every
// buffer after a refill; none due while paused or once nothing more decodes.
TEST_F(LoopbackTest, QueuedTimeFollowsTheMix)
{
    // Mono Vorbis at 44100 Hz: 8192 frames (185.8 ms) a buffer.
    auto stream = MakeStream(MonoTone(Format::OggVorbis, 44100, 1.0));
    EXPECT_EQ(stream->queuedMs(), 2 * 8192 * 1000 / 44100);
    pcm::Capture capture;
    pcm::RenderLoopback(4410, capture);
    EXPECT_NEAR(stream->queuedMs(), 2 * 8192 * 1000 / 44100 - 100, 2);
    pcm::RenderLoopback(8192, capture);
    // The first buffer has played and is refilled, and the buffers not
    // filled at the start are filled too: all of them, less what was mixed
    // of the second.
    ASSERT_TRUE(stream->update());
    EXPECT_NEAR(stream->queuedMs(), (soundengine::kBuffers * 8192 - (4410 + 8192 - 8192)) * 1000 / 44100, 2);
    stream->pause();
    EXPECT_EQ(stream->queuedMs(), -1);
    stream->play();
    EXPECT_GT(stream->queuedMs(), 0);
    Play(*stream);
    EXPECT_EQ(stream->queuedMs(), -1) << "finished";
}
