// The game control's texts (the current text, background texts and object
// texts), the dialog box and the change of character.
//
// A text's callbacks (its owner, the Lua events and hook, the speaker's
// animations) may start or clear texts while one of these operations runs.
// So a text leaves its list before it is cleared or deleted, lists are
// walked over a copy that skips what left them meanwhile, and texts are
// deleted through TGText::Dispose under a call guard: nothing is freed
// before the operation ends.
#include "qsplayer/control/gameControl.h"

#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qsplayer/objects/managedObject.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <vector>

namespace
{
// Compares pointers only and never looks into the text, so it can be asked about a text from a
// copied list that a callback has since removed.
bool Listed(const std::list<THText*>& list, const THText* text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Compares by database record; a null character matches no record, not even an empty one.
bool SameRecord(const TGCharacter* character, const TQuorvellanObject& record)
{
    return character && static_cast<const TQuorvellanObject&>(*character) == record;
}
} // namespace

// --- starting ---

void TGameControl::StartText(const TQuorvellanObject& text, TGCharacter* speaker, TextAlignmentEnum alignment,
                             const TQuorvellanObject& font, const wxPoint& position)
{
    // The guard spans the whole start, because ending the old texts and creating the new one can
    // both run callbacks.
    TGText::TCallGuard guard;
    // The speaker's background line ends first, so that the new line does not run beside it.
    if (speaker)
    {
        const std::vector<THText*> texts(m_backgroundTexts.begin(), m_backgroundTexts.end());
        for (THText* background : texts)
        {
            if (background->GetSpeaker() == speaker && Listed(m_backgroundTexts, background))
            {
                RemoveListedText(m_backgroundTexts, background);
                break;
            }
        }
    }
    ClearCurrentText();
    // A text that the previous one's end started gives way to this one.
    ClearCurrentText();

    auto* created = new THText(GetQuorvellan()->CreateActiveObject(eActiveTexts, text), text, speaker,
                               TQuorvellanObject(), alignment, font, position, false, true);
    if (m_pCurrentText)
    {
        // A callback of the start (or of the ends above) began a current
        // text that stays: this one gives way.
        created->ClearText();
        TGText::Dispose(created);
        return;
    }
    if (!created->IsActive())
    {
        // Nothing to show: it never becomes current.
        TGText::Dispose(created);
        return;
    }
    // The pointer is set before the link is written with notification, so whatever reacts to the
    // link already finds this text current.
    m_pCurrentText = created;
    GetQuorvellan()->GetGame().SetLink(Fld::GameCurrentText, *created, true);
}

// A speaker who is already talking keeps the running line and the new one is dropped, whereas
// StartText ends the old line. Texts without a speaker are never refused.
void TGameControl::StartBackgroundText(const TQuorvellanObject& text, TGCharacter* speaker,
                                       TextAlignmentEnum alignment, const TQuorvellanObject& font,
                                       const wxPoint& position)
{
    if (speaker && IsTalking(*speaker))
        return;
    TGText::TCallGuard guard;
    auto* created = new THText(GetQuorvellan()->CreateActiveObject(eActiveTexts, text), text, speaker,
                               TQuorvellanObject(), alignment, font, position, true, true);
    // Listed without checking IsActive: one with nothing to show is removed at the next
    // DisplayTexts.
    m_backgroundTexts.push_back(created);
}

// Keeps one text per owner by clearing the old one first. An owner without a run-time object still
// gets its text listed, just not attached.
void TGameControl::StartObjectText(const TQuorvellanObject& text, const TQuorvellanObject& owner,
                                   TextAlignmentEnum alignment, const TQuorvellanObject& font,
                                   const wxPoint& position)
{
    TGText::TCallGuard guard;
    ClearObjectText(owner);
    auto* created = new THText(GetQuorvellan()->CreateActiveObject(eActiveTexts, text), text, nullptr, owner,
                               alignment, font, position, true, false);
    m_objectTexts.push_back(created);
    if (TManagedObject* object = GetObject(owner))
        object->SetText(created);
}

// --- clearing ---

void TGameControl::RemoveListedText(std::list<THText*>& list, THText* text)
{
    const auto found = std::find(list.begin(), list.end(), text);
    if (found == list.end())
        return;
    list.erase(found);
    TGText::TCallGuard guard;
    text->ClearText();
    TGText::Dispose(text);
}

// Both the pointer and the game record's link are dropped before the text ends. A callback may
// therefore start a new current text meanwhile, and that one is still there on return.
void TGameControl::ClearCurrentText()
{
    THText* text = m_pCurrentText;
    if (!text)
        return;
    TGText::TCallGuard guard;
    m_pCurrentText = nullptr;
    GetQuorvellan()->GetGame().ClearLink(Fld::GameCurrentText, true);
    // Ended now, so that its speaker's next line is not stopped later.
    text->ClearText();
    TGText::Dispose(text);
}

void TGameControl::ClearObjectText(const TQuorvellanObject& owner)
{
    for (THText* text : m_objectTexts)
    {
        if (text->GetLink(Fld::TextOwner) == owner)
        {
            // The removal erases the node this loop stands on, so the loop has to be left at once.
            RemoveListedText(m_objectTexts, text);
            return;
        }
    }
}

// Ends the first background text showing this record and also the current text if it shows it;
// object texts are not looked at.
void TGameControl::ClearText(const TQuorvellanObject& text)
{
    TGText::TCallGuard guard;
    for (THText* background : m_backgroundTexts)
    {
        if (background->GetDataObject() == text)
        {
            // Leaving the loop is required here, as the erased node would invalidate the
            // iteration.
            RemoveListedText(m_backgroundTexts, background);
            break;
        }
    }
    if (m_pCurrentText && m_pCurrentText->GetDataObject() == text)
        ClearCurrentText();
}

void TGameControl::ClearTexts()
{
    TGText::TCallGuard guard;
    // The texts of now; texts that callbacks start meanwhile stay.
    for (std::list<THText*>* list : {&m_backgroundTexts, &m_objectTexts})
    {
        // Each list is copied when its turn comes, so an object text started while the background
        // texts ended is cleared as well.
        const std::vector<THText*> texts(list->begin(), list->end());
        for (THText* text : texts)
            RemoveListedText(*list, text);
    }
    ClearCurrentText();
}

// --- the frame ---

void TGameControl::SkipCurrentText()
{
    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    // While the game hides the cursor, skipping is blocked unless the game record explicitly
    // allows it.
    if (game.GetBool(Fld::GameHideCursor) && !game.GetBool(Fld::GameAlwaysAllowSkipText))
        return;
    THText* text = m_pCurrentText;
    if (!text || !text->IsActive())
        return;
    TGText::TCallGuard guard;
    text->SkipCurrentText();
    // A skip may leave the text active, and then it stays current. The pointer is compared again
    // because a callback may have put another text in its place, which must not be cleared here.
    if (m_pCurrentText == text && !text->IsActive())
        ClearCurrentText();
}

void TGameControl::UpdateTexts()
{
    TGText::TCallGuard guard;
    const std::vector<THText*> texts(m_backgroundTexts.begin(), m_backgroundTexts.end());
    // The list check comes first: an earlier text's callbacks may have removed this one.
    for (THText* text : texts)
    {
        // Inactive ones wait for the drawing to remove them.
        if (Listed(m_backgroundTexts, text) && text->IsActive())
            text->CalculateCurrentText();
    }
    // Read only after the background texts ran, since their callbacks can replace the current
    // text.
    THText* current = m_pCurrentText;
    if (!current || !current->IsActive())
        return;
    current->CalculateCurrentText();
    if (m_pCurrentText == current && !current->IsActive())
        ClearCurrentText();
}

// Gives the scene's run-time objects their listed texts again. Owners outside the objects table
// are skipped, and an owner the scene does not hold leaves its text listed but unattached.
void TGameControl::ReattachSceneObjectTexts()
{
    for (THText* text : m_objectTexts)
    {
        const TQuorvellanObject owner = text->GetLink(Fld::TextOwner);
        if (owner.IsEmpty() || owner.GetId().GetTableId() != eObjects)
            continue;
        if (TManagedObject* object = m_scene.GetObject(owner))
            object->SetText(text);
    }
}

// --- questions ---

bool TGameControl::IsTextActive(const TQuorvellanObject& text) const
{
    return m_pCurrentText && m_pCurrentText->GetDataObject() == text && m_pCurrentText->IsActive();
}

// A running dialog counts as displayed text, while background and object texts do not.
bool TGameControl::IsNoTextDisplayed() const
{
    return !(m_pCurrentText && m_pCurrentText->IsActive()) && !m_dialog.IsRunning();
}

bool TGameControl::IsTalking(const TQuorvellanObject& character) const
{
    if (character.IsEmpty())
        return false;
    if (m_pCurrentText && m_pCurrentText->IsActive() && SameRecord(m_pCurrentText->GetSpeaker(), character))
        return true;
    // Being listed is enough here, unlike for the current text: a finished background line still
    // counts as talking until DisplayTexts removes it.
    return std::any_of(m_backgroundTexts.begin(), m_backgroundTexts.end(),
                       [&](const THText* text) { return SameRecord(text->GetSpeaker(), character); });
}

// --- drawing ---

bool TGameControl::DisplayTexts()
{
    TGText::TCallGuard guard;
    const std::vector<THText*> texts(m_backgroundTexts.begin(), m_backgroundTexts.end());
    for (THText* text : texts)
    {
        if (!text->IsActive())
            RemoveListedText(m_backgroundTexts, text);
    }
    m_scene.SetCurrent();
    // Copied anew, because removing texts can run callbacks that start or clear others.
    const std::vector<THText*> shown(m_backgroundTexts.begin(), m_backgroundTexts.end());
    for (THText* text : shown)
    {
        if (Listed(m_backgroundTexts, text))
            text->Draw(1.0f);
    }
    if (!m_pCurrentText || !m_pCurrentText->IsActive())
        return false;
    m_pCurrentText->Draw(1.0f);
    return true;
}

bool TGameControl::DisplayDialog()
{
    if (!m_dialog.IsRunning())
        return false;
    // Set each time the dialog is drawn, so the cursor is usable for as long as the dialog is
    // shown.
    if (TCursorControl* cursor = GetCursorControl())
        cursor->SetActive(true);
    m_dialog.Draw();
    return true;
}

// --- dialogs ---

void TGameControl::StartDialog(const TQuorvellanObject& dialog)
{
    if (m_dialog.IsRunning())
        return;
    if (m_pCurrentCharacter && GetCursorControl())
        GetCursorControl()->SetCursor(
            m_pCurrentCharacter->GetLink(Fld::CharacterDialogCursor).GetId().GetObjectId(), true);
    GetQuorvellan()->GetGame().SetLink(Fld::GameDialog, dialog, true);
    m_dialog.SetDialog(dialog);
}

void TGameControl::EndDialog()
{
    if (!m_dialog.IsRunning())
        return;
    // The dialog is cleared before the link's notification goes out, so handlers do not meet the
    // ended dialog.
    m_dialog.Clear();
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    game.ClearLink(Fld::GameDialog, true);
    // The cursor goes back to the active command, read after the notification so that a change
    // made there counts.
    const TQuorvellanObject command = game.GetLink(Fld::GameActiveCommand);
    if (!command.IsEmpty() && GetCursorControl())
        GetCursorControl()->SetCursor(false, command.GetId().GetObjectId(), false);
}

// --- change of character ---

void TGameControl::ChangeCharacter(const TQuorvellanObject& character, bool fade, const TQuorvellanObject& scene)
{
    if (!SameRecord(m_pCurrentCharacter, character))
    {
        if (TGCharacter* chosen = GetCharacterPointerEx(character))
        {
            if (m_pCurrentCharacter)
                m_pCurrentCharacter->SetRandomTime();
            // Set before the calls below, since SetInterfaces and SetCharacterActiveCommand read
            // the current character.
            m_pCurrentCharacter = chosen;
            m_pScrollCharacter = chosen;
            TQuorvellanObject game = GetQuorvellan()->GetGame();
            game.SetLink(Fld::GameCurrentCharacter, *chosen, false);
            game.SetLink(Fld::GameScrollCharacter, *chosen, false);
            chosen->SetRandomTime();
            ResetState();
            SetInterfaces();
            SetCharacterActiveCommand();
        }
    }
    // A scene given by the caller wins over the one the character stands in; if both are empty,
    // the shown scene stays.
    TQuorvellanObject target = scene;
    if (target.IsEmpty() && m_pCurrentCharacter)
        target = m_pCurrentCharacter->GetLink(Fld::CharacterScene);
    // The scene is already shown, so it is not started again: only the interfaces are placed and
    // the view scrolled.
    if (target == static_cast<const TQuorvellanObject&>(m_scene))
    {
        AdjustInterfacesOnScreen(false, nullptr);
        ScrollToCharacterIfNeeded(character);
    }
    else if (!target.IsEmpty())
    {
        m_scene.ShowScene(target, fade);
    }
    // The position (-1, -1) stands for no mouse position yet. Otherwise the last move is handled
    // again, as something else may now lie under the mouse.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
}
