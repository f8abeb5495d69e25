// Sound items: lookups, stop and reuse, pause and resume, mute, the scene
// sound fades and the developer listing. Items are fakes that keep their gain,
// play state and position; time comes from the test clock.
#include "baselib/clock.h"
#include "mmedialib/soundBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

// The gain stands for what would be heard. Only the three volume methods write it, so a test can
// tell a muted or fading sound from its stored volume, which they leave alone.
class TFakeItem : public TSoundItem
{
public:
    float gain = 0.0f;
    bool playing = false;
    int position = 0; // ms
    bool loop = false;

    void Play() override { playing = true; }
    // Stop goes back to the start and Pause keeps the position. The pause test relies on this
    // difference to notice a sound that was stopped instead of paused.
    void Stop() override
    {
        playing = false;
        position = 0;
    }
    void Pause() override { playing = false; }
    void SetPosition(long) override {}
    void UpdateVolume() override { gain = effectiveVolume / 100.0f; }
    void ResetVolume() override { gain = 0.0f; }
    // The factor applies to the effective volume, not to the current gain, so repeated fade steps
    // do not multiply up: 0.5 at volume 100 gives 0.5 however often it is called.
    void ScaleVolume(float factor) override { gain = factor * effectiveVolume / 100.0f; }
    int GetVolume() override { return static_cast<int>(effectiveVolume); }
    // The balance is held as a float fraction, so the product may fall just beside a whole number;
    // rounding brings -0.35 back to -35 where cutting off could give -34.
    int GetPan() override { return static_cast<int>(std::lround(balance * 100.0f)); }
    bool IsPlaying() override { return playing; }
    bool IsSeekable() override { return false; }
    int GetOffset() override { return position; }
    int GetDuration() override { return 1000; }
    bool IsLoop() override { return loop; }
};

// The sound base with the manager's bookkeeping of Play, SetStats and
// AdjustVolume over fake items.
class TTestSounds : public TSoundBase
{
public:
    using TSoundBase::Play;
    using TSoundBase::SetStats;
    int nextId = 0;

    // The tests call the shorter base overload, which has to arrive here for an item to be made.
    // The using declarations above keep that overload visible, since an override hides the base
    // class's others of the same name.
    int Play(const wxFileName& file, int volume, int balance, bool loop, bool reuse, bool fadeIn,
             TSoundTypeEnum type, int offset) override
    {
        // The mutex is recursive, so a caller or a called method on the same thread may hold it
        // too.
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        const wxString path = SoundPath(file);
        // The result is null when reuse is off and also when no free item has this path; both
        // cases lead to a new item.
        TSoundItem* item = reuse ? GetFreeSoundItem(path) : nullptr;
        const bool isNew = !item;
        if (isNew)
        {
            items.push_back(std::make_unique<TFakeItem>());
            // The list owns the item through a pointer, so this address stays valid when the list
            // grows, until the item itself is removed.
            item = items.back().get();
            // Ids count up from 0 and are not given out twice. A reused item skips this step and
            // keeps its old id, which the tests use to recognise it.
            item->id = nextId++;
            Fake(item)->playing = true; // a new stream starts at once
        }
        // A reused item still carries the marks of its last run. Without clearing them the lookups
        // would go on passing over it.
        item->paused = item->stopped = item->ended = false;
        item->reusable = reuse;
        item->path = path;
        item->soundType = type;
        // This sets the gain to the full effective volume, so it has to come before the reset for
        // a fade-in below. The other way round the sound would be heard at full level before its
        // fade.
        SetStats(item, volume, balance, type, loop, offset);
        item->fade = fadeIn ? eFadeIn : eFadeNo;
        // A fade-in sound starts silent. If it is a reused item it is not started here either; the
        // scene sound fade does that when the sound's turn comes.
        if (fadeIn)
            item->ResetVolume();
        else if (!isNew)
            item->Play();
        return item->id;
    }
    bool SetStats(TSoundItem* item, int volume, int balance, TSoundTypeEnum type, bool loop, int) override
    {
        if (!item)
            return false;
        // The setting is kept apart from the effective volume, which also takes in the general
        // volume of the sound's type: 80 under a general volume of 50 gives 40. Values outside 0
        // to 100 are clamped.
        item->volume = std::clamp(volume, 0, 100);
        item->effectiveVolume = static_cast<float>(AdjustToGeneralVolume(item->volume, type));
        item->balance = std::clamp(balance, -100, 100) / 100.0f;
        // Looping is only switched on here. A later call with false leaves a looping item looping.
        Fake(item)->loop |= loop;
        // The effective volume above is worked out even while muted, so unmuting has the right
        // level to return to.
        if (muted)
            item->ResetVolume();
        else
            item->UpdateVolume();
        return true;
    }
    // The manager's own; these tests do not reach it.
    bool SetProperties(int, const TSoundProperties&, TSoundTypeEnum) override { return false; }
    void AdjustVolume(int, int, int, int, int) override {}
    void Update() override {}

    // The cast holds because Play is the only place that adds items to this list, and it adds
    // nothing but fakes.
    static TFakeItem* Fake(TSoundItem* item) { return static_cast<TFakeItem*>(item); }
    // Unlike the lookups of the base class, this also finds stopped, paused and ended items. Null
    // therefore means that the item was deleted. Fetch it again after each call that may delete,
    // as the tests do, since an older pointer would dangle.
    TFakeItem* Item(int id)
    {
        for (auto& item : items)
            if (item->id == id)
                return Fake(item.get());
        return nullptr;
    }
    // Stopped and ended items count as long as they are in the list.
    size_t Count() const { return items.size(); }
};

// The path may carry a tail such as #c#-01#00004#, which becomes part of the file name here and is
// cut off later when the sound path is formed.
wxFileName F(const char* path)
{
    return wxFileName(wxString::FromUTF8(path));
}

wxArrayString Lines(TSoundBase& sounds)
{
    wxArrayString lines;
    sounds.PrintSounds(lines);
    return lines;
}

// Plain strings in a vector compare in one expectation, and a failure prints them readably.
std::vector<std::string> ToVector(const wxArrayString& lines)
{
    std::vector<std::string> out;
    for (const wxString& line : lines)
        out.push_back(line.utf8_string());
    return out;
}

} // namespace

TEST(SoundItems, LookupsIgnoreCaseButReuseDoesNot)
{
    TTestSounds sounds;
    const int fx = sounds.Play(F("data/fx.ogg#c#-01#00004#"), 100, 0, false, eSoundTypeSound, false, 0);
    const int walk = sounds.Play(F("data/walk.ogg"), 100, 0, true, eSoundTypeWalkingSound, false, 0);

    EXPECT_TRUE(sounds.IsPlaying(F("DATA/FX.OGG")));
    // Both the case and the numbers in the tail differ from the name that was played, yet the same
    // item is found: the tail takes no part in the lookup.
    EXPECT_EQ(sounds.GetExistingSoundID(F("Data/Fx.ogg#c#-01#00009#")), fx);
    EXPECT_EQ(sounds.GetExistingSoundFromID(fx), "data/fx.ogg");

    // A walking sound is stopped, not deleted; lookups skip it from then on.
    sounds.Stop(F("DATA/WALK.OGG"));
    EXPECT_EQ(sounds.Count(), 2u);
    EXPECT_TRUE(sounds.Item(walk)->stopped);
    EXPECT_FALSE(sounds.IsPlaying(F("data/walk.ogg")));
    // The item still exists, but stopping it a second time by id reports false.
    EXPECT_FALSE(sounds.Stop(walk));
    sounds.Stop(F("data/walk.ogg")); // already stopped: nothing happens
    EXPECT_EQ(sounds.Count(), 2u);

    // The reuse lookup wants the path letter for letter.
    const int other = sounds.Play(F("data/WALK.ogg"), 100, 0, true, eSoundTypeWalkingSound, false, 0);
    // A stopped item for this sound is there, but under different letter case, so a new one is
    // made and the count rises to 3.
    EXPECT_NE(other, walk);
    EXPECT_EQ(sounds.Count(), 3u);
    const int again = sounds.Play(F("data/walk.ogg"), 60, 0, true, eSoundTypeWalkingSound, false, 0);
    EXPECT_EQ(again, walk);
    EXPECT_EQ(sounds.Count(), 3u);
    EXPECT_FALSE(sounds.Item(walk)->stopped);
    EXPECT_TRUE(sounds.Item(walk)->playing);
    // The reused item takes the volume of the new call, not the 100 it had before.
    EXPECT_EQ(sounds.GetVolume(walk), 60);

    // Any other sound is deleted by Stop; ended items are invisible.
    EXPECT_TRUE(sounds.Stop(fx));
    EXPECT_EQ(sounds.Count(), 2u);
    // The end is set by hand, because Update does nothing in this class. An ended item then gives
    // the same answers as a missing one, although it is still in the list.
    sounds.Item(other)->ended = true;
    EXPECT_EQ(sounds.GetVolume(other), -1);
    EXPECT_FALSE(sounds.IsLoop(other));

    sounds.CleanUp();
    EXPECT_EQ(sounds.Count(), 0u);
}

TEST(SoundItems, AnswersForMissingSounds)
{
    TTestSounds sounds;
    EXPECT_FALSE(sounds.Stop(7));
    EXPECT_FALSE(sounds.TogglePause(7));
    EXPECT_FALSE(sounds.IsPlaying(7));
    EXPECT_FALSE(sounds.IsPaused(7));
    // -1 lies outside the volume range of 0 to 100 and so can mark a missing sound. It would be a
    // valid balance, so there the answer is the centre, 0.
    EXPECT_EQ(sounds.GetVolume(7), -1);
    EXPECT_EQ(sounds.GetBalance(7), 0);
    EXPECT_EQ(sounds.GetOffset(7), -1);
    EXPECT_EQ(sounds.GetDuration(7), -1);
    EXPECT_FALSE(sounds.IsLoop(7));
    EXPECT_EQ(sounds.GetExistingSoundID(F("x.ogg")), -1);
    EXPECT_EQ(sounds.GetExistingSoundFromID(7), "");
    EXPECT_FALSE(sounds.SetStats(7, 50, 0, eSoundTypeSound, false, 0));
    EXPECT_FALSE(sounds.SetStats(F("x.ogg"), 50, 0, eSoundTypeSound, false, 0));
    EXPECT_FALSE(sounds.IsSeekable(F("x.ogg")));
}

// PauseAll pauses what plays, keeping its place (music goes on where it was
// after a video), as TogglePause does. Ended items are left alone by both.
TEST(SoundItems, PauseAllAgainstTogglePause)
{
    TTestSounds sounds;
    const int a = sounds.Play(F("a.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
    const int b = sounds.Play(F("b.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
    const int c = sounds.Play(F("c.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
    // Positions other than 0 are needed here: Stop would reset them, so finding 700 and 400 again
    // shows that the sounds were only paused.
    sounds.Item(a)->position = 700;
    sounds.Item(b)->position = 400;
    sounds.Item(c)->ended = true;
    sounds.Item(c)->playing = false;

    EXPECT_TRUE(sounds.TogglePause(b));
    EXPECT_TRUE(sounds.IsPaused(b));
    // The lookup by file passes over a paused sound, while the lookup by id still finds it.
    EXPECT_EQ(sounds.GetExistingSoundID(F("b.ogg")), -1);
    EXPECT_EQ(sounds.GetExistingSoundFromID(b), "b.ogg");

    // One sound is already paused by now. PauseAll must leave it paused instead of toggling it
    // back on.
    sounds.PauseAll();
    EXPECT_TRUE(sounds.IsPaused(a));
    EXPECT_FALSE(sounds.Item(a)->playing);
    EXPECT_EQ(sounds.Item(a)->position, 700);
    EXPECT_EQ(sounds.Item(b)->position, 400);
    EXPECT_FALSE(sounds.Item(c)->paused);

    sounds.Mute(true);
    // This resumes the singly paused sound as well as those paused together. Muting first checks
    // that resuming does not bring the gain back.
    sounds.ContinueAll();
    for (int id : {a, b})
    {
        EXPECT_FALSE(sounds.IsPaused(id));
        EXPECT_TRUE(sounds.IsPlaying(id));
        EXPECT_EQ(sounds.Item(id)->gain, 0.0f) << "muted sounds resume silent";
    }
    EXPECT_EQ(sounds.Item(a)->position, 700);
    EXPECT_EQ(sounds.Item(b)->position, 400);
    // The ended sound was never marked as paused, so continuing does not start it again.
    EXPECT_FALSE(sounds.Item(c)->playing);

    sounds.Mute(false);
    EXPECT_EQ(sounds.Item(a)->gain, 1.0f);
    EXPECT_TRUE(sounds.TogglePause(a));
    EXPECT_FALSE(sounds.IsPlaying(a));
    EXPECT_TRUE(sounds.TogglePause(a));
    EXPECT_TRUE(sounds.IsPlaying(a));
}

// One scene sound fade per type. Three sounds at full level (setting 100):
// one started with fade-in, one fading out (fadeOutAll), one kept. The gains
// of the first two at set times; -1 once the sound is gone.
TEST(SoundItems, SceneSoundFadeTable)
{
    struct Point
    {
        int atMs; // since the fade started
        float in;
        float out;
    };
    struct Row
    {
        TFadeEnum type;
        int duration;
        std::vector<Point> points;
        bool inStartedAtOnce;
    };
    // With no fade or a plain fade-in the old sound goes at once. A fade-out holds the new sound
    // back, silent, until the old one has gone. The fade to new crosses them, both at 0.5 halfway.
    // The last two types do not blend sounds: the old one stays at full level until the duration
    // has passed, then they swap.
    const std::vector<Row> rows = {
        {eFadeNo, 1000, {{0, 1.0f, -1}, {1000, 1.0f, -1}}, true},
        {eFadeIn, 1000, {{0, 0.0f, -1}, {500, 0.5f, -1}, {1000, 1.0f, -1}}, true},
        {eFadeOut, 1000, {{0, 0.0f, 1.0f}, {500, 0.0f, 0.5f}, {1000, 1.0f, -1}}, false},
        // 1001 ms: two halves of 500; the fade-in half follows the fade-out half.
        {eFadeInAndOut, 1001, {{0, 0.0f, 1.0f}, {250, 0.0f, 0.5f}, {500, 0.0f, -1}, {750, 0.5f, -1}, {1000, 1.0f, -1}},
         false},
        {eFadeToNew, 1000, {{0, 0.0f, 1.0f}, {500, 0.5f, 0.5f}, {1000, 1.0f, -1}}, true},
        {eShiftLeft, 1000, {{0, 0.0f, 1.0f}, {500, 0.0f, 1.0f}, {1000, 1.0f, -1}}, false},
        {eTunnelEffect, 1000, {{0, 0.0f, 1.0f}, {999, 0.0f, 1.0f}, {1000, 1.0f, -1}}, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        // Each row gets its own clock and sounds, so nothing is left over from the fade before.
        // The clock is declared first and therefore outlives the sounds.
        TTestClock clock;
        TTestSounds sounds;
        const int out = sounds.Play(F("old.ogg"), 100, 0, true, eSoundTypeSound, false, 0);
        const int kept = sounds.Play(F("kept.ogg"), 100, 0, true, eSoundTypeSound, false, 0);
        sounds.Keep(F("kept.ogg"));
        const int in = sounds.Play(F("new.ogg"), 100, 0, true, eSoundTypeMusic, true, 0);
        // Play has already set the new item playing, so this has to be undone to see whether the
        // fade starts it.
        sounds.Item(in)->playing = false; // only the fade starts it
        EXPECT_EQ(sounds.Item(in)->fade, eFadeIn);

        // The old sound was never marked for fading out. The last argument gives that role to the
        // sounds without one, while the kept and the fading-in sound hold on to theirs.
        sounds.StartSoundFade(row.type, row.duration, true);
        EXPECT_EQ(sounds.Item(in)->playing, row.inStartedAtOnce);
        int now = 0;
        for (const Point& p : row.points)
        {
            SCOPED_TRACE(p.atMs);
            // The table counts from the start of the fade and the clock moves by steps, so only
            // the time since the last point is added.
            clock.Advance(p.atMs - now);
            now = p.atMs;
            sounds.UpdateSoundFade(false);
            EXPECT_NEAR(sounds.Item(in)->gain, p.in, 1e-4);
            if (p.out < 0)
            {
                EXPECT_EQ(sounds.Item(out), nullptr);
            }
            else
            {
                EXPECT_NEAR(sounds.Item(out)->gain, p.out, 1e-4);
            }
            EXPECT_EQ(sounds.Item(kept)->gain, 1.0f);
        }
        // The last point of each row completes the fade, which clears the fade type and the roles,
        // so the next scene starts with none set.
        EXPECT_EQ(sounds.GetSoundFadeType(), eFadeNo);
        EXPECT_TRUE(sounds.Item(in)->playing || row.type >= eShiftLeft);
        EXPECT_EQ(sounds.Item(in)->fade, eFadeNo);
        EXPECT_EQ(sounds.Item(kept)->fade, eFadeNo);
        EXPECT_TRUE(sounds.Item(kept)->playing);
    }
}

TEST(SoundItems, MutedFadeChangesNoGain)
{
    TTestClock clock;
    TTestSounds sounds;
    const int out = sounds.Play(F("old.ogg"), 100, 0, true, eSoundTypeSound, false, 0);
    const int in = sounds.Play(F("new.ogg"), 100, 0, true, eSoundTypeMusic, true, 0);
    sounds.Mute(true);
    sounds.StartSoundFade(eFadeToNew, 1000, true);
    clock.Advance(500);
    sounds.UpdateSoundFade(false);
    // Halfway through, both gains would be 0.5 if the sounds were not muted.
    EXPECT_EQ(sounds.Item(in)->gain, 0.0f);
    EXPECT_EQ(sounds.Item(out)->gain, 0.0f);
    clock.Advance(500);
    sounds.UpdateSoundFade(false);
    // Muting silences the fade but does not hold it up: at its end the old sound is deleted and
    // the new one loses its role as usual.
    EXPECT_EQ(sounds.Item(out), nullptr);
    EXPECT_EQ(sounds.Item(in)->fade, eFadeNo);
    EXPECT_EQ(sounds.Item(in)->gain, 0.0f);
    sounds.Mute(false);
    // The fade wrote no gain while muted. The full level comes from the effective volume kept
    // since Play.
    EXPECT_EQ(sounds.Item(in)->gain, 1.0f);
}

TEST(SoundItems, FadeRolesAndEarlyEnd)
{
    TTestClock clock;
    TTestSounds sounds;
    const int in = sounds.Play(F("new.ogg"), 100, 0, true, eSoundTypeMusic, true, 0);
    const int old = sounds.Play(F("old.ogg"), 100, 0, true, eSoundTypeSound, false, 0);
    sounds.FadeOut(F("new.ogg")); // fading in: stays so
    sounds.FadeOut(F("old.ogg"));
    sounds.Keep(F("old.ogg"));    // Keep wins whatever the role was
    EXPECT_EQ(sounds.Item(in)->fade, eFadeIn);
    EXPECT_EQ(sounds.Item(old)->fade, eFadeKeep);

    sounds.FadeOut(F("old.ogg"));
    EXPECT_EQ(sounds.Item(old)->fade, eFadeKeep);

    // Finishing at once (the graphics fade's last step, or FinishSoundFade).
    sounds.StartSoundFade(eFadeOut, 1000, true);
    clock.Advance(10);
    // Only 10 of the 1000 ms have passed, so it is the argument and not the clock that ends the
    // fade.
    sounds.UpdateSoundFade(true);
    EXPECT_EQ(sounds.GetSoundFadeType(), eFadeNo);
    EXPECT_EQ(sounds.Item(in)->gain, 1.0f);
    EXPECT_EQ(sounds.Item(old)->fade, eFadeNo);

    // This works now because the keep role was cleared when the last fade ended; before that it
    // would have been ignored.
    sounds.FadeOut(F("old.ogg"));
    // With the last argument false only marked sounds fade out. Finishing deletes the old sound at
    // once, without the clock moving.
    sounds.StartSoundFade(eFadeToNew, 1000, false);
    sounds.FinishSoundFade();
    EXPECT_EQ(sounds.Item(old), nullptr);
    EXPECT_EQ(sounds.GetSoundFadeType(), eFadeNo);
}

TEST(SoundItems, PrintSoundsLines)
{
    TTestSounds sounds;
    EXPECT_EQ(ToVector(Lines(sounds)), (std::vector<std::string>{"No Loaded Sounds"}));

    // -1 leaves a volume as it is, so only the general volume for plain sounds changes, to 50. The
    // walking sound follows it too and prints 50, while the music keeps 100.
    sounds.SetVolume(-1, 50, -1, -1, -1);
    sounds.Play(F("fx/bell.ogg#c#-01#00002#"), 80, 0, false, eSoundTypeSound, false, 0);
    const int walk = sounds.Play(F("fx/walk.ogg"), 100, -35, true, eSoundTypeWalkingSound, false, 0);
    sounds.Stop(walk);
    const int gone = sounds.Play(F("fx/gone.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
    // Ended sounds are left out of the listing, but stopped ones are printed, as the walking sound
    // shows.
    sounds.Item(gone)->ended = true;
    sounds.Play(F("music/theme.ogg"), 100, 100, false, eSoundTypeMusic, true, 0);
    sounds.StartSoundFade(eFadeToNew, 1000, false);

    // Streamed is false just for the walking sound, the one kept for reuse. A blank line closes
    // each entry, the last one included.
    EXPECT_EQ(ToVector(Lines(sounds)), (std::vector<std::string>{
                                           "Current Sound Fade: Fade To New",
                                           "",
                                           "Loaded Sounds:",
                                           "Sound File: fx/bell.ogg",
                                           "Volume: 40, Balance: 0",
                                           "Paused: False, Streamed: True, Stopped: False",
                                           "Sound Fade: No Fade",
                                           "",
                                           "Sound File: fx/walk.ogg",
                                           "Volume: 50, Balance: -35",
                                           "Paused: False, Streamed: False, Stopped: True",
                                           "Sound Fade: No Fade",
                                           "",
                                           "Sound File: music/theme.ogg",
                                           "Volume: 100, Balance: 100",
                                           "Paused: False, Streamed: True, Stopped: False",
                                           "Sound Fade: Fade In",
                                           "",
                                       }));

    TTestSounds allEnded;
    const int only = allEnded.Play(F("a.ogg"), 100, 0, false, eSoundTypeSound, false, 0);
    allEnded.Item(only)->ended = true;
    // The list still holds an item here, so the heading is printed with nothing under it. The line
    // about no loaded sounds appears only for an empty list.
    EXPECT_EQ(ToVector(Lines(allEnded)), (std::vector<std::string>{"Loaded Sounds:"}));

    // The numbers are written out to pin the values of the enum. Those without a text, between the
    // named ones and beyond the last, give an empty string.
    const std::pair<int, const char*> names[] = {{0, "No Fade"}, {1, "Fade In"}, {2, "Fade Out"},
                                                 {3, "Fade InAndOut"}, {4, "Fade To New"}, {5, ""},
                                                 {9, ""}, {10, "Keep"}, {11, ""}};
    for (const auto& [value, text] : names)
        EXPECT_EQ(TSoundBase::GetFadeTypeAsString(static_cast<TFadeEnum>(value)), text);
}
