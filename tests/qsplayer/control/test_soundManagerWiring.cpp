// The streaming sound manager in the player, on OpenAL's null device: the
// master control builds it, the start-up hands it the "config.ini" volumes
// and the "ns" switch, the frame's focus events mute it, and the loading
// screen's music is heard at full gain from its start.
#include "baselib/file_test_support.h"
#include "mmedialib/soundFFMPEG.h"
#include "qsplayer/control/loadingControl.h"
#include "qsplayer/main/configfile.h"
#include "qsplayer/main/frameInput.h"
#include "qsplayer/main/shell.h"
#include "qsplayer/main/soundSettings.h"
#include "qsplayer/main/startup.h"
#include "soundOpening.h"
#include "support/headlessGame.h"
#include "toneWriter.h"

#include <AL/al.h>
#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <array>

namespace
{

using filetest::TempDir;

// A one-second mono Vorbis tone in the folder.
wxFileName Tone(const TempDir& dir, const std::string& name = "tone.ogg")
{
    tonewriter::Tone tone;
    tone.format = tonewriter::Format::OggVorbis;
    tone.frames = tone.rate;
    EXPECT_TRUE(tonewriter::WriteToneFile(tone, dir.Path(name)));
    return dir.Name(name);
}

// The master control with nothing of its own but the services it builds.
class TBareMasterControl : public TMasterControl
{
public:
    void Update() override {}
    bool DisplayDialog() override { return false; }
    bool DisplayTexts() override { return false; }
    void DisplayConsole() override {}
    void HandleMouseDown(const wxPoint&, TMouseButton) override {}
    void HandleMouseMove(const wxPoint&) override {}
    void HandleMouseUp(const wxPoint&, TMouseButton) override {}
    void HandleMouseHolding(const wxPoint&) override {}
    void HandleKeyHit(wxString, int, unsigned short) override {}
};

class TNoPlatform : public TFramePlatform
{
public:
    unsigned short ModifierState() override { return 0; }
    void WarpPointer(int, int) override {}
    void Sleep(int) override {}
    void WaitForEvent() override {}
};

} // namespace

TEST(SoundManagerWiring, MasterControlPlaysThroughTheStreamingManager)
{
    TempDir dir("qvsoundwire");
    const wxFileName tone = Tone(dir);
    TBareMasterControl control;
    auto* sound = dynamic_cast<TSoundFFMPEG*>(control.GetSoundManager());
    ASSERT_NE(sound, nullptr);
    const int id = sound->Play(tone, 100, 0, true, eSoundTypeSound, false, 0);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(sound->IsPlaying(id));
    ASSERT_TRUE(soundtest::WaitForOpen(*sound));
    EXPECT_FLOAT_EQ(sound->GetSourceGain(id), 1.0f);
}

// "config.ini" volumes and the "ns" switch reach the manager before any
// sound plays; the listener gain is the global volume.
TEST(SoundManagerWiring, StartupVolumesAndNoSounds)
{
    struct Case
    {
        const char* name;
        std::string config;
        std::vector<wxString> args;
        std::array<int, 5> volumes; // music, sound, speech, movie, global
        bool disabled;
    };
    const std::vector<Case> cases = {
        {"volumes from config.ini", "MusicVolume = 50\nSpeechVolume = 20\nGlobalVolume = 80\n", {},
         {50, 100, 20, 100, 80}, false},
        {"-ns", "SoundVolume = 30\n", {"-ns"}, {100, 30, 100, 100, 100}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir("qvsoundwire");
        std::filesystem::create_directories(dir.Path("res"));
        filetest::WriteFile(dir.Path("res/config.ini"), filetest::Bytes(c.config.begin(), c.config.end()));
        std::vector<wxString> args = c.args;
        args.insert(args.begin(), "player");
        wxCmdLineParser parser;
        ASSERT_TRUE(ParseCommandLine(args, parser, false));
        const TStartup startup = BeginStartup(args.size() >= 2 ? &parser : nullptr, LoadConfigFile,
                                              wxString::FromUTF8(dir.Path("res")), wxString::FromUTF8(dir.Root()));

        TBareMasterControl control;
        TSoundInterface& sound = *control.GetSoundManager();
        ApplySoundSettings(sound, startup.settings);
        EXPECT_EQ(sound.GetMusicVolume(), c.volumes[0]);
        EXPECT_EQ(sound.GetSoundVolume(), c.volumes[1]);
        EXPECT_EQ(sound.GetSpeechVolume(), c.volumes[2]);
        EXPECT_EQ(sound.GetMovieVolume(), c.volumes[3]);
        EXPECT_EQ(sound.GetGlobalVolume(), c.volumes[4]);
        ALfloat listener = -1;
        alGetListenerf(AL_GAIN, &listener);
        EXPECT_FLOAT_EQ(listener, c.volumes[4] / 100.0f);

        const wxFileName tone = Tone(dir);
        for (int type = eSoundTypeMusic; type <= eSoundTypeGlobal; ++type)
        {
            const int id = sound.Play(tone, 100, 0, false, static_cast<TSoundTypeEnum>(type), false, 0);
            if (c.disabled)
                EXPECT_EQ(id, -1) << type;
            else
                EXPECT_EQ(sound.GetVolume(id), sound.AdjustToGeneralVolume(100, static_cast<TSoundTypeEnum>(type)))
                    << type;
        }
        sound.CleanUp();
    }
}

// Losing the focus mutes every sound of the game's manager; regaining it
// brings the sound back.
TEST(SoundManagerWiring, FocusLossMutes)
{
    TempDir dir("qvsoundwire");
    const wxFileName tone = Tone(dir);
    headless::THeadlessGame game(false);
    auto* sound = new TSoundFFMPEG();
    game.Control().SetSoundManager(sound);
    const int id = sound->Play(tone, 100, 0, true, eSoundTypeSound, false, 0);
    ASSERT_TRUE(soundtest::WaitForOpen(*sound));

    TAppStatus status;
    bool looping = true;
    const int32_t holdTime = 0;
    const wxRect area(0, 0, 640, 480);
    const wxSize renderSize(640, 480);
    TFrameInput input(status, looping, holdTime, area, renderSize);
    std::unique_ptr<TFrameTarget> target = MakeShellFrameTarget();
    TNoPlatform platform;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    input.HandleEvent(event, *target, platform);
    EXPECT_TRUE(sound->IsMuted());
    EXPECT_FLOAT_EQ(sound->GetSourceGain(id), 0.0f);
    EXPECT_TRUE(sound->IsPlaying(id)) << "muted sounds go on";
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    input.HandleEvent(event, *target, platform);
    EXPECT_FALSE(sound->IsMuted());
    EXPECT_FLOAT_EQ(sound->GetSourceGain(id), 1.0f);
}

// The loading music is heard at once: started without a fade, at full gain,
// as the background music, and stopped when loading ends.
TEST(SoundManagerWiring, LoadingMusicAtFullGainAtOnce)
{
    TempDir dir("qvsoundwire");
    SLoadingScreen screen;
    screen.screenSize = wxSize(640, 480);
    screen.music = Tone(dir, "loading.ogg");
    TSoundFFMPEG sound;
    TLoadingControl loading;
    loading.InitControl(640, 480);
    loading.Init(screen, &sound);
    const int id = sound.GetExistingSoundID(screen.music);
    ASSERT_GE(id, 0);
    ASSERT_TRUE(soundtest::WaitForOpen(sound));
    EXPECT_FLOAT_EQ(sound.GetSourceGain(id), 1.0f);
    EXPECT_TRUE(sound.IsLoop(id));
    EXPECT_TRUE(TSoundInterface::IsSameTrack(sound.GetBackgroundMusic(), screen.music));
    wxArrayString lines;
    sound.PrintSounds(lines);
    EXPECT_NE(lines.Index("Sound Fade: No Fade"), wxNOT_FOUND);
    loading.EndLoading(&sound);
    EXPECT_EQ(sound.GetExistingSoundID(screen.music), -1);
}
