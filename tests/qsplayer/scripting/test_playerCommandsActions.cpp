// The action and animation commands on a headless game with a loaded
// character: which instance the start commands give, which object the stop
// commands take, and the animation handlers called on the way.
#include "qsplayer/scripting/playercommands.h"

#include "qscommon/scripting/luaTestSupport.h"
#include "qsplayer/objects/characterTestSupport.h"
#include "qsplayer/objects/textGame.h"

using luatest::Eval;
using luatest::RunChunk;

namespace
{
// Runs Lua chunks against the player commands bound to a headless game and checks the result
// twice: through the values the script gets back, and through the C++ side, such as the running
// lists, the hero's animation and the stored handler names. RunChunk gives back the error text, so
// comparing it with "" asserts that the chunk ran without error. Lua globals set in one chunk are
// read by later Eval calls of the same test.
class PlayerCommandsActions : public chartest::CharacterTest
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the commands are then initialised on the database of
        // its game.
        CharacterTest::SetUp();
        ASSERT_TRUE(InitPlayerCommands(&game.Database(), wxString()));
    }
    void TearDown() override
    {
        // The running actions are held statically by TGAction, not by the fixture, so an action
        // left running would reach the next test.
        TGAction::ClearActions();
        ClosePlayerCommands();
    }

    // The record as the object path of its table and number.
    static std::string Path(const TQuorvellanObject& record)
    {
        // The single quotes are part of the result, which makes it a Lua string literal that can
        // be pasted into a call: table 5, object 12 gives '(5,12)'.
        return "'(" + std::to_string(record.GetId().GetTableId()) + "," +
               std::to_string(record.GetId().GetObjectId()) + ")'";
    }
    // An animation of a scene object.
    TQuorvellanObject ObjectAnimation(const wxString& name)
    {
        // The animation hangs on a scene object, not on an outfit, so it runs in TGAnimation's
        // list and does not become a character's own animation.
        TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects, "Door");
        TQuorvellanObject animation = Create(eAnimations, object, Fld::ObjectAnimations, name);
        animationrecord::Fill(animation, files, 2);
        return animation;
    }
};

TEST_F(PlayerCommandsActions, StartActionGivesTheRunningInstanceWhichStopActionStops)
{
    const TQuorvellanObject open = build.Action("Open", {});
    ASSERT_EQ(RunChunk("a = startAction(" + Path(open) + "); b = startAction(" + Path(open) + ")"), "");
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    // This pointer is read again after both stops, so the test relies on a stopped action still
    // being allocated.
    const THAction* running = TGAction::GetRunningActions()[0];
    // Both variables must name the table of active actions and one shared id, which shows that the
    // second start handed back the first instance instead of a new one.
    const std::string id = "{id=" + std::to_string(running->GetId().GetObjectId()) +
                           ",tableId=" + std::to_string(eActiveActions) + "}";
    EXPECT_EQ(Eval("a:getId(), b:getId()"), id + ", " + id);
    EXPECT_EQ(Eval("startAction(emptyObject):isEmpty()"), "true");

    // The data action matches no running instance; the instance does.
    ASSERT_EQ(RunChunk("stopAction(" + Path(open) + ")"), "");
    EXPECT_FALSE(running->IsFinished());
    ASSERT_EQ(RunChunk("stopAction(a)"), "");
    EXPECT_TRUE(running->IsFinished());
    EXPECT_TRUE(running->IsStopped());
}

TEST_F(PlayerCommandsActions, AnimationsStartOnceAndStopByTheirData)
{
    const TQuorvellanObject wave = ObjectAnimation("Wave");
    // The handler appends the table id and a space on each call, so the string counts the calls as
    // well as naming the table. A second start that fired the handler would leave two entries.
    ASSERT_EQ(RunChunk("started = ''\n"
                       "function onStart(a) started = started .. a:getId().tableId .. ' ' end\n"
                       "registerEventHandler('animationStarted', 'onStart')\n"
                       "s = startAnimation(" + Path(wave) + ", true); again = startAnimation(" + Path(wave) + ")"),
              "");
    // Unlike startAction, a repeated startAnimation gives an empty object, not the running
    // instance.
    EXPECT_EQ(Eval("s:isEmpty(), again:isEmpty(), started"), "false, true, '" + std::to_string(eActiveAnimations) + " '");
    ASSERT_EQ(TGAnimation::RunningAnimations.size(), 1u);
    EXPECT_TRUE(TGAnimation::RunningAnimations[0]->GetBool(Fld::AnimationStartedByUser));

    // The active record that startAnimation gave stops nothing; the data
    // animation does.
    ASSERT_EQ(RunChunk("stopAnimation(s)"), "");
    EXPECT_TRUE(TGAnimation::AnimationIsRunning(wave));
    ASSERT_EQ(RunChunk("stopAnimation(" + Path(wave) + ")"), "");
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(wave));
    // Stopping an animation that no longer runs, or the empty object, must raise no script error.
    ASSERT_EQ(RunChunk("stopAnimation(" + Path(wave) + "); stopAnimation(emptyObject)"), "");
    ASSERT_EQ(RunChunk("registerEventHandler('animationStarted', '')"), "");
}

// stopAnimation returns nothing, also when the "animationStopped" handler
// it runs calls a command that returns a value.
TEST_F(PlayerCommandsActions, ACommandReturnsOnlyWhatItsOwnCallPushed)
{
    const TQuorvellanObject wave = ObjectAnimation("Wave");
    const TQuorvellanObject open = build.Action("Open", {});
    ASSERT_EQ(RunChunk("function onStop(a) inner = startAction(" + Path(open) + ") end\n"
                       "registerEventHandler('animationStopped', 'onStop')\n"
                       "startAnimation(" + Path(wave) + ")"),
              "");
    // select('#', ...) counts returned values, so 0 means truly nothing, where a single nil would
    // count as 1. Lua evaluates the arguments from left to right, so inner is already set when it
    // is read; its not being empty proves that the handler ran.
    EXPECT_EQ(Eval("select('#', stopAnimation(" + Path(wave) + ")), inner:isEmpty()"), "0, false");
    EXPECT_EQ(Eval("select('#', startAction(" + Path(open) + "))"), "1");
    ASSERT_EQ(RunChunk("registerEventHandler('animationStopped', '')"), "");
}

TEST_F(PlayerCommandsActions, AnOutfitAnimationWaitsForTheCharactersOwn)
{
    THCharacter* hero = Hero();
    TQuorvellanObject outfit = hero->GetLink(Fld::CharacterCurrentOutfit);
    const TQuorvellanObject bow = Animation(outfit, Fld::OutfitRandomAnimations, 0, 2, "bow");
    const TQuorvellanObject wave = Animation(outfit, Fld::OutfitRandomAnimations, 0, 2, "wave");

    EXPECT_EQ(Eval("startAnimation(" + Path(bow) + "):isEmpty()"), "false");
    EXPECT_EQ(hero->GetCharacterAnimation(), bow);
    // While bow runs, a second outfit animation is refused: the command gives an empty object and
    // bow stays in place.
    EXPECT_EQ(Eval("startAnimation(" + Path(wave) + "):isEmpty()"), "true");
    EXPECT_EQ(hero->GetCharacterAnimation(), bow);
    // Stopping another outfit animation leaves the character's own.
    ASSERT_EQ(RunChunk("stopAnimation(" + Path(wave) + ")"), "");
    EXPECT_TRUE(hero->IsCharacterAnimRunning());
    ASSERT_EQ(RunChunk("stopAnimation(" + Path(bow) + ")"), "");
    EXPECT_FALSE(hero->IsCharacterAnimRunning());
}
TEST_F(PlayerCommandsActions, TextHandlersAndTheTextHookAreKeptByTheTexts)
{
    // Each call is paired with the address of the static string it must fill, so the loops read
    // the current value, once after registering and once after the reset. No Lua function f is
    // defined here; registering just stores the name.
    const struct
    {
        const char* call;
        const wxString* stored;
    } cases[] = {
        {"registerEventHandler('textStarted', 'f')", &TGText::EventHandlerTextStarted},
        {"registerEventHandler('textStopped', 'f')", &TGText::EventHandlerTextStopped},
        {"registerHookFunction('setTextPosition', 'f')", &TGText::HookFunctionSetTextPosition},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(RunChunk(c.call), "") << c.call;
        EXPECT_EQ(*c.stored, "f") << c.call;
    }
    // The same call without the third argument succeeded above, so it is the extra table that
    // makes the command fail.
    EXPECT_EQ(luatest::EvalMessage("registerEventHandler('textStarted', 'f', {1})"),
              "error: Failed to execute command registerEventHandler");
    // Process-wide names: switched off again.
    ASSERT_EQ(RunChunk("registerEventHandler('textStarted', ''); registerEventHandler('textStopped', '')\n"
                       "registerHookFunction('setTextPosition', '')"),
              "");
    for (const auto& c : cases)
        EXPECT_TRUE(c.stored->empty()) << c.call;
}
} // namespace
