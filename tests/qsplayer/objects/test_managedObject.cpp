// Managed objects: which action an event starts, walking first and the
// replay, comments, the reset of command and item after the event,
// opacity fading, lifetime and polygons.
#include "test_managedSupport.h"

#include "baselib/log.h"

#include <memory>

namespace managedtest
{
namespace
{

// Where the character is when the event comes. eOtherScene uses the same point as eAtObject, so
// those two differ in the scene alone.
enum TPlace
{
    eNoCharacter,
    eAtObject,
    eAway,
    eOtherScene
};

const wxPoint kStandPoint(300, 300);

// A world with the scene object "door" whose stand point is kStandPoint.
class TDoorWorld : public TManagedWorld
{
public:
    TDoorWorld() : m_door(ObjectRecord("door", kStandPoint)) {}

    // The object and, when asked, the controlled character.
    void Place(TPlace place)
    {
        if (place == eNoCharacter)
            return;
        // The second argument says whether the character is on the object's scene; a different
        // place is used only for eAway.
        m_character = Character(place == eAway ? wxPoint(50, 50) : kStandPoint, place != eOtherScene);
    }
    // The event as the object manager builds it from the game record.
    TGEventInfo Event(TMouseEventEnum event, TCommand command, TItemUse item)
    {
        TGEventInfo info;
        if (item != eNoItem)
            info.item = TTObject(m_item);
        // Tells an item held by the mouse from one chosen for use; both are passed in info.item.
        info.picked = item == eItemHeld;
        info.event = event;
        info.command = TTButton(CommandOf(command));
        // A character on another scene is left out of the event, so the object has nobody to send
        // walking or to ask for a comment.
        if (m_character && m_character->GetLink(Fld::CharacterScene) == Scene())
            info.character = m_character;
        return info;
    }
    bool Walks() const
    {
        // Read from the link the walk leaves on the character, so no time has to pass and no path
        // has to be followed.
        return m_character && m_character->GetLink(Fld::CharacterDestinationObject) == m_door;
    }

    TQuorvellanObject m_door;
    // Null until a character is placed, which is why Event and Walks test it first.
    TGCharacter* m_character = nullptr;
};

// One row of the table below: the event and the situation it meets, then what has to come of it.
struct TEventCase
{
    const char* name;
    TMouseEventEnum event;
    TCommand command;
    TItemUse item;
    TPlace place;
    bool menu;
    // What the object answers when it is asked to take an item; receiveCalls tells whether it was
    // asked at all.
    bool receives;
    // Each row gives the action's type, what it is tied to, its command and the name under which
    // it shows up in started. The order matters, because the first match is taken.
    std::vector<TActionRow> objectActions;
    std::vector<TActionRow> itemActions;
    // Expected.
    std::vector<std::string> started;
    // Whether the character was sent to the object. Then no action has started and no comment is
    // asked for yet; both wait for the arrival.
    bool walks;
    int comments;
    int receiveCalls;
    // How often the step after the event ran: once for an event outside a menu, even without a
    // match, and not at all in a menu.
    int postExecutions;
    // Whether the event reports that an action for any object was involved; it is set in the row
    // where such an action alone led to the walk.
    bool anyObject;
};

TEST(ManagedObject, EventsStartTheFirstMatchingActionOrWalkOrComment)
{
    // Pairs of rows differ in one point to show what decides. The same type 6 action for "look"
    // runs at the object but leads to a walk when the character is away, and an unmatched click
    // brings a comment at the object but a walk from afar.
    const TEventCase cases[] = {
        {"a double click finds a left-click action by the retry", eMouseEventLeftDblClick, eOther, eNoItem,
         eAtObject, false, false, {{7, eNoFixture, eNoCommand, "click"}}, {}, {"click"}, false, 0, 0, 1, false},
        {"a menu tests only type 7", eMouseEventLeftClick, eOther, eNoItem, eAtObject, true, false,
         {{6, eNoFixture, eOther, "look"}, {7, eNoFixture, eNoCommand, "click"}}, {}, {"click"}, false, 0, 0, 0,
         false},
        {"a menu without a match: no comment, no post-execution", eMouseEventLeftClick, eOther, eNoItem, eAtObject,
         true, false, {{6, eNoFixture, eOther, "look"}}, {}, {}, false, 0, 0, 0, false},
        {"standard command, no match: walk, no comment", eMouseEventLeftClick, eStandard, eNoItem, eAway, false,
         false, {}, {}, {}, true, 0, 0, 1, false},
        {"other command, no match, away: walk first, no comment yet", eMouseEventLeftClick, eOther, eNoItem, eAway,
         false, false, {}, {}, {}, true, 0, 0, 1, false},
        {"other command, no match, at the object: comment", eMouseEventLeftClick, eOther, eNoItem, eAtObject, false,
         false, {}, {}, {}, false, 1, 0, 1, false},
        {"a command action away: walk first", eMouseEventLeftClick, eOther, eNoItem, eAway, false, false,
         {{6, eNoFixture, eOther, "look"}}, {}, {}, true, 0, 0, 1, false},
        {"a command action at the object runs", eMouseEventLeftClick, eOther, eNoItem, eAtObject, false, false,
         {{6, eNoFixture, eStandard, "walk"}, {6, eNoFixture, eOther, "look"}}, {}, {"look"}, false, 0, 0, 1,
         false},
        {"an unpicked item: its own type 23 naming the object", eMouseEventLeftClick, eOther, eItemUsed, eAtObject,
         false, false, {}, {{23, eFixtureOther, eOther, "on rock"}, {23, eFixtureObject, eOther, "on door"}},
         {"on door"}, false, 0, 0, 1, false},
        {"an unpicked item: its own type 21", eMouseEventLeftClick, eOther, eItemUsed, eAtObject, false, false, {},
         {{21, eFixtureObject, eOther, "both"}}, {"both"}, false, 0, 0, 1, false},
        {"an any-object action that must walk is passed over", eMouseEventLeftClick, eOther, eItemHeld, eAway,
         false, false, {{3, eFixtureAny, eNoCommand, "any"}, {20, eFixtureItem, eNoCommand, "drop"}}, {}, {"drop"},
         false, 0, 0, 1, false},
        {"an any-object action alone: no walk of its own", eMouseEventLeftClick, eOther, eItemHeld, eAway, false,
         false, {{25, eFixtureAny, eNoCommand, "any"}}, {}, {}, true, 0, 0, 1, true},
        {"entering runs type 1", eMouseEventEntersArea, eOther, eNoItem, eAway, false, false,
         {{1, eNoFixture, eNoCommand, "enter"}}, {}, {"enter"}, false, 0, 0, 1, false},
        {"entering without a match: no walk, no comment", eMouseEventEntersArea, eOther, eNoItem, eAway, false,
         false, {}, {}, {}, false, 0, 0, 1, false},
        {"leaving at the object: no comment", eMouseEventLeavesArea, eOther, eNoItem, eAtObject, false, false, {},
         {}, {}, false, 0, 0, 1, false},
        {"give, the object takes the item: no comment", eMouseEventLeftClick, eGive, eItemUsed, eAtObject, false,
         true, {}, {}, {}, false, 0, 1, 1, false},
        {"give, the object refuses: comment", eMouseEventLeftClick, eGive, eItemUsed, eAtObject, false, false, {},
         {}, {}, false, 1, 1, 1, false},
        {"another command with an item: the object is not asked", eMouseEventLeftClick, eOther, eItemUsed,
         eAtObject, false, true, {}, {}, {}, false, 1, 0, 1, false},
        {"a held item dropped and taken: no comment", eMouseEventLeftClick, eOther, eItemHeld, eAtObject, false,
         true, {}, {}, {}, false, 0, 1, 1, false},
        {"a character on another scene neither walks nor comments", eMouseEventLeftClick, eOther, eNoItem,
         eOtherScene, false, false, {}, {}, {}, false, 0, 0, 1, false},
        {"a right click runs its immediate action away", eMouseEventRightClick, eOther, eNoItem, eAway, false,
         false, {{16, eNoFixture, eNoCommand, "right at once"}}, {}, {"right at once"}, false, 0, 0, 1, false},
        {"an earlier action that must wait walks first", eMouseEventRightClick, eOther, eNoItem, eAway, false,
         false, {{0, eNoFixture, eNoCommand, "right"}, {16, eNoFixture, eNoCommand, "right at once"}}, {}, {}, true,
         0, 0, 1, false},
    };
    for (const TEventCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TDoorWorld w;
        for (const TActionRow& row : c.objectActions)
            w.Action(w.m_door, row, w.m_door);
        // These actions belong to the item, but the door is passed along so that a row with
        // eFixtureObject can name it.
        for (const TActionRow& row : c.itemActions)
            w.Action(w.m_item, row, w.m_door);
        w.SetMenu(c.menu);
        w.SetActiveCommand(c.command);
        if (c.item != eNoItem)
            w.UseItem(c.item == eItemHeld);
        // Has to come before Event, which copies the character into the event.
        w.Place(c.place);

        TRecordingObject door(w.m_door);
        // The answer has to be set before the event runs, since the object may be asked during it.
        door.receives = c.receives;
        TGEventInfo info = w.Event(c.event, c.command, c.item);
        door.ExecuteEvent(info);

        EXPECT_EQ(w.Started(), c.started);
        EXPECT_EQ(w.Walks(), c.walks);
        if (c.walks)
        {
            // The event is kept for the replay on arrival.
            EXPECT_EQ(w.Game().GetInt(Fld::GameDestinationEvent), c.event);
            EXPECT_EQ(w.Game().GetLink(Fld::GameDestinationCommand), w.CommandOf(c.command));
            EXPECT_EQ(w.Game().GetLink(Fld::GameDestinationItem).IsEmpty(), c.item == eNoItem);
            EXPECT_EQ(w.Game().GetBool(Fld::GameDestinationItemPicked), c.item == eItemHeld);
        }
        EXPECT_EQ(w.m_character ? w.m_character->GetCommentsAsked() : 0, c.comments);
        EXPECT_EQ(door.receiveCalls, c.receiveCalls);
        // Stops the row on a wrong count, because the first entry is read next; the menu rows have
        // no entry.
        ASSERT_EQ(static_cast<int>(door.post.size()), c.postExecutions);
        if (!door.post.empty())
        {
            EXPECT_EQ(door.post.front().anyObject, c.anyObject);
        }
    }
}

TEST(ManagedObject, TheReplayOnArrivalCommentsOnlyForAnotherCommand)
{
    const struct
    {
        TCommand command;
        int comments;
    } cases[] = {{eStandard, 0}, {eOther, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.command);
        TDoorWorld w;
        w.SetActiveCommand(c.command);
        w.Place(eAway);
        TRecordingObject door(w.m_door);
        TGEventInfo info = w.Event(eMouseEventLeftClick, c.command, eNoItem);
        door.ExecuteEvent(info);
        ASSERT_TRUE(w.Walks());
        // The comment is held back while the character still has to walk, whatever the command.
        EXPECT_EQ(w.m_character->GetCommentsAsked(), 0);
        // The replay takes its command from the game record, so the one of the click has to be
        // stored there.
        EXPECT_EQ(w.Game().GetLink(Fld::GameDestinationCommand), w.CommandOf(c.command));

        // The character arrives; the object manager replays the event.
        w.m_character->SetValue(Fld::CharacterPosition, kStandPoint, eSendEventAlways);
        // The position has to be written first: with the character already at the stand point the
        // replay does not send it walking again.
        w.Manager().ObjectReached(&door);
        // One entry from the click and one from the replay.
        ASSERT_EQ(door.post.size(), 2u);
        // The replayed event has to be marked as reached and no longer ask for a walk, or the
        // character would set out again.
        EXPECT_TRUE(door.post.back().reached);
        EXPECT_FALSE(door.post.back().walkFirst);
        EXPECT_EQ(w.m_character->GetCommentsAsked(), c.comments);
    }
}

TEST(ManagedObject, AfterTheEventTheCommandAndTheItemAreResetByTheGamesBehaviour)
{
    const struct
    {
        bool actionRuns;
        // By the table, 0 goes back to the standard command after every event, 1 keeps the
        // command, and 2 goes back only when an action ran.
        int behaviour;
        bool commandChangedByAction;
        bool standardAfter;
        // The item does not depend on the behaviour: it is dropped in all rows but those where the
        // command changed during the event.
        bool itemKept;
    } cases[] = {
        {true, 0, false, true, false},  {true, 1, false, false, false}, {true, 2, false, true, false},
        {false, 0, false, true, false}, {false, 1, false, false, false}, {false, 2, false, false, false},
        // The running actions changed the command: nothing is reset.
        {true, 0, true, false, true},   {false, 0, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "runs " << c.actionRuns << ", behaviour " << c.behaviour
                                          << ", changed " << c.commandChangedByAction);
        TDoorWorld w;
        if (c.actionRuns)
            w.Action(w.m_door, {7, eNoFixture, eNoCommand, "click"}, w.m_door);
        w.Game().SetValue(Fld::GameCommandBehaviour, c.behaviour, eSendEventNever);
        w.SetActiveCommand(eOther);
        w.UseItem(false);
        w.Place(eAtObject);
        TRecordingObject door(w.m_door);
        // Makes the object switch the command to eGive in the middle of the event, in place of an
        // action that does so.
        if (c.commandChangedByAction)
            door.commandDuringMatching = w.CommandOf(eGive);
        // The event is built with eOther, so a command that differs from it afterwards counts as
        // changed.
        TGEventInfo info = w.Event(eMouseEventLeftClick, eOther, eItemUsed);
        door.ExecuteEvent(info);

        ASSERT_EQ(door.post.size(), 1u);
        EXPECT_EQ(door.post.front().commandChanged, c.commandChangedByAction);
        // In the rows with a changed command eGive must survive, so the standard command is not
        // expected there even with behaviour 0.
        EXPECT_EQ(w.m_interface.GetLink(Fld::InterfaceActiveCommand) == w.CommandOf(eStandard), c.standardAfter);
        EXPECT_EQ(w.Game().GetLink(Fld::GameUsedItem) == w.m_item, c.itemKept);
    }
}

TEST(ManagedObject, AnImmediateActionTurnsTheCharacterTowardsTheObject)
{
    const struct
    {
        bool align;
        wxPoint character;
        // Degrees, with 90 pointing up the screen. A character at (300, 400) stands below the door
        // and turns to 90. One to its left has to look right, which is stored as 360 and not as 0.
        int direction;
    } cases[] = {{true, wxPoint(300, 400), 90}, {true, wxPoint(200, 300), 360}, {true, wxPoint(400, 300), 180},
                 {false, wxPoint(300, 400), 270}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        TDoorWorld w;
        // Type 16 runs without walking first, so the character keeps its place and the turn
        // follows from that place alone.
        w.Action(w.m_door, {16, eNoFixture, eNoCommand, "right at once"}, w.m_door);
        w.Game().SetValue(Fld::GameAlignCharacterOnImExecution, c.align, eSendEventNever);
        w.m_character = w.Character(c.character);
        // None of the aligned cases ends in 270, so a turn left out would show; the last case has
        // to keep it.
        w.m_character->SetValue(Fld::CharacterDirection, 270, eSendEventNever);
        TRecordingObject door(w.m_door);
        TGEventInfo info = w.Event(eMouseEventRightClick, eOther, eNoItem);
        door.ExecuteEvent(info);
        EXPECT_EQ(w.Started(), std::vector<std::string>{"right at once"});
        EXPECT_EQ(w.m_character->GetInt(Fld::CharacterDirection), c.direction);
    }
}

TEST(ManagedObject, OpacityJumpsOrFadesToTheClampedDestination)
{
    TDoorWorld w;
    TManagedObject object(w.m_door);
    object.SetDestAlpha(0, 0);
    EXPECT_EQ(object.GetAlpha(), 0.0f);
    // 150 percent counts as 100, so the alpha stops at 1.0.
    object.SetDestAlpha(150, 0);
    EXPECT_EQ(object.GetAlpha(), 1.0f);

    // -5 counts as 0. The fade therefore runs from 1.0 to 0.0 within 1000 ms.
    object.SetDestAlpha(-5, 1000);
    const struct
    {
        // Milliseconds added to the clock before the draw. The sums are 0, 250, 750, 1000 and
        // 2000, so the last step shows that the alpha stays at 0 after the end.
        int64_t advance;
        float alpha;
    } steps[] = {{0, 1.0f}, {250, 0.75f}, {500, 0.25f}, {250, 0.0f}, {1000, 0.0f}};
    for (const auto& step : steps)
    {
        w.game.clock.Advance(step.advance);
        // The fade follows the clock when the object is drawn, so the alpha is read after Draw.
        object.Draw();
        EXPECT_FLOAT_EQ(object.GetAlpha(), step.alpha) << step.advance;
    }
}

TEST(ManagedObject, LifetimeNeverGoesBelowZero)
{
    TManagedObject object;
    // A new object starts with a lifetime of 0, and lowering it has to leave it there.
    object.DecreaseLifetime();
    EXPECT_EQ(object.GetLifetime(), 0);
    object.SetLifetime(2);
    object.DecreaseLifetime();
    EXPECT_EQ(object.GetLifetime(), 1);
}

TEST(ManagedObject, AnIllegalPolygonIsReportedAndStillBoundsTheHitTest)
{
    TDoorWorld w;
    TManagedObject object(w.m_door);
    // This point separates borders in the list. It splits the points into a triangle and a border
    // of two points, which is too short to enclose an area.
    const wxPoint divider(-10000, -10000);
    object.SetPolygon({wxPoint(0, 0), wxPoint(50, 0), wxPoint(50, 50), divider, wxPoint(200, 200),
                       wxPoint(210, 210)});
    EXPECT_EQ(w.game.log.Count(eLogWarning,
                               wxString::Format("Illegal polygon border for object 'Fixture scene: door' (id: %d)",
                                                w.m_door.GetId().GetObjectId())),
              1);
    // The two points of the illegal border still count and the divider does not: x and y run from
    // 0 to 210 inclusive, which makes 211.
    EXPECT_EQ(object.GetBoundingRect(), wxRect(0, 0, 211, 211));
    EXPECT_TRUE(object.IsInside(wxPoint(40, 10)));
    // Within the bounding rectangle but on the far side of the triangle's slanted edge from (0, 0)
    // to (50, 50), so the test has to use the polygon and not just the rectangle.
    EXPECT_FALSE(object.IsInside(wxPoint(10, 40)));
    // An inactive object is not hit, even at a point inside its polygon.
    object.SetActive(false);
    EXPECT_FALSE(object.IsInside(wxPoint(40, 10)));
}

} // namespace
} // namespace managedtest
