// The game control's savegames: which slot a number means, what the running
// game stores into the database before the file is written, and how the
// running game is rebuilt from a savegame that was read.
//
// A savegame is read into the database only after the database has checked
// it whole, and the running game is rebuilt only after a good read: a file
// that is missing, damaged or enciphered with another password leaves the
// game as it was. Links of the game record that name a record of another
// table than the field means count as empty.
#include "qsplayer/control/gameControl.h"

#include "baselib/charholder.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/utils.h"
#include "datastruct/xmlwriter.h"
#include "modellib/modelContainer.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qsplayer/objects/managedObject.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/scripting/scriptingutils.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <unistd.h>

#include <cstdio>
#include <memory>


namespace
{

// The entry of the savegame container that holds the state.
const wxFileName kStateEntry("qtp_savedata.xml#g#-01#00000#");

// The link when it names a record of `table`; else an empty handle.
TQuorvellanObject OfTable(const TQuorvellanObject& link, int table)
{
    return !link.IsEmpty() && link.GetId().GetTableId() == table ? link : TQuorvellanObject();
}

// What a load or save of a slot that is not there meets.
wxString NoSlot(int slot)
{
    return slot == -1 ? wxString("the savegame menu has no slot selected")
                      : wxString::Format("there is no savegame slot %d", slot);
}

// What the savegame container's reader met, in words that follow the file's
// name.
wxString NoSavegameContainer()
{
    TComposedFileInfo info;
    info.containerType = eContainerTypeSavegame;
    const TComposedFile* container = TComposedFileManager::GetComposedFile(info);
    switch (container ? container->GetInitFailure() : TContainerFailure::eNone)
    {
    case TContainerFailure::eUnreadable:
        return "cannot be read (" + TextFromUtf8(container->GetInitFailureReason()) + ")";
    case TContainerFailure::eNotAContainer:
        return "is no savegame (it is no container)";
    case TContainerFailure::eKeyDoesNotFit:
        return "is no savegame of this player (another password wrote it) or is damaged";
    case TContainerFailure::eDamaged:
    case TContainerFailure::eNone:
        break;
    }
    return "is damaged (the error before says what)";
}

// A save that failed is said on standard error too, once: the user's game
// is not kept, which the window may not show. (The log has the save's own
// records.)
void SayNotSaved(const wxString& failure)
{
    std::fprintf(stderr, "The game was not saved: %s.\n", failure.utf8_string().c_str());
    std::fflush(stderr);
}

} // namespace

bool TGameControl::LoadGame(int slot)
{
    std::unique_ptr<TMSavegame> bookmark;
    TMSavegame* savegame = nullptr;
    if (slot == -1)
        savegame = m_scene.GetSelectedSavegame(false);
    else if (slot >= 0)
    {
        bookmark = std::make_unique<TMSavegame>(true, slot, 0, 0);
        savegame = bookmark.get();
    }
    if (!savegame)
    {
        m_savegameFailure = NoSlot(slot);
        return false;
    }
    m_clearingAnimations = true;
    const bool loaded = LoadGame(savegame);
    m_clearingAnimations = false;
    return loaded;
}

bool TGameControl::LoadGame(TMSavegame* savegame)
{
    m_savegameFailure.clear();
    if (!savegame || !GetQuorvellan())
    {
        m_savegameFailure = !savegame ? wxString("no savegame slot is given") : wxString("no game is loaded");
        return false;
    }
    const wxString path = savegame->GetFileName().GetFullPath();
    if (TMSavegame::GetSaveGameDirectory().empty())
    {
        m_savegameFailure = "the savegame folder is not known";
        return false;
    }
    // A file that cannot be opened is said with the system's reason (or
    // what it is, when it is no regular file); the container's reader would
    // only say that it failed.
    TOpenFailure failure;
    const int probe = OpenRegularFile(path.utf8_string(), &failure);
    if (probe < 0)
    {
        m_savegameFailure =
            wxString::Format("the file %s cannot be read (%s)", QuotedValue(path, kQuotedPathCharacters),
                             TextFromUtf8(failure.why));
        return false;
    }
    close(probe);
    const wxString& password = PlayerKeySettings().GetSavegamePassword();
    if (!TComposedFileManager::SetSavegameFile(savegame->GetFileName(), password))
    {
        m_savegameFailure = wxString::Format("the file %s %s", QuotedValue(path, kQuotedPathCharacters),
                                             NoSavegameContainer());
        return false;
    }
    if (!GetQuorvellan()->LoadSaveGame(kStateEntry, password))
    {
        m_savegameFailure = wxString::Format("the file %s is damaged: its game state cannot be read (the error "
                                             "before says what)",
                                             QuotedValue(path, kQuotedPathCharacters));
        return false;
    }
    Load();
    return true;
}

void TGameControl::Load()
{
    // A load of what the game shows, the scene it shows included: a model
    // file the machine kept from being read before is tried again, once in
    // the load (modelContainer.h).
    const modellib::ModelContainer::TLoadScope models;
    TQuorvellanGame* database = GetQuorvellan();
    TQuorvellanObject game = database->GetGame();
    s_stopTime.SetTime();
    SetScrollSpeed(static_cast<float>(game.GetInt(Fld::GameScrollSpeed)) / 1000.0f);
    // Read before the running texts go: dropping the current text clears
    // the field.
    const TQuorvellanObject currentText = OfTable(game.GetLink(Fld::GameCurrentText), eActiveTexts);
    ClearTexts();
    if (TGCharacter* character = GetCharacterPointerEx(game.GetLink(Fld::GameCurrentCharacter)))
        m_pCurrentCharacter = character;
    const TQuorvellanObject scene = OfTable(game.GetLink(Fld::GameCurrentScene), eScenes);
    m_dialog.SetDialog(OfTable(game.GetLink(Fld::GameDialog), eDialogs));
    LoadTexts(currentText);
    // The items are shown again from the loaded characters' lists.
    for (TGInterface* interface : GetAllInterfaces())
        interface->RemoveAllItems();
    m_scene.ClearStoredObjects();
    TGAction::LoadActions();
    TGAnimation::LoadAnimations();
    for (TGCharacter* character : m_characters)
        character->Load();
    for (TGInterface* interface : GetAllInterfaces())
        interface->Load();
    m_objectManager.SavedObjectChanged();
    SetInterfaces();
    LoadGlobalScriptVariables(*database);
    m_pItemsCharacter = nullptr;

    m_scene.SetNextStartScrollPos(game.GetPoint(Fld::GameScrollPosition));
    m_scene.ShowScene(scene, false);
    // The scene's sound fade is set up: resumed walks may sound now.
    for (TGCharacter* character : m_characters)
        character->ResumeWalkingSound();
    if (TPaintControl* main = GetMainControl())
        main->SetIsScrollable(!game.GetBool(Fld::GameScrollTo) && m_scene.GetBool(Fld::SceneScrollOnEdges));
    TGCharacter* scrollCharacter = GetCharacterPointerEx(game.GetLink(Fld::GameScrollCharacter));
    m_pScrollCharacter = scrollCharacter ? scrollCharacter : m_pCurrentCharacter;

    // Written again with notification, the language is applied anew.
    const TQuorvellanObject language = game.GetLink(Fld::GameStandardLanguage);
    game.ClearLink(Fld::GameStandardLanguage, false);
    game.SetLink(Fld::GameStandardLanguage, language, true);

    if (game.GetBool(Fld::GameQuake))
        StartEarthquake(game.GetInt(Fld::GameQuakeForce), game.GetInt(Fld::GameQuakeSpeed));
    else
        StopEarthquake();
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}

bool TGameControl::SaveGame(int slot)
{
    std::unique_ptr<TMSavegame> bookmark;
    TMSavegame* savegame = nullptr;
    if (slot == -1)
        savegame = m_scene.GetSelectedSavegame(true);
    else if (slot >= 0)
    {
        bookmark = std::make_unique<TMSavegame>(true, slot, 0, 0);
        savegame = bookmark.get();
    }
    m_savegameFailure.clear();
    if (!savegame || !GetQuorvellan())
    {
        m_savegameFailure = !savegame ? NoSlot(slot) : wxString("no game is loaded");
        SayNotSaved(m_savegameFailure);
        return false;
    }
    // A state that cannot be saved whole leaves the previous file as it is.
    const bool prepared = Save();
    TXMLStringWriter writer;
    const bool stored = prepared && GetQuorvellan()->SaveSaveGame(writer);
    if (!stored)
        m_savegameFailure = "its state cannot be stored whole (the error before says why)";
    const bool saved = stored && savegame->SaveGame(writer.GetBufferNonConst(), &m_savegameFailure);
    if (!saved)
    {
        // The user's game is not kept: said where the user sees it even
        // without reading the log, with whether an earlier save survives.
        const bool kept = !TMSavegame::GetSaveGameDirectory().empty() && savegame->Exists();
        SayNotSaved(m_savegameFailure + (kept ? "; the savegame saved there before is kept as it was" : ""));
    }
    // Also after a failed write: the script variables belong to this save
    // alone, and the game record names the running scene again.
    TTempFile::DeleteTempFiles();
    GetQuorvellan()->ResetActiveData(eScriptVariables);
    GetQuorvellan()->GetGame().SetLink(Fld::GameCurrentScene, m_scene, false);
    return saved;
}

bool TGameControl::Save()
{
    TQuorvellanGame* database = GetQuorvellan();
    TQuorvellanObject game = database->GetGame();
    const TQuorvellanObject characterScene =
        m_pCurrentCharacter ? m_pCurrentCharacter->GetLink(Fld::CharacterScene) : TQuorvellanObject();
    game.SetValue(Fld::GameSaveGameName, TMSavegame::MakeSaveGameName(characterScene), eSendEventOnChange);
    // Saved from a menu, the game resumes on the scene under it.
    TQuorvellanObject scene;
    wxPoint scroll(0, 0);
    m_scene.GetLastPlayableSceneParams(scene, scroll);
    game.SetLink(Fld::GameCurrentScene, scene, false);
    game.SetValue(Fld::GameScrollPosition, scroll, eSendEventNever);
    game.SetLink(Fld::GameDialog, m_dialog.GetDialog(), false);
    SaveTexts();
    TGAction::SaveActions();
    TGAnimation::SaveAnimations();
    for (TGCharacter* character : m_characters)
        character->Save();
    return SaveGlobalScriptVariables(*database);
}

bool TGameControl::SavegameExists(int slot)
{
    if (slot == -3)
        return TMSavegame::SavegameExists();
    if (slot == -2 || slot == -1)
    {
        const TMSavegame* savegame =
            slot == -2 ? m_scene.GetSavegameAt(m_lastMousePos) : m_scene.GetSelectedSavegame(false);
        return savegame && savegame->Exists();
    }
    return slot >= 0 && TMSavegame(true, slot, 0, 0).Exists();
}

bool TGameControl::DeleteSavegame(int slot)
{
    if (slot == -1)
    {
        TMSavegame* savegame = m_scene.GetSelectedSavegame(false);
        if (!savegame || !savegame->Delete())
            return false;
        m_scene.DeleteSelectedSavegame();
        return true;
    }
    return slot >= 0 && TMSavegame(true, slot, 0, 0).Delete();
}

void TGameControl::SaveTexts()
{
    if (m_pCurrentText)
        m_pCurrentText->Save();
    for (std::list<THText*>* list : {&m_backgroundTexts, &m_objectTexts})
        for (THText* text : *list)
            text->Save();
}

// A saved text whose owner is a character is that character's line: the
// current text when the game record names it, else a background text (the
// text takes the character as its speaker). A text of any other owner is an
// object text, attached to its owner's run-time object when there is one.
void TGameControl::LoadTexts(const TQuorvellanObject& current)
{
    TGText::TCallGuard guard;
    TQList records;
    GetQuorvellan()->GetList(eActiveTexts, records, false);
    for (TQuorvellanObject* record : records)
    {
        // Emptied when a text given way to below took its record along.
        if (record->IsEmpty())
            continue;
        const TQuorvellanObject text = OfTable(record->GetLink(Fld::TextSavedObject), eTexts);
        if (text.IsEmpty())
        {
            // Nothing to show: not kept into later savegames either.
            TQuorvellanObject orphan(*record);
            GetQuorvellan()->RemoveObject(orphan);
            continue;
        }
        const TQuorvellanObject owner = record->GetLink(Fld::TextOwner);
        const bool spoken = owner.IsEmpty() || owner.GetId().GetTableId() == eCharacters;
        auto* loaded = new THText(*record, text, spoken);
        loaded->Load();
        if (!spoken)
        {
            // One text per owner, as when texts start: the later one stays.
            ClearObjectText(owner);
            m_objectTexts.push_back(loaded);
            if (TManagedObject* object = GetObject(owner))
                object->SetText(loaded);
        }
        else if (!m_pCurrentText && *record == current && loaded->IsActive())
            m_pCurrentText = loaded;
        else
            m_backgroundTexts.push_back(loaded);
    }
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    if (m_pCurrentText)
        game.SetLink(Fld::GameCurrentText, *m_pCurrentText, true);
    else
        game.ClearLink(Fld::GameCurrentText, true);
}
