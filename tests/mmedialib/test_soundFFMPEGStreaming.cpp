// The streaming sound manager's thread, its file-size limit and what the
// listener hears: the loopback device's mix, rendered block by block while
// the manager's own streaming thread keeps the buffers filled.
#include "soundManagerTestSupport.h"

#include "baselib/composedfileManager.h"
#include "baselib/keys.h"

#include <unistd.h>

using namespace soundtest;

namespace
{

// The sum of squares of one channel: what a sound gave, wherever it fell.
double Energy(const pcm::Capture& capture, int channel)
{
    double sum = 0;
    for (size_t i = 0; i < capture.Frames(); ++i)
    {
        const double v = capture.samples[i * capture.channels + static_cast<size_t>(channel)];
        sum += v * v;
    }
    return sum;
}

// The longest run of silent frames between the first and the last audible one.
size_t LongestGap(const pcm::Capture& capture, float threshold)
{
    size_t first = 0, last = 0, longest = 0, run = 0;
    if (!pcm::AudibleRange(capture, threshold, first, last))
        return 0;
    for (size_t i = first; i <= last; ++i)
    {
        const bool silent = std::abs(capture.samples[i * capture.channels]) < threshold &&
                            std::abs(capture.samples[i * capture.channels + 1]) < threshold;
        run = silent ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Ten buffers of PCM: 16384 bytes are 8192 frames of mono 16-bit sound.
constexpr int kTenBuffers = 10 * 8192;

} // namespace

// The thread alone refills the buffers: a tone ten buffers long is heard
// whole, from its first frame to its last.
TEST_F(SoundManagerTest, ThreadPlaysATenBufferToneWhole)
{
    TTestSoundManager sounds;
    const int id = sounds.Play(ToneFile("ten.ogg", Format::OggVorbis, 44100, kTenBuffers / 44100.0), 100, 0, false,
                               eSoundTypeSound, false, 0);
    pcm::Capture capture;
    sounds.Render(4 * 44100, capture, id);
    ASSERT_TRUE(sounds.Finished(id));
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
    EXPECT_LT(first, 200u);
    EXPECT_NEAR(static_cast<double>(last - first), kTenBuffers, 300.0);
    EXPECT_LT(LongestGap(capture, 0.02f), 100u) << "no buffer ran dry";
}

// Holding the list lock keeps the thread away: the source plays on what it
// has queued (still after three blocks more, 557 ms of this mono tone: a
// streaming thread held back that long by a busy machine is not heard),
// then runs dry and stops. Once the lock is free the thread refills it and
// starts it again, and the rest of the tone is heard.
TEST_F(SoundManagerTest, HeldLockStarvesASourceThatThenPlaysTheRest)
{
    TTestSoundManager sounds;
    const wxFileName tone = ToneFile("ten.ogg", Format::OggVorbis, 44100, kTenBuffers / 44100.0);

    pcm::Capture whole;
    int id = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
    sounds.Render(4 * 44100, whole, id);
    ASSERT_TRUE(sounds.Finished(id));
    sounds.CleanUp();

    pcm::Capture starved;
    id = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
    // Past the first buffer: the refill has filled every buffer.
    sounds.Render(8192 + 4096, starved);
    {
        std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
        constexpr int kHeldBack = 3 * 8192;
        pcm::RenderLoopback(kHeldBack, starved);
        ALint state = 0;
        alGetSourcei(sounds.Source(id), AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING) << "the source plays on what it has queued";
        // The rest of every queued buffer and 200 ms more.
        pcm::RenderLoopback(soundengine::kBuffers * 8192 - kHeldBack + 8820, starved);
        alGetSourcei(sounds.Source(id), AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_STOPPED) << "the source ran dry";
        EXPECT_TRUE(sounds.IsPlaying(id)) << "the sound itself still plays";
    }
    sounds.Render(4 * 44100, starved, id);
    ASSERT_TRUE(sounds.Finished(id));

    EXPECT_GT(LongestGap(starved, 0.02f), 8000u) << "the starved stretch is silent";
    EXPECT_NEAR(Energy(starved, 0), Energy(whole, 0), 0.01 * Energy(whole, 0)) << "and nothing was lost";
}

// Deleting the manager while eight sounds play stops the thread first, then
// stops and deletes every sound with its source (the sanitizers check the
// order).
TEST_F(SoundManagerTest, DeletingTheManagerJoinsTheThreadFirst)
{
    const wxFileName tone = ToneFile("loop.ogg", Format::OggVorbis, 44100, 0.2);
    std::vector<ALuint> sources;
    {
        TTestSoundManager sounds;
        for (int i = 0; i < 8; ++i)
        {
            const int id = sounds.Play(tone, 100, 0, true, eSoundTypeSound, false, 0);
            sources.push_back(sounds.Source(id));
        }
        pcm::Capture capture;
        sounds.Render(8192, capture);
        for (ALuint source : sources)
            EXPECT_TRUE(alIsSource(source));
    }
    for (ALuint source : sources)
        EXPECT_FALSE(alIsSource(source));
}

// Files are read whole up to 256 MiB: a 20 MiB WAV plays from a plain file
// and from a container entry; a 300 MiB file is refused with its size and
// the limit.
TEST_F(SoundManagerTest, LargeFilesPlayUpToTheLimit)
{
    // 110 s of 48000 Hz stereo: 21 MB.
    const wxFileName wav = ToneFile("long.wav", Format::Wav, 48000, 110.0, 2);
    ASSERT_GT(std::filesystem::file_size(dir.Path("long.wav")), 20u << 20);

    const TKeySettings keys;
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    wxFileName entry;
    ASSERT_TRUE(writer.AddFile(wav, entry, packed, 0));
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), keys.GetMainContainerKey(), nullptr));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(dir.Name("game.qor"), keys.GetMainContainerKey()));
    ASSERT_NE(entry.GetFullPath().Find('#'), wxNOT_FOUND);

    for (const wxFileName& file : {wav, entry})
    {
        SCOPED_TRACE(file.GetFullPath().utf8_string());
        TTestSoundManager sounds;
        const int id = sounds.Play(file, 100, 0, false, eSoundTypeSound, false, 0);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(sounds.IsPlaying(id));
        pcm::Capture capture;
        sounds.Render(22050, capture);
        EXPECT_GT(pcm::Rms(capture, 0, 4000), 0.1);
        EXPECT_NEAR(pcm::ZeroCrossingHz(capture, 0, 4000), 440.0, 8.0);
    }
    TComposedFileManager::ResetForTests();

    const std::string huge = dir.Path("huge.wav");
    filetest::WriteFile(huge, {'R', 'I', 'F', 'F'});
    ASSERT_EQ(truncate(huge.c_str(), 300L << 20), 0);
    TLogCapture log;
    TTestSoundManager sounds;
    EXPECT_EQ(sounds.Play(dir.Name("huge.wav"), 100, 0, false, eSoundTypeSound, false, 0), -1);
    EXPECT_TRUE(log.Has(eLogError, "has 314572800 bytes, more than the 268435456 bytes a memory file may hold."));
    EXPECT_TRUE(log.Has(eLogError, "Failed to open soundfile '" + dir.Name("huge.wav").GetFullPath() + "'"));
    EXPECT_EQ(sounds.Count(), 0u);
}

// What the listener hears, per setting, against the same tone at full
// volume in the middle.
TEST_F(SoundManagerTest, VolumeMuteBalanceAndGlobalVolumeAreHeard)
{
    const wxFileName tone = ToneFile("tone.ogg", Format::OggVorbis, 44100, 1.0);
    auto measure = [&](const std::function<int(TTestSoundManager&)>& start,
                       const std::function<void(TTestSoundManager&, int)>& midway, double& left, double& right) {
        TTestSoundManager sounds;
        const int id = start(sounds);
        pcm::Capture capture;
        sounds.Render(8192, capture);
        if (midway)
            midway(sounds, id);
        capture.samples.clear();
        sounds.Render(8192, capture);
        left = pcm::Rms(capture, 0, 2048);
        right = pcm::Rms(capture, 1, 2048);
    };
    auto play = [&](int volume, int balance) {
        return [&, volume, balance](TTestSoundManager& sounds) {
            return sounds.Play(tone, volume, balance, false, eSoundTypeSound, false, 0);
        };
    };
    double fullLeft = 0, fullRight = 0;
    measure(play(100, 0), nullptr, fullLeft, fullRight);
    ASSERT_GT(fullLeft, 0.1);
    EXPECT_NEAR(fullLeft, fullRight, 0.01);

    struct Case
    {
        const char* name;
        std::function<int(TTestSoundManager&)> start;
        std::function<void(TTestSoundManager&, int)> midway;
        double left, right; // against full volume
        int side;           // -1 or 1: that side is louder (left and right unused)
    };
    const std::vector<Case> cases = {
        {"volume 50", play(50, 0), nullptr, 0.5, 0.5, 0},
        {"muted", play(100, 0), [](TTestSoundManager& s, int) { s.Mute(true); }, 0.0, 0.0, 0},
        {"muted, then unmuted", play(100, 0),
         [](TTestSoundManager& s, int) {
             s.Mute(true);
             s.Mute(false);
         },
         1.0, 1.0, 0},
        {"sound setting 50", play(100, 0), [](TTestSoundManager& s, int) { s.SetVolume(-1, 50, -1, -1, -1); }, 0.5,
         0.5, 0},
        {"global volume 50", play(100, 0), [](TTestSoundManager& s, int) { s.SetVolume(-1, -1, -1, -1, 50); }, 0.5,
         0.5, 0},
        // The listener gain changes only through AdjustVolume: a new stream
        // leaves it at the global volume.
        {"a sound started after global volume 50",
         [&](TTestSoundManager& s) {
             s.SetVolume(-1, -1, -1, -1, 50);
             return s.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
         },
         nullptr, 0.5, 0.5, 0},
        {"balance -100", play(100, -100), nullptr, 0, 0, -1},
        {"balance 100", play(100, 100), nullptr, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        double left = 0, right = 0;
        measure(c.start, c.midway, left, right);
        if (c.side == 0)
        {
            EXPECT_NEAR(left, c.left * fullLeft, 0.02 * fullLeft + 1e-4);
            EXPECT_NEAR(right, c.right * fullRight, 0.02 * fullRight + 1e-4);
        }
        else if (c.side < 0)
            EXPECT_GT(left, 2 * right);
        else
            EXPECT_GT(right, 2 * left);
        soundengine::priv::AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
    }
}
