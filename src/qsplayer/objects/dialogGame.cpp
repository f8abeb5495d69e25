// The dialog box: filling, layout, highlighting, scrolling, drawing and the
// action a chosen part builds.
#include "qsplayer/objects/dialogGame.h"

#include "baselib/geometry.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/actionCommand.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"
#include "qstables/text.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <set>

namespace
{
// A parent chain longer than this is taken for a loop in the game data.
constexpr int kMaxDialogParents = 1000;

// Null while there is no game control, so callers test the result before they measure or print.
TFontManager* Fonts()
{
    return g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
}

// A part without a condition is available whatever its negate flag says. With one, the result must
// differ from the flag: a true condition passes with negate off, a false one with negate on.
bool IsAvailable(const TQuorvellanObject& part)
{
    if (!part.GetBool(Fld::DialogPartAvailable))
        return false;
    const TQuorvellanObject condition = part.GetLink(Fld::DialogPartCondition);
    return condition.IsEmpty() || TTCondition(condition).IsTrue() != part.GetBool(Fld::DialogPartConditionNegate);
}

// The text a part offers: its line in the current language, line breaks and
// values in place, cut at its first pause tag.
wxString OfferedText(const TQuorvellanObject& part)
{
    wxString text = TTText(part.GetLink(Fld::DialogPartText)).GetTextString();
    text.Replace("<br/>", "\n");
    TQuorvellanObject handle(part);
    TTText::ReplaceValues(text, handle.GetQuorvellan());
    // Searched after the values are in place, so a "<p" that comes in with a value cuts the text
    // as well. "Yes.<p>Well" offers just "Yes.".
    const size_t pause = text.find("<p");
    if (pause != wxString::npos)
        text.erase(pause);
    return text;
}

// A text or dialog-start part of the action linking `link`.
TQuorvellanObject AddPart(TQuorvellanObject& action, int command, const TQuorvellanObject& link)
{
    TQuorvellan* database = action.GetQuorvellan();
    TQuorvellanObject part = database->CreateObject(eActionParts, action, Fld::ActionActionParts);
    // The empty handle goes back to the caller, which has to test it before linking a speaker or
    // changing the order.
    if (part.IsEmpty())
        return part;
    part.SetLink(Fld::ActionPartLink, link, false);
    part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
    return part;
}

TQuorvellanObject FirstPart(const TQuorvellanObject& action)
{
    TQList parts;
    action.GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    // Returned as a handle by value, because the list of pointers ends with this function.
    return parts.empty() ? TQuorvellanObject() : *parts.front();
}

// The dialog action for a choice: a copy of the part's own (or linked)
// action, else the game's existing one emptied, else a new one. A previous
// dialog action still running is finished first, so that the choice runs
// from its first part, and a replaced one is removed: the game keeps one.
TQuorvellanObject PrepareDialogAction(const TQuorvellanObject& part)
{
    TQuorvellanObject handle(part);
    TQuorvellan* database = handle.GetQuorvellan();
    if (!database)
        return TQuorvellanObject();
    TQuorvellanObject game = database->GetGame();
    TQuorvellanObject existing = game.GetLink(Fld::GameDialogAction);
    if (!existing.IsEmpty())
        TGAction::DeleteRunningAction(existing, true);

    TQuorvellanObject source = part.GetLink(Fld::DialogPartAction);
    if (source.IsEmpty())
        source = part.GetLink(Fld::DialogPartLinkedAction);
    if (!source.IsEmpty())
    {
        // The old action has to go before the copy is made, since the copy takes the same
        // GameDialogAction field.
        if (!existing.IsEmpty())
            database->RemoveObject(existing);
        return database->CopyObject(source, game, Fld::GameDialogAction);
    }
    if (existing.IsEmpty())
        return database->CreateObject(eActions, game, Fld::GameDialogAction);
    TQList parts;
    existing.GetLinks(Fld::ActionActionParts, eTypeOrderUnsorted, parts);
    // The handles are copied out first, so that removing records does not depend on the list of
    // pointers.
    std::vector<TQuorvellanObject> records;
    for (const TQuorvellanObject* record : parts)
        records.push_back(*record);
    for (TQuorvellanObject& record : records)
        database->RemoveObject(record);
    return existing;
}
} // namespace

int TGDialog::Bottom(const wxRect& rect)
{
    // Added in 64 bits and clamped, so that extreme coordinates cannot overflow. A rectangle at y
    // 100 with height 20 has its bottom line at 119.
    return static_cast<int>(std::clamp<int64_t>(int64_t{rect.y} + rect.height - 1, INT32_MIN, INT32_MAX));
}

// Character, fonts, area and pictures keep their last values; SetDialog sets them again when it
// fills the box with a dialog.
void TGDialog::Clear()
{
    // Assigns just the record handle in the base class, as the box itself cannot be assigned.
    static_cast<TQuorvellanObject&>(*this) = TQuorvellanObject();
    m_texts.clear();
    m_rects.clear();
    m_parts.clear();
    m_currentPart = -1;
    m_firstVisible = 0;
    m_scrollUpAvailable = m_scrollDownAvailable = false;
    m_scrollUpHighlighted = m_scrollDownHighlighted = false;
}

// Looks at the flag alone and not at the part's condition, so a dialog can pass here and still
// offer no line once IsAvailable has tested its parts.
bool TGDialog::HasAvailablePart(const TQuorvellanObject& dialog)
{
    TQList parts;
    dialog.GetLinks(Fld::DialogDialogParts, eTypeOrderSorted, parts);
    return std::any_of(parts.begin(), parts.end(),
                       [](const TQuorvellanObject* part) { return part->GetBool(Fld::DialogPartAvailable); });
}

void TGDialog::SetDialog(const TQuorvellanObject& dialog)
{
    // Clearing comes before `dialog` is read, so the box itself must not be passed in; GetDialog
    // returns a separate handle that can be.
    Clear();
    if (dialog.IsEmpty())
        return;
    static_cast<TQuorvellanObject&>(*this) = dialog;

    const TGCharacter* current = g_pGameControl ? g_pGameControl->GetCurrentCharacter() : nullptr;
    m_character = current ? TQuorvellanObject(*current) : TQuorvellanObject();
    m_activeFont = m_character.GetLink(Fld::CharacterActiveDialogFont);
    m_inactiveFont = m_character.GetLink(Fld::CharacterInactiveDialogFont);
    // Without a character the y of -1 marks the area as missing, which the test further down turns
    // into the whole window.
    m_area = m_character.IsEmpty() ? wxRect(0, -1, 0, 0) : m_character.GetRect(Fld::CharacterDialogArea);
    // The four scroll pictures must stay in front and the background last: the loops below that
    // run to 4 rely on this order.
    const std::pair<TPictureIO*, int> pictures[] = {
        {&m_scrollUpActive, Fld::CharacterDialogActiveScrollUp},
        {&m_scrollUpInactive, Fld::CharacterDialogInactiveScrollUp},
        {&m_scrollDownActive, Fld::CharacterDialogActiveScrollDown},
        {&m_scrollDownInactive, Fld::CharacterDialogInactiveScrollDown},
        {&m_background, Fld::CharacterDialogSprite},
    };
    for (const auto& picture : pictures)
        picture.first->Set(m_character.IsEmpty() ? TSprite() : m_character.GetSprite(picture.second));
    m_hasBackground = !m_character.IsEmpty() && !m_character.GetSprite(Fld::CharacterDialogSprite).IsEmpty();
    for (int i = 0; i < 4; ++i)
    {
        if (!m_character.GetSprite(pictures[i].second).IsEmpty())
            pictures[i].first->RefreshSprite(false);
    }
    m_verticalSpace = m_character.IsEmpty() ? 0 : m_character.GetInt(Fld::CharacterDialogVerticalSpace);

    if (m_area.y == -1 || m_area.height < 2)
    {
        int width = 0;
        int height = 0;
        if (g_pGameControl)
            g_pGameControl->GetWindowSize(&width, &height);
        m_area = wxRect(0, 0, width, height);
    }

    TFontManager* fonts = Fonts();
    // Splitting and measuring both run with the inactive font set. The rectangles are not measured
    // again for the active font, so highlighting a part does not move the others.
    if (fonts)
        fonts->SetCurrentFont(m_inactiveFont);

    TQList parts;
    GetLinks(Fld::DialogDialogParts, eTypeOrderSorted, parts);
    for (const TQuorvellanObject* part : parts)
    {
        // Conditions are tested once, while the box is filled; a condition that changes later does
        // not alter the lines on offer until the next SetDialog.
        if (!IsAvailable(*part))
            continue;
        std::list<wxString> lines{OfferedText(*part)};
        if (fonts)
            fonts->SplitTexts(lines, m_area.width);
        wxString text;
        for (const wxString& line : lines)
        {
            if (!text.empty())
                text += '\n';
            text += line;
        }
        // Texts, rectangles and parts share one index, so an entry must be added to all three. The
        // rectangle is a blank until the layout loop below sets it.
        m_texts.push_back(text);
        m_rects.emplace_back(0, 0, 0, 0);
        m_parts.push_back(*part);
    }

    // Stacks the parts from the top of the area. With the area at y 400, a spacing of 5 and
    // heights of 20 and 40, they stand at 400 and 425. Parts beyond the area keep their
    // rectangles, which is what scrolling works on.
    int y = m_area.y;
    for (size_t i = 0; i < m_texts.size(); ++i)
    {
        wxPoint size(0, 0);
        if (fonts)
            fonts->GetTextDimension(m_texts[i], size);
        m_rects[i] = wxRect(m_area.x, y, size.x, size.y);
        y = static_cast<int>(std::clamp<int64_t>(int64_t{y} + size.y + m_verticalSpace, INT32_MIN, INT32_MAX));
    }

    // The scroll pictures stand where the window shows them.
    if (g_pGameControl)
        g_pGameControl->SetCurrent();
    for (int i = 0; i < 4; ++i)
    {
        wxRect source;
        wxRect destination;
        // The two rectangles are not used here; HandleMouseMove asks the pictures for theirs
        // through GetDestRect.
        pictures[i].first->PreparePaint(source, destination);
    }
    SetScrollButtons();
}

void TGDialog::SetScrollButtons()
{
    m_scrollUpAvailable = m_firstVisible > 0;
    // With an area from y 0 and height 100 the bottom line is 99, so a last part at y 80 with
    // height 30 ends at 109 and turns scrolling down on.
    m_scrollDownAvailable = !m_rects.empty() && Bottom(m_rects.back()) > Bottom(m_area);
    // The highlight has to go together with the button, because HandleMouseClick looks at the
    // highlight flags and would go on scrolling.
    if (!m_scrollUpAvailable)
        m_scrollUpHighlighted = false;
    if (!m_scrollDownAvailable)
        m_scrollDownHighlighted = false;
}

bool TGDialog::IsVisible(size_t index) const
{
    if (index >= m_rects.size())
        return false;
    const wxRect& rect = m_rects[index];
    return rect.y >= m_area.y && Bottom(rect) <= Bottom(m_area);
}

void TGDialog::HandleMouseMove(const wxPoint& point)
{
    m_currentPart = -1;
    // The scroll pictures are tested before the check against the area, so they may lie outside
    // it.
    m_scrollUpHighlighted = m_scrollUpAvailable && RectContains(m_scrollUpActive.GetDestRect(), point);
    m_scrollDownHighlighted = m_scrollDownAvailable && RectContains(m_scrollDownActive.GetDestRect(), point);
    if (!RectContains(m_area, point))
        return;
    for (size_t i = 0; i < m_rects.size(); ++i)
    {
        if (RectContains(m_rects[i], point) && IsVisible(i))
        {
            m_currentPart = static_cast<int>(i);
            return;
        }
    }
}

// Takes no point of its own but acts on what the last HandleMouseMove highlighted. A highlighted
// scroll picture goes before a highlighted part.
void TGDialog::HandleMouseClick()
{
    const int count = static_cast<int>(m_parts.size());
    if (m_scrollUpHighlighted)
    {
        // Up to the part above the first visible one.
        if (count == 0 || m_firstVisible < 1 || m_firstVisible > count)
            return;
        // Undoes exactly the shift that scrolling down made for this part, so the part above comes
        // back to the top of the area.
        const int shift = m_verticalSpace + m_rects[static_cast<size_t>(m_firstVisible - 1)].height;
        for (wxRect& rect : m_rects)
            rect.y += shift;
        --m_firstVisible;
        SetScrollButtons();
        return;
    }
    if (m_scrollDownHighlighted)
    {
        if (count == 0 || m_firstVisible >= count)
            return;
        // Moves the parts up by the height of the first visible one plus the spacing. With a
        // spacing of 4 and parts of height 20 at 100 and 40 at 124, the shift is 24 and the second
        // part lands at 100.
        const int shift = m_verticalSpace + m_rects[static_cast<size_t>(m_firstVisible)].height;
        for (wxRect& rect : m_rects)
            rect.y -= shift;
        ++m_firstVisible;
        SetScrollButtons();
        return;
    }
    if (m_currentPart >= 0 && m_currentPart < count)
        ChoosePart();
}

// Relies on the caller having checked m_currentPart against the number of parts. The action is
// completed before it is started, and the dialog is ended last.
void TGDialog::ChoosePart()
{
    const TQuorvellanObject owner = GetDialogCharacter();
    TQuorvellanObject part = m_parts[static_cast<size_t>(m_currentPart)];
    const TQuorvellanObject dialog(*this);
    // Done before the continuation is chosen: if this was the dialog's last available part,
    // HasAvailablePart fails for it and the dialog is not offered again.
    if (part.GetBool(Fld::DialogPartRemove))
        part.SetValue(Fld::DialogPartAvailable, false, eSendEventNever);

    TQuorvellanObject action = PrepareDialogAction(part);
    const TQuorvellanObject first = action.IsEmpty() ? TQuorvellanObject() : FirstPart(action);
    // An action whose first part already links the chosen part is started as it stands, without
    // added lines or continuation.
    if (!action.IsEmpty() && (first.IsEmpty() || first.GetLink(Fld::ActionPartLink) != part))
    {
        TQuorvellan* database = action.GetQuorvellan();
        // Each line is put first: the chosen line, then the answer, then
        // the parts of the copied action.
        const auto say = [&](const TQuorvellanObject& text, const TQuorvellanObject& speaker) {
            TQuorvellanObject line = AddPart(action, DISPLAY_TEXT, text);
            if (line.IsEmpty())
                return;
            if (!speaker.IsEmpty())
                line.SetLink(Fld::ActionPartAltLink, speaker, false);
            database->ChangeOrder(line, eMoveOrderFirst);
        };
        // The answer goes in before the spoken line because the later insertion ends up in front:
        // an action with part P becomes A, P and then S, A, P.
        const TQuorvellanObject answer = part.GetLink(Fld::DialogPartAnswerText);
        if (!answer.IsEmpty())
            say(answer, owner);
        // The flag alone decides between the two texts. If the chosen one is empty, no line is
        // spoken and the other text does not step in.
        const TQuorvellanObject spoken =
            part.GetLink(part.GetBool(Fld::DialogPartUseAltText) ? Fld::DialogPartAltText : Fld::DialogPartText);
        if (!spoken.IsEmpty())
            say(spoken, m_character);

        TQuorvellanObject next = part.GetLink(Fld::DialogPartNextDialog);
        // A next dialog without an available part counts as none, and the return mode decides.
        // Mode 0 repeats this dialog while it has available parts and otherwise tries the one
        // above, mode 1 goes straight to the one above, and other values continue with nothing.
        if (next.IsEmpty() || !HasAvailablePart(next))
        {
            next = TQuorvellanObject();
            const int mode = part.GetInt(Fld::DialogPartReturn);
            const bool again = HasAvailablePart(dialog);
            if (mode == 0 && again)
                next = dialog;
            else if (mode == 1 || mode == 0)
            {
                // The record two parents up counts as the dialog above just when it belongs to the
                // Dialogs table; a dialog on the top level has none.
                const TQuorvellanObject upper = dialog.GetParent().GetParent();
                if (!upper.IsEmpty() && upper.GetId().GetTableId() == eDialogs && HasAvailablePart(upper))
                    next = upper;
            }
        }
        if (!next.IsEmpty())
        {
            TQuorvellanObject continuation = AddPart(action, START_DIALOG, next);
            if (!continuation.IsEmpty())
                database->ChangeOrder(continuation, eMoveOrderLast);
        }
    }

    if (!action.IsEmpty())
        TGAction::AddRunningAction(action);
    // Reached even when no action could be built, so a choice ends the dialog in that case too.
    if (g_pGameControl)
        g_pGameControl->EndDialog();
}

void TGDialog::Draw()
{
    if (m_hasBackground)
        m_background.Draw(1.0f, -1);
    TFontManager* fonts = Fonts();
    const bool scrollHighlighted = m_scrollUpHighlighted || m_scrollDownHighlighted;
    // Without a font manager the texts are left out, while the background and the scroll pictures
    // are still drawn.
    for (size_t i = 0; fonts && i < m_texts.size(); ++i)
    {
        if (!IsVisible(i))
            continue;
        const bool active = static_cast<int>(i) == m_currentPart && !scrollHighlighted;
        fonts->SetCurrentFont(active ? m_activeFont : m_inactiveFont);
        fonts->PrintText(m_texts[i], eAlignLeft, m_rects[i].GetPosition(), 1.0f);
    }
    // A picture the character does not name is not drawn.
    const auto draw = [this](TPictureIO& picture, int field) {
        if (!m_character.GetSprite(field).IsEmpty())
            picture.Draw(1.0f, -1);
    };
    if (m_scrollUpAvailable)
    {
        if (m_scrollUpHighlighted)
            draw(m_scrollUpActive, Fld::CharacterDialogActiveScrollUp);
        else
            draw(m_scrollUpInactive, Fld::CharacterDialogInactiveScrollUp);
    }
    if (m_scrollDownAvailable)
    {
        if (m_scrollDownHighlighted)
            draw(m_scrollDownActive, Fld::CharacterDialogActiveScrollDown);
        else
            draw(m_scrollDownInactive, Fld::CharacterDialogInactiveScrollDown);
    }
}

TQuorvellanObject TGDialog::GetDialogCharacter() const
{
    TQuorvellanObject record(*this);
    std::set<std::pair<int, int>> seen;
    for (int depth = 0; !record.IsEmpty(); ++depth)
    {
        if (record.GetId().GetTableId() == eCharacters)
            return record;
        // The table and object numbers are kept together, so that equal object numbers in two
        // tables do not look like a loop. The character test comes first, so one exactly 1,000
        // parents up is still found.
        if (depth >= kMaxDialogParents || !seen.insert({record.GetId().GetTableId(), record.GetId().GetObjectId()}).second)
            return TQuorvellanObject();
        record = record.GetParent();
    }
    return TQuorvellanObject();
}
