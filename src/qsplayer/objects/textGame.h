// A text shown in the running game: a line a character says (the current
// text or a background text) or a text at an object or a fixed place.
//
// TGText builds on the displayed-text state (TSText: the ActiveTexts record,
// the parts cut at pause tags, their timing and the speech) and adds what the
// screen needs: the speaker, the owner told when the text ends, the lines of
// the part shown and their widths, the speech's stereo balance by the
// speaker's place in the view, the position above or beside the speaker, the
// drawing, the Lua events "textStarted" and "textStopped" and the hook
// "setTextPosition", stopping and continuing every text while a menu is
// shown, and saving and restoring the part's elapsed time.
//
// Callbacks (the owner's TextFinished, the Lua events and hook, the
// speaker's animations) may start, clear or delete texts. Texts are
// therefore deleted through Dispose: while any text operation runs (a
// TCallGuard lives), a disposed text is only queued and is deleted when the
// outermost guard ends, so that no text is freed under a running operation.
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "qscommon/cfont.h"
#include "qsplayer/objects/textOwner.h"
#include "qstables/fieldNumbers.h"
#include "qstables/text.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <list>
#include <vector>

class TGCharacter;

class TGText : public TSText
{
public:
    // Shows `text` on the new ActiveTexts record `active`: with a speaker in
    // its font above or beside it (speech balanced by its place in the
    // view), else in `font` at `position`. `owner` is the record the text
    // belongs to (its run-time object is set later with SetOwner);
    // `background` keeps the text inside the scene's worktop area;
    // `speechTiming` makes the last part end by itself.
    TGText(const TQuorvellanObject& active, const TQuorvellanObject& text, TGCharacter* speaker,
           const TQuorvellanObject& owner, TextAlignmentEnum alignment, const TQuorvellanObject& font,
           const wxPoint& position, bool background, bool speechTiming);
    // A text restored from a savegame's ActiveTexts record; Load must
    // follow.
    TGText(const TQuorvellanObject& active, const TQuorvellanObject& text, bool speechTiming = true);
    // Leaves the running texts, tells the owner (once), ends the display
    // and removes the ActiveTexts record.
    ~TGText() override;
    TGText(const TGText&) = delete;
    TGText& operator=(const TGText&) = delete;

    using TSText::SetTextIntern;

    // --- owner ---

    // An owner the text had before is told first (it forgets the text), so
    // no owner keeps a text that no longer names it.
    void SetOwner(TTextOwner* owner)
    {
        TTextOwner* previous = m_pOwner;
        m_pOwner = owner;
        if (previous && previous != owner)
            previous->TextFinished(this);
    }
    TTextOwner* GetOwner() const { return m_pOwner; }
    // Forgets the owner when it is `owner` (an owner that goes away).
    void DetachOwner(TTextOwner* owner)
    {
        if (m_pOwner == owner)
            m_pOwner = nullptr;
    }
    // Forgets the owner, then tells it that the text ended.
    void NotifyOwnerTextFinished();

    // --- the text's run ---

    // Ends the display: "textStopped" (when active), the speech stops, the
    // speaker stops talking and is forgotten, the owner is told.
    void ClearText() override;
    // The next part; its lines are split and it is placed anew.
    void CalculateRestText() override;
    // Once a frame: the next part when the current one is over; nothing
    // while the text is stopped.
    void CalculateCurrentText();
    // The next part at once.
    void SkipCurrentText();
    // The lines and their widths of the part shown, in the text's font, and
    // their layout, which the draws use until the part, the text's font or
    // that font's spacing or line break changes.
    void SplitText();
    // Places the text next to its speaker (TextPosition, the top centre of
    // the text block), unless the "setTextPosition" hook placed it.
    void CalculateTextPos();
    // Draws the part shown (nothing while stopped); a speaker's text only
    // on the speaker's scene and with the speaker's opacity.
    void Draw(float alpha);

    TGCharacter* GetSpeaker() const { return m_pSpeaker; }
    const std::list<wxString>& GetLines() const { return m_lines; }
    const std::vector<int>& GetLineWidths() const { return m_lineWidths; }
    bool IsStopped() const { return m_stopped; }
    bool IsPositioned() const { return m_positioned; }
    bool IsActive() const { return GetBool(Fld::TextActive); }

    // The Lua handlers, with the ActiveTexts record, when registered.
    void TextStarted();
    void TextStopped();

    // --- menus ---

    // Every running text stops (not drawn, its timer held) and the stop
    // stopwatch restarts.
    static void StopRunningTexts();
    // Every stopped text goes on without counting the stop; its speaker,
    // when standing, talks again.
    static void ContinueStoppedTexts();
    // This text goes on as ContinueStoppedTexts does, stopped or not.
    void ContinueStoppedText();
    // The speakers of the running texts that stand on `scene` talk again.
    static void RestartTalkAnimations(const TQuorvellanObject& scene);

    // --- savegames ---

    // TextTimeElapsed := the part's elapsed time, without the current stop.
    void Save();
    // Restores the part timer from TextTimeElapsed (below 0 counts as 0),
    // the speaker from TextOwner, and the lines.
    void Load();

    // --- Lua names (empty: none) ---

    static void RegisterEventHandlerTextStarted(const wxString& name) { EventHandlerTextStarted = name; }
    static void RegisterEventHandlerTextStopped(const wxString& name) { EventHandlerTextStopped = name; }
    static void RegisterHookFunctionSetTextPosition(const wxString& name) { HookFunctionSetTextPosition = name; }
    static wxString EventHandlerTextStarted;
    static wxString EventHandlerTextStopped;
    static wxString HookFunctionSetTextPosition;

    // --- safe deletion ---

    // While one lives, disposed texts wait; the outermost one deletes them.
    class TCallGuard
    {
    public:
        TCallGuard() { ++s_callDepth; }
        ~TCallGuard();
        TCallGuard(const TCallGuard&) = delete;
        TCallGuard& operator=(const TCallGuard&) = delete;
    };
    // Deletes the text now, or when the outermost guard ends.
    static void Dispose(TGText* text);

    // Every existing text, in creation order.
    static std::vector<TGText*> s_vRunningTexts;
    // How long the current stop lasts.
    static TTimer s_stopTime;

    // The speech balance of a speaker at `x` in a view scrolled to
    // `scrollX` that shows `visibleWidth` pixels: -8 at the left edge, 0 in
    // the middle, 8 at the right edge; 0 for a view of no width.
    static int SpeechBalance(int x, int scrollX, int visibleWidth);
    // The top-left corner of a block of `size` placed above `sprite`
    // (centred), or beside it on the roomier side when there is no room
    // above, then clamped into `area` (a block larger than the area starts
    // at its left or top edge).
    static wxPoint PlaceNextTo(const wxRect& sprite, const wxSize& size, const wxRect& area);

private:
    void SetTextIntern(TGCharacter* speaker, const TQuorvellanObject& owner, TextAlignmentEnum alignment,
                       const TQuorvellanObject& font, const wxPoint& position, bool background);
    // The speaker talks again unless it walks.
    void RestartTalk();
    // Whether the part shown holds any text (without decoding it).
    bool ShowsText() const;
    // Makes the text's font current and splits the part again when the
    // layout is not that font's as it is now; false without the font
    // manager.
    bool KeepLayoutCurrent();

    std::list<wxString> m_lines;
    std::vector<int> m_lineWidths;
    TTextLayout m_layout;
    bool m_stopped = false;
    bool m_positioned = false;
    TGCharacter* m_pSpeaker = nullptr;
    TTextOwner* m_pOwner = nullptr;

    static int s_callDepth;
    static std::vector<TGText*> s_disposed;
};
