// The streaming sound manager: ids, failures, volumes, looping, fades and
// the collection of ended sounds, on a loopback device (the sources play,
// but nothing is mixed unless a test renders).
#include "soundManagerTestSupport.h"
#include "soundReadHold.h"
#include "toneWriter.h"

#include "openDescriptors.h"
#include "support/hangBound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace soundtest;

class SoundManagerEdgeTest : public SoundManagerTest
{
public:
    wxFileName Tone(const std::string& name = "tone.ogg", double seconds = 1.0)
    {
        return ToneFile(name, Format::OggVorbis, 44100, seconds);
    }
    wxFileName Missing(const std::string& name) { return dir.Name(name); }
};

namespace
{

struct Row
{
    const char* name;
    std::function<void(TTestSoundManager& sounds, SoundManagerEdgeTest& test)> check;
};

} // namespace

TEST_F(SoundManagerEdgeTest, EdgeCases)
{
    const std::vector<Row> rows = {
        {"new sounds count up; a reused walking sound keeps its id",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const int first = sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0);
             ASSERT_GE(first, 0);
             EXPECT_EQ(sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0), first + 1);
             const wxFileName steps = test.Tone("steps.ogg");
             const int walking = sounds.Play(steps, 100, 0, true, eSoundTypeWalkingSound, false, 0);
             EXPECT_EQ(walking, first + 2);
             sounds.Stop(steps);
             EXPECT_FALSE(sounds.IsPlaying(walking));
             EXPECT_EQ(sounds.Play(steps, 100, 0, true, eSoundTypeWalkingSound, false, 0), walking);
             EXPECT_TRUE(sounds.IsPlaying(walking));
             EXPECT_EQ(sounds.Count(), 3u) << "the walking sound was not loaded again";
             EXPECT_EQ(sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0), first + 3);
         }},
        {"a missing file logs its path cut at '#', gives -1 and uses no id",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const int before = sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0);
             for (const char* name : {"missing.ogg", "missing.ogg#s#004#00002#"})
             {
                 TLogCapture log;
                 EXPECT_EQ(sounds.Play(test.Missing(name), 100, 0, false, eSoundTypeSound, false, 0), -1) << name;
                 EXPECT_TRUE(log.Has(eLogError, "Failed to open soundfile '" + test.Missing("missing.ogg").GetFullPath() +
                                                    "'. Audio format is probably not supported or file is corrupt."))
                     << name;
             }
             EXPECT_EQ(sounds.Count(), 1u);
             EXPECT_EQ(sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0), before + 1);
         }},
        {"a three-channel Opus file gets an id and is gone after the second Update",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             TLogCapture log;
             const int id = sounds.Play(test.ToneFile("three.opus", Format::OggOpus, 48000, 0.2, 3), 100, 0,
                                        false, eSoundTypeSound, false, 0);
             EXPECT_GE(id, 0);
             // The loading thread finds out.
             sounds.WaitForOpen();
             EXPECT_TRUE(log.Has(eLogError, "File contained more channels than we support (3)."));
             EXPECT_FALSE(sounds.IsPlaying(id));
             sounds.Update();
             ASSERT_EQ(sounds.Count(), 1u);
             EXPECT_TRUE(sounds.Items().front()->ended);
             EXPECT_EQ(sounds.GetVolume(id), -1) << "lookups skip an ended sound";
             sounds.Update();
             EXPECT_EQ(sounds.Count(), 0u);
         }},
        {"volume 80 of type 1 at a sound setting of 50 gives 80 and 40, then 80 at 100",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             sounds.SetVolume(-1, 50, -1, -1, -1);
             const int id = sounds.Play(test.Tone(), 80, 0, false, eSoundTypeSound, false, 0);
             EXPECT_EQ(sounds.Item(id)->volume, 80);
             EXPECT_EQ(sounds.GetVolume(id), 40);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.4f);
             sounds.SetVolume(-1, 100, -1, -1, -1);
             EXPECT_EQ(sounds.GetVolume(id), 80);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.8f);
         }},
        {"SetStats with loop false leaves the music looping",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const wxFileName music = test.Tone("music.ogg");
             const int id = sounds.Play(music, 100, 0, false, eSoundTypeMusic, false, 0);
             EXPECT_TRUE(sounds.IsLoop(id)) << "music always loops";
             EXPECT_TRUE(sounds.SetStats(music, 50, 0, eSoundTypeMusic, false, 0));
             EXPECT_TRUE(sounds.IsLoop(id));
             const int effect = sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0);
             EXPECT_FALSE(sounds.IsLoop(effect));
             EXPECT_TRUE(sounds.SetStats(effect, 100, 0, eSoundTypeSound, true, 0));
             EXPECT_TRUE(sounds.IsLoop(effect)) << "loop true switches looping on";
         }},
        {"SetStats clamps volume 150 and balance -300 to 100 and -1.0",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const int id = sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0);
             EXPECT_TRUE(sounds.SetStats(id, 150, -300, eSoundTypeSound, false, 0));
             EXPECT_EQ(sounds.Item(id)->volume, 100);
             EXPECT_FLOAT_EQ(sounds.Item(id)->balance, -1.0f);
             EXPECT_EQ(sounds.GetBalance(id), -100);
             ALfloat x = 0, y = 0, z = 0;
             alGetSource3f(sounds.Source(id), AL_POSITION, &x, &y, &z);
             EXPECT_FLOAT_EQ(x, -1.0f);
             EXPECT_FLOAT_EQ(z, -0.1f);
             EXPECT_FALSE(sounds.SetStats(id + 100, 50, 0, eSoundTypeSound, false, 0)) << "no such sound";
         }},
        {"music set as type 1 follows the sound setting until the music setting changes",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             sounds.SetVolume(50, 20, -1, -1, -1);
             const int id = sounds.Play(test.Tone("music.ogg"), 100, 0, false, eSoundTypeMusic, false, 0);
             EXPECT_EQ(sounds.GetVolume(id), 50);
             sounds.SetStats(id, 100, 0, eSoundTypeSound, false, 0);
             EXPECT_EQ(sounds.GetVolume(id), 20);
             EXPECT_EQ(sounds.Item(id)->soundType, eSoundTypeMusic);
             sounds.SetVolume(-1, 10, -1, -1, -1);
             EXPECT_EQ(sounds.GetVolume(id), 20) << "still music: the sound setting leaves it";
             sounds.SetVolume(80, -1, -1, -1, -1);
             EXPECT_EQ(sounds.GetVolume(id), 80);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.8f);
         }},
        {"muted, AdjustVolume changes no gain; unmuting restores items, not the listener",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const int id = sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0);
             sounds.SetVolume(-1, -1, -1, -1, 60);
             EXPECT_FLOAT_EQ(ListenerGain(), 0.6f);
             sounds.Mute(true);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.0f);
             sounds.SetVolume(-1, 50, -1, -1, 30);
             EXPECT_EQ(sounds.GetVolume(id), 50);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.0f);
             EXPECT_FLOAT_EQ(ListenerGain(), 0.6f);
             EXPECT_FLOAT_EQ(sounds.GetGlobalGain(), 30.0f);
             sounds.Mute(false);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.5f);
             EXPECT_FLOAT_EQ(ListenerGain(), 0.6f);
             const int muted = (sounds.Mute(true), sounds.Play(test.Tone(), 100, 0, false, eSoundTypeSound, false, 0));
             EXPECT_FLOAT_EQ(sounds.Gain(muted), 0.0f) << "a sound started while muted is silent";
             EXPECT_TRUE(sounds.IsPlaying(muted));
         }},
        {"a new faded-in sound is listed at once, silent, fading in and playing",
         [](TTestSoundManager& sounds, SoundManagerEdgeTest& test) {
             const int id = sounds.Play(test.Tone(), 100, 0, false, false, true, eSoundTypeSound, 0);
             ASSERT_EQ(sounds.Count(), 1u);
             EXPECT_EQ(sounds.Item(id)->fade, eFadeIn);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 0.0f);
             EXPECT_TRUE(sounds.IsPlaying(id));
             sounds.StartSoundFade(eFadeIn, 0, false);
             sounds.UpdateSoundFade(true);
             EXPECT_EQ(sounds.Item(id)->fade, eFadeNo);
             EXPECT_FLOAT_EQ(sounds.Gain(id), 1.0f) << "the fade raises it";
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TTestSoundManager sounds;
        row.check(sounds, *this);
    }
}

// An ended sound is flagged in one frame and deleted in the next. An entry
// noted for deletion never matches a sound made later: after CleanUp took
// the ended one, a new sound survives the next Update.
TEST_F(SoundManagerTest, UpdateCollectsEndedSounds)
{
    TTestSoundManager sounds;
    const wxFileName blip = ToneFile("blip.ogg", Format::OggVorbis, 44100, 0.1);
    const int id = sounds.Play(blip, 100, 0, false, eSoundTypeSound, false, 0);
    pcm::Capture capture;
    sounds.Render(44100, capture, id);
    ASSERT_TRUE(sounds.Finished(id));
    EXPECT_EQ(sounds.Count(), 1u) << "nothing is removed before Update";

    sounds.Update();
    ASSERT_EQ(sounds.Count(), 1u);
    EXPECT_TRUE(sounds.Item(id)->ended);
    EXPECT_FALSE(sounds.IsPlaying(id));
    EXPECT_EQ(sounds.GetExistingSoundID(blip), -1);
    sounds.Update();
    EXPECT_EQ(sounds.Count(), 0u);

    // A reusable sound that played to its end stays, neither ended nor stopped.
    const int steps = sounds.Play(blip, 100, 0, false, eSoundTypeWalkingSound, false, 0);
    sounds.Render(44100, capture, steps);
    sounds.Update();
    sounds.Update();
    ASSERT_EQ(sounds.Count(), 1u);
    EXPECT_FALSE(sounds.Item(steps)->ended);

    sounds.CleanUp();
    const int first = sounds.Play(blip, 100, 0, false, eSoundTypeSound, false, 0);
    sounds.Render(44100, capture, first);
    sounds.Update();
    sounds.CleanUp();
    const int second = sounds.Play(blip, 100, 0, false, eSoundTypeSound, false, 0);
    sounds.Update();
    ASSERT_EQ(sounds.Count(), 1u);
    EXPECT_FALSE(sounds.Item(second)->ended);
    EXPECT_TRUE(sounds.IsPlaying(second));
}

// setSoundProperty's reading: what is not given keeps the sound's value;
// loop false switches looping off and offset 0 rewinds.
TEST_F(SoundManagerTest, SetPropertiesKeepsWhatItDoesNotName)
{
    TTestSoundManager sounds;
    const int id = sounds.Play(ToneFile("tone.ogg", Format::OggVorbis, 44100, 2.0), 60, -40, true,
                               eSoundTypeSound, false, 0);
    ASSERT_GE(id, 0);
    TSoundProperties balance;
    balance.balance = 30;
    EXPECT_TRUE(sounds.SetProperties(id, balance, eSoundTypeSound));
    EXPECT_EQ(sounds.GetVolume(id), 60);
    EXPECT_FLOAT_EQ(sounds.Gain(id), 0.6f);
    EXPECT_EQ(sounds.GetBalance(id), 30);
    EXPECT_TRUE(sounds.IsLoop(id));

    TSoundProperties volume;
    volume.volume = 20;
    EXPECT_TRUE(sounds.SetProperties(id, volume, eSoundTypeSound));
    EXPECT_EQ(sounds.GetVolume(id), 20);
    EXPECT_EQ(sounds.GetBalance(id), 30) << "the balance stays off centre";

    pcm::Capture capture;
    sounds.Render(44100, capture);
    ASSERT_GT(sounds.GetOffset(id), 1000);
    TSoundProperties rewind;
    rewind.loop = false;
    rewind.offset = 0;
    EXPECT_TRUE(sounds.SetProperties(id, rewind, eSoundTypeSound));
    EXPECT_FALSE(sounds.IsLoop(id));
    EXPECT_LT(sounds.GetOffset(id), 500) << "offset 0 rewinds (to the two primed buffers)";
    EXPECT_FALSE(sounds.SetProperties(id + 100, volume, eSoundTypeSound)) << "no such sound";
}

// A sound counts as playing from Play on and keeps what it is asked while
// it opens; once open it follows it. The test holds the loading threads
// before they read anything, and the list lock, which a loading thread
// needs to hand a sound over, so the sounds are opening for certain (the
// recursive lock lets the test's own calls in).
TEST_F(SoundManagerTest, AnOpeningSoundKeepsWhatItIsAsked)
{
    THeldManager held(0);
    TTestSoundManager& sounds = held.sounds;
    const wxFileName tone = ToneFile("tone.ogg", Format::OggVorbis, 44100, 1.0);
    const wxFileName steps = ToneFile("steps.ogg", Format::OggVorbis, 44100, 0.5);
    filetest::WriteFile(dir.Path("broken.ogg"), filetest::Bytes(4000, 'x'));
    TLogCapture log;
    int late = -1, paused = -1, walking = -1, broken = -1, stopped = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(sounds.ListMutex());
        late = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 700);
        ASSERT_GE(late, 0);
        ASSERT_TRUE(sounds.Item(late)->stream->isOpening());
        EXPECT_TRUE(sounds.IsPlaying(late));
        EXPECT_EQ(sounds.GetOffset(late), 700) << "where it is to start";
        EXPECT_TRUE(sounds.SetStats(late, 50, -100, eSoundTypeSound, false, 0));
        paused = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
        EXPECT_TRUE(sounds.TogglePause(paused));
        EXPECT_FALSE(sounds.IsPlaying(paused));
        walking = sounds.Play(steps, 100, 0, true, eSoundTypeWalkingSound, false, 0);
        sounds.Stop(steps);
        EXPECT_FALSE(sounds.IsPlaying(walking));
        stopped = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
        EXPECT_TRUE(sounds.Stop(stopped));
        broken = sounds.Play(dir.Name("broken.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
        EXPECT_TRUE(sounds.IsPlaying(broken));
        EXPECT_EQ(log.Count(eLogError), 0) << "nothing is known of the files yet";
    }
    held.hold->AllowAll();
    sounds.WaitForOpen();
    EXPECT_EQ(sounds.Count(), 4u) << "the stopped sound is gone";
    EXPECT_EQ(sounds.GetDuration(late), 1000);
    EXPECT_FLOAT_EQ(sounds.Gain(late), 0.5f);
    ALfloat x = 0, y = 0, z = 0;
    alGetSource3f(sounds.Source(late), AL_POSITION, &x, &y, &z);
    EXPECT_FLOAT_EQ(x, -1.0f);
    EXPECT_TRUE(sounds.IsPaused(paused));
    EXPECT_FALSE(sounds.IsPlaying(broken)) << "it could not be opened";
    EXPECT_TRUE(log.Has(eLogError, "couldn't probe input format"));

    // Heard: the rest of the late sound from 700 ms, on the left; the
    // paused and the stopped walking sound stay silent.
    pcm::Capture capture;
    sounds.Render(44100, capture, late);
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), 0.3 * 44100, 600.0);
    EXPECT_GT(pcm::Rms(capture, 0, first, last), 2 * pcm::Rms(capture, 1, first, last));
    EXPECT_EQ(sounds.Play(steps, 100, 0, true, eSoundTypeWalkingSound, false, 0), walking) << "reused";
    EXPECT_TRUE(sounds.IsPlaying(walking));
    sounds.Update();
    sounds.Update();
    EXPECT_EQ(sounds.GetVolume(broken), -1) << "the broken sound was collected";
}

// What changes while a sound opens changes what was decoded for it: the
// buffers decoded from the position and looping it was played with are
// dropped and it is decoded anew, as asked. The test holds the list lock,
// so the sound is opening for certain; what is heard tells where it began
// and whether it loops.
TEST_F(SoundManagerTest, AnOpeningSoundIsDecodedAnewWhenMovedStoppedOrLooped)
{
    struct Row
    {
        const char* name;
        double seconds; // of the tone
        bool reusable;  // a walking sound
        int offset;     // Play's
        std::function<void(TTestSoundManager& sounds, int id, const wxFileName& file)> whileOpening;
        // Played again once open (a reusable sound stopped while opening).
        bool playAgain;
        // From the first audible sample to the last; 0: it loops, still
        // heard after 1.5 s.
        double heardSeconds;
    };
    const std::vector<Row> rows = {
        {"SetProperties moves it to 600 ms: the last 0.4 s are heard", 1.0, false, 0,
         [](TTestSoundManager& sounds, int id, const wxFileName&) {
             TSoundProperties move;
             move.offset = 600;
             EXPECT_TRUE(sounds.SetProperties(id, move, eSoundTypeSound));
             EXPECT_EQ(sounds.GetOffset(id), 600);
         },
         false, 0.4},
        {"looping switched on for a sound shorter than a buffer (decoded to its end): it loops", 0.15, false, 0,
         [](TTestSoundManager& sounds, int id, const wxFileName&) {
             TSoundProperties loop;
             loop.loop = true;
             EXPECT_TRUE(sounds.SetProperties(id, loop, eSoundTypeSound));
         },
         false, 0.0},
        {"a walking sound played at 700 ms and stopped: played again, it starts at 0", 2.0, true, 700,
         [](TTestSoundManager& sounds, int id, const wxFileName& file) {
             sounds.Stop(file);
             EXPECT_FALSE(sounds.IsPlaying(id));
             EXPECT_EQ(sounds.Item(id)->stream->getPlayingOffset(), 0);
         },
         true, 2.0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const wxFileName file = ToneFile("tone" + std::to_string(static_cast<int>(row.seconds * 1000)) + ".ogg",
                                         Format::OggVorbis, 44100, row.seconds);
        const TSoundTypeEnum type = row.reusable ? eSoundTypeWalkingSound : eSoundTypeSound;
        TTestSoundManager sounds;
        int id = -1;
        {
            std::lock_guard<std::recursive_mutex> hold(sounds.ListMutex());
            id = sounds.Play(file, 100, 0, false, type, false, row.offset);
            ASSERT_GE(id, 0);
            ASSERT_TRUE(sounds.Item(id)->stream->isOpening());
            row.whileOpening(sounds, id, file);
        }
        sounds.WaitForOpen();
        if (row.playAgain)
        {
            EXPECT_EQ(sounds.Play(file, 100, 0, false, type, false, 0), id) << "reused";
        }
        pcm::Capture capture;
        const bool loops = row.heardSeconds == 0.0;
        sounds.Render(static_cast<int>((loops ? 1.5 : row.heardSeconds + 0.5) * 44100), capture, loops ? -1 : id);
        size_t first = 0, last = 0;
        ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
        if (loops)
            EXPECT_GT(static_cast<double>(last - first), 1.4 * 44100) << "it stopped after one pass";
        else
            EXPECT_NEAR(static_cast<double>(last - first), row.heardSeconds * 44100, 600.0);
    }
}

// MP3 (no channel count or rate before its first frame) is heard through
// the manager like any other sound.
TEST_F(SoundManagerTest, Mp3IsHeard)
{
    TTestSoundManager sounds;
    const int id = sounds.Play(ToneFile("music.mp3", Format::Mp3, 44100, 0.5, 2), 100, 0, false,
                               eSoundTypeSound, false, 0);
    ASSERT_GE(id, 0);
    pcm::Capture capture;
    sounds.Render(44100, capture, id);
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), 0.5 * 44100, 1500.0);
    EXPECT_NEAR(pcm::ZeroCrossingHz(capture, 0, first + 2000, last - 2000), 440.0, 8.0);
    EXPECT_GT(pcm::Rms(capture, 0, first + 2000, last - 2000), 0.1);
}

// A sound paused (here by PauseAll, as before a video) in its last buffer
// is never counted finished, and it resumes where it was: after
// ContinueAll only the rest of it is heard.
TEST_F(SoundManagerTest, PausedSoundResumesWhereItWasAndNeverEnds)
{
    TTestSoundManager sounds;
    const double seconds = 0.3;
    const int id = sounds.Play(ToneFile("short.ogg", Format::OggVorbis, 44100, seconds), 100, 0, false,
                               eSoundTypeSound, false, 0);
    ASSERT_GE(id, 0);
    pcm::Capture capture;
    // Until the decoder has given everything: the last buffer still plays.
    for (int i = 0; i < 200; ++i)
    {
        {
            std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
            if (sounds.Item(id)->stream->isFinished())
                break;
        }
        pcm::RenderLoopback(256, capture);
        sounds.WaitForPasses();
    }
    ASSERT_FALSE(sounds.Finished(id));
    sounds.PauseAll();
    pcm::Capture paused;
    sounds.Render(8192, paused);
    EXPECT_LT(pcm::Rms(paused, 0, TTestSoundManager::kRenderBlock), 1e-4) << "silent while paused";
    sounds.Update();
    sounds.Update();
    ASSERT_EQ(sounds.Count(), 1u) << "a paused sound is never finished";
    EXPECT_FALSE(sounds.Items().front()->ended);
    EXPECT_TRUE(sounds.IsPaused(id));

    sounds.ContinueAll();
    sounds.Render(44100, capture, id);
    EXPECT_TRUE(sounds.Finished(id));
    // Heard once in all: before the pause and after it, not again from the start.
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(capture, 0.02f, first, last));
    EXPECT_NEAR(static_cast<double>(last - first), seconds * 44100, 600.0);
    sounds.Update();
    sounds.Update();
    EXPECT_EQ(sounds.Count(), 0u);
}

namespace
{

// Bytes the process has read through system calls so far.
uint64_t BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

constexpr uint32_t kLargeSoundBytes = 60u << 20;

} // namespace

// Play returns before a large file is read: the loading thread reads it
// and opens its decoder while another holder keeps the list lock (here the
// test's own thread, which the recursive lock lets into Play), and the
// sound joins its stream once the lock is free.
TEST_F(SoundManagerTest, LargeSoundIsReadWithoutTheListLock)
{
    ASSERT_TRUE(tonewriter::WriteSilentWav(dir.Path("large.wav"), kLargeSoundBytes));
    TTestSoundManager sounds;
    int id = -1;
    {
        std::lock_guard<std::recursive_mutex> hold(sounds.ListMutex());
        const uint64_t before = BytesRead();
        id = sounds.Play(dir.Name("large.wav"), 100, 0, false, eSoundTypeSound, false, 0);
        ASSERT_GE(id, 0);
        EXPECT_TRUE(sounds.IsPlaying(id)) << "a sound that is opening counts as playing";
        // Waits (up to the bound on a hang) for the read.
        const auto deadline = hangbound::Deadline();
        while (BytesRead() - before < kLargeSoundBytes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(BytesRead() - before, kLargeSoundBytes) << "the file was not read while the lock was held";
        EXPECT_TRUE(sounds.Item(id)->stream->isOpening()) << "the sound joins its stream only under the lock";
    }
    sounds.WaitForOpen();
    EXPECT_FALSE(sounds.Item(id)->stream->isOpening());
    EXPECT_NE(sounds.Source(id), 0u);
    EXPECT_TRUE(sounds.IsPlaying(id));
    EXPECT_EQ(sounds.Count(), 1u);
}

namespace
{

constexpr uint32_t kHeldSoundBytes = 8u << 20;

// Tests of the loading threads with 8 MiB silent WAV files to hold them on.
class SoundLoadingTest : public SoundManagerTest
{
protected:
    // Plays the large file once for each loading thread; their ids once
    // every loading thread stands before the first block of one of them.
    // The sounds played after it come in the next frame (a pass of their
    // own: they do not wait for the large files to start).
    std::vector<int> PlayHeldLargeSounds(THeldManager& held)
    {
        EXPECT_TRUE(tonewriter::WriteSilentWav(dir.Path("large.wav"), kHeldSoundBytes));
        std::vector<int> large;
        for (int i = 0; i < TSoundFFMPEG::kLoadingThreads; ++i)
        {
            large.push_back(held.sounds.Play(dir.Name("large.wav"), 100, 0, false, eSoundTypeSound, false, 0));
            EXPECT_GE(large.back(), 0);
        }
        for (int id : large)
            EXPECT_TRUE(held.hold->WaitUntilHeldAt(id, 0)) << "the large file " << id << " is not being read";
        held.sounds.Update();
        return large;
    }
};

} // namespace

// A click played while large files are being read on every loading thread
// does not wait for them: after its current 1 MiB block a large file makes
// way for the smaller sounds, which open and sound first. While they wait
// they hold no descriptor of their file (sounds played every frame would
// otherwise run the process out of them).
TEST_F(SoundLoadingTest, SmallSoundsOpenBeforeLargeOnesBeingRead)
{
    const wxFileName click = ToneFile("click.ogg", Format::OggVorbis, 44100, 0.3);
    THeldManager held;
    TTestSoundManager& sounds = held.sounds;
    const std::vector<int> large = PlayHeldLargeSounds(held);
    const int readers = static_cast<int>(large.size());
    std::vector<int> clicks;
    for (int i = 0; i < 8; ++i)
        clicks.push_back(sounds.Play(click, 20, 0, false, eSoundTypeSound, false, 0));
    sounds.Update(); // the clicks' frame ends: they start once all have opened
    EXPECT_EQ(sounds.GetSoundsOpening(), readers + 8);
    EXPECT_EQ(descriptors::OpenDescriptorsTo(dir.Path("click.ogg")), 0) << "waiting sounds hold their files open";

    // One block of each large file, then the clicks, then the large files'
    // second blocks.
    held.hold->Allow(1);
    for (int id : large)
        ASSERT_TRUE(held.hold->WaitUntilHeldAt(id, TReadHold::kBlock));
    EXPECT_EQ(sounds.GetSoundsOpening(), readers);
    for (int id : large)
        EXPECT_TRUE(held.Opening(id));
    for (int id : clicks)
    {
        EXPECT_FALSE(held.Opening(id));
        EXPECT_TRUE(sounds.IsPlaying(id));
    }
    pcm::Capture capture;
    for (int i = 0; i < 8; ++i)
    {
        pcm::RenderLoopback(TTestSoundManager::kRenderBlock, capture);
        sounds.WaitForPasses();
    }
    EXPECT_GT(pcm::Rms(capture, 0, 2048), 0.2) << "the clicks are heard while the large files are read";

    held.hold->AllowAll();
    sounds.WaitForOpen();
    for (int id : large)
    {
        EXPECT_FALSE(held.Opening(id));
        EXPECT_NEAR(sounds.GetDuration(id), kHeldSoundBytes * 1000.0 / (44100 * 4), 1.0);
    }
}

// The length of a sound is known from its file only. Asked while the sound
// waits to be read (behind large files every loading thread is held on),
// it is read and opened on the asking thread at once; asked while a
// loading thread reads it, the answer waits for that read alone, also when
// the asker holds the list lock (which the loading thread takes only after
// the length is known).
TEST_F(SoundLoadingTest, LengthOfAnOpeningSoundWaitsForNoOtherSound)
{
    const wxFileName tone = ToneFile("tone.ogg", Format::OggVorbis, 44100, 1.5);
    THeldManager held;
    TTestSoundManager& sounds = held.sounds;
    const std::vector<int> large = PlayHeldLargeSounds(held);
    const int id = sounds.Play(tone, 100, 0, false, eSoundTypeSound, false, 0);
    ASSERT_TRUE(held.Opening(id));
    EXPECT_EQ(sounds.GetDuration(id), 1500);
    // Its frame ends: opened, it starts at once.
    sounds.Update();
    EXPECT_FALSE(held.Opening(id)) << "opened by the asker";
    for (int other : large)
        EXPECT_TRUE(held.Opening(other));
    EXPECT_NE(held.Source(id), 0u);
    EXPECT_EQ(sounds.GetDuration(id + 1), -1) << "no such sound";

    std::atomic<int> length{-2};
    std::thread asker([&] {
        std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
        length = sounds.GetDuration(large.front());
    });
    held.hold->AllowAll();
    asker.join();
    EXPECT_NEAR(length.load(), kHeldSoundBytes * 1000.0 / (44100 * 4), 1.0);
    sounds.WaitForOpen();
    for (int other : large)
        EXPECT_FALSE(held.Opening(other));
}

// A looping sound plays on without a gap while a large sound starts: the
// large file's read is held (as a disk that takes its time would hold it,
// here for as long as the test likes) while the device plays two seconds
// of the loop, and the streaming thread refills the loop's buffers all the
// while. The test mixes the device block by block and lets the streaming
// thread look at every stream between blocks: a thread that stood still
// while the large file was read would fail that wait, and the loop's
// buffers would run dry.
TEST_F(SoundManagerTest, LoopingSoundHasNoGapWhileALargeSoundStarts)
{
    ASSERT_TRUE(tonewriter::WriteSilentWav(dir.Path("large.wav"), kHeldSoundBytes));
    THeldManager held;
    TTestSoundManager& sounds = held.sounds;
    // A mono WAV (played at 22050 Hz) of one second, far smaller than the
    // held reads: it opens at once.
    const int loop = sounds.Play(ToneFile("loop.wav", Format::Wav, 22050, 1.0), 100, 0, true, eSoundTypeSound,
                                 false, 0);
    ASSERT_GE(loop, 0);
    sounds.WaitForOpen();
    pcm::Capture heard;
    auto render = [&](int frames) {
        for (int done = 0; done < frames && !HasFatalFailure(); done += TTestSoundManager::kRenderBlock)
        {
            pcm::RenderLoopback(TTestSoundManager::kRenderBlock, heard);
            sounds.WaitForPasses();
        }
    };
    render(22050);
    const size_t startedAt = heard.Frames();
    const int large = sounds.Play(dir.Name("large.wav"), 100, 0, false, eSoundTypeSound, false, 0);
    ASSERT_GE(large, 0);
    ASSERT_EQ(held.hold->WaitUntilHeld(1), std::set<int>{large}) << "the large file's read is not held";
    render(2 * 44100);
    EXPECT_TRUE(held.Opening(large)) << "the large file was read while it was held";
    held.hold->AllowAll();
    sounds.WaitForOpen();
    render(22050);

    // The longest stretch without the tone, in blocks of 100 frames (less
    // than a period of 440 Hz is never silent while the tone sounds).
    size_t first = 0, last = 0;
    ASSERT_TRUE(pcm::AudibleRange(heard, 0.02f, first, last));
    size_t silentRun = 0, longest = 0, longestEnd = 0;
    for (size_t at = first; at + 100 <= heard.Frames(); at += 100)
    {
        float peak = 0.0f;
        for (size_t i = at * 2; i < (at + 100) * 2; ++i)
            peak = std::max(peak, std::abs(heard.samples[i]));
        silentRun = peak > 0.02f ? 0 : silentRun + 100;
        if (silentRun > longest)
        {
            longest = silentRun;
            longestEnd = at + 100;
        }
    }
    EXPECT_LT(first, startedAt);
    EXPECT_LE(longest, 441u) << "a gap of " << longest * 1000 / 44100 << " ms ending at frame " << longestEnd
                             << "; the large sound started at frame " << startedAt;
}
