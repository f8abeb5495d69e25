// The scene with its change handler: the one scene object of the game
// control, which follows the game record's current scene.
#pragma once

#include "qsplayer/sceneGame.h"

class THScene : public TGScene
{
public:
    THScene() = default;
    ~THScene() override = default;
};
