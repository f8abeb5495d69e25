/*
 * Builds the events a managed object receives and keeps the game record in step with them. Hover
 * events carry only the controlled character, while clicks and arrivals go through EventFromGame,
 * which reads the item, held flag and command from the record. A click reads the live fields and
 * an arrival the Destination fields, so SaveEventInfo has to run before ObjectReached. The current
 * and saved pointers are mirrored in link fields of the record, except in ForgetObject, which
 * touches the pointers alone. Changes of the used item reach both the record and the cursor
 * control.
 */
#include "qsplayer/objects/objectManager.h"

#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/fieldNumbers.h"

namespace
{
// Returned by value as a handle: a write through the temporary, as in Game().ClearLink, changes
// the game record itself.
TQuorvellanObject Game()
{
    return TManagedObject::GetGameRecord();
}

// Sets a link field of the game record to the target, or clears it for an
// empty target.
void SetGameLink(int field, const TQuorvellanObject& target, bool notify)
{
    TQuorvellanObject game = Game();
    if (target.IsEmpty())
        game.ClearLink(field, notify);
    else
        game.SetLink(field, target, notify);
}

// The game control's current character while it stands on the current
// scene; else null.
TGCharacter* ControlledCharacter()
{
    TGCharacter* character = g_pGameControl ? g_pGameControl->GetCurrentCharacter() : nullptr;
    // The current character may stand on another scene than the one shown; events built then carry
    // a null character.
    if (!character || character->GetLink(Fld::CharacterScene) != Game().GetLink(Fld::GameCurrentScene))
        return nullptr;
    return character;
}
// An event with the item, held flag and command of these game-record
// fields and the controlled character.
TGEventInfo EventFromGame(int itemField, int pickedField, int commandField, TMouseEventEnum event)
{
    const TQuorvellanObject game = Game();
    TGEventInfo info;
    info.item = TTObject(game.GetLink(itemField));
    info.picked = game.GetBool(pickedField);
    info.event = event;
    info.command = TTButton(game.GetLink(commandField));
    info.character = ControlledCharacter();
    return info;
}
} // namespace

// --- the object under the cursor and its events ---

TGEventInfo TGObjectManager::HoverEvent(TMouseEventEnum event)
{
    TGEventInfo info;
    info.event = event;
    info.character = ControlledCharacter();
    return info;
}

void TGObjectManager::SetCurrentObjectField(const TManagedObject* object)
{
    if (object)
        SetGameLink(Fld::GameCurrentObject, *object, true);
    else
        Game().ClearLink(Fld::GameCurrentObject, true);
}

void TGObjectManager::MouseMove(TManagedObject* object)
{
    // The same object again sends nothing, so resting on an object neither repeats its enter event
    // nor notifies GameCurrentObject.
    if (object == m_pCurrentObject)
        return;
    if (m_pCurrentObject)
    {
        TGEventInfo leave = HoverEvent(eMouseEventLeavesArea);
        m_pCurrentObject->ExecuteEvent(leave);
    }
    if (object)
    {
        TGEventInfo enter = HoverEvent(eMouseEventEntersArea);
        object->ExecuteEvent(enter);
    }
    // Pointer and field change only after both events, so while the leave and enter events run the
    // old object still counts as the current one.
    m_pCurrentObject = object;
    SetCurrentObjectField(object);
}

void TGObjectManager::HandleEvent(TMouseEventEnum event)
{
    if (!m_pCurrentObject)
        return;
    TGEventInfo info =
        EventFromGame(Fld::GameUsedItem, Fld::GameUsedItemPicked, Fld::GameActiveCommand, event);
    m_pCurrentObject->ExecuteEvent(info);
}

void TGObjectManager::SaveEventInfo(TMouseEventEnum event)
{
    TQuorvellanObject game = Game();
    // Copied because the active command and the used item can change while the character walks.
    // The two links notify, the two plain values below do not.
    SetGameLink(Fld::GameDestinationCommand, game.GetLink(Fld::GameActiveCommand), true);
    SetGameLink(Fld::GameDestinationItem, game.GetLink(Fld::GameUsedItem), true);
    game.SetValue(Fld::GameDestinationItemPicked, game.GetBool(Fld::GameUsedItemPicked), eSendEventNever);
    game.SetValue(Fld::GameDestinationEvent, static_cast<int>(event), eSendEventNever);
}

void TGObjectManager::ObjectReached(TManagedObject* object)
{
    if (!object)
        return;
    // The character is not among the kept values: the event carries whoever is controlled at the
    // moment of arrival.
    TGEventInfo info =
        EventFromGame(Fld::GameDestinationItem, Fld::GameDestinationItemPicked, Fld::GameDestinationCommand,
                      static_cast<TMouseEventEnum>(Game().GetInt(Fld::GameDestinationEvent)));
    object->ExecuteEvent(info);
}

void TGObjectManager::ObjectReached(TGCharacter& character, const TQuorvellanObject& object)
{
    TGCharacter* controlled = ControlledCharacter();
    // Arrivals of other characters are ignored; a null controlled character never equals the
    // address, so it ends here too.
    if (controlled == &character && g_pGameControl)
        ObjectReached(g_pGameControl->GetScene().GetObject(object));
}

void TGObjectManager::NotifyObjectRemoved(const TQuorvellanObject& object)
{
    // Compares records, not pointers, and sends no leave event. The saved pointer is left as it
    // is; ForgetObject is the method that clears both.
    if (m_pCurrentObject && *m_pCurrentObject == object)
        ResetCurrentObject();
}

void TGObjectManager::ResetCurrentObject()
{
    m_pCurrentObject = nullptr;
    Game().ClearLink(Fld::GameCurrentObject, true);
}

// --- the saved object ---

void TGObjectManager::SaveCurrentObject()
{
    // Without a current object this drops an earlier saved one: the pointer becomes null and the
    // empty handle clears the field.
    m_pSavedObject = m_pCurrentObject;
    SetGameLink(Fld::GameSavedObject, m_pSavedObject ? TQuorvellanObject(*m_pSavedObject) : TQuorvellanObject(),
                false);
}

void TGObjectManager::ExecuteSavedObject()
{
    // The leave event is skipped when the saved object is already the current one, judged by
    // record.
    if (m_pCurrentObject && (!m_pSavedObject || *m_pCurrentObject != *m_pSavedObject))
    {
        TGEventInfo leave = HoverEvent(eMouseEventLeavesArea);
        m_pCurrentObject->ExecuteEvent(leave);
    }
    m_pCurrentObject = m_pSavedObject;
    SetCurrentObjectField(m_pCurrentObject);
    // The click takes the item and command active now, not the Destination fields. No enter event
    // precedes it, and without a saved object HandleEvent returns at once.
    HandleEvent(eMouseEventLeftClick);
}

void TGObjectManager::SavedObjectChanged()
{
    // The field is the source here: the pointer is looked up again from the record, and becomes
    // null for an empty link or without a game control.
    const TQuorvellanObject saved = Game().GetLink(Fld::GameSavedObject);
    m_pSavedObject = saved.IsEmpty() || !g_pGameControl ? nullptr : g_pGameControl->GetObject(saved);
}

void TGObjectManager::ForgetObject(const TManagedObject* object)
{
    // Two separate tests, because one object can be current and saved at the same time.
    if (m_pCurrentObject == object)
        m_pCurrentObject = nullptr;
    if (m_pSavedObject == object)
        m_pSavedObject = nullptr;
}

// --- the used item ---

void TGObjectManager::LetGoOfCursor()
{
    if (g_pGameControl && g_pGameControl->GetCursorControl())
        g_pGameControl->GetCursorControl()->ReleaseMoveObject();
}

void TGObjectManager::SetItem(const TQuorvellanObject& item, bool held)
{
    SetGameLink(Fld::GameUsedItem, item, true);
    // An empty item never counts as held, even when the caller passes held as true.
    Game().SetValue(Fld::GameUsedItemPicked, held && !item.IsEmpty(), eSendEventOnChange);
    if (!held)
        LetGoOfCursor();
    else if (g_pGameControl && g_pGameControl->GetCursorControl())
        g_pGameControl->GetCursorControl()->SetMoveObject(item);
}

void TGObjectManager::RemoveItem(const TQuorvellanObject& item)
{
    TQuorvellanObject game = Game();
    if (game.GetLink(Fld::GameUsedItem) != item)
        return;
    game.ClearLink(Fld::GameUsedItem, true);
    // A used item that is not held leaves the cursor control untouched.
    if (game.GetBool(Fld::GameUsedItemPicked))
    {
        LetGoOfCursor();
        game.SetValue(Fld::GameUsedItemPicked, false, eSendEventOnChange);
    }
}

void TGObjectManager::RemoveItem(bool onlyWhenHeld)
{
    TQuorvellanObject game = Game();
    const bool held = game.GetBool(Fld::GameUsedItemPicked);
    if (!held && onlyWhenHeld)
        return;
    game.ClearLink(Fld::GameUsedItem, true);
    if (held)
    {
        LetGoOfCursor();
        game.SetValue(Fld::GameUsedItemPicked, false, eSendEventOnChange);
    }
}

void TGObjectManager::ResetEventInfo()
{
    TQuorvellanObject game = Game();
    game.ClearLink(Fld::GameUsedItem, true);
    // Unlike in RemoveItem, the cursor is released without looking at the held flag.
    LetGoOfCursor();
    game.SetValue(Fld::GameUsedItemPicked, false, eSendEventOnChange);
}

// --- queries ---

TQuorvellanObject TGObjectManager::GetCurrentObject() const
{
    return m_pCurrentObject ? TQuorvellanObject(*m_pCurrentObject) : TQuorvellanObject();
}

bool TGObjectManager::IsCurrentObjectEmpty() const
{
    return !m_pCurrentObject || m_pCurrentObject->IsEmpty();
}

bool TGObjectManager::IsCurrentObjectDetectable() const
{
    if (!m_pCurrentObject)
        return false;
    // Only records of the buttons table can fail the test, namely those with ButtonType 0.
    if (m_pCurrentObject->GetId().GetTableId() != eButtons)
        return true;
    return m_pCurrentObject->GetInt(Fld::ButtonType) != 0;
}

bool TGObjectManager::IsCurrentObjectWalkable() const
{
    const TQuorvellanObject game = Game();
    return m_pCurrentObject && m_pCurrentObject->IsWalkable() &&
           TTButton(game.GetLink(Fld::GameActiveCommand)).IsStandardCommand() &&
           !game.GetBool(Fld::GameUsedItemPicked);
}

wxString TGObjectManager::GetActionText() const
{
    if (TManagedObject::IsMenuScene())
        return wxString();
    const TQuorvellanObject game = Game();
    wxString text;
    // While an item is held, only the object's name is shown. Otherwise a command "Use", an item
    // "key", the conjunction "with" and an object "door" give "Use key with door"; without a used
    // item the text is "Use door".
    if (!game.GetBool(Fld::GameUsedItemPicked))
    {
        const TTButton command(game.GetLink(Fld::GameActiveCommand));
        text = command.GetLanguageName();
        if (!text.empty())
            text += " ";
        const TTObject item(game.GetLink(Fld::GameUsedItem));
        if (!item.IsEmpty())
            text += item.GetLanguageName() + " " + command.GetLanguageConjunctionName() + " ";
    }
    // The saved object wins over the one under the cursor, so the text keeps naming it while the
    // mouse moves on.
    if (m_pSavedObject && !m_pSavedObject->IsEmpty())
        text += m_pSavedObject->GetLanguageName();
    else if (m_pCurrentObject)
        text += m_pCurrentObject->GetLanguageName();
    return text;
}

void TGObjectManager::GetDetectInfo(TGDetectInfo& detect) const
{
    const TQuorvellanObject command = Game().GetLink(Fld::GameActiveCommand);
    // -1 stands for no command and falls through to the defaults at the end.
    const int use = command.IsEmpty() ? -1 : command.GetInt(Fld::ButtonUse);
    if (use == 0 || use == 1)
    {
        // Use 0 hits objects and characters, use 1 characters only.
        detect.objects = use == 0;
        detect.characters = true;
        if (!command.GetBool(Fld::ButtonUseOnCurrentCharacter))
        {
            // Taken straight from the game control, so the character is excluded whether or not it
            // stands on the current scene.
            TGCharacter* current = g_pGameControl ? g_pGameControl->GetCurrentCharacter() : nullptr;
            detect.excludedCharacter = current ? TQuorvellanObject(*current) : TQuorvellanObject();
        }
        return;
    }
    // No command, objects only (2), and any other value taken as no command.
    detect.objects = true;
    detect.characters = false;
}
