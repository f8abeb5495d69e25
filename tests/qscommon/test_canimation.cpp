// The frame clock: frame order, ranges, loops, waits and pauses driven by a
// test clock; random order over seeds; hostile frame ranges; sprite release;
// drawing position; the model branch through the model hooks.
#include "qscommon/canimation.h"

#include "baselib/clock.h"
#include "graphicslib/graphicsGlobals.h"
#include "pictureWriters.h"
#include "qscommon/modelAnimationHooks.h"
#include "qstables/animation.h"
#include "qstables/recordTestSupport.h"
#include "support/animationRecord.h"
#include "support/graphics/recordingRenderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace
{

// Animations are stepped with a clock that moves only when a test advances it, and the picture
// shown after each step is written as text and compared. The fixture supplies real picture files
// and a recording renderer, fills a data record, and plays it through a separate active record, so
// tests can change the data before the start or the running values after it. A start must come
// before the first step, and each step is one SetCurrentSprite call. The later tests swap pictures
// for a fake model reached through hooks. Renderer, hooks and random seed are shared by the whole
// process, so the fixture sets the first and last and removes the first two again.
class CAnimationTest : public GameRecordTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because it provides the game that the records below are
        // created in.
        GameRecordTest::SetUp();
        graphics = &renderer;
        // A fixed seed makes the random draws repeat from run to run; tests that need several
        // sequences seed again.
        srand(7);
        // Eight files are enough for the largest animation the tests ask for. Each is a 10 by 6
        // picture, and the mirroring test calculates with that width of 10.
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "frame" + std::to_string(i) + ".png";
            EXPECT_TRUE(picturedata::WriteBytes(dir.Path(name),
                                                picturedata::EncodePngRgba(10, 6, picturedata::TestPattern(10, 6))));
            files.push_back(dir.Name(name));
        }
        // The scene is created before the object because it is the object's parent.
        scene = Create(eScenes, game->GetGame(), Fld::GameSceneLinks);
        object = Create(eObjects, scene, Fld::SceneObjects);
    }
    void TearDown() override
    {
        // Empty hooks replace those of a model test, so the next test starts without a model.
        SetModelAnimationHooks(TModelAnimationHooks());
        // The renderer is a member and dies with the fixture, so the global must not keep pointing
        // to it. Another renderer installed meanwhile is left in place.
        if (graphics == &renderer)
            graphics = nullptr;
        GameRecordTest::TearDown();
    }

    // An animation of the scene object with `pictures` frames of 100 ms,
    // one loop, normal order.
    TQuorvellanObject MakeData(int pictures, const TQuorvellanObject& parent, int field)
    {
        TQuorvellanObject data = Create(eAnimations, parent, field);
        // The loop count warning quotes this name, and the active record takes it over.
        data.SetName(TCharHolder("Wave"));
        animationrecord::Fill(data, files, pictures);
        return data;
    }
    TQuorvellanObject MakeData(int pictures) { return MakeData(pictures, object, Fld::ObjectAnimations); }

    // Returns an instance with a fresh active record of its own. Destroying it removes that record
    // too, so values written during play do not reach another instance of the same data.
    std::unique_ptr<TCAnimation> Play(const TQuorvellanObject& data)
    {
        return std::make_unique<TCAnimation>(data.CreateActiveObject(eActiveAnimations), data);
    }

    // The picture shown: its index, "-" for none, "F" once finished.
    static std::string Shown(const TCAnimation& animation)
    {
        // Asked first, so a finished animation reads "F" whatever picture it may still hold.
        if (animation.IsFinished())
            return "F";
        const TPictureIO* current = animation.GetCurrentSprite();
        if (!current)
            return "-";
        // The index is found by comparing pointers, independently of the sprite index the
        // animation reports, so the two can be checked against each other.
        const auto& pictures = animation.GetPictures();
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i] == current)
                return std::to_string(i);
        // A picture that is not in the animation's own list; no expected text contains this mark.
        return "?";
    }
    // The step right after the start, then `steps` more, `ms` apart.
    std::string Run(TCAnimation& animation, int steps, int ms)
    {
        std::ostringstream out;
        // This first step happens without any time passing, so `steps` = 2 gives three entries, as
        // in "0 1 F".
        animation.SetCurrentSprite();
        out << Shown(animation);
        for (int i = 0; i < steps; ++i)
        {
            // Time moves before the step, so each entry shows the state after a full interval.
            clock.Advance(ms);
            animation.SetCurrentSprite();
            out << ' ' << Shown(animation);
        }
        return out.str();
    }

    TTestClock clock;
    TRecordingRenderer renderer;
    filetest::TempDir dir{"qvcanim"};
    std::vector<wxFileName> files;
    TQuorvellanObject scene;
    TQuorvellanObject object;
};

// Every row fixes a sequence of picture indices for one combination of data, direction and step
// length. Picture indices start at 0, while the frame numbers in the record start at 1.
TEST_F(CAnimationTest, FrameClockTable)
{
    struct Case
    {
        const char* name;
        int pictures;
        // Changes the data record before the animation is created from it.
        std::function<void(TQuorvellanObject&)> data;
        bool reverse;
        // Run after the first step.
        std::function<void(TCAnimation&)> after;
        int steps;
        int ms;
        const char* shown;
        // The two-loop row ends on 1: the count falls after the first loop, and the last one
        // leaves it there. It does not reach 0, because 0 stands for endless play.
        int loopsAtEnd;
    };
    // Takes the number by value, since the returned function is called after this one has ended.
    // The value is written without an event.
    auto loops = [](int n) { return [n](TQuorvellanObject& d) { d.SetValue(Fld::AnimationNumberOfLoops, n, eSendEventNever); }; };
    auto none = [](TQuorvellanObject&) {};
    auto nothing = [](TCAnimation&) {};
    // Frame numbers 3 to 5 are picture indices 2 to 4. Applied while index 0 is showing, the range
    // takes effect at the next change, giving "0 2 3 4" forwards and "7 4 3 2" in reverse.
    auto range = [](TCAnimation& a) {
        a.SetValue(Fld::AnimationFirstFrame, 3, eSendEventNever);
        a.SetValue(Fld::AnimationLastFrame, 5, eSendEventNever);
    };
    // In the first row frames last 100 ms and steps 50 ms: index 0 is seen at 0 and 50 ms, 1 at
    // 100 and 150, 2 at 200 and 250, and the end at 300. Reverse replay and a reversed start
    // cancel each other out. A pause of -1 holds a frame however much time passes, and an
    // animation without pictures shows nothing but does not finish.
    const Case cases[] = {
        {"one loop, each frame at least its pause", 3, none, false, nothing, 6, 50, "0 0 1 1 2 2 F", 1},
        {"reverse", 3, none, true, nothing, 6, 50, "2 2 1 1 0 0 F", 1},
        {"replay reverse", 3,
         [](TQuorvellanObject& d) { d.SetValue(Fld::AnimationReplay, int(eReplayReverse), eSendEventNever); }, false,
         nothing, 3, 100, "2 1 0 F", 1},
        {"replay reverse started reversed plays forward", 3,
         [](TQuorvellanObject& d) { d.SetValue(Fld::AnimationReplay, int(eReplayReverse), eSendEventNever); }, true,
         nothing, 3, 100, "0 1 2 F", 1},
        {"range 3..5 set after the start", 8, loops(0), false, range, 6, 100, "0 2 3 4 2 3 4", 0},
        {"range 3..5 set after the start, reverse", 8, loops(0), true, range, 6, 100, "7 4 3 2 4 3 2", 0},
        {"two loops", 3, loops(2), false, nothing, 6, 100, "0 1 2 0 1 2 F", 1},
        {"endless", 3, loops(0), false, nothing, 9, 100, "0 1 2 0 1 2 0 1 2 0", 0},
        {"pause -1 holds", 3, [](TQuorvellanObject& d) { d.SetValue(Fld::AnimationPause, -1, eSendEventNever); },
         false, nothing, 4, 100000, "0 0 0 0 0", 1},
        {"individual pause -1 holds that frame", 3,
         [](TQuorvellanObject& d) {
             std::vector<TSprite> sprites;
             // The sprites are read into a local list, so the changed pauses count only once the
             // list is written back.
             d.GetSprites(Fld::AnimationSprites, sprites);
             sprites[0].SetPause(30);
             sprites[1].SetPause(-1);
             d.SetValue(Fld::AnimationSprites, sprites, eSendEventNever);
             // Makes the sprites' own pauses apply instead of the animation's 100 ms: index 0
             // gives way after 30 ms, then index 1 holds for good.
             d.SetValue(Fld::AnimationUseIndividualPause, true, eSendEventNever);
         },
         false, nothing, 4, 30, "0 1 1 1 1", 1},
        {"no pictures", 0, loops(1), false, nothing, 3, 100, "- - - -", 1},
    };
    for (const Case& c : cases)
    {
        TQuorvellanObject data = MakeData(c.pictures);
        c.data(data);
        auto animation = Play(data);
        animation->Start(c.reverse, 100);
        // Stepped by hand instead of through Run, because the row's change has to fall between the
        // first step and the rest.
        animation->SetCurrentSprite();
        std::string shown = Shown(*animation);
        c.after(*animation);
        for (int i = 0; i < c.steps; ++i)
        {
            clock.Advance(c.ms);
            animation->SetCurrentSprite();
            shown += ' ' + Shown(*animation);
        }
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(animation->GetAnimationLoops(), c.loopsAtEnd) << c.name;
        if (c.pictures == 0)
        {
            // The reported index must agree with there being no picture.
            EXPECT_EQ(animation->GetCurrentSpriteIndex(), -1) << c.name;
        }
    }
}

TEST_F(CAnimationTest, NegativeLoopCountWarnsOnceAStartAndPlaysEndlessly)
{
    TQuorvellanObject data = MakeData(2);
    // The negative number is written without an event and is still in the record when the
    // animation starts.
    data.SetValue(Fld::AnimationNumberOfLoops, -4, eSendEventNever);
    auto animation = Play(data);
    TLogCapture log;
    const wxString warning =
        wxString::Format("Animation \"Wave\" (data id: %d) has an invalid number of loops (-4).", data.GetId().GetObjectId());
    // The second round shows that the warning belongs to the start: each start adds one, however
    // many loops are played.
    for (int start = 1; start <= 2; ++start)
    {
        animation->Start(false, 100);
        // Six entries are three full loops of two frames, more than a single loop would give.
        EXPECT_EQ(Run(*animation, 5, 100), "0 1 0 1 0 1");
        EXPECT_TRUE(animation->IsEndless());
        EXPECT_EQ(log.Count(eLogWarning, warning), start);
    }
    EXPECT_EQ(data.GetInt(Fld::AnimationNumberOfLoops), -4) << "the data record is left alone";
}

// Each loop is preceded by a random wait, whose length is read from the running animation so that
// the test can stop one millisecond short of it.
TEST_F(CAnimationTest, LoopRandomWaitsBeforeEveryLoopThenShowsTheFirstFrameAtOnce)
{
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        srand(seed);
        TQuorvellanObject data = MakeData(2);
        data.SetValue(Fld::AnimationLoopRandom, true, eSendEventNever);
        data.SetValue(Fld::AnimationNumberOfLoops, 2, eSendEventNever);
        auto animation = Play(data);
        animation->Start(false, 100);
        for (int loop = 0; loop < 2; ++loop)
        {
            ASSERT_TRUE(animation->IsWaiting());
            const int wait = animation->GetInt(Fld::AnimationWaitingTime);
            EXPECT_GE(wait, 5000);
            EXPECT_LE(wait, 19999);
            animation->SetCurrentSprite();
            EXPECT_EQ(Shown(*animation), "-");
            // One millisecond before the end of the wait nothing may show yet.
            clock.Advance(wait - 1);
            animation->SetCurrentSprite();
            EXPECT_EQ(Shown(*animation), "-") << "seed " << seed << " loop " << loop;
            clock.Advance(1);
            // The first step of Run shows frame 0 with no further delay. Its last step ends the
            // loop: after loop 0 the next wait begins at that very moment, so the calculation with
            // `wait` holds again, and after loop 1 the animation is finished.
            EXPECT_EQ(Run(*animation, 2, 100), "0 1 " + std::string(loop == 0 ? "-" : "F"));
        }
    }
}

// Random order is checked by its rules rather than by one expected sequence, over thirty seeds.
TEST_F(CAnimationTest, RandomOrderNeverRepeatsShowsTheRangeALoopAndNeverOpensWithTheLastFrame)
{
    for (unsigned seed = 1; seed <= 30; ++seed)
    {
        srand(seed);
        TQuorvellanObject data = MakeData(4);
        data.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayRandom), eSendEventNever);
        // Zero loops play endlessly, so all 40 steps have a picture to record.
        data.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        auto animation = Play(data);
        animation->Start(false, 100);
        std::vector<int> shown;
        animation->SetCurrentSprite();
        for (int step = 0; step < 40; ++step)
        {
            // Recorded before the clock moves, so the list begins with the frame of the very first
            // step.
            shown.push_back(animation->GetCurrentSpriteIndex());
            clock.Advance(100);
            animation->SetCurrentSprite();
        }
        // Every step shows a picture; a loop is 4 of them.
        for (size_t i = 0; i < shown.size(); ++i)
        {
            // Rules out -1 too, so no step between loops may be without a picture.
            ASSERT_GE(shown[i], 0);
            ASSERT_LE(shown[i], 3);
            // Entry 4 opens the second loop: it must not be index 3, the last frame, but may equal
            // entry 3, which is not checked. Inside a loop each entry must differ from the one
            // before.
            if (i % 4 == 0)
                EXPECT_NE(shown[i], 3) << "seed " << seed << " loop " << i / 4;
            else
                EXPECT_NE(shown[i], shown[i - 1]) << "seed " << seed << " step " << i;
        }
    }
}

// With first frame 6 above last frame 3 there is nothing to choose between, and the draw must
// still give a valid picture. All five steps show index 2, which is frame number 3.
TEST_F(CAnimationTest, RandomDrawOverAnEmptyRangeGivesTheRangeStart)
{
    TQuorvellanObject data = MakeData(8);
    data.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayRandom), eSendEventNever);
    data.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    auto animation = Play(data);
    animation->Start(false, 100);
    animation->SetValue(Fld::AnimationFirstFrame, 6, eSendEventNever);
    animation->SetValue(Fld::AnimationLastFrame, 3, eSendEventNever);
    EXPECT_EQ(Run(*animation, 4, 100), "2 2 2 2 2");
}

// Frame numbers written silently (by a script or a savegame) are not
// clamped: every pair, in every order, must step without overflow.
TEST_F(CAnimationTest, HostileFrameRangesStepSafely)
{
    // Zero, a negative number, one past the eight pictures, and both ends of int, where adding or
    // subtracting 1 would overflow.
    const int values[] = {0, -3, 12, INT_MIN, INT_MAX};
    // The value -1 stands for no picture, 5 is an ordinary index, and the int limits test the step
    // to the next frame.
    const int indices[] = {-1, INT_MIN, INT_MAX, 5};
    // Three orders, 25 ranges and four indices make 300 animations, each stepped twelve times.
    for (int replay : {int(eReplayNormal), int(eReplayReverse), int(eReplayRandom)})
        for (int first : values)
            for (int last : values)
                for (int index : indices)
                {
                    TQuorvellanObject data = MakeData(8);
                    data.SetValue(Fld::AnimationReplay, replay, eSendEventNever);
                    data.SetValue(Fld::AnimationNumberOfLoops, 3, eSendEventNever);
                    auto animation = Play(data);
                    // The start runs with a sound range, so the odd values below are met while
                    // playing.
                    animation->Start(false, 50);
                    animation->SetValue(Fld::AnimationFirstFrame, first, eSendEventNever);
                    animation->SetValue(Fld::AnimationLastFrame, last, eSendEventNever);
                    animation->SetValue(Fld::AnimationCurrentSpriteIndex, index, eSendEventNever);
                    for (int step = 0; step < 12; ++step)
                    {
                        animation->SetCurrentSprite();
                        const std::string shown = Shown(*animation);
                        // No picture and finished are both acceptable here; a picture from outside
                        // the list is not.
                        ASSERT_NE(shown, "?");
                        if (animation->GetCurrentSprite())
                        {
                            // A picture on show and an index out of range would contradict each
                            // other.
                            ASSERT_TRUE(animation->IsSpriteIndexValid());
                        }
                        // The results of these two calls are not compared: they are made because
                        // they calculate with the same index and pause.
                        animation->GetCurrentSpritePosition();
                        animation->GetPauseCompletion();
                        clock.Advance(100);
                    }
                }
}

// A frame's sprite is given back once the next frame shows, but only where the frame cannot come
// round again.
TEST_F(CAnimationTest, OneShotFramesGiveTheirSpriteBackOthersKeepIt)
{
    struct Case
    {
        const char* name;
        int loops;
        int replay;
        bool released;
    };
    // A second loop shows every frame again, and a random draw may return to an earlier one, so
    // both keep their sprites.
    const Case cases[] = {
        {"one loop", 1, int(eReplayNormal), true},
        {"two loops", 2, int(eReplayNormal), false},
        {"one loop in random order", 1, int(eReplayRandom), false},
    };
    for (const Case& c : cases)
    {
        TQuorvellanObject data = MakeData(3);
        data.SetValue(Fld::AnimationNumberOfLoops, c.loops, eSendEventNever);
        data.SetValue(Fld::AnimationReplay, c.replay, eSendEventNever);
        auto animation = Play(data);
        animation->Start(false, 100);
        animation->RefreshSprites();
        animation->SetCurrentSprite();
        // The pointer is kept to look at this picture again after the animation has moved on.
        TPictureIO* first = animation->GetCurrentSprite();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->GetSpriteHandle(), nullptr) << c.name;
        clock.Advance(100);
        animation->SetCurrentSprite();
        // Were the same picture still showing, the release check below would prove nothing.
        ASSERT_NE(animation->GetCurrentSprite(), first);
        EXPECT_EQ(first->GetSpriteHandle() == nullptr, c.released) << c.name;
        // Giving back the old sprite must not touch the one now on show.
        EXPECT_NE(animation->GetCurrentSprite()->GetSpriteHandle(), nullptr) << c.name;
    }
}

// The drawing position is the position set on the animation plus the frame's scaled offset from
// the centre, taken from the other side when mirrored.
TEST_F(CAnimationTest, DrawingPositionScalesAndMirrorsAroundTheCentre)
{
    struct Case
    {
        const char* name;
        // A percentage: 100 leaves the offset as it is.
        short size;
        bool mirrored;
        wxPoint expected;
    };
    // Frame at (7, 17), centre (10, 10): offset (-3, 7); the picture is 10
    // wide, so mirrored the offset is (10 - 7 - 10, 7) = (-7, 7).
    const Case cases[] = {
        {"unscaled", 100, false, wxPoint(97, 207)},
        {"half size rounds away from zero", 50, false, wxPoint(98, 204)},
        {"mirrored", 100, true, wxPoint(93, 207)},
        {"mirrored at double size", 200, true, wxPoint(86, 214)},
    };
    for (const Case& c : cases)
    {
        TQuorvellanObject data = MakeData(1);
        std::vector<TSprite> sprites;
        data.GetSprites(Fld::AnimationSprites, sprites);
        sprites[0].SetPosition(wxPoint(7, 17), -1);
        sprites[0].SetMirrored(c.mirrored);
        data.SetValue(Fld::AnimationSprites, sprites, eSendEventNever);
        data.SetValue(Fld::AnimationCenter, wxPoint(10, 10), eSendEventNever);
        // This position appears in none of the expected values: the one set after the start takes
        // its place.
        data.SetValue(Fld::AnimationPosition, wxPoint(1, 1), eSendEventNever);
        auto animation = Play(data);
        EXPECT_EQ(animation->GetCurrentSpritePosition(), wxPoint(0, 0)) << "nothing shown yet";
        animation->Start(false, 100);
        animation->SetCurrentSprite();
        // Set after the start, so that start values cannot replace it.
        animation->SetPosition(wxPoint(100, 200), c.size);
        EXPECT_EQ(animation->GetCurrentSpritePosition(), c.expected) << c.name;
    }
}

// After 25 of 100 ms the answer is 0.25. A pause of 0 or -1 gives no length to divide by, so 0 is
// expected.
TEST_F(CAnimationTest, PauseCompletionIsZeroWithoutAPositivePause)
{
    for (int pause : {100, 0, -1})
    {
        TQuorvellanObject data = MakeData(2);
        data.SetValue(Fld::AnimationPause, pause, eSendEventNever);
        auto animation = Play(data);
        animation->Start(false, 100);
        animation->SetCurrentSprite();
        clock.Advance(25);
        EXPECT_FLOAT_EQ(animation->GetPauseCompletion(), pause > 0 ? 0.25f : 0.0f) << "pause " << pause;
    }
}

TEST_F(CAnimationTest, TheActiveRecordTakesTheDataNameAndGoesWithTheInstance)
{
    TQuorvellanObject data = MakeData(2);
    // The test keeps its own handle to the active record, to look at it after the animation is
    // gone.
    TQuorvellanObject active = data.CreateActiveObject(eActiveAnimations);
    {
        // The inner block ends the animation's life before the last check.
        TCAnimation animation(active, data);
        EXPECT_EQ(active.GetName().c_str(), wxString("Wave"));
        // Creating the animation does not start it; Start has to be called.
        EXPECT_TRUE(animation.IsStopped());
        EXPECT_EQ(animation.GetFrameCount(), 2);
        animation.Start(false, 100);
        EXPECT_FALSE(animation.IsStopped());
    }
    // The destructor deletes the active record, and the handle held here then reads as empty.
    EXPECT_TRUE(active.IsEmpty());
}

// A model outfit animation reaches the model container only through the
// hooks. The fake stands for one model animation.
struct FakeModel
{
    // Compared with `released` to show that each handle taken is returned exactly once. All
    // members are static because the hooks capture nothing.
    static int acquired;
    static int released;
    static int started;
    // Set by the start hook; a test clears it to pretend that the model has stopped running the
    // animation.
    static bool running;
    // Only its address is used, as a handle unlike any other pointer.
    static int token;
    static long duration;
    // The cast result is just compared and passed along; nothing here dereferences it.
    static modellib::ModelAnimation* Handle() { return reinterpret_cast<modellib::ModelAnimation*>(&token); }
    // The static values outlive a test, so each test or case that uses the fake begins with this.
    static void Reset()
    {
        acquired = released = started = 0;
        running = false;
        duration = 0;
    }
    // Hands out a set of hooks that count their calls and answer from the static values.
    static TModelAnimationHooks Hooks()
    {
        TModelAnimationHooks hooks;
        hooks.acquire = [](const TQuorvellanObject&, const TQuorvellanObject&) {
            ++acquired;
            return Handle();
        };
        hooks.release = [](modellib::ModelAnimation* a) {
            // Catches a release of anything but the handle given out by `acquire`.
            EXPECT_EQ(a, Handle());
            ++released;
        };
        // Answers whether the animation was running before the call and counts only real starts,
        // which lets the caller decide whether its timer goes on.
        hooks.startUnlessRunning = [](modellib::ModelAnimation*) {
            const bool was = running;
            if (!was)
                ++started;
            running = true;
            return was;
        };
        hooks.center = [](const modellib::ModelAnimation*) { return wxPoint(4, 6); };
        // Read at each call, so a duration set after the hooks were installed still applies.
        hooks.durationMs = [](const modellib::ModelAnimation*) { return duration; };
        return hooks;
    }
};
int FakeModel::acquired = 0;
int FakeModel::released = 0;
int FakeModel::started = 0;
bool FakeModel::running = false;
int FakeModel::token = 0;
long FakeModel::duration = 0;

// Without hooks there is no model to acquire, and the animation must end rather than leave a
// waiting script stuck.
TEST_F(CAnimationTest, ModelOutfitAnimationWithoutHooksPlaysNothingAndEndsAtOnce)
{
    TQuorvellanObject character = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits);
    outfit.SetValue(Fld::OutfitModel, wxFileName("hero.qmd"), eSendEventNever);
    TQuorvellanObject data = MakeData(3, outfit, Fld::OutfitWalkAnimations);
    // The data record counts as a model animation because of its outfit, while the instance below
    // does not, since it got no model.
    ASSERT_TRUE(TTAnimation::IsModelAnimation(data));

    auto animation = Play(data);
    EXPECT_FALSE(animation->IsModelAnimation());
    EXPECT_EQ(animation->GetFrameCount(), 0) << "no model, no pictures";
    animation->Start(false, 100);
    // Without a model there is nothing to wait for: a wait on it returns.
    EXPECT_EQ(Run(*animation, 2, 10000), "F F F");
    EXPECT_TRUE(animation->IsFinished());
}

// Follows one model handle through its life: acquired on creation, kept across several starts,
// released on destruction.
TEST_F(CAnimationTest, ModelOutfitAnimationThroughTheHooks)
{
    FakeModel::Reset();
    // Ten steps of 100000 ms reach only half of this duration, so the animation is still running
    // afterwards.
    FakeModel::duration = 2000000;
    SetModelAnimationHooks(FakeModel::Hooks());
    TQuorvellanObject character = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits);
    outfit.SetValue(Fld::OutfitModel, wxFileName("/models/hero.qmd"), eSendEventNever);
    TQuorvellanObject data = MakeData(3, outfit, Fld::OutfitWalkAnimations);
    {
        auto animation = Play(data);
        // The handle is taken when the instance is created, before any start.
        EXPECT_EQ(FakeModel::acquired, 1);
        ASSERT_TRUE(animation->IsModelAnimation());
        EXPECT_EQ(animation->GetModelPath(), wxString("/models/hero.qmd"));
        EXPECT_EQ(animation->GetFrameCount(), 0);
        animation->Start(false, 100);
        EXPECT_EQ(FakeModel::started, 1);
        // A model has no pictures to show, hence eleven dashes and no "F".
        EXPECT_EQ(Run(*animation, 10, 100000), "- - - - - - - - - - -");
        EXPECT_FALSE(animation->IsFinished());
        EXPECT_FALSE(animation->IsSpriteIndexValid());

        // Started again while the model runs it: the timer goes on.
        animation->Start(false, 100);
        animation->Start(false, 100);
        EXPECT_EQ(FakeModel::started, 1);
        // Half of the duration has passed, and a restarted timer would read 0 here.
        EXPECT_GT(animation->GetPauseCompletion(), 0.0f);
        // From here on the next start finds the model idle: it counts as a real start and sets the
        // completion back to 0.
        FakeModel::running = false;
        animation->Start(false, 100);
        EXPECT_EQ(FakeModel::started, 2);
        EXPECT_FLOAT_EQ(animation->GetPauseCompletion(), 0.0f);
        EXPECT_EQ(FakeModel::released, 0);
    }
    // The instance ended with the block above, returning its handle once.
    EXPECT_EQ(FakeModel::released, 1);
}

// A model animation's loop lasts the model animation's duration: a wait on
// it returns when its loops are played; a duration of 0 ends it at once.
TEST_F(CAnimationTest, ModelOutfitAnimationEndsAtItsDuration)
{
    struct Case
    {
        long duration;
        int loops;
        const char* shown;
    };
    // One loop of 250 ms is still running at 200 and over at 300. Two loops end at 500: the second
    // is counted from 250 and not from the step at 300, or it would last until 600. A duration of
    // 0 ends even an endless animation.
    const Case cases[] = {
        {250, 1, "- - - F F"},
        {250, 2, "- - - - - F"},
        {100, 0, "- - - - - - - - -"},
        {0, 1, "F F"},
        {0, 0, "F F"},
    };
    for (const Case& c : cases)
    {
        // The counters, running flag and duration of the previous case would otherwise carry over.
        FakeModel::Reset();
        FakeModel::duration = c.duration;
        SetModelAnimationHooks(FakeModel::Hooks());
        TQuorvellanObject character = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
        TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits);
        outfit.SetValue(Fld::OutfitModel, wxFileName("/models/hero.qmd"), eSendEventNever);
        TQuorvellanObject data = MakeData(3, outfit, Fld::OutfitWalkAnimations);
        data.SetValue(Fld::AnimationNumberOfLoops, c.loops, eSendEventNever);
        auto animation = Play(data);
        ASSERT_TRUE(animation->IsModelAnimation());
        animation->Start(false, 100);
        const std::string expected = c.shown;
        // The entries are single characters with spaces between, so nine characters are five
        // entries, and 9 / 2 = 4 steps follow the first one that Run takes by itself.
        const int steps = static_cast<int>(expected.size() / 2);
        EXPECT_EQ(Run(*animation, steps, 100), expected) << c.duration << " ms, " << c.loops << " loops";
    }
}

// A one-loop random-order animation ends once it has shown as many frames as
// its range holds, also when the range shrank under it or a savegame gave
// it a count past the range.
TEST_F(CAnimationTest, RandomOrderEndsWhenTheCountReachesOrPassesTheRange)
{
    struct Case
    {
        const char* name;
        int first;
        int last;
        // Written over the running animation's own count of frames shown.
        int frameCount;
    };
    // With a count of 5 against a range of two frames, a test for equality would miss the end and
    // play on. The last row starts below the range's four frames and must end by counting on.
    const Case cases[] = {
        {"range shrank to two frames after five were shown", 1, 2, 5},
        {"count from a savegame past the whole range", 1, 4, 1000},
        {"the last frame of the range", 1, 4, 3},
    };
    for (const Case& c : cases)
    {
        srand(3);
        TQuorvellanObject data = MakeData(4);
        data.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayRandom), eSendEventNever);
        auto animation = Play(data);
        animation->Start(false, 100);
        // The first step comes before the values are overwritten, so the animation is already
        // playing when its range and count change.
        animation->SetCurrentSprite();
        animation->SetValue(Fld::AnimationFirstFrame, c.first, eSendEventNever);
        animation->SetValue(Fld::AnimationLastFrame, c.last, eSendEventNever);
        animation->SetValue(Fld::FrameCount, c.frameCount, eSendEventNever);
        // Allows at most three steps and stops early once finished; the check after the loop fails
        // if the end has not come by then.
        for (int step = 0; step < 3 && !animation->IsFinished(); ++step)
        {
            clock.Advance(100);
            animation->SetCurrentSprite();
        }
        EXPECT_TRUE(animation->IsFinished()) << c.name;
    }
}

} // namespace
