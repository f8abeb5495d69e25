// Test records of frame animations: pictures written by the test, 100 ms a
// frame, one loop, normal order.
#pragma once

#include "datastruct/object.h"
#include "qstables/animation.h"
#include "qstables/fieldNumbers.h"

#include <wx/filename.h>

#include <vector>

namespace animationrecord
{
// Gives `data` the first `pictures` of `files` as frames of 100 ms, one
// loop, in normal order, without individual pauses.
inline void Fill(TQuorvellanObject& data, const std::vector<wxFileName>& files, int pictures)
{
    std::vector<TSprite> sprites;
    for (int i = 0; i < pictures; ++i)
    {
        TSprite sprite(files[static_cast<size_t>(i)]);
        sprite.SetTransparency(eTransparencyNone, 0);
        sprites.push_back(sprite);
    }
    data.SetValue(Fld::AnimationSprites, sprites, eSendEventNever);
    data.SetValue(Fld::AnimationPause, 100, eSendEventNever);
    data.SetValue(Fld::AnimationNumberOfLoops, 1, eSendEventNever);
    data.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayNormal), eSendEventNever);
    data.SetValue(Fld::AnimationLoopRandom, false, eSendEventNever);
    data.SetValue(Fld::AnimationUseIndividualPause, false, eSendEventNever);
}
} // namespace animationrecord
