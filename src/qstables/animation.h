#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// The order in which an animation shows its frames (AnimationReplay).
enum TAnimationReplayEnum : int
{
    eReplayNormal = 0,
    eReplayReverse = 1,
    eReplayRandom = 2
};

// An Animations record: the frames and play settings of an animation.
class TTAnimation : public TQuorvellanObject
{
public:
    // An empty handle.
    TTAnimation() = default;
    // A handle on the same record as `object`.
    explicit TTAnimation(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTAnimation(const TTAnimation& other) = default;
    TTAnimation& operator=(const TTAnimation& other) = default;
    ~TTAnimation() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: position (0,0), pause 20 ms, one pass, frames
    // forward.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // Sets the mirrored flag of every frame (nothing else of the frames);
    // handlers hear of it only when a flag changed.
    void SetMirrored(bool mirrored);
    // True when the animation belongs to an outfit whose model path names a
    // file: it takes its frames from the 3D model, not from its sprites.
    static bool IsModelAnimation(const TQuorvellanObject& animation);

    static TTypeGroup typeGroup;
};
