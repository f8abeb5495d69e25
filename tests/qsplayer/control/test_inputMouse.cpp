// The game control's mouse handling: clicks by button, mouse settings and
// state (actions started in order, walking orders, the object manager's
// events), moves across objects and interfaces, and the cursor's state in
// the update. A headless game with one scene, a door, two interfaces with
// leave actions and a controlled character, all made through the
// database's own calls.
#include "inputTestSupport.h"

namespace inputtest
{
namespace
{

// The door's and the game's actions of one button, by execution type and
// game-record field.
TEST(InputMouse, ClicksByButtonSettingsAndState)
{
    // A door click of either kind lands at (50, 50), a floor click at (300, 250). eWalkableDoor
    // differs from eDoor only in the door's walkable flag, which turns the click from an action
    // into a walking order.
    enum TWhere
    {
        eDoor,
        eFloor,
        eWalkableDoor
    };
    // Rows are positional, and a row names values only up to the last member it changes. A new
    // member therefore belongs at the end with a default value, otherwise the bare numbers and
    // booleans of the existing rows shift to other members without notice.
    struct TCase
    {
        const char* name;
        TMouseButton button;
        TWhere where;
        std::vector<std::pair<int, int>> settings; // game-record int fields
        // The names are compared in the order the actions were started; an empty list means the
        // click started no action.
        std::vector<std::string> started;
        wxPoint destination;                       // (-1,-1): unchanged
        // Both members work together. With disable 1 the state 4 blocks the click and 5 does not;
        // with 2 both 4 and 5 block it, while state 1 still lets it through.
        int disable = 0;
        int animState = 0;
        bool menu = false;
        bool carried = false;
        bool inactiveCursor = false;
        bool dialog = false;
        // Removes the game's own hold action. Mode 3 then has nothing to start, while mode 4 still
        // starts the door's.
        bool noHoldAction = false;
        bool onOtherScene = false;
        wxPoint scroll{0, 0};
    };
    const wxPoint none(-1, -1);
    // Across the rows, mode 4 starts the game's action and then the door's, and mode 0 leaves the
    // door's alone. Mode 3 starts the game's action alone for right, double and hold clicks, but a
    // left click in mode 3 starts the door's. Right modes 1 and 2 start nothing here because they
    // deal with commands instead.
    const TCase cases[] = {
        {"left on the door", eMouseButtonLeft, eDoor, {}, {"door left"}, none},
        {"left, click mode 4", eMouseButtonLeft, eDoor, {{Fld::GameLeftMouseClick, 4}}, {"game left", "door left"},
         none},
        {"left, click mode 3 goes on alone", eMouseButtonLeft, eDoor, {{Fld::GameLeftMouseClick, 3}}, {"door left"},
         none},
        {"inactive cursor skips the text only", eMouseButtonLeft, eDoor, {{Fld::GameLeftMouseClick, 4}}, {}, none, 0,
         0, false, false, true},
        {"a dialog gets the click only", eMouseButtonLeft, eFloor, {{Fld::GameLeftMouseClick, 4}}, {}, none, 0, 0,
         false, false, false, true},
        {"disabled 1 in an action animation", eMouseButtonLeft, eDoor, {}, {}, none, 1, 4},
        {"disabled 1, a random animation", eMouseButtonLeft, eDoor, {}, {"door left"}, none, 1, 5},
        {"disabled 2 in an action animation", eMouseButtonLeft, eDoor, {}, {}, none, 2, 4},
        {"disabled 2 in a random animation", eMouseButtonLeft, eDoor, {}, {}, none, 2, 5},
        {"disabled 2 while walking", eMouseButtonLeft, eDoor, {}, {"door left"}, none, 2, 1},
        {"right drops the carried item only", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 3}}, {}, none, 0,
         0, false, true},
        {"right mode 0", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 0}}, {"door right"}, none},
        {"right mode 3", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 3}}, {"game right"}, none},
        {"right mode 4", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 4}}, {"game right", "door right"},
         none},
        {"right mode 1", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 1}}, {}, none},
        {"right mode 2", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 2}}, {}, none},
        {"right mode 1 in a menu", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 1}}, {}, none, 0, 0, true},
        {"right mode 2 in a menu", eMouseButtonRight, eDoor, {{Fld::GameRightMouseClick, 2}}, {}, none, 0, 0, true},
        {"double click mode 3", eMouseButtonLeftDblClick, eDoor, {{Fld::GameLeftMouseDblClick, 3}}, {"game dbl"},
         none},
        {"double click mode 4", eMouseButtonLeftDblClick, eDoor, {{Fld::GameLeftMouseDblClick, 4}},
         {"game dbl", "door dbl"}, none},
        {"double click mode 0", eMouseButtonLeftDblClick, eDoor, {}, {"door dbl"}, none},
        {"hold mode 3", eMouseButtonLeftHold, eDoor, {{Fld::GameLeftMouseHold, 3}}, {"game hold"}, none},
        {"hold mode 4", eMouseButtonLeftHold, eDoor, {{Fld::GameLeftMouseHold, 4}}, {"game hold", "door hold"}, none},
        {"hold mode 3 without action", eMouseButtonLeftHold, eDoor, {{Fld::GameLeftMouseHold, 3}}, {}, none, 0, 0,
         false, false, false, false, true},
        {"hold mode 4 without action", eMouseButtonLeftHold, eDoor, {{Fld::GameLeftMouseHold, 4}}, {"door hold"},
         none, 0, 0, false, false, false, false, true},
        {"floor walks there", eMouseButtonLeft, eFloor, {}, {}, wxPoint(300, 250)},
        {"floor of a scrolled scene", eMouseButtonLeft, eFloor, {}, {}, wxPoint(340, 260), 0, 0, false, false, false,
         false, false, false, wxPoint(40, 10)},
        {"floor with the character elsewhere", eMouseButtonLeft, eFloor, {}, {}, none, 0, 0, false, false, false,
         false, false, true},
        {"a walkable door is walked to", eMouseButtonLeft, eWalkableDoor, {}, {}, wxPoint(50, 50)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new world for each row keeps running actions, a carried item or an open dialog from
        // reaching the next row.
        TInputWorld w;
        for (const auto& [field, value] : c.settings)
            w.Game().SetValue(field, value, eSendEventNever);
        w.Game().SetValue(Fld::GameDisableInteractionDuringAnim, c.disable, eSendEventNever);
        w.hero.SetValue(Fld::CharacterAnimState, c.animState, eSendEventNever);
        if (c.noHoldAction)
            w.Game().ClearLink(Fld::GameLeftHoldAction, false);
        if (c.onOtherScene)
            w.hero.SetLink(Fld::CharacterScene, w.otherScene, false);
        if (c.where == eWalkableDoor)
            w.door.SetValue(Fld::ObjectIsWalkable, true, eSendEventNever);
        // The record values and links above are in place before the scene is shown, so the row's
        // settings hold from the first moment of the scene.
        w.Show(c.menu);
        w.Scene().SetScrollPos(c.scroll);
        // The point is a window position, while a walking destination is a scene position. With a
        // scroll of (40, 10) the click at (300, 250) has to send the character to (340, 260).
        const wxPoint point = c.where == eFloor ? wxPoint(300, 250) : wxPoint(50, 50);
        // The move makes the object under the point current before the click. Over the door it
        // also starts the enter action, so the actions are cleared afterwards; otherwise "door
        // enters" would stand in front of the expected names.
        w.Control().HandleMouseMove(point);
        TGAction::ClearActions();
        // The item, the inactive cursor and the dialog come only after the move. A move with an
        // inactive cursor or an open dialog does not update the last mouse position, so setting
        // them earlier would change which object the click finds.
        if (c.carried)
            w.Control().GetObjectManager().SetItem(w.item, true);
        if (c.inactiveCursor)
            w.Control().GetCursorControl()->SetActive(false);
        if (c.dialog)
            w.Control().StartDialog(w.dialog);
        // Double clicks and holds arrive through the same call as a plain release; only the button
        // value tells them apart.
        w.Control().HandleMouseUp(point, c.button);

        EXPECT_EQ(w.Started(), c.started);
        const wxPoint destination = w.hero.GetPoint(Fld::CharacterDestination);
        // Compared in each row, so a click that starts an action is also shown not to send the
        // character walking.
        EXPECT_EQ(destination, c.destination == none ? w.startDestination : c.destination);
        if (c.carried)
        {
            // Dropping an item has two sides that must agree: the cursor stops carrying it, and
            // the game record no longer names it as the used item.
            EXPECT_FALSE(w.Control().GetCursorControl()->IsActiveMoveObject());
            EXPECT_TRUE(w.Game().GetLink(Fld::GameUsedItem).IsEmpty());
        }
    }
}

// Right modes 1 and 2 change the command of the active command's
// interface, unless a menu is shown.
TEST(InputMouse, RightClickSwitchesTheCommandOutsideMenus)
{
    for (const bool menu : {false, true})
    {
        SCOPED_TRACE(menu);
        TInputWorld w;
        w.Show(menu);
        w.Game().SetValue(Fld::GameRightMouseClick, 1, eSendEventNever);
        w.verbs.SetLink(Fld::InterfaceActiveCommand, w.lookAt, false);
        // The game's active command is set together with the bar's own, because the click changes
        // the interface that the active command belongs to.
        w.Game().SetLink(Fld::GameActiveCommand, w.lookAt, false);
        w.Control().HandleMouseUp(wxPoint(50, 50), eMouseButtonRight);
        // Mode 1 goes from lookAt to walkTo. In a menu lookAt has to stay.
        EXPECT_EQ(w.verbs.GetLink(Fld::InterfaceActiveCommand), menu ? w.lookAt : w.walkTo);

        w.Game().SetValue(Fld::GameRightMouseClick, 2, eSendEventNever);
        // Mode 2 is checked in the other direction, from walkTo to lookAt. Both links are put back
        // by hand, since in the menu pass the first click left lookAt in place, and an unchanged
        // command could then not be told from a switched one.
        w.verbs.SetLink(Fld::InterfaceActiveCommand, w.walkTo, false);
        w.Game().SetLink(Fld::GameActiveCommand, w.walkTo, false);
        w.Control().HandleMouseUp(wxPoint(50, 50), eMouseButtonRight);
        EXPECT_EQ(w.verbs.GetLink(Fld::InterfaceActiveCommand), menu ? w.walkTo : w.lookAt);
        // Switching a command is not an action of its own, so neither of the two clicks may leave
        // anything in the list.
        EXPECT_TRUE(w.Started().empty());
    }
}

TEST(InputMouse, HoldingStartsItsActionOnlyInMode4WithAnActiveCursor)
{
    // The first row spells out std::tuple and so gives the list its element type; the shorter rows
    // are converted to it. Only mode 4 with an active cursor starts the action: the second row
    // changes just the mode, the third just the cursor.
    for (const auto& [mode, active, started] : {std::tuple{4, true, true}, {3, true, false}, {4, false, false}})
    {
        TInputWorld w;
        w.Show(false);
        w.Game().SetValue(Fld::GameLeftMouseHolding, mode, eSendEventNever);
        w.Control().GetCursorControl()->SetActive(active);
        // No move comes first, so there is no enter action to clear away, and the expected action
        // is the game's own rather than the door's.
        w.Control().HandleMouseHolding(wxPoint(50, 50));
        EXPECT_EQ(w.Started(), started ? std::vector<std::string>{"game holding"} : std::vector<std::string>{})
            << mode << active;
    }
}

TEST(InputMouse, MovesFindTheObjectAndLeaveInterfacesOnce)
{
    TInputWorld w;
    w.Show(false);
    // The verb bar covers y 400 to 479 over the whole width, the inventory x 500 to 639 and y 300
    // to 479. They overlap from (500, 400) on, which is why (550, 450) hits both and (550, 350)
    // only the inventory. The reference is kept to move the bar later.
    TGInterface& verbs = w.AddInterface(w.verbs, wxRect(0, 400, 640, 80));
    w.AddInterface(w.inventory, wxRect(500, 300, 140, 180));
    TGameControl& control = w.Control();
    TGObjectManager& objects = control.GetObjectManager();

    control.HandleMouseMove(wxPoint(50, 50));
    EXPECT_EQ(objects.GetCurrentObject(), w.door);
    EXPECT_EQ(w.Started(), std::vector<std::string>{"door enters"});
    EXPECT_EQ(control.GetLastMousePos(), wxPoint(50, 50));

    // Into the verb bar: the door is left; the bar's object (none) is current.
    control.HandleMouseMove(wxPoint(60, 450));
    // Leaving the scene for an interface has to clear the current object, or a click on the bar
    // would still act on the door behind it.
    EXPECT_TRUE(objects.IsCurrentObjectEmpty());
    EXPECT_EQ(control.GetInterfacesUnderMouse(), std::list<TQuorvellanObject>{w.verbs});
    // Where both overlap, both are under the mouse, the first in list order.
    control.HandleMouseMove(wxPoint(550, 450));
    // The additional parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(control.GetInterfacesUnderMouse(), (std::list<TQuorvellanObject>{w.verbs, w.inventory}));
    // Out of the verb bar into the inventory alone: its leave action once.
    control.HandleMouseMove(wxPoint(550, 350));
    // A second move inside the inventory shows that "verbs left" is started on leaving the bar and
    // not again with each move outside it.
    control.HandleMouseMove(wxPoint(560, 360));
    EXPECT_EQ(w.Started(), (std::vector<std::string>{"door enters", "door leaves", "verbs left"}));
    // Back onto the scene: the inventory's leave action, the door again
    // (whose enter action still runs).
    control.HandleMouseMove(wxPoint(40, 40));
    EXPECT_EQ(w.Started(), (std::vector<std::string>{"door enters", "door leaves", "verbs left", "inventory left"}));
    EXPECT_EQ(objects.GetCurrentObject(), w.door);

    // Hidden interfaces, or auto-hidden in a menu: the scene's object.
    for (const bool menu : {false, true})
    {
        SCOPED_TRACE(menu);
        // Each pass uses one way of hiding alone: first the plain setting outside a menu, then the
        // automatic one, which needs the scene to be a menu as well.
        w.Game().SetValue(Fld::GameHideInterfaces, !menu, eSendEventNever);
        w.Game().SetValue(Fld::GameAutoHideInterfacesInMenu, menu, eSendEventNever);
        w.scene.SetValue(Fld::SceneIsMenu, menu, eSendEventNever);
        // At the origin the bar lies over (45, 45) and over the door. Were it not hidden, it would
        // be under the mouse and the door would not be found.
        verbs.SetOrigin(0, 0);
        control.HandleMouseMove(wxPoint(45, 45));
        EXPECT_EQ(objects.GetCurrentObject(), w.door);
        EXPECT_TRUE(control.GetInterfacesUnderMouse().empty());
    }
}

TEST(InputMouse, ATextOrADialogKeepsTheLastMousePosition)
{
    TInputWorld w;
    w.Show(false);
    TGameControl& control = w.Control();
    control.HandleMouseMove(wxPoint(50, 50));
    control.GetCursorControl()->SetActive(false);
    control.HandleMouseMove(wxPoint(300, 250));
    EXPECT_EQ(control.GetLastMousePos(), wxPoint(50, 50));
    // The cursor picture follows the mouse even while the last mouse position stands still, so the
    // two positions differ here.
    EXPECT_EQ(control.GetCursorControl()->GetCursorPosition(), wxPoint(300, 250));
    control.GetCursorControl()->SetActive(true);
    control.StartDialog(w.dialog);
    control.HandleMouseMove(wxPoint(300, 250));
    EXPECT_EQ(control.GetLastMousePos(), wxPoint(50, 50));
    // The move went to the floor, yet the door stays current: during a dialog the objects of the
    // scene are not looked up again.
    EXPECT_EQ(control.GetObjectManager().GetCurrentObject(), w.door);
    control.EndDialog();

    // A still mouse finds the object again where it was last seen.
    control.GetObjectManager().MouseMove(nullptr);
    // The current object was just cleared, so the door can only come back through a search at the
    // kept position (50, 50). A search at (300, 250), where the last move went, would find the
    // floor.
    control.UpdateCurrentObject();
    EXPECT_EQ(control.GetObjectManager().GetCurrentObject(), w.door);
    EXPECT_EQ(control.GetLastMousePos(), wxPoint(50, 50));
}

TEST(InputMouse, UpdateCurrentObjectDoesNothingBeforeTheFirstMove)
{
    TInputWorld w;
    w.Show(false);
    TGameControl& control = w.Control();
    // The door is made current directly, without a mouse position to back it up. If the update
    // searched anyway, it would look at (-1, -1) and lose the door.
    control.GetObjectManager().MouseMove(w.DoorObject());
    // The position (-1, -1) stands for a mouse that has not moved yet.
    w.SetLastMousePos(wxPoint(-1, -1));
    control.UpdateCurrentObject();
    EXPECT_EQ(control.GetObjectManager().GetCurrentObject(), w.door);
    EXPECT_EQ(control.GetLastMousePos(), wxPoint(-1, -1));
}

// The update's cursor step, and the command's cursor.
TEST(InputMouse, TheCursorShowsWhatLiesUnderIt)
{
    TInputWorld w;
    w.Show(false);
    TGameControl& control = w.Control();
    TCursorControl& cursor = *control.GetCursorControl();
    control.LoadCursors();
    // The cursors have to be loaded before one can be chosen. The arrow is set explicitly so that
    // the checks below start from a known cursor.
    cursor.SetCursor(false, w.arrow.GetId().GetObjectId(), true);

    control.HandleMouseMove(wxPoint(50, 50));
    control.UpdateCursorState();
    // This is the highlighted state of the shown cursor, which follows the object under it. It is
    // separate from SetActive, which turns the cursor itself on and off.
    EXPECT_TRUE(cursor.IsCursorActive());
    control.HandleMouseMove(wxPoint(300, 250));
    control.UpdateCursorState();
    EXPECT_FALSE(cursor.IsCursorActive());

    // During a dialog the dialog box decides: no part is highlighted.
    control.HandleMouseMove(wxPoint(50, 50));
    // The mouse has been put back on the door first, so the missing highlight below comes from the
    // dialog and not from an empty place.
    control.StartDialog(w.dialog);
    control.UpdateCursorState();
    EXPECT_FALSE(cursor.IsCursorActive());
    control.EndDialog();

    // The command's button is linked with the hand.
    cursor.SetCursor(w.lookAt.GetId().GetObjectId(), false);
    // Stops the test here if no cursor was found, because the next line dereferences the pointer.
    ASSERT_NE(cursor.GetCurrentCursor(), nullptr);
    EXPECT_EQ(cursor.GetCurrentCursor()->cursorId, w.hand.GetId());
}

} // namespace
} // namespace inputtest
