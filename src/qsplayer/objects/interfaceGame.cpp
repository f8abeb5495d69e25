/*
 * Builds an interface of the game from its record and runs it: its buttons, the items shown in its
 * place holders, its active command, its opacity, and drawing and hit tests. Set-up creates an
 * object for each supported button; the visible state and the buttons' own state then decide what
 * is switched on. The scroll position ties items to place holders: the switched-on holders are
 * counted from 0 in button order, and holder k shows the item at position + k. Drawing, hit tests
 * and the search for an item's holder all rely on that count.
 */
#include "qsplayer/objects/interfaceGame.h"

#include "baselib/geometry.h"
#include "qscommon/fontManager.h"
#include "qscommon/geometryFunctions.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/button.h"
#include "qstables/fieldNumbers.h"
#include "qstables/interface.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <cstdint>

namespace
{
// The kind the button was built as (its record's type may change later).
bool IsPlaceHolder(const THButton* button)
{
    return dynamic_cast<const TGPlaceHolder*>(button) != nullptr;
}
} // namespace

TGInterface::TGInterface(const TQuorvellanObject& record) : TQuorvellanObject(record)
{
    Init();
}

TGInterface::~TGInterface()
{
    // The plain pointers go before the lists that own the buttons, so that none of them outlives
    // its button.
    m_buttons.clear();
    m_pActiveCommand = nullptr;
    m_pScrollUp = nullptr;
    m_pScrollDown = nullptr;
    m_scrollButtons.clear();
    m_actionAreas.clear();
    m_commands.clear();
    m_placeHolders.clear();
    m_items.clear();
    m_background.RemoveSprite();
}

// --- set-up ---

void TGInterface::Init()
{
    // The active flag must be right before the buttons are switched at the end, because
    // SwitchButton consults it.
    UpdateActiveStatus();
    // Writes the InterfaceActiveCommand field that is read further down, once the command buttons
    // exist.
    InitActiveCommand();

    m_background.Set(GetSprite(Fld::InterfaceSprite));
    InitControl(0, 0);
    m_hitRect = wxRect(0, 0, 0, 0);
    std::vector<wxPoint> border;
    GetPoints(Fld::InterfaceBorder, border);
    SetPolygon(border);

    TQList records;
    GetLinks(Fld::InterfaceButtons, eTypeOrderSorted, records);
    for (const TQuorvellanObject* record : records)
    {
        if (record->IsEmpty())
            continue;
        // The type picks the class and the list that owns the button. m_buttons gets a plain
        // pointer in record order, which later serves for drawing and hit tests; the pointer stays
        // valid while the owning list grows, since the list holds unique_ptrs.
        THButton* button = nullptr;
        switch (record->GetInt(Fld::ButtonType))
        {
        case eButtonPlaceholder:
            m_placeHolders.push_back(std::make_unique<TGPlaceHolder>(*record, this));
            button = m_placeHolders.back().get();
            break;
        case eButtonScrollUp:
        case eButtonScrollDown:
        {
            const bool up = record->GetInt(Fld::ButtonType) == eButtonScrollUp;
            // If there are several scroll buttons for one direction, the last one is steered by
            // the scroll position, and the earlier ones are switched like ordinary buttons.
            m_scrollButtons.push_back(std::make_unique<TGScrollButton>(*record, this, up));
            (up ? m_pScrollUp : m_pScrollDown) = m_scrollButtons.back().get();
            button = m_scrollButtons.back().get();
            break;
        }
        case eButtonCommand:
        case eButtonCommandInGroup:
            m_commands.push_back(std::make_unique<TGCommand>(*record, this));
            button = m_commands.back().get();
            break;
        case eButtonActionArea:
            m_actionAreas.push_back(std::make_unique<TGActionArea>(*record, this));
            button = m_actionAreas.back().get();
            break;
        default: break; // a command group, or no known type
        }
        if (button)
            m_buttons.push_back(button);
    }

    // Not published: set-up marks the button but leaves the commands of the character and the game
    // alone.
    SetActiveCommand(GetLink(Fld::InterfaceActiveCommand), false);
    SetObjectsActive(true);
}

void TGInterface::UpdateActiveStatus()
{
    const bool visible = GetBool(Fld::InterfaceVisible);
    if (IsActive() == visible)
        return;
    // Set before the buttons are touched: SwitchButton would keep them off while the interface
    // still counts as hidden.
    SetActive(visible);
    if (visible)
    {
        SetObjectsActive(true);
        return;
    }
    for (THButton* button : m_buttons)
        button->SetActive(false);
    for (const auto& item : m_items)
        item->SetActive(false);
}

void TGInterface::InitActiveCommand()
{
    // The standard command wins; without one, the first button in sorted order that is a command
    // is taken.
    TQuorvellanObject command = GetLink(Fld::InterfaceStandardCommand);
    if (command.IsEmpty())
    {
        TQList buttons;
        GetLinks(Fld::InterfaceButtons, eTypeOrderSorted, buttons);
        const auto first = std::find_if(buttons.begin(), buttons.end(), [](const TQuorvellanObject* button) {
            return TTButton(*button).IsCommand();
        });
        if (first != buttons.end())
            command = **first;
    }
    // Without any command the field stays as it is.
    if (!command.IsEmpty())
        SetLink(Fld::InterfaceActiveCommand, command, false);
}

// --- commands ---

void TGInterface::SetActiveCommand(const TQuorvellanObject& command, bool publish)
{
    // m_pActiveCommand moves just on a match. A command that no button here stands for turns the
    // active sprites off, and the pointer keeps its last button.
    for (const auto& button : m_commands)
    {
        const bool equal = !command.IsEmpty() && *button == command;
        button->SetActiveSprite(equal);
        if (equal)
            m_pActiveCommand = button.get();
    }
    if (!publish || command.IsEmpty() || !g_pGameControl)
        return;
    // The character is optional, while the game record is written either way. The interface's own
    // field is not written here, so a call from its change event does not set off another.
    if (TGCharacter* character = g_pGameControl->GetCurrentCharacter())
        character->SetLink(Fld::CharacterActiveCommand, command, false);
    g_pGameControl->GetQuorvellan()->GetGame().SetLink(Fld::GameActiveCommand, command, true);
}

TQuorvellanObject TGInterface::GetActiveCommand() const
{
    return m_pActiveCommand ? TQuorvellanObject(*m_pActiveCommand) : TQuorvellanObject();
}

// --- buttons and items ---

void TGInterface::SwitchButton(THButton& button, bool on)
{
    // A hidden interface keeps its buttons off.
    button.SetActive(on && IsActive());
}

void TGInterface::SetObjectsActive(bool refreshMouse)
{
    // The background is refreshed first, because its width and height give the size of the
    // interface and of the hit rectangle.
    m_background.RefreshSprite(false);
    const int width = m_background.GetWidth();
    const int height = m_background.GetHeight();
    SetWorktopSize(width, height);
    SetVisibleSize(width, height);
    m_hitRect = wxRect(0, 0, width, height);

    m_activePlaceHolders = 0;
    bool activeCommandOn = true;
    for (THButton* button : m_buttons)
    {
        if (button->IsEmpty())
        {
            button->SetActive(false);
            continue;
        }
        const bool on = TTButton(*button).IsActive();
        if (button == m_pActiveCommand)
            activeCommandOn = on;
        // The scroll buttons wait for TestActiveObjects, which needs the finished count of place
        // holders.
        if (button == m_pScrollUp || button == m_pScrollDown)
            continue;
        SwitchButton(*button, on);
        if (on && IsPlaceHolder(button))
            ++m_activePlaceHolders;
    }
    // The button of the active command has been switched off, so the record is asked to move on to
    // another command.
    if (m_pActiveCommand && !activeCommandOn)
        TTInterface(*this).SetNextCommand();
    TestActiveObjects();
    if (refreshMouse && g_pGameControl)
        g_pGameControl->UpdateCurrentObject();
}

// Example with position 2, 3 place holders and 6 items: `last` is 4, so items 2 to 4 are active
// and both scroll directions are open. At position 3 `last` is 5, the final item, and scrolling
// down is switched off.
void TGInterface::TestActiveObjects()
{
    const int64_t position = GetInt(Fld::InterfaceItemsScrollPosition);
    const int64_t last = position + m_activePlaceHolders - 1;
    const int64_t count = static_cast<int64_t>(m_items.size());
    if (m_pScrollUp)
        SwitchButton(*m_pScrollUp, position >= 1 && TTButton(*m_pScrollUp).IsActive());
    if (m_pScrollDown)
        SwitchButton(*m_pScrollDown, last < count - 1 && TTButton(*m_pScrollDown).IsActive());
    for (int64_t i = 0; i < count; ++i)
        m_items[static_cast<size_t>(i)]->SetActive(IsActive() && position <= i && i <= last);
}

void TGInterface::UpdateItems(const TQList& records)
{
    std::vector<std::unique_ptr<TGItem>> items;
    items.reserve(records.size());
    for (const TQuorvellanObject* record : records)
    {
        // An item object that already exists for a record is moved over and so keeps its state.
        // The move leaves an empty entry in m_items, hence the null tests here and below; a record
        // listed twice gets a second object.
        const auto kept = std::find_if(m_items.begin(), m_items.end(), [record](const std::unique_ptr<TGItem>& item) {
            return item && *item == *record;
        });
        if (kept != m_items.end())
        {
            items.push_back(std::move(*kept));
            continue;
        }
        items.push_back(std::make_unique<TGItem>(*record, true));
        // UpdateAlpha passes the opacity on just while it changes, so a new item has to be given
        // the current one here.
        items.back()->SetDestAlpha(static_cast<int>(m_alpha * 100.0f), 0);
    }
    for (std::unique_ptr<TGItem>& old : m_items)
    {
        if (!old)
            continue;
        const bool listed = std::any_of(records.begin(), records.end(),
                                        [&old](const TQuorvellanObject* record) { return *old == *record; });
        // The object manager is handed the item itself, so it must be told before the item is
        // destroyed.
        if (!listed && g_pGameControl)
            g_pGameControl->GetObjectManager().NotifyObjectRemoved(*old);
        old.reset();
    }
    m_items = std::move(items);

    // The position comes back below the count by whole steps, in one go.
    const int64_t count = static_cast<int64_t>(m_items.size());
    int64_t position = GetInt(Fld::InterfaceItemsScrollPosition);
    const int64_t step = GetInt(Fld::InterfaceScrollStepSize);
    if (count == 0)
        position = 0;
    else if (step > 0)
    {
        // With 5 items, a step of 2 and position 8, two steps are taken off and the position is 4.
        // With 1 item, a step of 3 and position 2 the result is -1, which the next test raises to
        // 0.
        if (position >= count)
            position -= ((position - count) / step + 1) * step;
        if (position < 0)
            position = 0;
    }
    // Written without an event, so the scroll buttons and items are brought up to date by the
    // direct call that follows.
    SetValue(Fld::InterfaceItemsScrollPosition, static_cast<int>(position), eSendEventNever);
    TestActiveObjects();
}

void TGInterface::RemoveAllItems()
{
    m_items.clear();
}

void TGInterface::Load()
{
    UpdateActiveStatus();
    StartAnimations();
    ReattachAnimations();
    // The first call jumps to the stored opacity so that the second one fades from there: with 20,
    // 80 and 1000 ms the fade runs from 0.2 to 0.8 in one second.
    SetDestAlpha(GetInt(Fld::InterfaceVisibility), 0);
    SetDestAlpha(GetInt(Fld::InterfaceDestVisibility), GetInt(Fld::InterfaceTimeToDestVisibility));
    SetActiveCommand(GetLink(Fld::InterfaceActiveCommand), false);
}

void TGInterface::RemoveSpritesAndAnimations()
{
    for (THButton* button : m_buttons)
    {
        button->SetActive(false);
        button->RemoveAnimations();
    }
    for (const auto& item : m_items)
        item->SetActive(false);
    m_background.RemoveSprite();
}

void TGInterface::StartAnimations()
{
    for (THButton* button : m_buttons)
        button->StartAnimation();
    for (const auto& item : m_items)
        item->StartAnimation();
}

void TGInterface::ReattachAnimations()
{
    for (THButton* button : m_buttons)
        TGAnimation::ReattachAnimations(*button);
}

// --- opacity ---

void TGInterface::SetDestAlpha(int percent, int ms)
{
    // A percentage outside 0..100 counts as the nearest end, so that the
    // opacity and the percentages handed on to buttons and items stay
    // within it.
    m_fadeStartAlpha = m_alpha;
    m_fadeDestAlpha = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    m_fadeDuration = ms;
    // With a duration of 0 the elapsed time cannot be below it, so the opacity takes its final
    // value at once, whatever the timer still holds.
    if (ms == 0)
        UpdateAlpha();
    m_fadeTimer.SetTime();
}

void TGInterface::UpdateAlpha()
{
    // Once the target is reached, nothing more is passed on to buttons and items.
    if (m_alpha == m_fadeDestAlpha)
        return;
    // Linear in time: from 1.0 to 0.5 over 1000 ms the opacity is 0.875 after 250 ms, and buttons
    // and items get 87, as the percentage is cut to a whole number.
    const int64_t elapsed = m_fadeTimer.GetTime();
    if (elapsed < m_fadeDuration)
        m_alpha = m_fadeStartAlpha + (m_fadeDestAlpha - m_fadeStartAlpha) * static_cast<float>(elapsed) /
                                         static_cast<float>(m_fadeDuration);
    else
        m_alpha = m_fadeDestAlpha;
    const int percent = static_cast<int>(m_alpha * 100.0f);
    for (THButton* button : m_buttons)
        button->SetDestAlpha(percent, 0);
    for (const auto& item : m_items)
        item->SetDestAlpha(percent, 0);
}

// --- drawing and hit tests ---

TGItem* TGInterface::ShownItem(int64_t k) const
{
    // A place holder beyond the last item gets null and stays empty. With position 2, holder 1
    // shows item 3.
    const int64_t index = GetInt(Fld::InterfaceItemsScrollPosition) + k;
    if (index < 0 || index >= static_cast<int64_t>(m_items.size()))
        return nullptr;
    return m_items[static_cast<size_t>(index)].get();
}

void TGInterface::Draw()
{
    if (!IsActive() || IsEmpty())
        return;
    // A running fade moves on here, so it makes no progress in a hidden interface, which has
    // already returned above.
    UpdateAlpha();
    SetCurrent();
    m_background.Draw(m_alpha, -1);

    // The switched-on place holders are numbered in button order; drawn
    // from the last, each shows its item right after itself.
    int64_t k = std::count_if(m_buttons.begin(), m_buttons.end(),
                              [](const THButton* button) { return button->IsActive() && IsPlaceHolder(button); });
    // Drawn from last to first, so the first button ends up on top, matching GetObject, which
    // takes the first button hit. With three holders on, k starts at 3 and the last holder gets 2,
    // the first 0.
    for (auto it = m_buttons.rbegin(); it != m_buttons.rend(); ++it)
    {
        THButton* button = *it;
        if (!IsPlaceHolder(button))
        {
            button->Draw();
            continue;
        }
        // Skipped without lowering k, as a switched-off holder was not counted either.
        if (!button->IsActive())
            continue;
        button->Draw();
        --k;
        if (TGItem* item = ShownItem(k))
        {
            const wxRect& frame = button->GetBoundingRect();
            item->SetCenteredPosition(wxPoint(frame.x + frame.width / 2, frame.y + frame.height / 2));
            item->Draw();
        }
    }

    if (!GetBool(Fld::InterfaceDrawActionText) || !g_pGameControl)
        return;
    TFontManager* fonts = g_pGameControl->GetFontManager();
    if (!fonts)
        return;
    fonts->SetCurrentFont(GetLink(Fld::InterfaceActionTextFont));
    const wxString text = g_pGameControl->GetObjectManager().GetActionText();
    wxPoint size(0, 0);
    fonts->GetTextDimension(text, size);
    const wxRect rect = GetRect(Fld::InterfaceActionTextRect);
    // Centres the text by working out its left edge: a rectangle at x 100 with width 200 and a
    // text 60 wide give 170.
    fonts->PrintText(text, eAlignLeft, wxPoint(rect.x + (rect.width >> 1) - (size.x >> 1), rect.y), m_alpha);
}

void TGInterface::SetPolygon(const std::vector<wxPoint>& points)
{
    CreatePolygonsFromPointList(points, m_border);
    // Without a border the hit rectangle keeps its value.
    if (!m_border.empty())
        m_hitRect = GetBoundingBox(m_border);
}

bool TGInterface::IsInside(const wxPoint& point) const
{
    const wxPoint inside = point - GetOrigin();
    // The rectangle is tested first, and the border polygon is tried just for points inside it.
    // Without a border the rectangle alone decides.
    if (!IsActive() || !RectContains(m_hitRect, inside))
        return false;
    return m_border.empty() || IsPointInsidePolygon(inside, m_border);
}

TManagedObject* TGInterface::GetObject(const wxPoint& point) const
{
    if (!IsActive())
        return nullptr;
    const wxPoint inside = GetRelativePoint(point);
    int64_t k = 0;
    // The first button under the point wins. A switched-on place holder hands back the item it
    // shows, or itself when it is empty. k grows after the test, so that it is the number of the
    // holder being looked at.
    for (THButton* button : m_buttons)
    {
        const bool holder = button->IsActive() && IsPlaceHolder(button);
        if (button->IsInside(inside))
        {
            if (holder)
                if (TGItem* item = ShownItem(k))
                    return item;
            return button;
        }
        if (holder)
            ++k;
    }
    return nullptr;
}

TManagedObject* TGInterface::GetObject(const TQuorvellanObject& record) const
{
    for (THButton* button : m_buttons)
        if (*button == record)
            return button;
    for (const auto& item : m_items)
        if (*item == record)
            return item.get();
    return nullptr;
}

TGPlaceHolder* TGInterface::GetPlaceHolder(const TManagedObject* object) const
{
    if (!object)
        return nullptr;
    // Finds the holder by comparing what each switched-on one shows at the moment; an item
    // scrolled out of view has none and gives null.
    int64_t k = 0;
    for (THButton* button : m_buttons)
    {
        auto* holder = dynamic_cast<TGPlaceHolder*>(button);
        if (!holder || !holder->IsActive())
            continue;
        if (ShownItem(k) == object)
            return holder;
        ++k;
    }
    return nullptr;
}
