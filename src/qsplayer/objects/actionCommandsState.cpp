// The action-part commands on the game as a whole: the active command and
// language, the interfaces of the current character and their visibility,
// the cursor, the used item and the items characters carry, the saved
// object, the hiding of cursor and interfaces, the earthquake, and
// savegames.
//
// Most write fields of the game record or of interface and character
// records, and the handlers of those records change the running game; the
// rest call the game control, the object manager, the cursor control or
// the running scene. None of them waits, none has a skip-mode or undo row of
// its own, and the two that load or save are refused while the scene fades
// to a new scene (before they get here).
//
// Saving from a part stores the saving action itself: with the part's
// continue flag the action is stored as standing after the saving part (so
// a load goes on from there), without it the action is left out of the
// savegame. Loading from a part ends the action and its pass; the walk over
// the running actions then ends too (TGAction::LoadActions counts the load)
// and the actions of the game before are freed after the walk.
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/actionGamePass.h"

#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qsplayer/objects/objectManager.h"
#include "qsplayer/objects/sceneGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/actionPart.h"
#include "qstables/character.h"
#include "qstables/fieldNumbers.h"

#include <climits>

namespace
{
// Bookmarks that parts may load, save and delete.
constexpr int kLastBookmark = 99;

int DataId(const TQuorvellanObject& object)
{
    return object.GetId().GetObjectId();
}

bool IsBookmark(int number)
{
    return number >= 0 && number <= kLastBookmark;
}

// The class name a warning gives for an interface class link.
wxString ClassName(const TQuorvellanObject& interfaceClass)
{
    return interfaceClass.IsEmpty() ? wxString("Empty") : wxString(interfaceClass.GetName().c_str());
}

// The character a link names, or the game's current character when it is
// empty.
TQuorvellanObject CharacterOrCurrent(const TQuorvellanObject& link, const TQuorvellanObject& game)
{
    return link.IsEmpty() ? game.GetLink(Fld::GameCurrentCharacter) : link;
}

// The interface of the character's interfaces whose class is the link.
TGInterface* CharacterInterfaceOfClass(const TGCharacter* character, const TQuorvellanObject& interfaceClass)
{
    if (!character)
        return nullptr;
    for (TGInterface* interface : character->GetInterfaces())
    {
        if (interface->GetLink(Fld::InterfaceInterfaceClass) == interfaceClass)
            return interface;
    }
    return nullptr;
}

// The character's new interface list: every interface of another class
// than `added`'s, in order, then `added` (when not empty) last. The scroll
// position of the last interface left out goes over to `added`, so a new
// inventory shows the items where the old one did.
void ReplaceInterface(TGCharacter& character, const TQuorvellanObject& added)
{
    const TQuorvellanObject addedClass = added.GetLink(Fld::InterfaceInterfaceClass);
    TQList records;
    character.GetLinks(Fld::CharacterInterfaces, eTypeOrderSorted, records);
    TQList kept;
    int scroll = -1;
    bool leftOut = false;
    for (const TQuorvellanObject* record : records)
    {
        // The added interface itself is of its class: it is appended once.
        if (record->GetLink(Fld::InterfaceInterfaceClass) == addedClass)
        {
            scroll = record->GetInt(Fld::InterfaceItemsScrollPosition);
            leftOut = true;
            continue;
        }
        kept.push_back(*record);
    }
    if (!added.IsEmpty())
        kept.push_back(added);
    character.SetValue(Fld::CharacterInterfaces, kept, true);
    // Written once the new interface is the character's: its handler keeps
    // the position within the items it now shows (before, it shows none and
    // would bring the position back to 0).
    if (!added.IsEmpty() && leftOut && scroll >= 0)
    {
        TQuorvellanObject target = added;
        target.SetValue(Fld::InterfaceItemsScrollPosition, scroll, eSendEventOnChange);
    }
}

// SET_CURSOR with an empty link: a menu's own cursor, else the cursor of the
// active command's button.
void SetCursorOfSceneOrCommand(TGameControl& control, const TQuorvellanObject& game)
{
    TCursorControl* cursors = control.GetCursorControl();
    if (!cursors)
        return;
    THScene& scene = control.GetScene();
    if (scene.IsMenu())
    {
        cursors->SetCursor(scene.GetLink(Fld::SceneCursor).GetId().GetObjectId(), true);
        return;
    }
    const TQuorvellanObject command = game.GetLink(Fld::GameActiveCommand);
    if (!command.IsEmpty())
        cursors->SetCursor(command.GetId().GetObjectId(), false);
}
} // namespace

void TGAction::ExecuteStateCommand(int command, const TTActionPart& part, TPass& pass)
{
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    const int number = part.GetInt(Fld::ActionPartInt);
    const int altInt = part.GetInt(Fld::ActionPartAltInt);
    TQuorvellanObject& game = pass.game;
    switch (command)
    {
    // --- the game record ---
    case SET_COMMAND: game.SetLink(Fld::GameActiveCommand, link, true); return;
    case SET_LANGUAGE: game.SetLink(Fld::GameStandardLanguage, link, true); return;
    case HIDE_CURSOR: game.SetValue(Fld::GameHideCursor, number == 1, eSendEventOnChange); return;
    case HIDE_INTERFACES: game.SetValue(Fld::GameHideInterfaces, number == 1, eSendEventOnChange); return;
    case EARTHQUAKE:
        if (number != 0)
            game.SetValue(Fld::GameQuake, false, eSendEventAlways);
        else if (altInt >= 1)
        {
            game.SetValue(Fld::GameQuakeForce, altInt, eSendEventNever);
            game.SetValue(Fld::GameQuakeSpeed, part.GetInt(Fld::ActionPartAltInt2), eSendEventNever);
            game.SetValue(Fld::GameQuake, true, eSendEventAlways);
        }
        return;
    case CLEAR_SAVED_OBJECT: game.ClearLink(Fld::GameSavedObject, true); return;
    default: break;
    }
    if (!g_pGameControl)
        return;
    TGameControl& control = *g_pGameControl;
    switch (command)
    {
    // --- interfaces and the cursor ---
    case SHOW_HIDE_INTERFACE:
    {
        TGCharacter* character = control.GetCurrentCharacter();
        TGInterface* interface = CharacterInterfaceOfClass(character, link);
        if (!interface)
        {
            if (IsTracing(eTraceActions))
            {
                const TQuorvellanObject current = character ? TQuorvellanObject(*character) : TQuorvellanObject();
                QLOG_WARNING("Could not find interface with class '%s' for action part SHOW_HIDE_INTERFACE in action "
                             "'%s' (data id: %d). Current character is '%s' (id: %d).",
                             ClassName(link), m_dataObject.GetName().c_str(), DataId(m_dataObject),
                             current.GetName().c_str(), DataId(current));
            }
            return;
        }
        switch (number)
        {
        case 0: interface->SetValue(Fld::InterfaceVisible, true, eSendEventOnChange); break;
        case 1: interface->SetValue(Fld::InterfaceVisible, false, eSendEventOnChange); break;
        case 2:
            interface->SetValue(Fld::InterfaceVisible, !interface->GetBool(Fld::InterfaceVisible),
                                eSendEventOnChange);
            break;
        default: break;
        }
        return;
    }
    case FADE_INTERFACE:
        for (TGInterface* interface : control.GetActiveInterfaces())
        {
            if (interface->GetLink(Fld::InterfaceInterfaceClass) == link)
            {
                interface->SetValue(Fld::InterfaceTimeToDestVisibility, altInt, eSendEventNever);
                interface->SetValue(Fld::InterfaceDestVisibility, number, eSendEventOnChange);
                return;
            }
        }
        if (IsTracing(eTraceActions))
            QLOG_WARNING("Could not find interface with class '%s' for action part FADE_INTERFACE in action '%s' "
                         "(data id: %d). ",
                         ClassName(link), m_dataObject.GetName().c_str(), DataId(m_dataObject));
        return;
    case SET_INTERFACE:
        if (TGCharacter* character = control.GetCurrentCharacter())
            ReplaceInterface(*character, link);
        return;
    case SET_CURSOR:
        if (link.IsEmpty())
            SetCursorOfSceneOrCommand(control, game);
        else if (TCursorControl* cursors = control.GetCursorControl())
            cursors->SetCursor(link.GetId().GetObjectId(), true);
        return;
    case SET_BUTTON_ACTIVE_SPRITE:
    {
        // A record-less object (a savegame slot) must not answer for an
        // empty link.
        TManagedObject* button = link.IsEmpty() ? nullptr : control.GetObject(link);
        if (!button)
            return;
        if (number != 0)
            button->SetActiveSprite(true);
        else if (link.GetParent().GetLink(Fld::InterfaceActiveCommand) != link)
            button->SetActiveSprite(false);
        return;
    }
    case SCROLL_SAVEGAMES: control.GetScene().ScrollSavegames(number != 0); return;

    // --- items and the saved object ---
    case SET_ITEM: control.GetObjectManager().SetItem(link, number == 1); return;
    case REMOVE_ALL_ITEMS:
    {
        TQuorvellanObject character = CharacterOrCurrent(link, game);
        control.GetObjectManager().RemoveItem(false);
        if (!character.IsEmpty())
            character.SetValue(Fld::CharacterItems, TQList(), true);
        return;
    }
    case GIVE_ALL_ITEMS:
    {
        TGCharacter* giver = control.GetCharacter(link);
        TGCharacter* receiver = control.GetCharacter(part.GetLink(Fld::ActionPartAltLink));
        // Given to itself the items would be lost.
        if (giver && receiver && giver != receiver)
        {
            TQuorvellanObject target(*receiver);
            giver->GiveAllItemsTo(target);
        }
        return;
    }
    case ADD_REMOVE_ITEM:
    {
        if (link.IsEmpty())
            return;
        TTCharacter character(CharacterOrCurrent(part.GetLink(Fld::ActionPartAltLink), game));
        if (number != 0)
        {
            control.GetObjectManager().RemoveItem(link);
            if (!character.IsEmpty())
                character.RemoveItem(link);
        }
        else if (!character.IsEmpty())
            character.AddItem(link, altInt != 0);
        return;
    }
    case SAVE_OBJECT: control.GetObjectManager().SaveCurrentObject(); return;
    case EXECUTE_SAVED_OBJECT: control.GetObjectManager().ExecuteSavedObject(); return;

    // --- savegames ---
    case LOAD_SAVE_AUTOSAVE:
        if (number == 0)
            LoadFromPart(altInt, pass);
        else if (IsBookmark(altInt))
        {
            SaveFromPart(altInt, part.GetInt(Fld::ActionPartAltInt2) != 0, pass);
            // The action goes on with its next part.
            m_finished = false;
        }
        return;
    case LOAD_SAVE_GAME:
        // Without the continue flag the action has ended: the parts after
        // this one run in this pass only.
        if (number == 0)
            LoadFromPart(-1, pass);
        else
            SaveFromPart(-1, altInt != 0, pass);
        return;
    case DELETE_SAVEGAME:
        if (number == 0)
            control.DeleteSavegame(-1);
        else if (IsBookmark(altInt))
            control.DeleteSavegame(altInt);
        return;
    default: return;
    }
}

void TGAction::SaveFromPart(int slot, bool goOn, TPass& pass)
{
    const int64_t index = pass.index;
    if (goOn)
    {
        // A load goes on after the saving part.
        SetPartIndex(index + 1);
        if (index + 1 >= pass.count)
            m_finished = true;
    }
    else
        m_finished = true; // the savegame holds no such action
    // Without this action the savegame holds no end of its cutscene: it is
    // saved as if the cutscene were closed, and the running game keeps it.
    TQuorvellanObject game = pass.game;
    const bool closeCutscene = !goOn && !IsEmpty() && !game.IsEmpty() &&
                               game.GetLink(Fld::GameCutsceneAction).GetId() == GetId();
    const bool hideCursor = game.GetBool(Fld::GameHideCursor);
    const bool hideInterfaces = game.GetBool(Fld::GameHideInterfaces);
    if (closeCutscene)
    {
        game.SetValue(Fld::GameHideCursor, false, eSendEventNever);
        game.SetValue(Fld::GameHideInterfaces, false, eSendEventNever);
        game.ClearLink(Fld::GameCutsceneAction, false);
    }
    const bool saved = g_pGameControl->SaveGame(slot);
    if (closeCutscene)
    {
        game.SetValue(Fld::GameHideCursor, hideCursor, eSendEventNever);
        game.SetValue(Fld::GameHideInterfaces, hideInterfaces, eSendEventNever);
        game.SetLink(Fld::GameCutsceneAction, *this, false);
    }
    SetPartIndex(index);
    if (!saved)
        QLOG_WARNING("Action %s could not save the game into %s %d: %s.", Describe(),
                     slot < 0 ? "the savegame menu's slot" : "bookmark", slot, g_pGameControl->GetSavegameFailure());
}

void TGAction::LoadFromPart(int slot, TPass& pass)
{
    m_finished = true;
    pass.stop = true;
    if (slot != -1 && !IsBookmark(slot))
        return;
    const wxString action = Describe();
    if (!g_pGameControl->LoadGame(slot))
        QLOG_WARNING("Action %s could not load %s %d: %s; the game goes on as it was.", action,
                     slot < 0 ? "the savegame menu's slot" : "bookmark", slot, g_pGameControl->GetSavegameFailure());
}
