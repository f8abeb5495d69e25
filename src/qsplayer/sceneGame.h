// The running scene: the scene's own paint area (worktop, scrolling) and
// the drawing of its objects. For now an empty paint area that draws
// nothing, so a loaded game shows a black picture.
#pragma once

#include "graphicslib/paintControl.h"

#include <wx/gdicmn.h>

class TManagedObject;
class TQuorvellanObject;

class TGScene : public TPaintControl
{
public:
    TGScene() = default;
    ~TGScene() override = default;

    // The scene action areas of the game: made when the game starts,
    // cleared when the game control goes.
    static void InitActionAreas() {}
    static void ClearActionAreas() {}

    // True while the scene fades out towards a new scene: the scene change
    // sets it for the time of its fade (nothing sets it yet).
    bool FadingToNewScene() const { return m_fadingToNewScene; }
    void SetFadingToNewScene(bool fading) { m_fadingToNewScene = fading; }
    // Whether the running scene is a menu (none yet).
    bool IsMenu() const { return false; }
    // The scroll position the next scene set-up starts at; (-1,-1) lets it
    // choose.
    static void SetNextStartScrollPos(const wxPoint& position) { s_nextStartScrollPos = position; }
    static const wxPoint& GetNextStartScrollPos() { return s_nextStartScrollPos; }
    // The brightness every scene object is tinted with (1.0: no tint).
    float GetBrightness() const { return m_brightness; }
    void SetBrightness(float brightness) { m_brightness = brightness; }
    // The opacity of the objects' snoop animations (none shown yet).
    float GetSnoopAnimAlpha() const { return m_snoopAnimAlpha; }
    // The scene's run-time object for a record (none yet).
    TManagedObject* GetObject(const TQuorvellanObject&) const { return nullptr; }

private:
    bool m_fadingToNewScene = false;
    float m_brightness = 1.0f;
    float m_snoopAnimAlpha = 0.0f;
    static inline wxPoint s_nextStartScrollPos{-1, -1};
};
