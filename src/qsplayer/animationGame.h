// The running animations of the game. For now there are none.
#pragma once

class TGAnimation
{
public:
    // Stops and deletes every running animation.
    static void ClearAnimations() {}
};
