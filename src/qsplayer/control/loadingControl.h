// The loading screen: a background picture centred in the game area, a
// status bar that fills (or a cover that shrinks away) as the game database
// loads, and optionally looping music.
//
// The game control fills an SLoadingScreen from the game's first Loadings
// record; the master control keeps it, sets the screen size and hands it to
// its TLoadingControl when loading starts. Every progress report of the
// database loader updates the bar and draws one loading frame; the game
// control ends the control (stopping the music) and deletes it once the
// game is built.
#pragma once

#include "baselib/sprite.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>

class TSoundInterface;

// The description of a loading screen.
struct SLoadingScreen
{
    // The loading picture (its path is what is used).
    TSprite background;
    // The status-bar picture (its path is what is used).
    TSprite statusBar;
    // True: the bar grows from nothing to its full width; false: the bar is
    // a cover that shrinks away from the left as loading progresses.
    bool grow = true;
    // Played looping as background music while loading; empty for none.
    wxFileName music;
    // The status bar's place relative to the background's top-left corner.
    wxPoint barOffset{0, 0};
    // The area the background is centred in (the game's resolution).
    wxSize screenSize{0, 0};
};

class TLoadingControl : public TPaintControl
{
public:
    TLoadingControl();
    ~TLoadingControl() override;
    TLoadingControl(const TLoadingControl&) = delete;
    TLoadingControl& operator=(const TLoadingControl&) = delete;

    // Loads both pictures, centres the background in the screen size, puts
    // the bar at its offset from the background and starts the music (when
    // a sound manager is given and the record names one).
    void Init(SLoadingScreen& screen, TSoundInterface* soundManager);
    // Sets the bar for `done` of `total` steps. A total of 0 or less is
    // ignored (the bar stays); done is clamped to 0..total.
    void UpdateStatus(int done, int total);
    // Draws the background, then the visible part of the bar.
    void Draw() override;
    // Stops the loading music (when a sound manager is given and music was
    // started).
    void EndLoading(TSoundInterface* soundManager);

    // --- what the loading screen shows, for the game control and tests ---

    const wxRect& GetBarRect() const { return m_barRect; }
    const wxRect& GetSourceRect() const { return m_sourceRect; }
    const wxPoint& GetBarPosition() const { return m_barPosition; }
    const TPictureIO& GetBarPicture() const { return m_barPicture; }
    const TPictureIO& GetBackgroundPicture() const { return m_backgroundPicture; }
    const wxFileName& GetMusic() const { return m_music; }

private:
    // x, y: the bar offset; width, height: the size of the bar picture.
    wxRect m_barRect{0, 0, 0, 0};
    // The part of the bar picture that is drawn: (0, 0, visible width,
    // picture height).
    wxRect m_sourceRect{0, 0, 0, 0};
    // Where the bar picture sits at the start: background position plus
    // bar offset.
    wxPoint m_barPosition{0, 0};
    bool m_grow = true;
    TPictureIO m_barPicture;
    TPictureIO m_backgroundPicture;
    wxFileName m_music;
};
