// The streaming sound manager: ids, failures, volumes, looping, fades and
// the collection of ended sounds, on a loopback device (the sources play,
// but nothing is mixed unless a test renders).
#include "soundManagerTestSupport.h"

#include <functional>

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
