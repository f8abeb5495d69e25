// Displayed texts: speaker, owner, lines, placement, drawing, menus and
// savegame timing.
#include "qsplayer/objects/textGame.h"

#include "datastruct/data.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/fontManager.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cstdint>

// The list owns nothing: both constructors append and the destructor erases, so a loop whose calls
// can run callbacks has to walk a copy and look each pointer up again.
std::vector<TGText*> TGText::s_vRunningTexts;
TTimer TGText::s_stopTime;
wxString TGText::EventHandlerTextStarted;
wxString TGText::EventHandlerTextStopped;
wxString TGText::HookFunctionSetTextPosition;
// Number of TCallGuard objects alive; Dispose deletes at once only while it is 0.
int TGText::s_callDepth = 0;
std::vector<TGText*> TGText::s_disposed;

namespace
{
TSignalSlot* SoundSlot()
{
    return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
}

TFontManager* Fonts()
{
    return g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
}

TQuorvellanObject GameRecord(const TQuorvellanObject& record)
{
    const TQuorvellan* database = record.GetConstQuorvellan();
    return database ? database->GetGameConst() : TQuorvellanObject();
}
} // namespace

// --- safe deletion ---

TGText::TCallGuard::~TCallGuard()
{
    // An inner guard only counts down; the queue is left to the outermost one.
    if (s_callDepth > 1)
    {
        --s_callDepth;
        return;
    }
    // Still counted as running while the queue empties: a text disposed
    // by a destructor's callbacks joins the queue and is deleted here too.
    while (!s_disposed.empty())
    {
        // Taken off the queue before the delete, because the destructor's callbacks may append to
        // s_disposed and back() would then be another text.
        TGText* text = s_disposed.back();
        s_disposed.pop_back();
        delete text;
    }
    --s_callDepth;
}

void TGText::Dispose(TGText* text)
{
    if (!text)
        return;
    if (s_callDepth > 0)
    {
        // A text disposed twice under one guard is queued once, otherwise it would be deleted
        // twice.
        if (std::find(s_disposed.begin(), s_disposed.end(), text) == s_disposed.end())
            s_disposed.push_back(text);
        return;
    }
    // Even an immediate delete runs under a guard, so texts disposed by the destructor's callbacks
    // are queued and deleted when this guard ends.
    TCallGuard guard;
    delete text;
}

// --- construction ---

TGText::TGText(const TQuorvellanObject& active, const TQuorvellanObject& text, TGCharacter* speaker,
               const TQuorvellanObject& owner, TextAlignmentEnum alignment, const TQuorvellanObject& font,
               const wxPoint& position, bool background, bool speechTiming)
    : TSText(active, text, SoundSlot(), speechTiming, TDeferStart{})
{
    TCallGuard guard;
    if (!IsEmpty())
        SetName(text.GetName());
    // Started once, with the output mode and balance of this text.
    SetTextIntern(speaker, owner, alignment, font, position, background);
    // Listed only after SetTextIntern, so StopRunningTexts called from a "textStarted" handler
    // does not reach this text yet.
    s_vRunningTexts.push_back(this);
}

// Runs no SetTextIntern: "textStarted" is not sent, and the record keeps its stored owner, font
// and position for Load to read.
TGText::TGText(const TQuorvellanObject& active, const TQuorvellanObject& text, bool speechTiming)
    : TSText(active, text, SoundSlot(), speechTiming, TDeferStart{})
{
    s_vRunningTexts.push_back(this);
}

TGText::~TGText()
{
    TCallGuard guard;
    // Leaves the list first, so that loops over the running texts started by the callbacks below
    // no longer find it.
    s_vRunningTexts.erase(std::remove(s_vRunningTexts.begin(), s_vRunningTexts.end(), this),
                          s_vRunningTexts.end());
    // This forgets the owner, so the same call at the end of ClearText tells nobody a second time.
    NotifyOwnerTextFinished();
    ClearText();
    // The record goes last, since ClearText still reads TextActive and may clear TextOwner in it.
    Remove();
}

// Works in percent from the middle, truncated before and after scaling. With x 700, scrollX 100
// and width 800, s is 600 and unit 4, which gives 50 percent and balance 4. Up to 12 percent off
// the middle the result is 0, as 12 * 0.08 is 0.96.
int TGText::SpeechBalance(int x, int scrollX, int visibleWidth)
{
    if (visibleWidth <= 0)
        return 0;
    const float unit = static_cast<float>(visibleWidth) / 200.0f;
    // Widened before the subtraction so it cannot overflow; a speaker outside the view counts as
    // standing at the nearer edge.
    const int64_t s = std::clamp<int64_t>(int64_t{x} - scrollX, 0, visibleWidth);
    return static_cast<int>(static_cast<int>(static_cast<float>(s) / unit - 100.0f) * 0.08);
}

void TGText::SetTextIntern(TGCharacter* speaker, const TQuorvellanObject& owner, TextAlignmentEnum alignment,
                           const TQuorvellanObject& font, const wxPoint& position, bool background)
{
    int balance = 0;
    if (speaker)
    {
        // A speaker's text gets no position here; CalculateTextPos sets it when the text is drawn.
        SetLink(Fld::TextFont, speaker->GetLink(Fld::CharacterFont), true);
        if (g_pGameControl)
        {
            const THScene& scene = g_pGameControl->GetScene();
            balance = SpeechBalance(speaker->GetPosition().x, scene.GetScrollPos().x, scene.GetVisibleSize().x);
        }
    }
    else
    {
        if (font.IsEmpty())
            ClearLink(Fld::TextFont, true);
        else
            SetLink(Fld::TextFont, font, true);
        SetValue(Fld::TextPosition, position, eSendEventOnChange);
    }

    const TQuorvellanObject game = GameRecord(*this);
    // The general output mode serves characters and texts without an owner; an owner from another
    // table switches to the object mode.
    int mode = game.GetInt(Fld::GameTextOutput);
    if (!owner.IsEmpty() && owner.GetId().GetTableId() != eCharacters)
        mode = game.GetInt(Fld::GameObjectTextOutput);
    // Mode and balance must be known by now, because the base class starts the text with them.
    TSText::SetTextIntern(static_cast<TextOutputEnum>(mode), balance);

    m_stopped = false;
    SetValue(Fld::TextBackground, background, eSendEventOnChange);
    SetValue(Fld::TextAlignment, static_cast<int>(alignment), eSendEventOnChange);

    m_pSpeaker = speaker;
    // The speaker goes before the owner, and Load later finds the speaker again through this link.
    if (speaker)
        SetLink(Fld::TextOwner, *speaker, true);
    else if (!owner.IsEmpty())
        SetLink(Fld::TextOwner, owner, true);
    else
        ClearLink(Fld::TextOwner, true);

    if (!IsActive())
        return;
    TextStarted();
    // A callback may have ended the text and forgotten the speaker.
    if (m_pSpeaker && IsActive() && !(m_pSpeaker->IsWalking() && GetBool(Fld::TextBackground)))
    {
        // A speaker walking during a background text keeps walking and gets no talk animation; in
        // the other cases it stops and talks.
        m_pSpeaker->StopWalking(false);
        m_pSpeaker->StartTalkAnim();
    }
}

// --- owner ---

void TGText::NotifyOwnerTextFinished()
{
    TTextOwner* owner = m_pOwner;
    // Cleared before the call, so an owner that clears or disposes the text from TextFinished is
    // not told again.
    m_pOwner = nullptr;
    if (owner)
        owner->TextFinished(this);
}

// --- the text's run ---

void TGText::ClearText()
{
    TCallGuard guard;
    // The event goes out while the speaker and the owner are still set, so its handler can use
    // them.
    if (IsActive())
        TextStopped();
    TSText::ClearText();
    if (TGCharacter* speaker = m_pSpeaker)
    {
        // Forgotten before StopTalkAnim, so a callback that comes back into ClearText finds no
        // speaker to stop.
        m_pSpeaker = nullptr;
        // Not while the game control goes and its animations are gone.
        if (!g_pGameControl || !g_pGameControl->IsClearingAnimations())
            speaker->StopTalkAnim();
        // Only a text with a speaker drops this link here; the link to an object owner stays in
        // the record.
        ClearLink(Fld::TextOwner, true);
    }
    NotifyOwnerTextFinished();
}

void TGText::CalculateRestText()
{
    TCallGuard guard;
    TSText::CalculateRestText();
    // An empty part is not split and leaves the former lines in place, so Draw asks ShowsText
    // first.
    m_positioned = false;
    if (!GetStr(Fld::TextCurrentText).empty())
        SplitText();
}

void TGText::CalculateCurrentText()
{
    // A stopped text's part waits for the stop to end.
    if (m_stopped)
        return;
    TCallGuard guard;
    TSText::CalculateCurrentText();
}

// Has no test of m_stopped, so it moves a stopped text on as well.
void TGText::SkipCurrentText()
{
    TCallGuard guard;
    TSText::SkipCurrentText();
}

void TGText::SplitText()
{
    m_lines.clear();
    m_lineWidths.clear();
    m_layout.Clear();
    TFontManager* fonts = Fonts();
    if (!fonts)
        return;
    // Line breaking and measuring take no font argument, so the text's font must be made current
    // before them.
    fonts->SetCurrentFont(GetLink(Fld::TextFont));
    wxString text = GetStr(Fld::TextCurrentText);
    text.Replace("<br/>", "\n");
    fonts->PerformAutoLineBreak(text, m_lines);
    for (const wxString& line : m_lines)
    {
        wxPoint size(0, 0);
        fonts->GetTextDimension(line, size);
        // One width per line in the same order, as LayOutLines takes both lists together.
        m_lineWidths.push_back(size.x);
    }
    fonts->LayOutLines(m_lines, m_lineWidths, true, m_layout);
}

bool TGText::ShowsText() const
{
    if (IsEmpty())
        return false;
    const TCharHolder* text = TData::GetRefString(GetValue(Fld::TextCurrentText, eTypeData::String));
    return text && text->IsOk();
}

bool TGText::KeepLayoutCurrent()
{
    TFontManager* fonts = Fonts();
    if (!fonts)
        return false;
    fonts->SetCurrentFont(GetLink(Fld::TextFont));
    // Without the font there is nothing to lay out (and nothing printed).
    // A text laid out anew is placed anew.
    if (fonts->GetCurrentFont() && !fonts->IsLaidOut(m_layout))
    {
        SplitText();
        m_positioned = false;
    }
    // True says only that there is a font manager; the font may still be missing, so
    // CalculateTextPos asks for it separately.
    return true;
}

// For a sprite at (100, 200) of 50 x 100 and a block of 80 x 20, y is 180 and x is 100 + 25 - 40 =
// 85. With the sprite at y 10 there is no room above: in an area 800 wide starting at 0, 100 is
// free on the left and 650 on the right, so the block goes to (149, 10).
wxPoint TGText::PlaceNextTo(const wxRect& sprite, const wxSize& size, const wxRect& area)
{
    const int64_t W = size.x;
    const int64_t H = size.y;
    int64_t y = int64_t{sprite.y} - H;
    int64_t x = 0;
    if (y >= 0)
    {
        x = int64_t{sprite.x} + (sprite.width >> 1) - (W >> 1);
    }
    else
    {
        y = sprite.y;
        const int64_t roomLeft = int64_t{sprite.x} - area.x;
        const int64_t roomRight = (int64_t{area.x} + area.width) - (int64_t{sprite.x} + sprite.width);
        x = roomLeft <= roomRight ? int64_t{sprite.x} + sprite.width - 1 : int64_t{sprite.x} - W;
    }
    // Into the area; a block larger than the area starts at its edge.
    const auto clamp = [](int64_t value, int64_t extent, int64_t start, int64_t length) {
        if (value < start)
            return start;
        if (value + extent - 1 > start + length - 1)
            value = std::max(start, start + length - 1 - extent);
        return value;
    };
    x = clamp(x, W, area.x, area.width);
    y = clamp(y, H, area.y, area.height);
    return wxPoint(static_cast<int>(x), static_cast<int>(y));
}

void TGText::CalculateTextPos()
{
    TCallGuard guard;
    // A hook that placed the text returns before m_positioned is set, so while that flag is false
    // each Draw asks the hook again.
    if (!HookFunctionSetTextPosition.empty() && LuaExecuteHookFunction(HookFunctionSetTextPosition, this))
        return;
    if (!m_pSpeaker || !g_pGameControl)
        return;
    // Set before KeepLayoutCurrent, which clears it after a new layout so that the next Draw
    // places the text once more.
    m_positioned = true;
    const wxRect sprite = m_pSpeaker->GetCurrentSpriteRect();
    wxPoint size(0, 0);
    if (KeepLayoutCurrent() && Fonts()->GetCurrentFont())
        size = m_layout.GetSize();
    const THScene& scene = g_pGameControl->GetScene();
    const wxRect area = GetBool(Fld::TextBackground)
                            ? scene.GetWorktopArea()
                            : wxRect(scene.GetScrollPos(), scene.GetVisibleSize());
    const wxPoint corner = PlaceNextTo(sprite, wxSize(size.x, size.y), area);
    // Stores the middle of the top edge: a corner at x 85 and a width of 80 give 125.
    SetValue(Fld::TextPosition, wxPoint(corner.x + (size.x >> 1), corner.y), eSendEventOnChange);
}

void TGText::Draw(float alpha)
{
    TCallGuard guard;
    if (m_stopped)
        return;
    TFontManager* fonts = Fonts();
    if (!fonts)
        return;
    if (!ShowsText())
        return;
    // Comes before the test of m_positioned, which a new layout resets.
    KeepLayoutCurrent();
    if (m_pSpeaker)
    {
        if (!g_pGameControl ||
            m_pSpeaker->GetLink(Fld::CharacterScene) != static_cast<const TQuorvellanObject&>(g_pGameControl->GetScene()))
            return;
        // A walking speaker's text follows it at each draw; beside a standing one the position is
        // kept.
        if (m_pSpeaker->IsWalking() || !m_positioned)
            CalculateTextPos();
        // The hook may have ended the text.
        if (!m_pSpeaker)
            return;
        alpha = m_pSpeaker->GetAlpha();
    }
    else
    {
        // Without a speaker this only runs the hook; otherwise the stored TextPosition stays.
        CalculateTextPos();
    }
    // Checked again because the hook may have changed the text or the current font.
    if (!ShowsText() || !KeepLayoutCurrent())
        return;
    fonts->PrintLayout(m_layout, static_cast<TextAlignmentEnum>(GetInt(Fld::TextAlignment)),
                       GetPoint(Fld::TextPosition), alpha);
}

void TGText::TextStarted()
{
    if (!EventHandlerTextStarted.empty())
        LuaExecuteEventHandler(EventHandlerTextStarted, this);
}

void TGText::TextStopped()
{
    if (!EventHandlerTextStopped.empty())
        LuaExecuteEventHandler(EventHandlerTextStopped, this);
}

// --- menus ---

void TGText::StopRunningTexts()
{
    for (TGText* text : s_vRunningTexts)
        text->m_stopped = true;
    s_stopTime.SetTime();
}

void TGText::RestartTalk()
{
    if (m_pSpeaker && !m_pSpeaker->IsWalking())
        m_pSpeaker->StartTalkAnim();
}

void TGText::ContinueStoppedTexts()
{
    // Keeps texts disposed by callbacks allocated until the loop ends, so the copied pointers can
    // still be read.
    TCallGuard guard;
    // A copy: an animation's callbacks may start or end texts.
    const std::vector<TGText*> texts = s_vRunningTexts;
    for (TGText* text : texts)
    {
        if (text->m_stopped &&
            std::find(s_vRunningTexts.begin(), s_vRunningTexts.end(), text) != s_vRunningTexts.end())
            text->ContinueStoppedText();
    }
}

void TGText::ContinueStoppedText()
{
    TCallGuard guard;
    // Done while m_stopped is still set, so callbacks of the animation can neither draw this text
    // nor move it to its next part.
    RestartTalk();
    m_stopped = false;
    // Takes the stop out of the part's time: a timer at 8000 after a stop of 5000 goes back to
    // 3000.
    GetPartTimer().AdjustTimer(static_cast<long>(s_stopTime.GetTime()));
}

void TGText::RestartTalkAnimations(const TQuorvellanObject& scene)
{
    TCallGuard guard;
    const std::vector<TGText*> texts = s_vRunningTexts;
    for (TGText* text : texts)
    {
        if (std::find(s_vRunningTexts.begin(), s_vRunningTexts.end(), text) == s_vRunningTexts.end())
            continue;
        if (text->m_pSpeaker && text->m_pSpeaker->GetLink(Fld::CharacterScene) == scene)
            text->RestartTalk();
    }
}

// --- savegames ---

void TGText::Save()
{
    int64_t elapsed = GetPartTimer().GetTime();
    // The part timer runs on during a stop, so the stop is subtracted: 8000 - 5000 saves 3000.
    if (m_stopped)
        elapsed -= s_stopTime.GetTime();
    SetValue(Fld::TextTimeElapsed, static_cast<int>(std::clamp<int64_t>(elapsed, 0, INT32_MAX)), eSendEventOnChange);
}

void TGText::Load()
{
    m_stopped = false;
    m_positioned = false;
    const int elapsed = std::max(0, GetInt(Fld::TextTimeElapsed));
    GetPartTimer().SetTime();
    // A negative adjustment makes the restarted timer show the saved time already elapsed.
    GetPartTimer().AdjustTimer(-static_cast<long>(elapsed));
    const TQuorvellanObject owner = GetLink(Fld::TextOwner);
    // Only an owner from the characters table becomes the speaker; other texts are drawn at their
    // stored position.
    m_pSpeaker = g_pGameControl && !owner.IsEmpty() && owner.GetId().GetTableId() == eCharacters
                     ? g_pGameControl->GetCharacterPointerEx(owner)
                     : nullptr;
    // Lines and layout are not in the record and have to be built anew.
    SplitText();
}
