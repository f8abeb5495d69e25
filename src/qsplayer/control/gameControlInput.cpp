// The game control's mouse and key handling, its key actions and the
// cursors it loads.
//
// The master control's message dispatch calls the mouse handlers; the frame
// loop calls HandleKeyHit for a key press or typed text (key code 0) and
// HandleKeyRelease for a key release. Mouse moves keep the object under the
// cursor and the interfaces under the mouse up to date; clicks start the
// game-wide actions bound to mouse gestures, send the current character
// walking or go to the object manager; keys go to the developer console
// first and then start the key actions of the game record.
#include "qsplayer/control/gameControl.h"

#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/interface.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <memory>

namespace
{
// The values of the game record's mouse settings.
constexpr int kActivateStandardCommand = 1;
constexpr int kActivateNextCommand = 2;
// Starts the bound action and ends the handling of a right click, double click or hold.
constexpr int kStandardAction = 3;
// Starts the bound action too, but the click then goes on to the object or the ground under the
// mouse.
constexpr int kStandardActionWithIndividual = 4;

// CharacterAnimState values (TCharacterAnimEnum): an action's animation, a
// random idle animation.
constexpr int kAnimStateAction = 4;
constexpr int kAnimStateRandom = 5;

constexpr int kEscape = 27;
// Keeps releases apart from presses in one key code range: Escape is 27 when pressed and 10027
// when released, so a game action bound to 10027 runs on release.
constexpr int kReleaseOffset = 10000;

// Callers pass links straight from the record, so an unset link arrives here as an empty object
// and starts nothing.
void StartAction(const TQuorvellanObject& action)
{
    if (!action.IsEmpty())
        TGAction::AddRunningAction(action);
}

// An action that may run while a text is shown: it skips texts, or shows
// the snoop animations.
bool SkipsText(const TQuorvellanObject& action)
{
    TQList parts;
    action.GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    for (const TQuorvellanObject* part : parts)
    {
        const int command = part->GetInt(Fld::ActionPartCommand);
        // One matching part is enough for the whole action. SHOW_SNOOP_ANIMATIONS counts only with
        // ActionPartInt at 1; with another value the search goes on to the next part.
        if (command == SKIP_TEXT ||
            (command == SHOW_SNOOP_ANIMATIONS && part->GetInt(Fld::ActionPartInt) == 1))
            return true;
    }
    return false;
}
} // namespace

// --- loading ---

void TGameControl::LoadCursors()
{
    // Works in two passes: first each record of the cursor table is loaded, then buttons are tied
    // to those cursors by object id. Buttons without a cursor link are passed over.
    TCursorControl* cursors = GetCursorControl();
    TQuorvellanGame* database = GetQuorvellan();
    if (!cursors || !database)
        return;
    TTable* table = nullptr;
    if (database->GetTable(eCursors, &table))
    {
        for (long i = 0; i < table->GetCount(); ++i)
        {
            const TQuorvellanObject cursor(table->GetObjectAt(i));
            if (!cursor.IsEmpty())
                cursors->LoadCursor(cursor);
        }
    }
    if (database->GetTable(eButtons, &table))
    {
        for (long i = 0; i < table->GetCount(); ++i)
        {
            const TQuorvellanObject button(table->GetObjectAt(i));
            const TQuorvellanObject cursor = button.GetLink(Fld::ButtonCursor);
            if (!cursor.IsEmpty())
                cursors->LinkButtonCursor(cursor.GetId().GetObjectId(), button.GetId().GetObjectId());
        }
    }
}

// Caches key code and text permission per action so that a key press need not walk the action
// parts. Later edits of an action's key or parts take effect only after another call, which
// rebuilds the list from scratch. The database must be loaded, as its pointer is not tested here.
void TGameControl::InitGameActions()
{
    m_gameActions.clear();
    TQList actions;
    GetQuorvellan()->GetGame().GetLinks(Fld::GameActions, eTypeOrderUnsorted, actions);
    for (const TQuorvellanObject* action : actions)
    {
        SGameAction entry;
        entry.keyCode = action->GetInt(Fld::ActionExecutionType);
        entry.allowedDuringText = SkipsText(*action);
        entry.action = *action;
        m_gameActions.push_back(entry);
    }
}

// --- state the handlers read ---

bool TGameControl::IsSceneMenu() const
{
    return !m_scene.IsEmpty() && m_scene.GetBool(Fld::SceneIsMenu);
}

// A current text alone is not enough; its TextActive flag must be set as well.
bool TGameControl::IsCurrentTextActive() const
{
    const TQuorvellanObject text = GetQuorvellan()->GetGame().GetLink(Fld::GameCurrentText);
    return !text.IsEmpty() && text.GetBool(Fld::TextActive);
}

// Only writes the destination into the character's record, converted from window to scene
// coordinates. Nothing happens without a current character, without a scene, or when the character
// belongs to a scene other than the one shown.
void TGameControl::WalkCurrentCharacterTo(const wxPoint& point)
{
    if (!m_pCurrentCharacter || m_scene.IsEmpty() ||
        m_pCurrentCharacter->GetLink(Fld::CharacterScene) != static_cast<const TQuorvellanObject&>(m_scene))
        return;
    m_pCurrentCharacter->SetValue(Fld::CharacterDestination, m_scene.GetRelativePoint(point), eSendEventOnChange);
}

// --- the mouse ---

void TGameControl::HandleMouseDown(const wxPoint&, TMouseButton)
{
}

void TGameControl::HandleMouseMove(const wxPoint& point)
{
    TCursorControl* cursor = GetCursorControl();
    if (cursor)
    {
        cursor->SetCursorPosition(point.x, point.y);
        // A text is shown or the cursor is hidden.
        if (!cursor->IsActive())
            return;
    }
    if (m_dialog.IsRunning())
    {
        m_dialog.HandleMouseMove(point);
        return;
    }
    // Recorded only past the checks above, so UpdateCurrentObject repeats the last move that
    // reached the scene or the interfaces, not one taken by a dialog or made with an inactive
    // cursor.
    m_lastMousePos = point;
    // Takes over the previous list and frees it on return, while a fresh one becomes the member.
    // The member must already point to a list on entry, since the old one is dereferenced below.
    std::unique_ptr<std::list<TQuorvellanObject>> old(m_pInterfacesUnderMouse);
    m_pInterfacesUnderMouse = new std::list<TQuorvellanObject>();

    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    const bool hidden =
        game.GetBool(Fld::GameHideInterfaces) || (game.GetBool(Fld::GameAutoHideInterfacesInMenu) && IsSceneMenu());
    if (!hidden)
    {
        for (const TGInterface* interface : m_activeInterfaces)
        {
            if (!interface->IsInside(point))
                continue;
            // Only the first interface containing the point reports its object. The test has to
            // come before push_back: with two overlapping interfaces both enter the list, but the
            // second finds it filled and stays silent.
            if (m_pInterfacesUnderMouse->empty())
                m_objectManager.MouseMove(interface->GetObject(point));
            m_pInterfacesUnderMouse->push_back(*interface);
        }
    }
    // The scene is asked only when no interface lies under the mouse, so interfaces cover the
    // objects behind them.
    if (m_pInterfacesUnderMouse->empty())
        m_objectManager.MouseMove(m_scene.GetObject(point));

    // The interfaces the mouse left start their leave actions.
    for (const TQuorvellanObject& interface : *old)
    {
        // If the mouse was over A and B and is now over B alone, only A's leave action starts.
        // Hiding the interfaces empties the new list, so the next move counts as leaving all of
        // the old ones.
        if (std::find(m_pInterfacesUnderMouse->begin(), m_pInterfacesUnderMouse->end(), interface) ==
            m_pInterfacesUnderMouse->end())
            StartAction(interface.GetLink(Fld::InterfaceLeaveAction));
    }
}

void TGameControl::UpdateCurrentObject()
{
    // The point (-1, -1) stands for no recorded position. Otherwise the last move is replayed,
    // which finds a new object under a mouse that has not moved.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

// The checks run from the most exclusive to the least: an inactive cursor turns the click into
// skipping the text, a running dialog takes it, and a blocking animation swallows it. Only then do
// gesture actions start, and what they leave over goes to savegames, walking or the object
// manager.
void TGameControl::HandleMouseUp(const wxPoint& point, TMouseButton button)
{
    TCursorControl* cursor = GetCursorControl();
    if (cursor && !cursor->IsActive())
    {
        SkipCurrentText();
        return;
    }
    if (m_dialog.IsRunning())
    {
        m_dialog.HandleMouseClick();
        return;
    }
    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    if (m_pCurrentCharacter)
    {
        // Setting 1 blocks clicks during an action's animation, setting 2 during a random idle
        // animation as well; other values block nothing.
        const int disable = game.GetInt(Fld::GameDisableInteractionDuringAnim);
        const int state = m_pCurrentCharacter->GetInt(Fld::CharacterAnimState);
        if ((disable == 1 && state == kAnimStateAction) ||
            (disable == 2 && (state == kAnimStateAction || state == kAnimStateRandom)))
            return;
    }

    switch (button)
    {
    case eMouseButtonLeft:
        if (game.GetInt(Fld::GameLeftMouseClick) == kStandardActionWithIndividual)
            StartAction(game.GetLink(Fld::GameLeftClickAction));
        break;
    case eMouseButtonRight:
        // With an object on the cursor, a right click drops it and ends there, whatever the
        // right-click setting says.
        if (cursor && cursor->IsActiveMoveObject())
        {
            m_objectManager.RemoveItem(true);
            return;
        }
        if (HandleRightMouseButton())
            return;
        break;
    case eMouseButtonLeftDblClick:
    case eMouseButtonLeftHold:
    {
        const bool hold = button == eMouseButtonLeftHold;
        const int mode = game.GetInt(hold ? Fld::GameLeftMouseHold : Fld::GameLeftMouseDblClick);
        // Modes 3 and 4 both start the action, but 3 returns below while 4 falls through to the
        // normal click handling.
        if (mode == kStandardAction || mode == kStandardActionWithIndividual)
            StartAction(game.GetLink(hold ? Fld::GameLeftHoldAction : Fld::GameLeftDblClickAction));
        if (mode == kStandardAction)
            return;
        break;
    }
    default:
        break;
    }

    if (IsSceneMenu() && button != eMouseButtonRight)
        m_scene.SelectSavegame(point);
    // With no object and no interface under the mouse the character walks, and the click still
    // reaches the object manager below unless the current object counts as walkable.
    if (m_objectManager.IsCurrentObjectEmpty() && m_pInterfacesUnderMouse->empty())
        WalkCurrentCharacterTo(point);
    if (m_pInterfacesUnderMouse->empty() && m_objectManager.IsCurrentObjectWalkable())
        WalkCurrentCharacterTo(point);
    else
        m_objectManager.HandleEvent(TGAction::ConvertToEvent(button));
}

// Returns true when the click is used up. Both command modes do so even if nothing changes, as in
// a menu scene or without an active command; false lets HandleMouseUp pass the click on.
bool TGameControl::HandleRightMouseButton()
{
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    switch (game.GetInt(Fld::GameRightMouseClick))
    {
    case kActivateStandardCommand:
    case kActivateNextCommand:
        if (!IsSceneMenu())
        {
            // The interface to change is found through the active command, whose parent it is.
            TTInterface interface(game.GetLink(Fld::GameActiveCommand).GetParent());
            if (interface.IsEmpty())
                return true;
            if (game.GetInt(Fld::GameRightMouseClick) == kActivateStandardCommand)
                interface.SetLink(Fld::InterfaceActiveCommand, interface.GetLink(Fld::InterfaceStandardCommand),
                                  true);
            else
                interface.SetNextCommand();
        }
        return true;
    case kStandardAction:
        StartAction(game.GetLink(Fld::GameRightClickAction));
        return true;
    case kStandardActionWithIndividual:
        StartAction(game.GetLink(Fld::GameRightClickAction));
        return false;
    default:
        return false;
    }
}

void TGameControl::HandleMouseHolding(const wxPoint&)
{
    const TCursorControl* cursor = GetCursorControl();
    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    // Mode 4 is the only one that counts here; a missing cursor control is treated like an active
    // cursor.
    if ((!cursor || cursor->IsActive()) && game.GetInt(Fld::GameLeftMouseHolding) == kStandardActionWithIndividual)
        StartAction(game.GetLink(Fld::GameLeftHoldingAction));
}

// --- keys ---

void TGameControl::HandleKeyHit(wxString text, int keyCode, unsigned short modifiers)
{
    if (m_scene.FadingToNewScene())
        return;
    // The console comes before cut-scene skipping and game actions, so a key it consumes triggers
    // neither.
    if (m_console.HandleKeyHit(text, keyCode, modifiers))
        return;
    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    const bool cutscene = !game.GetLink(Fld::GameCutsceneAction).IsEmpty();
    if (cutscene && keyCode == kEscape)
    {
        TGAction::SkipCutscene();
        return;
    }
    if (!cutscene && !game.GetBool(Fld::GameHideCursor))
    {
        // The normal path. StartGameAction does its own checks for dialogs and texts.
        StartGameAction(text, keyCode, 0);
        return;
    }
    // A cut-scene runs or the cursor is hidden: only a text-skipping key.
    if (keyCode == 0 || !game.GetBool(Fld::GameAlwaysAllowSkipText))
        return;
    for (const SGameAction& entry : m_gameActions)
    {
        if (entry.keyCode != keyCode)
            continue;
        // The first entry with this key decides: if it may not run now, the search still ends, and
        // a later entry with the same key is not tried.
        if (entry.allowedDuringText && IsCurrentTextActive())
            StartAction(entry.action);
        return;
    }
}

void TGameControl::HandleKeyRelease(wxString text, int keyCode, unsigned short modifiers)
{
    // Code 0 stays 0 so that typed text is still recognised; with the offset added it would look
    // like key 10000.
    HandleKeyHit(text, keyCode == 0 ? 0 : keyCode + kReleaseOffset, modifiers);
}

void TGameControl::StartGameAction(wxString, int keyCode, unsigned short)
{
    // Typed text arrives with key code 0: it starts no key action.
    if (keyCode == 0)
        return;
    for (const SGameAction& entry : m_gameActions)
    {
        if (entry.keyCode != keyCode)
            continue;
        const TQuorvellanObject game = GetQuorvellan()->GetGame();
        // An action that skips texts runs regardless. Others need that no text is active and that
        // no dialog runs, unless GameExecuteActionsDuringDialog lifts the dialog condition; it
        // does not lift the one on texts.
        if (entry.allowedDuringText ||
            ((game.GetBool(Fld::GameExecuteActionsDuringDialog) || !m_dialog.IsRunning()) && !IsCurrentTextActive()))
            StartAction(entry.action);
        return;
    }
}

// --- the cursor ---

void TGameControl::UpdateCursorState()
{
    TCursorControl* cursor = GetCursorControl();
    if (!cursor)
        return;
    // A running dialog decides alone, so an object lying behind it cannot make the cursor look
    // active.
    const bool active = m_dialog.IsRunning() ? m_dialog.IsActiveDialogPart()
                                             : m_objectManager.IsCurrentObjectDetectable();
    if (active)
        cursor->SetActiveCursor();
    else
        cursor->SetInactiveCursor();
}
