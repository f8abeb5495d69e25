// The running scene: the scene's own paint area (worktop, scrolling) and
// the drawing of its objects. For now an empty paint area that draws
// nothing, so a loaded game shows a black picture.
#pragma once

#include "graphicslib/paintControl.h"

class TGScene : public TPaintControl
{
public:
    TGScene() = default;
    ~TGScene() override = default;

    // The scene action areas of the game: made when the game starts,
    // cleared when the game control goes.
    static void InitActionAreas() {}
    static void ClearActionAreas() {}
};
