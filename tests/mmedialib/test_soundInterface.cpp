// The sound front end: Play routing by type with the one background-music
// track, volumes and their scaling, the sound signals. Runs on the recording
// fake, whose virtual calls show what the front end asked for.
#include "mmedialib/fakeSoundInterface.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using Calls = std::vector<std::string>;

// Takes the path as UTF-8, matching the utf8_string() by which the routing test reads the
// background track back, so a name compares equal after the round trip.
wxFileName F(const char* path)
{
    return wxFileName(wxString::FromUTF8(path));
}

// Volume, balance, loop and offset are fixed, so the callers differ only in path and fade. Loop is
// passed as false on purpose: the recorded calls still say "loop", which shows that the front end
// itself forces looping for music.
int PlayMusic(TFakeSoundInterface& s, const char* path, bool fade)
{
    return s.Play(F(path), 80, 0, false, eSoundTypeMusic, fade, 0);
}

} // namespace

// Each row: a set-up on a fresh interface, then one Play; its result and the
// virtual calls that Play made.
TEST(SoundFrontEnd, PlayRouting)
{
    struct Row
    {
        const char* name;
        std::function<void(TFakeSoundInterface&)> before;
        std::function<int(TFakeSoundInterface&)> play;
        // The id that Play returned, or -1 when nothing was started. Ids count up from 0 on each
        // fresh fake, so a track started in the set-up takes 0 and the Play under test gets 1.
        int result;
        Calls calls;
        // Compared as the full stored path, container suffix included: when the same track is
        // asked for under another suffix, the name it was first started with stays.
        const char* music; // background music afterwards
    };
    const auto none = [](TFakeSoundInterface&) {};
    // The suffix lets the rows check that "m/a.ogg" and "m/a.ogg#c#-01#00007#" both count as the
    // track already playing.
    const auto musicA = [](TFakeSoundInterface& s) { PlayMusic(s, "m/a.ogg#c#-01#00001#", false); };
    const std::vector<Row> rows = {
        {"sound", none, [](auto& s) { return s.Play(F("s.ogg"), 70, -20, true, eSoundTypeSound, true, 5); }, 0,
         {"Play(s.ogg,70,-20,loop,noreuse,nofade,1,5)=0"}, ""},
        {"walking sound reuses", none,
         [](auto& s) { return s.Play(F("w.ogg"), 50, 0, true, eSoundTypeWalkingSound, false, 0); }, 0,
         {"Play(w.ogg,50,0,loop,reuse,nofade,3,0)=0"}, ""},
        {"speech never fades", none,
         [](auto& s) { return s.Play(F("v.ogg"), 90, 0, false, eSoundTypeSpeech, true, 0); }, 0,
         {"Play(v.ogg,90,0,noloop,noreuse,nofade,2,0)=0"}, ""},
        {"music always loops and may fade in", none, [](auto& s) { return PlayMusic(s, "m/a.ogg", true); }, 0,
         {"FadeOut()", "Play(m/a.ogg,80,0,loop,noreuse,fadein,0,0)=0"}, "m/a.ogg"},
        {"same track, other container suffix: kept", musicA,
         [](auto& s) { return PlayMusic(s, "m/a.ogg#c#-01#00007#", true); }, -1, {"Keep(m/a.ogg#c#-01#00001#)"},
         "m/a.ogg#c#-01#00001#"},
        {"same track without fade: nothing", musicA, [](auto& s) { return PlayMusic(s, "m/a.ogg", false); }, -1,
         {}, "m/a.ogg#c#-01#00001#"},
        {"other letter case: a new track", musicA, [](auto& s) { return PlayMusic(s, "m/A.ogg", true); }, 1,
         {"FadeOut(m/a.ogg#c#-01#00001#)", "Play(m/A.ogg,80,0,loop,noreuse,fadein,0,0)=1"}, "m/A.ogg"},
        {"new track without fade leaves the old one playing", musicA,
         [](auto& s) { return PlayMusic(s, "m/b.ogg", false); }, 1, {"Play(m/b.ogg,80,0,loop,noreuse,nofade,0,0)=1"},
         "m/b.ogg"},
        {"disabled", [](auto& s) { s.DisableSounds(true); },
         [](auto& s) { return s.Play(F("s.ogg"), 70, 0, false, eSoundTypeSound, false, 0); }, -1, {}, ""},
        {"disabled, speech by signal 4104", [](auto& s) { s.DisableSounds(true); },
         [](auto& s) {
             TSignalData in(eSignalSoundPlay), out;
             in.file = F("v.ogg");
             in.value1 = 90;
             in.value2 = 0;
             in.value3 = 0;
             in.value4 = eSoundTypeSpeech;
             s.Signal(in, out);
             // A signal has no return value, so the reply is mapped to one: -1 stands for an empty
             // reply id, -2 for any other. The empty call list is what shows that the disabled
             // front end played nothing.
             return out.id == 0 ? -1 : -2;
         },
         -1, {}, ""},
        {"a track that failed is tried again",
         [](auto& s) {
             // The first attempt fails and the second may succeed. Were the failed track still
             // remembered as the background music, the second request without fade would give -1
             // and no calls, as in the same-track row; instead it plays and gets id 0, so the
             // failure used up no id either.
             s.failing.insert("m/a.ogg");
             PlayMusic(s, "m/a.ogg", false);
             s.failing.clear();
         },
         [](auto& s) { return PlayMusic(s, "m/a.ogg", false); }, 0, {"Play(m/a.ogg,80,0,loop,noreuse,nofade,0,0)=0"},
         "m/a.ogg"},
        {"a track that was stopped plays when asked again",
         [](auto& s) {
             PlayMusic(s, "m/a.ogg", false);
             // Stopped by file name, not through StopBackgroundMusic, so the front end still holds
             // the name: the next request fades out "m/a.ogg" and then starts it anew with id 1,
             // where a track still playing would only be kept.
             s.Stop(F("m/a.ogg"));
         },
         [](auto& s) { return PlayMusic(s, "m/a.ogg", true); }, 1,
         {"FadeOut(m/a.ogg)", "Play(m/a.ogg,80,0,loop,noreuse,fadein,0,0)=1"}, "m/a.ogg"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TFakeSoundInterface sound;
        row.before(sound);
        // Drops what the set-up recorded, so that the comparison below sees the calls of the one
        // Play alone, in their exact order.
        sound.TakeCalls();
        EXPECT_EQ(row.play(sound), row.result);
        EXPECT_EQ(sound.TakeCalls(), row.calls);
        EXPECT_EQ(sound.GetBackgroundMusic().GetFullPath().utf8_string(), row.music);
    }
}

TEST(SoundFrontEnd, BackgroundMusicOperations)
{
    TFakeSoundInterface sound;
    sound.StopBackgroundMusic(true); // no track: nothing to stop
    PlayMusic(sound, "m/a.ogg#c#-01#00001#", false);
    sound.TakeCalls();

    // Another track's name must record nothing. The next line matches without the container
    // suffix, and the one after asks for no name, so exactly two Keep calls are expected, both
    // with the stored name.
    sound.KeepCurrentBackgroundMusicIfSameAs(F("m/b.ogg"));
    sound.KeepCurrentBackgroundMusicIfSameAs(F("m/a.ogg"));
    sound.KeepCurrentBackgroundMusic();
    sound.StopBackgroundMusic(true);
    EXPECT_EQ(sound.TakeCalls(), (Calls{"Keep(m/a.ogg#c#-01#00001#)", "Keep(m/a.ogg#c#-01#00001#)",
                                        "FadeOut(m/a.ogg#c#-01#00001#)"}));
    EXPECT_TRUE(sound.GetBackgroundMusic().GetFullPath().empty());

    PlayMusic(sound, "m/b.ogg", false);
    sound.TakeCalls();
    // Without fade the track is ended by Stop where the call above gave FadeOut.
    sound.StopBackgroundMusic(false);
    EXPECT_EQ(sound.TakeCalls(), (Calls{"Stop(m/b.ogg)"}));
}

TEST(SoundFrontEnd, VolumesScaleByType)
{
    // The sound setting scales sound effects and walking sounds only.
    TFakeSoundInterface sound;
    sound.SetVolume(-1, 50, -1, -1, -1);
    // Indexed by the enum's number. Types 1 and 3 use the sound setting: 7 * 50 / 100 is 3.5, cut
    // to 3. The other settings are still 100 and leave 7 as it is; number 6 gives 0.
    const int afterSoundSetting[] = {7, 3, 7, 3, 7, 7, 0};
    for (int type = 0; type <= 6; ++type)
        EXPECT_EQ(sound.AdjustToGeneralVolume(7, static_cast<TSoundTypeEnum>(type)), afterSoundSetting[type]) << type;

    // Five different settings show which one each type uses. With 99 the fraction is cut, not
    // rounded: 99 * 20 / 100 is 19.8 and gives 19. The global 60 is not multiplied into the other
    // types, or sound would give 11.
    sound.SetVolume(10, 20, 30, 40, 60);
    const struct
    {
        TSoundTypeEnum type;
        int expected;
    } scaled[] = {{eSoundTypeMusic, 9}, {eSoundTypeSound, 19}, {eSoundTypeSpeech, 29},
                  {eSoundTypeWalkingSound, 19}, {eSoundTypeMovie, 39}, {eSoundTypeGlobal, 59}};
    for (const auto& row : scaled)
        EXPECT_EQ(sound.AdjustToGeneralVolume(99, row.type), row.expected) << row.type;
}

// Values outside 0..100 leave their setting alone and reach AdjustVolume as
// -1, so no sound is re-scaled with a value that was refused.
TEST(SoundFrontEnd, SetVolumePassesRefusedValuesAsUnchanged)
{
    TFakeSoundInterface sound;
    // Moves the sound setting off its initial 100, so that the refused -5 below can be seen to
    // keep 50 and not to restore the start value.
    sound.SetVolume(-1, 50, -1, -1, -1);
    // 0 and 100 are the accepted bounds; 150, -5 and 101 fall outside and are refused one by one,
    // without holding back the valid values of the same call.
    sound.SetVolume(150, -5, 0, 100, 101);
    EXPECT_EQ(sound.TakeCalls(), (Calls{"AdjustVolume(-1,50,-1,-1,-1)", "AdjustVolume(-1,-1,0,100,-1)"}));
    EXPECT_EQ(sound.GetMusicVolume(), 100);
    EXPECT_EQ(sound.GetSoundVolume(), 50);
    EXPECT_EQ(sound.GetSpeechVolume(), 0);
    EXPECT_EQ(sound.GetMovieVolume(), 100);
    EXPECT_EQ(sound.GetGlobalVolume(), 100);
}

TEST(SoundFrontEnd, Signals)
{
    TFakeSoundInterface sound;
    // Five different values, so a reply taken from the wrong setting would not match its row.
    sound.SetVolume(11, 22, 33, 44, 55);
    // Takes id 0, which is why the two sounds started at the end get 1 and 2.
    sound.Play(F("speech.ogg"), 80, 0, false, eSoundTypeSpeech, false, 0);
    sound.TakeCalls();

    struct Row
    {
        int id;
        const char* file;
        // Also the argument of the mute and fade signals: 1 or 0 arrives in the recorded Mute or
        // UpdateSoundFade call.
        int value1;
        int replyId;
        int replyValue; // -1: untouched
        Calls calls;
    };
    // The rows share one interface and depend on their order: each mute query reports what the row
    // before it left, 0 at first and 1 after Mute(1). Ids 4105 and 4110 get neither a reply nor a
    // call.
    const std::vector<Row> rows = {
        {eSignalSoundIsPlaying, "speech.ogg", -1, 4096, 1, {"IsPlaying(speech.ogg)"}},
        {eSignalSoundIsPlaying, "other.ogg", -1, 4096, 0, {"IsPlaying(other.ogg)"}},
        {eSignalSoundIsMuted, "", -1, 4097, 0, {}},
        {eSignalSoundMute, "", 1, 0, -1, {"Mute(1)"}},
        {eSignalSoundIsMuted, "", -1, 4097, 1, {}},
        {eSignalSoundMute, "", 0, 0, -1, {"Mute(0)"}},
        {eSignalSoundsDisabled, "", -1, 4099, 0, {}},
        {eSignalMusicVolume, "", -1, 4100, 11, {}},
        {eSignalSpeechVolume, "", -1, 4101, 33, {}},
        {eSignalMovieVolume, "", -1, 4102, 44, {}},
        {eSignalGlobalVolume, "", -1, 4103, 55, {}},
        {4105, "", -1, 0, -1, {}},
        {4110, "", -1, 0, -1, {}},
        {eSignalSoundStop, "speech.ogg", -1, 0, -1, {"Stop(speech.ogg)"}},
        {eSignalSoundUpdateFade, "", 0, 0, -1, {"UpdateSoundFade(0)"}},
        {eSignalSoundUpdateFade, "", 1, 0, -1, {"UpdateSoundFade(1)"}},
        {eSignalUpdate, "", -1, 0, -1, {}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.id);
        // The reply starts with an id that no row expects, so a 0 afterwards shows that Signal
        // cleared it and did not merely leave it alone.
        TSignalData in(row.id), out(12345);
        in.file = F(row.file);
        in.value1 = row.value1;
        sound.Signal(in, out);
        EXPECT_EQ(out.id, row.replyId);
        EXPECT_EQ(out.value1, row.replyValue);
        EXPECT_EQ(sound.TakeCalls(), row.calls);
    }

    // 4104 plays with fade and offset 0 and answers no id; for speech the
    // fade has no effect, for music it fades the track in.
    TSignalData in(eSignalSoundPlay), out;
    in.file = F("say.ogg");
    // value1 and value2 arrive as volume and balance, value4 as the sound type.
    in.value1 = 70;
    in.value2 = -30;
    in.value3 = 0;
    in.value4 = eSoundTypeSpeech;
    sound.Signal(in, out);
    // The other values carry over from the speech signal, so the tune plays at 70 and -30 too. It
    // loops because it is music, and FadeOut() has an empty name because no track was set before.
    in.file = F("tune.ogg");
    in.value4 = eSoundTypeMusic;
    sound.Signal(in, out);
    EXPECT_EQ(out.id, 0);
    EXPECT_EQ(sound.TakeCalls(), (Calls{"Play(say.ogg,70,-30,noloop,noreuse,nofade,2,0)=1", "FadeOut()",
                                        "Play(tune.ogg,70,-30,loop,noreuse,fadein,0,0)=2"}));
}
