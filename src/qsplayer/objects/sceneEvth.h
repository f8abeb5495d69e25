// The scene with its change handler: the one scene object of the game
// control. It listens to exactly the Scenes record it shows, so that a
// script, the console or an action part that writes a field of the running
// scene (music, volume, brightness, light map, scroll area, way system)
// sees the effect at once.
#pragma once

#include "datastruct/datagrp.h"
#include "qsplayer/objects/sceneGame.h"

class THScene : public TGScene, public TEventHandlerInterface
{
public:
    // No scene is current yet: nothing is listened to.
    THScene() = default;
    ~THScene() override;

    // Each moves the listening to the new scene, then switches.
    void ShowScene(const TQuorvellanObject& scene, bool fade) override;
    void ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& object, bool fade,
                     int direction) override;
    void ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& scene, bool fade,
                     const wxPoint& point, int direction) override;

    // A changed field of the running scene's record.
    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;

private:
    void MoveRegistration(const TQuorvellanObject& scene);
};
