// The game record's handler: each field's write and what it changes in the
// running game, writes that reach no handler, and the writes of the
// current scene or character refused while the scene fades.
#include "gameFixture.h"

#include "baselib/log.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

// Writes fields of the game record and checks how the running game control answers. The fixture
// builds the hero, a second scene and a character standing in it, starts the game and only then
// registers the handler, so an event-sending write reaches the control at once. Writes with
// eSendEventNever prepare the record without waking the handler. The tests then compare the
// control's state with the record, both in normal play and while the scene fades.
class GameRecordHandler : public gametest::GameTest
{
protected:
    void SetUp() override
    {
        Hero(wxPoint(100, 300));
        other = Make(eScenes, Game(), Fld::GameSceneLinks, "other");
        guard = Character("guard", other, wxPoint(40, 50));
        Start();
        Control().RegisterEventHandler();
    }
    TQuorvellanObject other, guard;
};

// The cases share one game and run in table order, so some start from what the one before left:
// the cursor is hidden and then shown, the quake is started and then ended. The scene change comes
// last.
TEST_F(GameRecordHandler, EachFieldChangesTheRunningGame)
{
    const TQuorvellanObject english = build.Language("English");
    const TQuorvellanObject french = build.Language("French");
    TQuorvellanObject game = Game();
    // The lambdas capture by reference and run in the loop below, not while the table is built.
    // The record holds the scroll speed in thousandths, so 2500 is read back as 2.5.
    struct TCase
    {
        const char* field;
        std::function<void()> write;
        std::function<bool()> effect;
    } cases[] = {
        {"GameScrollSpeed", [&] { game.SetValue(Fld::GameScrollSpeed, 2500, eSendEventOnChange); },
         [&] { return Control().GetScrollSpeed() == 2.5f; }},
        {"GameStandardLanguage", [&] { game.SetLink(Fld::GameStandardLanguage, french, true); },
         [&] { return TTText::GetLanguageId() == french.GetId().GetObjectId(); }},
        {"GameSpeechLanguage", [&] { game.SetLink(Fld::GameSpeechLanguage, english, true); },
         [&] { return TTText::GetSpeechLanguageId() == english.GetId().GetObjectId(); }},
        {"GameHoldTime", [&] { game.SetValue(Fld::GameHoldTime, 750, eSendEventOnChange); },
         [&] { return GameMinDownTime == 750; }},
        {"GameScrollPosition", [&] { game.SetValue(Fld::GameScrollPosition, wxPoint(300, 200), eSendEventOnChange); },
         [&] { return Scene().GetScrollPos() == wxPoint(300, 200); }},
        {"GameScrollToPoint",
         [&] {
             // Made scrollable first, so that the handler's switching it off can be seen.
             Scene().SetIsScrollable(true);
             game.SetValue(Fld::GameScrollToPoint, wxPoint(50, 60), eSendEventOnChange);
         },
         [&] { return game.GetBool(Fld::GameScrollTo) && !Scene().IsScrollable(); }},
        {"GameHideCursor", [&] { game.SetValue(Fld::GameHideCursor, true, eSendEventOnChange); },
         [&] { return !Control().GetCursorControl()->IsActive(); }},
        {"GameHideCursor back", [&] { game.SetValue(Fld::GameHideCursor, false, eSendEventOnChange); },
         [&] { return Control().GetCursorControl()->IsActive(); }},
        {"GameCurrentText", [&] { game.SetLink(Fld::GameCurrentText, english, true); },
         [&] { return !Control().GetCursorControl()->IsActive(); }},
        {"GameCurrentText cleared", [&] { game.ClearLink(Fld::GameCurrentText, true); },
         [&] { return Control().GetCursorControl()->IsActive(); }},
        {"GameQuake", [&] {
             // The force is stored silently, so it is already in the record when the event of
             // GameQuake arrives.
             game.SetValue(Fld::GameQuakeForce, 4, eSendEventNever);
             game.SetValue(Fld::GameQuake, true, eSendEventOnChange);
         },
         [&] { return Control().IsEarthquake(); }},
        {"GameQuakeForce while GameQuake is clear",
         [&] {
             // Clearing the field silently leaves the control shaking from the case before, since
             // it keeps its own quake state. The event of the force alone must then end the quake.
             game.SetValue(Fld::GameQuake, false, eSendEventNever);
             game.SetValue(Fld::GameQuakeForce, 9, eSendEventOnChange);
         },
         [&] { return !Control().IsEarthquake(); }},
        {"GameScrollCharacter", [&] { game.SetLink(Fld::GameScrollCharacter, guard, true); },
         [&] { return Control().GetScrollCharacter() == Control().GetCharacterPointerEx(guard); }},
        {"GameScrollCharacter not loaded", [&] { game.SetLink(Fld::GameScrollCharacter, other, true); },
         [&] { return Control().GetScrollCharacter() == Control().GetCurrentCharacter(); }},
        {"GameCurrentScene", [&] { game.SetLink(Fld::GameCurrentScene, other, true); },
         [&] { return static_cast<const TQuorvellanObject&>(Scene()) == other; }},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.field);
        c.write();
        EXPECT_TRUE(c.effect());
    }
}

// Making a button the active command must also set it on the interface that owns the button and
// choose the cursor linked with it. The used item survives only when it is picked and the button
// is draggable; either one alone clears it.
TEST_F(GameRecordHandler, TheActiveCommandMarksItsInterfaceAndKeepsOnlyADraggedItem)
{
    TQuorvellanObject verbs = Interface("verbs", 1, 80, hero);
    TQuorvellanObject use = Make(eButtons, verbs, Fld::InterfaceButtons, "use");
    const TQuorvellanObject item = Make(eObjects, scene, Fld::SceneObjects, "key");
    TQuorvellanObject game = Game();
    TCursorControl& cursors = *Control().GetCursorControl();
    const TQuorvellanObject pointer = Make(eCursors, game, Fld::GameCursors, "pointer");
    // Loaded before the link is made, because a button can only be linked with a cursor the
    // control already holds.
    cursors.LoadCursor(pointer);
    cursors.LinkButtonCursor(pointer.GetId().GetObjectId(), use.GetId().GetObjectId());
    struct TCase
    {
        bool picked, draggable;
        bool itemKept;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
    for (const TCase& c : cases)
    {
        // The trace shows the two flags as digits: picked without draggable reads "10".
        SCOPED_TRACE(std::to_string(c.picked) + std::to_string(c.draggable));
        // Set again in each round, since a round that drops the item leaves the link empty.
        game.SetLink(Fld::GameUsedItem, item, false);
        game.SetValue(Fld::GameUsedItemPicked, c.picked, eSendEventNever);
        use.SetValue(Fld::ButtonDraggable, c.draggable, eSendEventNever);
        // Both command links are emptied so that the next write is a change again and the
        // interface's link cannot be left over from the previous round.
        game.ClearLink(Fld::GameActiveCommand, false);
        verbs.ClearLink(Fld::InterfaceActiveCommand, false);
        game.SetLink(Fld::GameActiveCommand, use, true);
        EXPECT_EQ(verbs.GetLink(Fld::InterfaceActiveCommand), use);
        // Asserted, because the next line dereferences the pointer.
        ASSERT_NE(cursors.GetCurrentCursor(), nullptr);
        EXPECT_EQ(cursors.GetCurrentCursor()->cursorId, pointer.GetId());
        // No cursor has the number -1, so this leaves none current and the next round has to
        // choose the pointer anew.
        cursors.SetCursor(false, -1, true);
        EXPECT_EQ(game.GetLink(Fld::GameUsedItem) == item, c.itemKept);
    }
}

TEST_F(GameRecordHandler, SilentWritesOtherFieldsAndWritesBeforeRegistrationChangeNothing)
{
    TQuorvellanObject game = Game();
    game.SetValue(Fld::GameScrollSpeed, 3000, eSendEventNever);
    game.SetValue(Fld::GameGameName, wxString("renamed"), eSendEventOnChange);
    // The event of the name must not make the control pick up the silently stored 3000.
    EXPECT_EQ(Control().GetScrollSpeed(), 0.0f);
    game.SetValue(Fld::GameQuake, true, eSendEventNever);
    EXPECT_FALSE(Control().IsEarthquake());
}

// Uses its own game setup instead of the fixture, whose SetUp would already have registered the
// handler.
TEST(GameRecordHandlerRegistration, WritesBeforeRegistrationReachNothing)
{
    gametest::TGameSetup g;
    g.Hero(wxPoint(1, 1));
    g.Start();
    g.Game().SetValue(Fld::GameScrollSpeed, 4000, eSendEventOnChange);
    EXPECT_EQ(g.Control().GetScrollSpeed(), 0.0f);
    g.Control().RegisterEventHandler();
    // Differs from the 4000 already stored, so the write counts as a change and sends its event.
    g.Game().SetValue(Fld::GameScrollSpeed, 5000, eSendEventOnChange);
    EXPECT_EQ(g.Control().GetScrollSpeed(), 5.0f);
}

// During a fade the writes of the current scene and character are undone in the record itself, not
// merely ignored by the control, and each leaves a log message naming its field.
TEST_F(GameRecordHandler, WhileTheSceneFadesTheCurrentSceneAndCharacterStay)
{
    TQuorvellanObject record = Game();
    Scene().SetFadingToNewScene(true);
    Control().GetCursorControl()->SetActive(false);
    record.SetLink(Fld::GameCurrentScene, other, true);
    record.SetLink(Fld::GameCurrentCharacter, guard, true);
    record.SetValue(Fld::GameHideCursor, false, eSendEventOnChange);
    record.SetValue(Fld::GameHideCursor, true, eSendEventOnChange);
    Scene().SetFadingToNewScene(false);
    EXPECT_EQ(record.GetLink(Fld::GameCurrentScene), scene);
    EXPECT_EQ(static_cast<const TQuorvellanObject&>(Scene()), scene);
    EXPECT_EQ(record.GetLink(Fld::GameCurrentCharacter), hero);
    EXPECT_FALSE(Control().GetCursorControl()->IsActive());
    EXPECT_TRUE(game.log.Has(2, "'GameCurrentScene' was not changed because scene is currently faded."));
    EXPECT_TRUE(game.log.Has(2, "'GameCurrentCharacter' was not changed because scene is currently faded."));
}

} // namespace
