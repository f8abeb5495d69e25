// The mouse cursor.
//
// A game defines its cursors in the Cursors table, each with an active and
// an inactive animation. The cursor control loads every cursor once at game
// start (preloading both animations, which then loop endlessly), keeps one
// of them current and shows its active animation while the object under the
// mouse can be used, its inactive one otherwise. Buttons of the interfaces
// may be linked with a cursor, so that choosing a command selects its
// cursor. While the player carries an item (dragging it to use it on
// something) the item's picture replaces the cursor.
//
// The master control owns the one cursor control and draws it last in every
// frame; its paint-area active flag says whether the cursor is drawn at all
// (the game control clears it while the game hides the cursor). The cursor
// control owns the running cursor animation as a TAnimationOwner and gives
// it up before it goes, so no animation keeps a pointer to it.
#pragma once

#include "datastruct/id.h"
#include "datastruct/object.h"
#include "graphicslib/paintControl.h"
#include "qsplayer/objects/animationOwner.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TGAnimation;
class TGItem;

// One loaded cursor.
struct SCursor
{
    SCursor() = default;
    // Unloads both preloaded animations.
    ~SCursor();
    SCursor(const SCursor&) = delete;
    SCursor& operator=(const SCursor&) = delete;

    // The cursor's CursorActiveAnimation and CursorInactiveAnimation.
    TQuorvellanObject activeAnimation;
    TQuorvellanObject inactiveAnimation;
    // The active animation is the one shown.
    bool active = false;
    // Object numbers of the Buttons records linked with this cursor.
    std::vector<int32_t> linkedButtons;
    // The Cursors record.
    TId cursorId;
};

class TCursorControl : public TPaintControl, public TAnimationOwner
{
public:
    TCursorControl() = default;
    // Gives up the running animation, deletes the carried item, then every
    // cursor (unloading its animations).
    ~TCursorControl() override;
    TCursorControl(const TCursorControl&) = delete;
    TCursorControl& operator=(const TCursorControl&) = delete;

    // Draws the carried item centred on the cursor's position, or else the
    // running cursor animation there.
    void Draw() override;

    // --- as the owner of the cursor animation ---

    // Forgets the animation when it is the running cursor animation.
    void AnimationStopped(TGAnimation* animation) override;
    wxString GetOwnerName() const override { return "Cursor"; }
    TId GetOwnerId() const override { return TId(); }

    // --- cursors ---

    // Loads a Cursors record: nothing when one of that object number is
    // loaded; else both animations loop endlessly, are named after the
    // cursor (" (active)", " (inactive)") and preloaded, and no cursor is
    // current any more.
    void LoadCursor(const TQuorvellanObject& cursor);
    // The button (object number) selects the first loaded cursor of object
    // number `cursorNumber`; nothing when none is loaded.
    void LinkButtonCursor(int cursorNumber, int buttonNumber);
    // Makes a cursor current and starts its active or inactive animation:
    // with `byCursor` the cursor of object number `number`, otherwise the
    // first cursor linked with the button of that number. When none is
    // found no cursor is current and the running animation stays drawn.
    void SetCursor(bool active, int number, bool byCursor);
    // The same, keeping the current cursor's state (inactive without one).
    void SetCursor(int number, bool byCursor);
    // Switch the current cursor to its active (inactive) animation; nothing
    // without a current cursor or when it shows that one already.
    void SetActiveCursor();
    void SetInactiveCursor();
    // The current cursor's state; false when none is current.
    bool IsCursorActive() const;

    // --- position ---

    // Where the cursor is drawn, in window coordinates (the game control
    // sets it on every mouse move).
    void SetCursorPosition(int x, int y) { m_position = wxPoint(x, y); }
    const wxPoint& GetCursorPosition() const { return m_position; }
    // Where a text next to the cursor starts: right of the carried item, or
    // right of the cursor picture's hot spot, at the cursor's height.
    wxPoint GetPositionNextToCursor() const;

    // --- the carried item ---

    // The cursor carries the item (an empty handle: none).
    void SetMoveObject(const TQuorvellanObject& item);
    // The cursor stops carrying an item and shows the current cursor as the
    // object under the mouse asks (active over a detectable object).
    void ReleaseMoveObject();
    bool IsActiveMoveObject() const { return m_pMoveObject != nullptr; }
    // The carried item's record; empty while none is carried.
    TQuorvellanObject GetMoveObject() const;

    // --- for tests and listings ---

    size_t GetCursorCount() const { return m_cursors.size(); }
    const SCursor* GetCursorAt(size_t index) const { return index < m_cursors.size() ? m_cursors[index] : nullptr; }
    // The current cursor; null when none.
    const SCursor* GetCurrentCursor() const;
    TGAnimation* GetAnimation() const { return m_pAnimation; }
    TGItem* GetMoveItem() const { return m_pMoveObject; }

private:
    static constexpr size_t kNoCursor = static_cast<size_t>(-1);

    // The shared part of SetActiveCursor and SetInactiveCursor.
    void SwitchCurrentCursor(bool active);
    // Starts the current cursor's animation of that state.
    void StartCurrentAnimation(bool active);

    std::vector<SCursor*> m_cursors;
    size_t m_current = kNoCursor;
    wxPoint m_position{0, 0};
    TGAnimation* m_pAnimation = nullptr;
    TGItem* m_pMoveObject = nullptr;
};
