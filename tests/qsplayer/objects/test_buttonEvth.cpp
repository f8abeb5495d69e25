// The buttons of an interface: switched by their conditions, listening to
// the variable conditions under them, commands that a click makes active.
#include "interfaceTestSupport.h"

#include "qsplayer/objects/animationGame.h"
#include "qstables/condition.h"
#include "support/animationRecord.h"

#include <string>
#include <vector>

namespace
{
using interfacetest::TInterfaceWorld;

// The draws of a frame of the interface that are not its background.
int ButtonDraws(TInterfaceWorld& w)
{
    // Drops the calls of earlier frames, so that the count covers this one Draw.
    w.game.Renderer().ClearCalls();
    w.interface->Draw();
    int draws = 0;
    // The background is told apart by its source width of 300 alone, so a button picture of that
    // width would not be counted. The frames used here are 10 and 12 wide.
    for (const TRenderCall& call : w.game.Renderer().Calls(TRenderCall::eDraw))
        draws += call.source.width != 300 ? 1 : 0;
    return draws;
}

// The button is shown when the variable's value differs from the negate flag. Each of the four
// combinations is checked as built and again after the variable flips, so both directions of the
// switch are covered with and without negation.
TEST(InterfaceButtonConditions, TheConditionShowsOrHidesTheButtonAtOnce)
{
    const struct
    {
        bool value;
        bool negate;
        bool shown;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.value) + " negated " + std::to_string(c.negate));
        TInterfaceWorld w;
        std::vector<wxFileName> frames{w.Sprite(10, 6, wxPoint(0, 0)).GetPath(), w.Sprite(12, 6, wxPoint(0, 0)).GetPath()};
        TQuorvellanObject open = w.Variable("open", c.value);
        TQuorvellanObject button = w.Button(4, "lever", wxRect(20, 10, 30, 30));
        button.SetLink(Fld::ButtonCondition, open, false);
        // Written without an event, as the interface is not built yet; Build picks up the finished
        // record.
        button.SetValue(Fld::ButtonConditionNegate, c.negate, eSendEventNever);
        TQuorvellanObject animation = w.Make(eAnimations, button, Fld::ButtonAnimations, "swing");
        animationrecord::Fill(animation, frames, 2);
        // The animation is both a child of the button and its linked animation. It has to run
        // exactly while the button is shown, which ties the condition to the animation as well as
        // to the drawing.
        button.SetLink(Fld::ButtonAnimation, animation, false);
        THInterface& panel = w.Build();
        // Moves the panel away from the screen's origin, so that the hit test has to subtract it:
        // (30, 420) on the screen is (30, 20) in the panel, inside the button's rectangle.
        panel.SetOrigin(0, 400);

        for (const bool flipped : {false, true})
        {
            SCOPED_TRACE(flipped ? "after the variable flipped" : "as built");
            // The flip inverts the expected result: with value true and no negation the button is
            // shown first and hidden in the second round.
            const bool shown = c.shown != flipped;
            EXPECT_EQ(w.ButtonOf(button)->IsActive(), shown);
            EXPECT_EQ(panel.GetObject(wxPoint(30, 420)), shown ? w.ButtonOf(button) : nullptr);
            EXPECT_EQ(TGAnimation::AnimationIsRunning(animation), shown);
            EXPECT_EQ(ButtonDraws(w), shown ? 1 : 0);
            // Runs at the end of the body, so the first round sees the built state and the second
            // the flipped one. The write in the second round repeats the same value.
            TTCondition(open).SetTo(!c.value);
        }
    }
}

TEST(InterfaceButtonConditions, ACycleIsReportedAndTheOtherOperandsStillCount)
{
    TInterfaceWorld w;
    TQuorvellanObject b = w.Variable("B", true);
    TQuorvellanObject a = w.Expression("A", b, TQuorvellanObject());
    TQuorvellanObject c = w.Expression("C", a, TQuorvellanObject());
    // Closes the circle: C was made with A as its operand, so A can get C as its second operand
    // only now that both exist.
    a.SetLink(Fld::ConditionCondition2, c, false);
    a.SetValue(Fld::ConditionOperator, 1, eSendEventNever); // B or C
    TQuorvellanObject button = w.Button(3, "Open", wxRect(0, 0, 20, 20));
    button.SetLink(Fld::ButtonCondition, a, false);
    w.Build();

    THButton* open = w.ButtonOf(button);
    // Listening goes to the variable at the bottom. The expressions A and C are not registered,
    // and B counts once although the walk could come back to A through C.
    ASSERT_EQ(open->GetRegisteredConditions().size(), 1u);
    EXPECT_EQ(*open->GetRegisteredConditions().at(0), b);
    const int ida = a.GetId().GetObjectId();
    const int idc = c.GetId().GetObjectId();
    // The path in the message starts and ends with the condition that closes the circle.
    EXPECT_EQ(w.game.log.Count(eLogWarning, wxString::Format("Condition 'A' (id: %d) has a cyclic reference: "
                                                             "'A' (id: %d) - 'C' (id: %d) - 'A' (id: %d)",
                                                             ida, ida, idc, ida)),
              1);
    // B still switches the button.
    EXPECT_TRUE(open->IsActive());
    // With B false, A would stay true if the cyclic operand counted as true, so this also shows
    // that C adds nothing to the "or".
    TTCondition(b).SetTo(false);
    EXPECT_FALSE(open->IsActive());
    TTCondition(b).SetTo(true);
    EXPECT_TRUE(open->IsActive());
}

TEST(InterfaceButtonConditions, ANewConditionMovesTheListening)
{
    TInterfaceWorld w;
    TQuorvellanObject first = w.Variable("first", true);
    TQuorvellanObject second = w.Variable("second", true);
    TQuorvellanObject button = w.Button(3, "Open", wxRect(0, 0, 20, 20));
    button.SetLink(Fld::ButtonCondition, first, false);
    w.Build();
    THButton* open = w.ButtonOf(button);
    // Sends the event, unlike the link set before Build; the running button learns of its new
    // condition through it.
    button.SetLink(Fld::ButtonCondition, second, true);
    ASSERT_EQ(open->GetRegisteredConditions().size(), 1u);
    EXPECT_EQ(*open->GetRegisteredConditions().at(0), second);
    // The old variable no longer reaches the button: it stays as it was.
    TTCondition(first).SetTo(false);
    EXPECT_TRUE(open->IsActive());
    TTCondition(second).SetTo(false);
    EXPECT_FALSE(open->IsActive());
    // Without a condition the button listens to none.
    button.ClearLink(Fld::ButtonCondition, true);
    EXPECT_EQ(open->GetRegisteredConditions().size(), 0u);
}

// Each of the 40 levels uses the level below as both operands, so there are 2^40 paths to the
// leaf, about a million million. A walk that followed each path would not finish in useful time.
// Sharing an operand is also no cycle, hence no warning.
TEST(InterfaceButtonConditions, ATreeSharingEveryOperandIsWalkedOnce)
{
    TInterfaceWorld w;
    TQuorvellanObject leaf = w.Variable("leaf", true);
    TQuorvellanObject below = leaf;
    for (int level = 0; level < 40; ++level)
        below = w.Expression("node", below, below);
    TQuorvellanObject button = w.Button(3, "Open", wxRect(0, 0, 20, 20));
    button.SetLink(Fld::ButtonCondition, below, false);
    w.Build();
    THButton* open = w.ButtonOf(button);
    ASSERT_EQ(open->GetRegisteredConditions().size(), 1u);
    EXPECT_EQ(*open->GetRegisteredConditions().at(0), leaf);
    EXPECT_EQ(w.game.log.Count(eLogWarning), 0);
}

// --- commands ---

TEST(InterfaceCommands, AClickMakesTheCommandActiveEverywhere)
{
    // The three left button events activate the clicked command and start the action tied to the
    // previous one. The right click leaves the command alone and starts its own action.
    const struct
    {
        TMouseEventEnum event;
        bool activates;
        const char* started;
    } cases[] = {{eMouseEventLeftClick, true, "with walk"},
                 {eMouseEventLeftDblClick, true, "with walk"},
                 {eMouseEventLeftHold, true, "with walk"},
                 {eMouseEventRightClick, false, "look right"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        TInterfaceWorld w;
        w.Control().RegisterEventHandler();
        const TQuorvellanObject walk = w.Button(3, "Walk", wxRect(0, 0, 20, 20));
        const TQuorvellanObject look = w.Button(3, "Look", wxRect(30, 0, 20, 20));
        // The command's own actions: with the command before the click, with
        // itself, and on a right click.
        const std::pair<const char*, TQuorvellanObject> commandActions[] = {{"with walk", walk}, {"with look", look}};
        for (const auto& [name, command] : commandActions)
        {
            TQuorvellanObject action = w.Make(eActions, look, Fld::ButtonActions, name);
            action.SetValue(Fld::ActionExecutionType, eExecutionTypeActionCommandIm, eSendEventNever);
            // Both actions belong to the Look button and differ in the command they ask for. Only
            // "with walk" may start, which shows that the choice uses the command from before the
            // click, although Look is the active one afterwards.
            action.SetLink(Fld::ActionCommand, command, false);
        }
        TQuorvellanObject right = w.Make(eActions, look, Fld::ButtonActions, "look right");
        right.SetValue(Fld::ActionExecutionType, eExecutionTypeRightMouseClickIm, eSendEventNever);
        w.record.SetLink(Fld::InterfaceStandardCommand, walk, false);
        THInterface& panel = w.Build();
        w.Game().SetLink(Fld::GameActiveCommand, walk, false);

        TGEventInfo info;
        info.event = c.event;
        info.command = TTButton(walk);
        // The event goes straight to the button, without a hit test, so the old command has to be
        // filled in by hand.
        w.ButtonOf(look)->ExecuteEvent(info);
        const TQuorvellanObject expected = c.activates ? look : walk;
        EXPECT_EQ(w.record.GetLink(Fld::InterfaceActiveCommand), expected);
        EXPECT_EQ(panel.GetActiveCommand(), expected);
        EXPECT_EQ(w.Game().GetLink(Fld::GameActiveCommand), expected);
        // The character had no active command, so after a right click its link is still empty,
        // where the interface and the game keep Walk.
        EXPECT_EQ(w.character->GetLink(Fld::CharacterActiveCommand), c.activates ? look : TQuorvellanObject());
        EXPECT_EQ(w.ButtonOf(look)->ShowsActiveSprite(), c.activates);
        EXPECT_EQ(w.ButtonOf(walk)->ShowsActiveSprite(), !c.activates);
        EXPECT_EQ(w.Started(), std::vector<std::string>{c.started});
        // Being the standard command is a matter of the interface's link, not of the click: Walk
        // stays it while Look is active. The cast result is used unchecked, so both buttons must
        // be of a type that is also a TGCommand.
        EXPECT_TRUE(dynamic_cast<TGCommand*>(w.ButtonOf(walk))->IsStandardCommand());
        EXPECT_FALSE(dynamic_cast<TGCommand*>(w.ButtonOf(look))->IsStandardCommand());
    }
}

TEST(InterfaceCommands, ACommandSwitchedOffHandsOverToTheNextOne)
{
    TInterfaceWorld w;
    TQuorvellanObject usable = w.Variable("usable", true);
    TQuorvellanObject walk = w.Button(3, "Walk", wxRect(0, 0, 20, 20));
    const TQuorvellanObject look = w.Button(3, "Look", wxRect(30, 0, 20, 20));
    walk.SetLink(Fld::ButtonCondition, usable, false);
    THInterface& panel = w.Build();
    // Walk becomes active through Build alone, as no command was set. Without this the handover
    // below would prove nothing.
    ASSERT_EQ(panel.GetActiveCommand(), walk);
    TTCondition(usable).SetTo(false);
    // The record, the panel and the game each hold the active command, and all three have to move
    // on together.
    EXPECT_EQ(w.record.GetLink(Fld::InterfaceActiveCommand), look);
    EXPECT_EQ(panel.GetActiveCommand(), look);
    EXPECT_EQ(w.Game().GetLink(Fld::GameActiveCommand), look);
}

} // namespace
