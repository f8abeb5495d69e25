// The player's scripted input for end-to-end tests (QV_TEST_INPUT).
//
// A file of lines keyed by the number of the game frame they belong to
// (frame 1 is the first game frame after the loading screen):
//
//   # a comment; blank lines are skipped
//   3 move 120 200          the mouse moves to game point (120, 200)
//   4 down 120 200 [right]  the button goes down there (left unless "right")
//   5 up 120 200 [right]    the button comes up there
//   6 click 300 240 [right] move, down and up in one frame: a click
//   7 key Escape            a key press and release by its SDL key name; a
//                           printable key ("a", "Space") also types its
//                           character, as a keyboard does
//   7 key Tab+ctrl          the same with Ctrl (or "+alt") held: the key
//                           events carry the modifier and nothing is typed
//   8 text hello            typed text only (no key code), of any length:
//                           as many text events as it takes
//   9 snapshot over-door    after frame 9 is drawn: its picture as
//                           <folder>/over-door.png
//   9 dump state            after frame 9: the game database's text form
//                           (DumpDatabase) as <folder>/state.txt
//  10 save 7                after frame 10: the game is saved into bookmark
//                           7 (-1: the savegame menu's selected slot); the
//                           outcome is printed ("save 7: ok" or "failed")
//  11 load 7                after frame 11: bookmark 7 is loaded (-1: the
//                           selected slot), printed in the same way
//  12 fade door-black       the next scene transition after frame 12 that
//                           fades to black (or closes the iris): its black
//                           picture, as <folder>/door-black.png
//
// <folder> is QV_TEST_SNAPSHOT's folder, else the folder the player was
// started in (both taken before the game's folder becomes the working
// directory); the
// path of each file written is printed on standard output ("snapshot: <path>",
// "dump: <path>"). Points are game coordinates: they are mapped onto window
// pixels of the displayed area, so that the events take the frame loop's way
// of real input (SDL_PushEvent before the frame drains its queue). While a
// script runs it owns the mouse: the window system's pointer events (the
// pointer entering the mapped window, arriving frames late on a loaded
// machine) are dropped, so they cannot move the cursor off a scripted
// point. Lines of
// one frame keep their order. A line that does not parse makes the whole
// file bad: the player logs the line and exits with code 255 before it
// starts.
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <SDL_events.h>

#include <cstddef>
#include <vector>

class TTestInput
{
public:
    enum TKind
    {
        eMove,
        eDown,
        eUp,
        eClick,
        eKey,
        eText,
        eSnapshot,
        eDump,
        eSave,
        eLoad,
        eFade
    };
    struct TLine
    {
        long frame = 0;
        TKind kind = eMove;
        wxPoint point{0, 0};
        bool right = false;
        SDL_Keycode key = SDLK_UNKNOWN;
        // The modifiers held with the key (KMOD_LCTRL, KMOD_LALT).
        Uint16 modifiers = KMOD_NONE;
        // The typed text, or the file name of a snapshot, dump or fade.
        wxString text;
        // The slot of a save or load.
        long number = 0;
    };

    // Reads the lines of `text`. False, with `error` naming the first bad
    // line ("line <n>: <reason>"), when any line does not parse; the lines
    // read before are dropped then.
    bool Parse(const wxString& text, wxString& error);
    // Reads the file at `path` (UTF-8; a pipe too, read to its end); false
    // with `error` when it cannot be read, holds more than kMaxFileBytes or
    // does not parse.
    bool Load(const wxString& path, wxString& error);
    static constexpr size_t kMaxFileBytes = 16u << 20;

    const std::vector<TLine>& GetLines() const { return m_lines; }
    bool IsEmpty() const { return m_lines.empty(); }

    // The SDL events of frame `frame`, in line order; window pixels through
    // the displayed area `area` of a game of size `render`.
    std::vector<SDL_Event> EventsOf(long frame, const wxRect& area, const wxSize& render) const;
    // The snapshot, dump, save, load and fade lines of frame `frame`, in
    // line order.
    std::vector<TLine> OutputsOf(long frame) const;

    // The window pixel of game point `point`: the frame loop maps that pixel
    // back onto `point` (for a window at least as large as the game).
    static wxPoint ToWindow(const wxPoint& point, const wxRect& area, const wxSize& render);

    // The mouse id of the scripted mouse events (SDL's own mice count from
    // 0; SDL_TOUCH_MOUSEID is all ones).
    static constexpr Uint32 kMouseId = 0x7E57u;
    // True for a mouse event that does not come from the script: the frame
    // loop drops these while a script runs.
    static bool IsDeviceMouseEvent(const SDL_Event& event);

private:
    std::vector<TLine> m_lines;
};
