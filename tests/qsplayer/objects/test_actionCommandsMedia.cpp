// The action-part commands of texts, sounds, videos and animations, on the
// headless game with the recording sound fake, a recording cut-scene player
// and the test clock: one row per command and case, each an action run for
// some frames (and, for the skip rows, a cutscene skip), observed after
// every frame.
#include "textTestSupport.h"

#include "qsplayer/objects/objectGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using gamebuilder::Part;
using gamebuilder::TPart;

// A cut-scene player that writes what it plays into the sound fake's call
// list, so that the sound handling around it shows in one order.
class TRecordingCutScenePlayer : public TCutScenePlayer
{
public:
    // Nothing has to be prepared, so this reports success and leaves Play() as the one place that
    // leaves a trace.
    bool Initialize() override { return true; }
    bool Play(const TCutSceneRequest& request) override
    {
        // The cast gives null when the request carries no sound interface or one that is not the
        // fake; the video is then left out of the list but still counts as played. With full
        // screen set, intro.qv001 is recorded as "video(intro.qv001,full)", otherwise as
        // "video(intro.qv001,window)".
        if (auto* sound = dynamic_cast<TFakeSoundInterface*>(request.sound))
            sound->calls.push_back("video(" + request.file.GetFullPath().utf8_string() +
                                   (request.fullScreen ? ",full)" : ",window)"));
        return true;
    }
};

// A blocking video that lasts a minute of the test clock.
class TMinuteVideo : public TCutScenePlayer
{
public:
    explicit TMinuteVideo(TTestClock& clock) : m_clock(clock) {}
    bool Initialize() override { return true; }
    bool Play(const TCutSceneRequest&) override
    {
        // The minute passes inside this call, so the caller finds the clock 60000 ms further on
        // when it returns, as after a real blocking video, without the test having to wait.
        m_clock.Advance(60000);
        return true;
    }

private:
    // Held by reference and not owned: the clock has to outlive every player made with it.
    TTestClock& m_clock;
};

// An empty link becomes "-", so a text without a font reads "font -" in the expected strings and
// cannot be mistaken for a record with a blank name.
std::string Name(const TQuorvellanObject& record)
{
    return record.IsEmpty() ? std::string("-") : std::string(record.GetName().c_str().utf8_string());
}

// The fixture turns game state into short strings. Each helper below reads one aspect (texts,
// sounds, action position, volumes, animation), and the rows join several of them, so that one
// string comparison covers both the wanted effects and the absence of others.
class ActionCommandsMedia : public texttest::TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        hero = Speaker();
        guide = Load(CharacterRecord("guide", wxPoint(400, 300)));
        sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
        // The factory returns a new recording player on each call. A test that needs another kind
        // of player sets its own factory afterwards, as the particle test does.
        Control().SetCutScenePlayerFactory([] { return std::make_unique<TRecordingCutScenePlayer>(); });
    }

    // --- what the rows observe ---

    // The sound manager's calls since the last look, without its per-frame
    // fade step and the playing queries.
    std::string Sounds()
    {
        std::string joined;
        // TakeCalls() hands over what was recorded since the last time, so a look must call
        // Sounds() once: a second call in the same look would find nothing and give "-".
        for (const std::string& call : game.sound->TakeCalls())
        {
            // The fade step is dropped only with the argument 0, so a step with another argument
            // would still show. The rfind() from position 0 can match only at the front, which
            // makes it a prefix test that drops the query for any file name.
            if (call == "UpdateSoundFade(0)" || call.rfind("IsPlaying(", 0) == 0)
                continue;
            joined += (joined.empty() ? "" : " ") + call;
        }
        return joined.empty() ? "-" : joined;
    }
    // Gives one text as record name, speaker, alignment and, for a text without a speaker,
    // position and font. A spoken line reads "line by hero align 2", a placed one "line align 1 at
    // 40,70 font Mono".
    static std::string Describe(const THText* text)
    {
        std::string line = Name(text->GetDataObject());
        if (text->GetSpeaker())
            line += " by " + Name(*text->GetSpeaker());
        line += " align " + std::to_string(text->GetInt(Fld::TextAlignment));
        const wxPoint at = text->GetPoint(Fld::TextPosition);
        // Point and font are written just for texts without a speaker; for a spoken line the
        // expected strings name the speaker instead.
        if (!text->GetSpeaker())
            line += " at " + std::to_string(at.x) + "," + std::to_string(at.y) + " font " +
                    Name(text->GetLink(Fld::TextFont));
        return line;
    }
    // The current, background and object texts.
    std::string Texts()
    {
        // Keeps the order of the list, so with two background lines the expected string also fixes
        // which one started first.
        const auto list = [](const std::list<THText*>& texts) {
            std::string joined;
            for (const THText* text : texts)
                joined += (joined.empty() ? "" : "; ") + Describe(text);
            return joined.empty() ? std::string("-") : joined;
        };
        const THText* current = Control().GetCurrentText();
        // A text object that is still held as the current one but is no longer active counts as no
        // text, hence the check of IsActive() after the null check.
        return "current " + (current && current->IsActive() ? Describe(current) : std::string("-")) +
               " | background " + list(Control().GetBackgroundTexts()) + " | object " +
               list(Control().GetObjectTexts());
    }
    // Whether the animation runs, is only preloaded, or is not there.
    static std::string AnimationState(const TQuorvellanObject& data)
    {
        // No animation object for the record gives "none", which is what the rows expect both
        // after the end and after hiding.
        const TGAnimation* animation = TGAnimation::GetAnimation(data);
        if (!animation)
            return "none";
        // Asked before the running state, because a preloaded animation has an object too and
        // would otherwise be reported as running or stopped.
        if (animation->IsPreloaded())
            return "preloaded";
        return TGAnimation::AnimationIsRunning(data) ? "running" : "stopped";
    }
    // Stays "mark 0" until the part from SetMark() has run, so it tells whether the action got
    // past the parts before it or still waits at one of them.
    std::string Mark() { return "mark " + std::to_string(mark.GetInt(Fld::ValueInt)); }
    // The part the action rests on and its started flag; "done" once it
    // has finished and was deleted.
    std::string At()
    {
        // A finished action is deleted, which leaves the member pointer dangling. The pointer is
        // therefore only compared with the running actions here and is dereferenced below only
        // after it was found among them.
        const std::vector<THAction*>& running = TGAction::GetRunningActions();
        if (std::find(running.begin(), running.end(), action) == running.end())
            return "done";
        // The index counts from 0. An action whose first part waits gives "part 0 started"; one
        // that has run through four parts in a skip gives "part 4", one past the last.
        return "part " + std::to_string(action->GetInt(Fld::ActionActionPartIndex)) +
               (action->GetBool(Fld::ActionActionPartStarted) ? " started" : "");
    }
    // Reads the volumes back from the fake, so that a row shows the resulting state next to the
    // calls that led to it.
    std::string Volumes()
    {
        const TFakeSoundInterface& s = *game.sound;
        return "music " + std::to_string(s.GetMusicVolume()) + " sound " + std::to_string(s.GetSoundVolume()) +
               " speech " + std::to_string(s.GetSpeechVolume()) + " movie " + std::to_string(s.GetMovieVolume()) +
               " global " + std::to_string(s.GetGlobalVolume());
    }
    static std::string Position(const TQuorvellanObject& data)
    {
        const TGAnimation* animation = TGAnimation::GetAnimation(data);
        if (!animation)
            return "none";
        // Read from the running animation and not from its record, since that is where
        // SET_ANIMATION_POSITION and the frame action show their effect.
        const wxPoint at = animation->GetPoint(Fld::AnimationCurrentPosition);
        return std::to_string(at.x) + "," + std::to_string(at.y);
    }

    // --- records ---

    // A scene object's animation of two 100 ms frames, one loop.
    TQuorvellanObject ObjectAnimation(const wxString& name)
    {
        // The animation belongs to the sign, a scene object. Two frames of 100 ms played once last
        // 200 ms, and the rows that wait for the end choose their clock steps by that.
        TQuorvellanObject data = Create(eAnimations, sign, Fld::ObjectAnimations, name);
        animationrecord::Fill(data, files, 2);
        return data;
    }
    // The part that shows that the pass went on past the parts before it.
    TPart SetMark(int value = 1) { return Part(SET_VALUE).Link(mark).Int(0).AltInt(value); }

    // Every row starts from the same game: no actions, texts, animations or
    // sounds, all volumes 100, an empty log.
    void Reset()
    {
        // Actions go first, so that none is left to start further texts or animations while those
        // are cleared below.
        TGAction::ClearActions();
        Control().ClearTexts();
        TGAnimation::ClearAnimations();
        // Some rows end inside a cutscene or with an action still running. Without this a
        // following row could begin with the cutscene of the row before it still set.
        game.Game().ClearLink(Fld::GameCutsceneAction, false);
        game.Game().SetValue(Fld::GameHideCursor, false, eSendEventNever);
        // This and the trace flags undo what the row about the fading scene switches on.
        Control().GetScene().SetFadingToNewScene(false);
        g_traceFlags = 0;
        game.sound->StopBackgroundMusic(false);
        game.sound->sounds.clear();
        // The row with the failing sound puts door.ogg in here; left in, it would make the later
        // rows that play door.ogg fail as well.
        game.sound->failing.clear();
        // The numbering starts again at 0 for each row, which is why the first Play() of a row is
        // expected to end in "=0" whatever ran before.
        game.sound->nextId = 0;
        // Music, volume and balance are written without events, so this alone starts no music. The
        // rows rely on these values: theme.ogg is the scene's music for CHANGE_SOUND_VOLUME, and
        // theme.ogg 0 0 is the state that SET_SCENE_MUSIC changes or leaves.
        scene.SetValue(Fld::SceneBackgroundMusic, wxFileName("theme.ogg"), eSendEventNever);
        scene.SetValue(Fld::SceneMusicVolume, 0, eSendEventNever);
        scene.SetValue(Fld::SceneMusicBalance, 0, eSendEventNever);
        // The order is music, sound, speech, movie, global. Rows that change one or two of them
        // pass -1 for those that are to stay as they are.
        game.sound->SetVolume(100, 100, 100, 100, 100);
        // Has to come after the stopping of the music and the setting of the volumes, so that the
        // calls made by the reset do not turn up in the first look of the row.
        game.sound->TakeCalls();
        game.log.Clear();
        mark = build.Value("mark", 0);
        // The action of the row before may be deleted by now, so its pointer is dropped and At()
        // cannot match it by chance.
        action = nullptr;
    }

    // Speaks the lines whose part names no speaker; also the owner of the character animation that
    // the rows start.
    THCharacter* hero = nullptr;
    // Stands in the rows as the explicitly linked speaker, to tell a given speaker from the
    // default one.
    THCharacter* guide = nullptr;
    // The scene object that owns the object texts and the animations made by ObjectAnimation().
    TQuorvellanObject sign;
    // Written by the part from SetMark() and read by Mark(); set back to 0 for each row.
    TQuorvellanObject mark;
    // The action of the row being run, not owned here. It may be deleted during any frame, so use
    // it only through At(), which first looks it up among the running actions.
    TGAction* action = nullptr;
};

// One row: the parts of an action (made when the row runs, after its
// set-up), frames with the clock advanced by `ms` before every frame but
// the first, each followed by a look, and optionally a cutscene skip after
// them with one more look. The looks are joined with " || ".
struct TRow
{
    // Shown by SCOPED_TRACE when the row fails, so it should say which command and case it is
    // about.
    const char* name;
    // A function and not a ready list, because it may also change the game or create records. It
    // has to run after Reset(), which would otherwise undo those changes.
    std::function<std::vector<TPart>()> parts;
    int frames;
    // A row with two frames and 60000 ms looks at 0 ms and at 60000 ms; with one frame the value
    // has no effect.
    int64_t ms;
    bool skip;
    // Called once after each frame and once more after a skip. It may consume what it reads, as
    // Sounds() does, so each look shows what is new since the one before.
    std::function<std::string()> look;
    std::string expected;
};

TEST_F(ActionCommandsMedia, EachCommandWithItsWaitSkipAndArguments)
{
    TQuorvellanObject line = Text("Hello there", wxString(), "line");
    TQuorvellanObject other = Text("Over here", wxString(), "other");
    // These three are empty at first and are filled by the parts functions of the rows. The
    // lambdas capture them by reference, so that a look sees the record its own row has just made.
    TQuorvellanObject counter;
    TQuorvellanObject wave;
    TQuorvellanObject talkValue;
    // The two settings differ on purpose: lines spoken by a character come out as "align 2" and
    // those of DISPLAY_SPEAKER_TEXT as "align 1", so the expected strings show which setting a
    // command used.
    game.Game().SetValue(Fld::GameTextAlignment, static_cast<int>(eAlignCentered), eSendEventNever);
    game.Game().SetValue(Fld::GameSpeakerTextAlignment, static_cast<int>(eAlignRight), eSendEventNever);
    game.Game().SetLink(Fld::GameObjectFont, font, false);
    TQuorvellanObject heroOutfit = hero->GetLink(Fld::CharacterCurrentOutfit);
    // A character animation in the hero's current outfit. Starting it changes his animation state
    // and picture, unlike the animations of the sign, which stand alone.
    TQuorvellanObject bow = Animation(heroOutfit, Fld::OutfitCharacterAnimations, 0, 2, "bow");
    const auto texts = [&] { return Texts() + " | " + Mark(); };
    const auto sounds = [&] { return Sounds() + " | " + Mark(); };
    const auto animated = [&] { return AnimationState(wave) + " | " + At() + " | " + Mark(); };
    // Counts to three: the parts between repeat while the counter is below.
    const auto loop = [&](const TPart& body) {
        // The body is part 1, between the increment and the test. The jump goes back to the
        // increment, so the counter reads 1, 2 and 3 while the body runs three times; then the
        // condition fails and the mark is set.
        counter = build.Value("counter", 0);
        return std::vector<TPart>{Part(SET_VALUE).Link(counter).Int(1).AltInt(1), body,
                                  Part(IF_VALUE).Link(counter).Int(3).AltInt(3),
                                  Part(JUMP_TO_PART).Int(1).AltInt(1), Part(END_IF), SetMark()};
    };
    const auto counted = [&] {
        return Texts() + " | counter " + std::to_string(counter.GetInt(Fld::ValueInt)) + " | " + Mark();
    };
    const auto cutscene = [&](std::vector<TPart> inside) {
        // The list is taken by value, so the bracket goes around a copy. The opening part moves
        // the others up by one: the first part inside is "part 1", and two parts inside make four
        // in all, which gives "part 4" after the skip.
        inside.insert(inside.begin(), Part(CUTSCENE).Int(0));
        inside.push_back(Part(CUTSCENE).Int(1));
        return inside;
    };
    // Shows the calls and the values stored in the scene side by side, because a skipped
    // SET_SCENE_MUSIC writes the scene without a sound call for each write.
    const auto musicState = [&] {
        return Sounds() + " | " + scene.GetPath(Fld::SceneBackgroundMusic).GetFullPath().utf8_string() + " " +
               std::to_string(scene.GetInt(Fld::SceneMusicVolume)) + " " +
               std::to_string(scene.GetInt(Fld::SceneMusicBalance)) + " | " + Mark();
    };

    // The table is built once, before any row runs; its lambdas run later, one row at a time. In
    // the first text rows a step of 60000 ms outlasts a line, so the look after it finds the next
    // line or, at the end, the mark. In the loop row that takes four frames: counter 1, 2 and 3,
    // each with its line, then no line and mark 1.
    const std::vector<TRow> rows = {
        // --- texts ---
        {"DISPLAY_TEXT int 0 speaks a current line and waits for it",
         [&] { return std::vector<TPart>{Part(DISPLAY_TEXT).Link(line).Int(0), SetMark()}; }, 2, 60000, false,
         [&] { return Texts() + " | " + At() + " | " + Mark(); },
         "current line by hero align 2 | background - | object - | part 0 started | mark 0 || "
         "current - | background - | object - | done | mark 1"},
        {"DISPLAY_TEXT with a speaker", [&] { return std::vector<TPart>{Part(DISPLAY_TEXT).Link(line).AltLink(*guide)}; },
         1, 0, false, texts, "current line by guide align 2 | background - | object - | mark 0"},
        {"DISPLAY_TEXT int 0 in a loop waits for each line", [&] { return loop(Part(DISPLAY_TEXT).Link(line)); }, 4,
         60000, false, counted,
         "current line by hero align 2 | background - | object - | counter 1 | mark 0 || "
         "current line by hero align 2 | background - | object - | counter 2 | mark 0 || "
         "current line by hero align 2 | background - | object - | counter 3 | mark 0 || "
         "current - | background - | object - | counter 3 | mark 1"},
        {"DISPLAY_TEXT int 1 starts every line in one pass",
         [&] {
             // Neither line holds the action up, so one frame is enough for both lines and the
             // mark. The first part names no speaker and falls to the hero, the second links the
             // guide.
             return std::vector<TPart>{Part(DISPLAY_TEXT).Link(line).Int(1),
                                       Part(DISPLAY_TEXT).Link(other).Int(1).AltLink(*guide), SetMark()};
         },
         1, 0, false, texts,
         "current - | background line by hero align 2; other by guide align 2 | object - | mark 1"},
        {"DISPLAY_SPEAKER_TEXT alt int2 0 waits for its line at its point in its font",
         [&] {
             // Here the alternative link is the font and not a speaker, int is x and alt int is y.
             // That gives "at 40,70 font Mono" without a speaker name.
             return std::vector<TPart>{Part(DISPLAY_SPEAKER_TEXT).Link(line).AltLink(font).Int(40).AltInt(70),
                                       SetMark()};
         },
         2, 60000, false, texts,
         "current line align 1 at 40,70 font Mono | background - | object - | mark 0 || "
         "current - | background - | object - | mark 1"},
        {"DISPLAY_SPEAKER_TEXT alt int2 1 is a background text",
         [&] {
             // No font is linked, which shows as "font -"; the mark in the same look tells that
             // the action did not wait.
             return std::vector<TPart>{Part(DISPLAY_SPEAKER_TEXT).Link(line).Int(5).AltInt(6).AltInt2(1), SetMark()};
         },
         1, 0, false, texts, "current - | background line align 1 at 5,6 font - | object - | mark 1"},
        {"SKIP_TEXT ends the current line",
         [&] {
             // The line is started directly, before the action exists, so that the skip has
             // something to end and its own part comes first. One frame then shows both the
             // cleared line and the mark.
             Control().StartText(other, hero, eAlignLeft, TQuorvellanObject(), wxPoint());
             return std::vector<TPart>{Part(SKIP_TEXT), SetMark()};
         },
         1, 0, false, texts, "current - | background - | object - | mark 1"},
        {"SET_TEXT_OUTPUT 2 and then 3, which is ignored",
         [&] {
             // Starting from 0 makes the change to 2 visible. The second part runs in the same
             // pass, so an accepted 3 would show as "output 3".
             game.Game().SetValue(Fld::GameTextOutput, 0, eSendEventNever);
             return std::vector<TPart>{Part(SET_TEXT_OUTPUT).Int(2), Part(SET_TEXT_OUTPUT).Int(3)};
         },
         1, 0, false, [&] { return "output " + std::to_string(game.Game().GetInt(Fld::GameTextOutput)); },
         "output 2"},
        {"SET_TEXT_SPEED from int, then from a value",
         [&] {
             // Both parts carry the int 150, but the second also links a value of 80, and the
             // value wins. The pause of 0 ends the pass, so the first look falls between the two
             // parts; the 1 ms step lets the action go on.
             talkValue = build.Value("speed", 80);
             return std::vector<TPart>{Part(SET_TEXT_SPEED).Int(150), Part(PAUSE).Int(0),
                                       Part(SET_TEXT_SPEED).Int(150).Link(talkValue)};
         },
         2, 1, false, [&] { return "speed " + std::to_string(game.Game().GetInt(Fld::GameTextSpeed)); },
         "speed 150 || speed 80"},
        {"DISPLAY_OBJECT_TEXT alt int2 1 is centred, in the object font",
         [&] {
             // The number in the part is not the alignment value: alt int2 1 gives align 2 and alt
             // int2 2 gives align 1, while 0 stays 0. No font is named in the part, so Mono comes
             // from the game's object font.
             return std::vector<TPart>{
                 Part(DISPLAY_OBJECT_TEXT).Link(line).AltLink(sign).Int(12).AltInt(34).AltInt2(1), SetMark()};
         },
         1, 0, false, [&] { return texts() + " | warnings " + std::to_string(game.log.Count(eLogWarning)); },
         "current - | background - | object line align 2 at 12,34 font Mono | mark 1 | warnings 0"},
        {"DISPLAY_OBJECT_TEXT alt int2 2 is right-aligned",
         [&] { return std::vector<TPart>{Part(DISPLAY_OBJECT_TEXT).Link(line).AltLink(sign).AltInt2(2)}; }, 1, 0,
         false, [&] { return Texts(); }, "current - | background - | object line align 1 at 0,0 font Mono"},
        {"DISPLAY_OBJECT_TEXT alt int2 5 is left-aligned, with a warning",
         [&] { return std::vector<TPart>{Part(DISPLAY_OBJECT_TEXT).Link(line).AltLink(sign).AltInt2(5)}; }, 1, 0,
         false,
         [&] {
             // The compared text stops right before the data id, as the number that follows
             // depends on the records created so far.
             return Texts() + " | " +
                    std::to_string(game.log.Count(
                        eLogWarning, "Invalid alignment for text in 'Display object text' action part of action "
                                     "'Fixture scene: act' (data id: ")) +
                    " warning";
         },
         "current - | background - | object line align 0 at 0,0 font Mono | 1 warning"},
        {"DISPLAY_OBJECT_TEXT without an object font still starts, with a warning",
         [&] {
             // Reset() does not touch the object font, so the look of this row puts it back.
             game.Game().ClearLink(Fld::GameObjectFont, false);
             return std::vector<TPart>{Part(DISPLAY_OBJECT_TEXT).Link(line).AltLink(sign)};
         },
         1, 0, false,
         [&] {
             // Restored after the row's single frame, when the text has already started without a
             // font. With a second frame the row would no longer test the case it is named for.
             game.Game().SetLink(Fld::GameObjectFont, font, false);
             return Texts() + " | " +
                    std::to_string(game.log.Count(
                        eLogWarning, "No object font set. The text in 'Display object text' action part of action "
                                     "'Fixture scene: act' (data id: ")) +
                    " warning";
         },
         "current - | background - | object line align 0 at 0,0 font - | 1 warning"},
        {"CLEAR_OBJECT_TEXT removes the owner's text",
         [&] {
             // The clearing part links the sign and not the text: the owner decides which text
             // goes. The pause lets the first look see the text before it is removed.
             return std::vector<TPart>{Part(DISPLAY_OBJECT_TEXT).Link(line).AltLink(sign), Part(PAUSE).Int(0),
                                       Part(CLEAR_OBJECT_TEXT).Link(sign)};
         },
         2, 1, false, [&] { return Texts(); },
         "current - | background - | object line align 0 at 0,0 font Mono || current - | background - | object -"},

        // --- sounds and music ---
        {"PLAY_SOUND alt int2 0 keeps the sound",
         [&] { return std::vector<TPart>{Part(PLAY_SOUND).Path("door.ogg").Int(70).AltInt(-10), SetMark()}; }, 1, 0,
         false, sounds, "Play(door.ogg,70,-10,noloop,noreuse,nofade,1,0)=0 Keep(door.ogg) | mark 1"},
        {"PLAY_SOUND alt int2 1 does not keep it",
         [&] { return std::vector<TPart>{Part(PLAY_SOUND).Path("door.ogg").Int(70).AltInt2(1)}; }, 1, 0, false,
         sounds, "Play(door.ogg,70,0,noloop,noreuse,nofade,1,0)=0 | mark 0"},
        {"PLAY_SOUND that fails is not kept",
         [&] {
             // Makes the fake refuse this file: Play() is recorded with -1, and the expected
             // string has no Keep() after it, although alt int2 is 0 as in the row that does keep
             // the sound.
             game.sound->failing.insert("door.ogg");
             return std::vector<TPart>{Part(PLAY_SOUND).Path("door.ogg").Int(70)};
         },
         1, 0, false, sounds, "Play(door.ogg,70,0,noloop,noreuse,nofade,1,0)=-1 | mark 0"},
        {"PLAY_SOUND_LOOP loops",
         [&] { return std::vector<TPart>{Part(PLAY_SOUND_LOOP).Path("rain.ogg").Int(30).AltInt(5)}; }, 1, 0, false,
         sounds, "Play(rain.ogg,30,5,loop,noreuse,nofade,1,0)=0 Keep(rain.ogg) | mark 0"},
        {"STOP_SOUND", [&] { return std::vector<TPart>{Part(STOP_SOUND).Path("rain.ogg")}; }, 1, 0, false, sounds,
         "Stop(rain.ogg) | mark 0"},
        {"WAIT_FOR_SOUND waits while the sound plays",
         [&] {
             // A second action has to stop the sound, because the row's own action is held up by
             // the wait. At 0 ms its pause of 100 ms still runs; at 150 ms it is over, and the
             // second look shows both the stop and the mark.
             TGAction::AddRunningAction(
                 build.Action("stopper", {Part(PAUSE).Int(100), Part(STOP_SOUND).Path("door.ogg")}));
             return std::vector<TPart>{Part(PLAY_SOUND).Path("door.ogg").Int(50).AltInt2(1),
                                       Part(WAIT_FOR_SOUND).Path("door.ogg"), SetMark()};
         },
         2, 150, false, sounds, "Play(door.ogg,50,0,noloop,noreuse,nofade,1,0)=0 | mark 0 || Stop(door.ogg) | mark 1"},
        {"WAIT_FOR_SOUND of a sound that does not play goes on",
         [&] { return std::vector<TPart>{Part(WAIT_FOR_SOUND).Path("door.ogg"), SetMark()}; }, 1, 0, false, sounds,
         "- | mark 1"},
        {"CHANGE_SOUND_VOLUME 50 % of the scene music at music volume 80 is 40",
         [&] {
             // 80 * 50 / 100 is 40. The path equals the scene's background music from Reset(), so
             // the music volume is the base and not the sound volume 75. TakeCalls() removes the
             // call made by this preparation.
             game.sound->SetVolume(80, 75, -1, -1, -1);
             game.sound->TakeCalls();
             return std::vector<TPart>{Part(CHANGE_SOUND_VOLUME).Path("theme.ogg").Int(50).AltInt(3)};
         },
         1, 0, false, sounds, "SetStats(theme.ogg,40,3) | mark 0"},
        {"CHANGE_SOUND_VOLUME 50 % of a sound at sound volume 75 is 37",
         [&] {
             // The same volumes with a file that is not the scene's music: 75 * 50 / 100 is 37.5,
             // cut to 37. In the next row the base is 100 again; INT_MIN * 100 does not fit an
             // int, yet the expected result is exactly INT_MIN.
             game.sound->SetVolume(80, 75, -1, -1, -1);
             game.sound->TakeCalls();
             return std::vector<TPart>{Part(CHANGE_SOUND_VOLUME).Path("door.ogg").Int(50).AltInt(-3)};
         },
         1, 0, false, sounds, "SetStats(door.ogg,37,-3) | mark 0"},
        {"CHANGE_SOUND_VOLUME of the lowest percent does not overflow",
         [&] { return std::vector<TPart>{Part(CHANGE_SOUND_VOLUME).Path("door.ogg").Int(INT_MIN)}; }, 1, 0, false,
         sounds, "SetStats(door.ogg," + std::to_string(INT_MIN) + ",0) | mark 0"},
        {"SET_SCENE_MUSIC on the running scene starts the music at its volume",
         [&] { return std::vector<TPart>{Part(SET_SCENE_MUSIC).Path("storm.ogg").Int(60).AltInt(-20)}; }, 1, 0, false,
         musicState,
         "FinishSoundFade() FadeOut() Play(storm.ogg,60,-20,loop,noreuse,fadein,0,0)=0 StartSoundFade(4,3000,0) | "
         "storm.ogg 60 -20 | mark 0"},
        {"SET_VOLUME music 90 + 30 is 100",
         [&] {
             // Int 1 is the music, alt int 1 adds, alt int2 is the amount. The sum of 120 is
             // limited to 100 before it reaches AdjustVolume(), and the four other volumes are
             // passed as -1.
             game.sound->SetVolume(90, -1, -1, -1, -1);
             game.sound->TakeCalls();
             return std::vector<TPart>{Part(SET_VOLUME).Int(1).AltInt(1).AltInt2(30)};
         },
         1, 0, false, [&] { return Sounds() + " | " + Volumes(); },
         "AdjustVolume(100,-1,-1,-1,-1) | music 100 sound 100 speech 100 movie 100 global 100"},
        {"SET_VOLUME music 90 - 120 is 0",
         [&] {
             // Alt int 2 subtracts: 90 - 120 is -30, which is limited to 0.
             game.sound->SetVolume(90, -1, -1, -1, -1);
             game.sound->TakeCalls();
             return std::vector<TPart>{Part(SET_VOLUME).Int(1).AltInt(2).AltInt2(120)};
         },
         1, 0, false, [&] { return Sounds() + " | " + Volumes(); },
         "AdjustVolume(0,-1,-1,-1,-1) | music 0 sound 100 speech 100 movie 100 global 100"},
        {"SET_VOLUME sets sound, speech, movie and global by kind; other operations keep; another kind sets nothing",
         [&] {
             // Kinds 0, 2, 3 and 4 are sound, speech, movie and global. Sound is set to 10; speech
             // 100 - INT_MAX ends at 0; movie 100 + INT_MAX, too large for an int, ends at 100;
             // global set to -5 ends at 0. The unknown operation 7 still makes a call, with the
             // music's unchanged 100, while the unknown kind 5 makes none.
             return std::vector<TPart>{Part(SET_VOLUME).Int(0).AltInt(0).AltInt2(10),
                                       Part(SET_VOLUME).Int(2).AltInt(2).AltInt2(INT_MAX),
                                       Part(SET_VOLUME).Int(3).AltInt(1).AltInt2(INT_MAX),
                                       Part(SET_VOLUME).Int(4).AltInt(0).AltInt2(-5),
                                       Part(SET_VOLUME).Int(1).AltInt(7).AltInt2(30), Part(SET_VOLUME).Int(5)};
         },
         1, 0, false, [&] { return Sounds() + " | " + Volumes(); },
         "AdjustVolume(-1,10,-1,-1,-1) AdjustVolume(-1,-1,0,-1,-1) AdjustVolume(-1,-1,-1,100,-1) "
         "AdjustVolume(-1,-1,-1,-1,0) AdjustVolume(100,-1,-1,-1,-1) | music 100 sound 10 speech 0 movie 100 global 0"},

        // --- videos ---
        {"PLAY_VIDEO alt int 0 pauses the sounds; the pass continues them at its end",
         [&] {
             // The sound part after the video shows when the sounds go on: its Play() comes before
             // ContinueAll(), so the pause lasts to the end of the pass and not just to the end of
             // the video. Int 1 asks for full screen.
             return std::vector<TPart>{Part(PLAY_VIDEO).Path("intro.qv001").Int(1), SetMark(),
                                       Part(PLAY_SOUND).Path("door.ogg").AltInt2(1)};
         },
         1, 0, false, sounds,
         "PauseAll() video(intro.qv001,full) Play(door.ogg,0,0,noloop,noreuse,nofade,1,0)=0 ContinueAll() | mark 1"},
        {"PLAY_VIDEO alt int 1 pauses and continues around the video",
         [&] { return std::vector<TPart>{Part(PLAY_VIDEO).Path("intro.qv001").AltInt(1)}; }, 1, 0, false, sounds,
         "PauseAll() video(intro.qv001,window) ContinueAll() | mark 0"},
        {"PLAY_VIDEO alt int 2 leaves the sounds, 3 stops them",
         [&] {
             // Nothing is recorded before the first video and CleanUp() before the second. As both
             // are in one action, the string also shows that handling 2 leaves no call behind.
             return std::vector<TPart>{Part(PLAY_VIDEO).Path("a.qv001").AltInt(2),
                                       Part(PLAY_VIDEO).Path("b.qv001").AltInt(3)};
         },
         1, 0, false, sounds, "video(a.qv001,window) CleanUp() video(b.qv001,window) | mark 0"},
        {"PLAY_VIDEO with an unknown sound handling leaves the sounds",
         [&] { return std::vector<TPart>{Part(PLAY_VIDEO).Path("a.qv001").AltInt(-7)}; }, 1, 0, false, sounds,
         "video(a.qv001,window) | mark 0"},

        // --- animations ---
        {"SHOW_HIDE_ANIMATION int 0 shows and goes on",
         [&] {
             // The record has to exist before the parts are built, since they link it. The action
             // is done after one frame while the animation goes on, so showing does not wait.
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave), SetMark()};
         },
         1, 0, false, animated, "running | done | mark 1"},
        {"SHOW_HIDE_ANIMATION with alt int2 waits for the end, then goes on in the same pass",
         [&] {
             // The looks are at 0, 150 and 300 ms and the animation lasts 200 ms. It still runs at
             // 150 and is over at 300, where the action finishes in the same frame.
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave).AltInt2(1), SetMark()};
         },
         3, 150, false, animated,
         "running | part 0 started | mark 0 || running | part 0 started | mark 0 || none | done | mark 1"},
        {"SHOW_HIDE_ANIMATION int 1 hides an animation",
         [&] {
             // Without the pause both parts would run in one pass and the look would see just the
             // hidden state.
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave), Part(PAUSE).Int(0),
                                       Part(SHOW_HIDE_ANIMATION).Link(wave).Int(1)};
         },
         2, 1, false, [&] { return AnimationState(wave); }, "running || none"},
        {"SHOW_HIDE_ANIMATION int 1 on a character stops its character animation",
         [&] {
             // The animation is started through its own record but ended through the character.
             // The looks show the hero change from the action state with picture bow0 back to
             // standing with stand0.
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(bow), Part(PAUSE).Int(0),
                                       Part(SHOW_HIDE_ANIMATION).Link(*hero).Int(1)};
         },
         2, 1, false,
         [&] { return std::to_string(hero->GetInt(Fld::CharacterAnimState)) + " " + Shown(*hero).utf8_string(); },
         std::to_string(eCharacterAnimAction) + " bow0 || " + std::to_string(eCharacterAnimStanding) + " stand0"},
        {"WAIT_FOR_ANIMATION waits while it runs",
         [&] {
             // The same timing as for the waiting SHOW_HIDE_ANIMATION, but the action rests on
             // part 1 without the started flag: this part starts nothing itself and just checks
             // again in each frame.
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave), Part(WAIT_FOR_ANIMATION).Link(wave),
                                       SetMark()};
         },
         3, 150, false, animated, "running | part 1 | mark 0 || running | part 1 | mark 0 || none | done | mark 1"},
        {"WAIT_FOR_ANIMATION of a character waits while his character animation runs",
         [&] {
             // The link is the hero and not the animation, so the wait has to find the character
             // animation he is playing.
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(bow), Part(WAIT_FOR_ANIMATION).Link(*hero),
                                       SetMark()};
         },
         1, 0, false, [&] { return At() + " | " + Mark(); }, "part 1 | mark 0"},
        {"PRELOAD_UNLOAD_ANIMATION int 0 preloads, int 1 unloads",
         [&] {
             // Preloading makes an animation object that does not run; unloading removes it, so
             // the second look gives "none".
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(PRELOAD_UNLOAD_ANIMATION).Link(wave), Part(PAUSE).Int(0),
                                       Part(PRELOAD_UNLOAD_ANIMATION).Link(wave).Int(1)};
         },
         2, 1, false, [&] { return AnimationState(wave); }, "preloaded || none"},
        {"SET_FIRST_FRAME and SET_LAST_FRAME write the running animation's range",
         [&] {
             // The range is read from the running animation in the same frame. With 0 loops the
             // animation does not end after one pass through its frames.
             wave = ObjectAnimation("wave");
             wave.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave), Part(SET_LAST_FRAME).Link(wave).Int(1),
                                       Part(SET_FIRST_FRAME).Link(wave).Int(1)};
         },
         1, 0, false,
         [&] {
             // The animation is looked up anew and may be gone, in which case the row fails with
             // "none" as its text and not with a null access.
             const TGAnimation* running = TGAnimation::GetAnimation(wave);
             return running ? std::to_string(running->GetInt(Fld::AnimationFirstFrame)) + ".." +
                                  std::to_string(running->GetInt(Fld::AnimationLastFrame))
                            : std::string("none");
         },
         "1..1"},
        {"SET_FIRST_FRAME, SET_LAST_FRAME and SET_ANIMATION_POSITION of an animation that does not run",
         [&] {
             // The animation has a record but was not started, and two parts have no link at all
             // in an action that no animation frame started. All of them pass without effect and
             // the mark is reached.
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(SET_FIRST_FRAME).Link(wave).Int(1), Part(SET_LAST_FRAME).Link(wave),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(5), Part(SET_FIRST_FRAME),
                                       Part(SET_ANIMATION_POSITION), SetMark()};
         },
         1, 0, false, [&] { return AnimationState(wave) + " | " + Mark(); }, "none | mark 1"},
        {"SET_ANIMATION_POSITION sets, adds, subtracts and keeps, saturated",
         [&] {
             wave = ObjectAnimation("wave");
             // Alt int2 selects the operation: 0 sets 10,20; 1 adds 5,-5 for 15,15; 2 subtracts
             // 20,20 for -5,-5; 3 changes nothing. Then -5 - INT_MAX lies below INT_MIN and stops
             // there, and a further subtraction on x keeps it there. Last, INT_MAX is set and
             // additions leave it at INT_MAX. Five pauses split this into six looks, and at 1 ms a
             // frame the 200 ms animation outlasts them.
             return std::vector<TPart>{Part(SHOW_HIDE_ANIMATION).Link(wave),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(10).AltInt(20),
                                       Part(PAUSE).Int(0),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(5).AltInt(-5).AltInt2(1),
                                       Part(PAUSE).Int(0),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(20).AltInt(20).AltInt2(2),
                                       Part(PAUSE).Int(0),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(99).AltInt(99).AltInt2(3),
                                       Part(PAUSE).Int(0),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(INT_MAX).AltInt(INT_MAX).AltInt2(2),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(INT_MAX).AltInt2(2),
                                       Part(PAUSE).Int(0),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(INT_MAX).AltInt(INT_MAX),
                                       Part(SET_ANIMATION_POSITION).Link(wave).Int(1).AltInt(INT_MAX).AltInt2(1)};
         },
         6, 1, false, [&] { return Position(wave); },
         "10,20 || 15,15 || -5,-5 || -5,-5 || " + std::to_string(INT_MIN) + "," + std::to_string(INT_MIN) + " || " +
             std::to_string(INT_MAX) + "," + std::to_string(INT_MAX)},

        // --- skip mode ---
        {"skipped: a current line the part started is cleared and the flag reset",
         [&] { return cutscene({Part(DISPLAY_TEXT).Link(line), SetMark()}); }, 1, 0, true,
         [&] { return Texts() + " | " + At() + " | " + Mark(); },
         "current line by hero align 2 | background - | object - | part 1 started | mark 0 || "
         "current - | background - | object - | part 4 | mark 1"},
        {"skipped: no background line, sound, loop, video or wait for a sound",
         [&] {
             // Started by the row itself, so its Play() appears in the first look. It loops, so
             // outside a skip the WAIT_FOR_SOUND below would hold the action up.
             game.sound->Play(wxFileName("rain.ogg"), 10, 0, true, eSoundTypeSound, false, 0);
             // The pause keeps the action at part 1, so all parts after it run for the first time
             // during the skip. STOP_SOUND is the one sound command that still acts there. Nine
             // parts inside and the two cutscene parts give "part 11" at the end.
             return cutscene({Part(PAUSE).Int(1000), Part(DISPLAY_TEXT).Link(line).Int(1),
                              Part(DISPLAY_SPEAKER_TEXT).Link(line).AltInt2(1), Part(PLAY_SOUND).Path("door.ogg"),
                              Part(PLAY_SOUND_LOOP).Path("door.ogg"), Part(PLAY_VIDEO).Path("intro.qv001"),
                              Part(WAIT_FOR_SOUND).Path("rain.ogg"), Part(STOP_SOUND).Path("rain.ogg"), SetMark()});
         },
         1, 0, true, [&] { return texts() + " | " + Sounds() + " | " + At(); },
         "current - | background - | object - | mark 0 | Play(rain.ogg,10,0,loop,noreuse,nofade,1,0)=0 | part 1 || "
         "current - | background - | object - | mark 1 | Stop(rain.ogg) | part 11"},
        {"skipped: SET_SCENE_MUSIC writes silently and the music starts once the skip is over",
         [&] {
             // The first part has no link and means the running scene, the second names that
             // scene. Both write, but storm.ogg is not heard: one start follows, with the last
             // values. The second part gives no balance, so the -20 of the first is replaced by 0.
             return cutscene(
                 {Part(PAUSE).Int(1000), Part(SET_SCENE_MUSIC).Path("storm.ogg").Int(60).AltInt(-20),
                  Part(SET_SCENE_MUSIC).Link(scene).Path("calm.ogg").Int(40), SetMark()});
         },
         1, 0, true, musicState,
         "- | theme.ogg 0 0 | mark 0 || "
         "FinishSoundFade() FadeOut() Play(calm.ogg,40,0,loop,noreuse,fadein,0,0)=0 StartSoundFade(4,3000,0) | "
         "calm.ogg 40 0 | mark 1"},
        {"skipped: SET_SCENE_MUSIC of the music the scene has changes nothing",
         [&] {
             // The values equal those from Reset(), so there is nothing to start once the skip is
             // over and both looks have an empty call list.
             return cutscene({Part(PAUSE).Int(1000), Part(SET_SCENE_MUSIC).Path("theme.ogg").Int(0), SetMark()});
         },
         1, 0, true, musicState, "- | theme.ogg 0 0 | mark 0 || - | theme.ogg 0 0 | mark 1"},
        {"skipped after they ran: background lines cleared, the sound stopped, the animation hidden",
         [&] {
             wave = ObjectAnimation("wave");
             wave.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
             // Here the pause comes after the commands, so they have all run before the skip,
             // which then has to take their effects back: both lines, the sound and the animation.
             // Compare the rows where the pause comes first and the commands are met only during
             // the skip.
             return cutscene({Part(DISPLAY_TEXT).Link(line).Int(1),
                              Part(DISPLAY_SPEAKER_TEXT).Link(other).AltInt2(1),
                              Part(PLAY_SOUND).Path("door.ogg").AltInt2(1), Part(SHOW_HIDE_ANIMATION).Link(wave),
                              Part(PAUSE).Int(1000), SetMark()});
         },
         1, 0, true, [&] { return texts() + " | " + Sounds() + " | " + AnimationState(wave); },
         "current - | background line by hero align 2; other align 1 at 0,0 font - | object - | mark 0 | "
         "Play(door.ogg,0,0,noloop,noreuse,nofade,1,0)=0 | running || "
         "current - | background - | object - | mark 1 | Stop(door.ogg) | none"},
        {"skipped: no animation is shown, preloaded or waited for; a started wait goes on with its flag reset",
         [&] {
             // With 0 loops the animation does not end by itself, so the action can get past the
             // waits for it only through the skip.
             wave = ObjectAnimation("wave");
             wave.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
             // Hides the text record of the same name from the enclosing test; in this lambda it
             // is an animation that the parts show and preload only during the skip.
             TQuorvellanObject other = ObjectAnimation("other");
             return cutscene({Part(SHOW_HIDE_ANIMATION).Link(wave).AltInt2(1),
                              Part(SHOW_HIDE_ANIMATION).Link(other), Part(PRELOAD_UNLOAD_ANIMATION).Link(other),
                              Part(WAIT_FOR_ANIMATION).Link(wave), SetMark()});
         },
         1, 0, true,
         [&] {
             // The count stays at 1 after the skip, which proves that the second animation was
             // neither shown nor preloaded. The first one keeps running although the action no
             // longer waits for it.
             return AnimationState(wave) + " | " + At() + " | " + Mark() + " | animations " +
                    std::to_string(TGAnimation::GetAnimationCount());
         },
         "running | part 1 started | mark 0 | animations 1 || running | part 7 | mark 1 | animations 1"},

        // --- during a fade to a new scene ---
        {"while the scene fades, texts, sounds and animations still run (nothing is refused)",
         [&] {
             // Set after Reset() and before the action is made, so the whole row runs under the
             // fade. Reset() switches this and the trace flags off again before the next row.
             Control().GetScene().SetFadingToNewScene(true);
             g_traceFlags = eTraceActions;
             wave = ObjectAnimation("wave");
             return std::vector<TPart>{Part(DISPLAY_TEXT).Link(line).Int(1), Part(PLAY_SOUND).Path("door.ogg"),
                                       Part(SHOW_HIDE_ANIMATION).Link(wave), SetMark()};
         },
         1, 0, false,
         [&] {
             // Tracing is on for this row, so the count of 0 warnings is part of the check and not
             // just a by-product.
             return texts() + " | " + Sounds() + " | " + AnimationState(wave) + " | warnings " +
                    std::to_string(game.log.Count(eLogWarning));
         },
         "current - | background line by hero align 2 | object - | mark 1 | "
         "Play(door.ogg,0,0,noloop,noreuse,nofade,1,0)=0 Keep(door.ogg) | running | warnings 0"},
    };

    for (const TRow& row : rows)
    {
        // Adds the row's name to the message of a failed comparison in this pass of the loop; all
        // rows share one EXPECT_EQ and could not be told apart otherwise.
        SCOPED_TRACE(row.name);
        // Has to come before parts(), which may set volumes, create records or start other actions
        // that this would wipe out.
        Reset();
        const std::vector<TPart> parts = row.parts();
        // The pointer is kept just for At(). The action may already be deleted after the first
        // frame.
        action = TGAction::AddRunningAction(build.Action("act", parts));
        std::string seen;
        for (int frame = 0; frame < row.frames; ++frame)
        {
            // The first frame runs at the unchanged time, so pauses and animations begin at 0 and
            // the later looks fall on whole multiples of the row's step.
            game.clock.Advance(frame == 0 ? 0 : row.ms);
            game.Frame();
            seen += (seen.empty() ? "" : " || ") + row.look();
        }
        if (row.skip)
        {
            // No frame follows the skip, so this last look shows the work of SkipCutscene()
            // itself.
            TGAction::SkipCutscene();
            seen += " || " + row.look();
        }
        // Does not stop the test, so one failing row still lets the others run.
        EXPECT_EQ(seen, row.expected);
    }
    // The running actions and animations are reached through static functions and the trace flags
    // are global, so what the last row left is removed here before another test begins.
    Reset();
}

// An action of an animation frame that names no animation moves the
// animation whose frame started it.
TEST_F(ActionCommandsMedia, AFrameActionWithoutALinkMovesItsOwnAnimation)
{
    Reset();
    TQuorvellanObject data = ObjectAnimation("knock");
    // With 0 loops the animation goes round again, which the second move at the end of the test
    // needs.
    data.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    // Index 1 is the second of the two frames, so nothing moves when the animation starts with its
    // first one.
    TQuorvellanObject frame = Create(eAnimationFrames, data, Fld::AnimationPropertyFrames, "frame");
    frame.SetValue(Fld::AnimationFrameIndex, 1, eSendEventNever);
    TQuorvellanObject frameAction = game.Database().CreateObject(eActions, frame, Fld::AnimationFrameAction);
    // The part has no link, and alt int2 1 adds. Adding makes the number of runs visible: a second
    // run in one update would give 14,6 where 7,3 is expected.
    build.AddParts(frameAction, {Part(SET_ANIMATION_POSITION).Int(7).AltInt(3).AltInt2(1)});
    // Another animation runs too and stays where it is.
    TQuorvellanObject still = ObjectAnimation("still");
    TGAnimation::StartAnimation(still, nullptr, false, 100);
    // Started after the other animation, so a lookup that took just the first running one would
    // move the wrong animation and fail below.
    TGAnimation::StartAnimation(data, nullptr, false, 100);
    // An assertion, because the positions expected below are sums that start from 0,0.
    ASSERT_EQ(Position(data), "0,0");
    // Frame 2 shows after 100 ms: its action starts and, in the same
    // update, moves the animation once.
    game.Frames(1, 100);
    EXPECT_EQ(Position(data), "7,3");
    EXPECT_EQ(Position(still), "0,0");
    // The first of these steps goes back to the first frame, the second reaches index 1 again. The
    // action runs once more and adds 7,3 to 7,3.
    game.Frames(2, 100);
    EXPECT_EQ(Position(data), "14,6");
    // The looping animations would otherwise go on running after the test.
    Reset();
}
// The game stands still while a blocking video plays: the particles of the
// scene and of its objects do not catch up on that time afterwards.
TEST_F(ActionCommandsMedia, TheParticlesDoNotCatchUpOnABlockingVideo)
{
    // One container without an owner serves both the sign and the scene, so the object's and the
    // scene's particle time can be checked in one run.
    TQuorvellanObject smoke = game.Database().CreateObject(eParticleContainers, TQuorvellanObject(), -1);
    sign.SetLink(Fld::ObjectParticleSystem, smoke, false);
    scene.SetLink(Fld::SceneParticleSystem, smoke, false);
    THScene& running = Control().GetScene();
    running.ShowScene(scene, false);
    // The running object for the sign's record. The cast gives null if there is none or if it is
    // of another type, and the assertion then ends the test before it is used.
    auto* object = dynamic_cast<TGObject*>(running.GetObject(sign));
    ASSERT_NE(object, nullptr);
    TTestClock& clock = game.clock;
    // Replaces the recording player from SetUp(). The clock is captured by reference, so the
    // player moves the same clock that the game reads.
    Control().SetCutScenePlayerFactory([&clock] { return std::make_unique<TMinuteVideo>(clock); });
    TGAction::AddRunningAction(build.Action("video", {Part(PLAY_VIDEO).Path("intro.qv001").Int(1)}));
    // The video runs within this single frame, so the clock is a minute further on before the
    // frame ends.
    game.Frame();
    // The minute of the video would show here as a time due of a quite different size; less than
    // 25 means that it was not counted as time the particles still have to make up.
    EXPECT_LT(object->GetParticleTimeDue(), 25);
    EXPECT_LT(running.GetParticleTimeDue(), 25);
}

} // namespace
