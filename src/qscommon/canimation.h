// TCAnimation: the frame clock of one playing animation.
//
// Once per game frame it decides which picture of an Animations record is
// current, for how long, in which order and where it is drawn: forward,
// backward or random order over a 1-based frame range, one pause for all
// frames or one per frame, a number of loops or endless play, a random wait
// before each loop, scaling and mirroring around the animation's centre.
//
// The instance is the handle on its ActiveAnimations record (the base
// TSAnimation), which holds everything a savegame restores; besides it keeps
// the data record and what can be rebuilt: the pictures, the current picture
// and the frame timer. Deleting the instance removes the active record.
//
// An animation of an outfit with a model file has no pictures; it holds a
// model animation taken through the model hooks (modelAnimationHooks.h), is
// never advanced and never finishes by itself.
//
// Frame numbers (AnimationFirstFrame, AnimationLastFrame) count from 1 and
// are outside input: a script or savegame may write any value silently. All
// range arithmetic is done in 64 bits and a stored index is saturated to the
// int range, so no value reaches an overflow or a modulo by zero.
#pragma once

#include "baselib/utils.h"
#include "qstables/activeAnimation.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class TPictureIO;

namespace modellib
{
class ModelAnimation;
}

class TCAnimation : public TSAnimation
{
public:
    // Built on the active record and the data record it plays; stopped until
    // Start. The active record takes the data record's name.
    TCAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data);
    // Deletes the pictures, gives a model animation back and removes the
    // active record from the database.
    ~TCAnimation() override;
    TCAnimation(const TCAnimation&) = delete;
    TCAnimation& operator=(const TCAnimation&) = delete;

    // Resets the active record for a new run from the first frame.
    virtual void Start(bool reverse, short size);
    // True when the current picture will not be shown again, so its sprite
    // can go at once: a one-shot animation in normal or reverse order.
    virtual bool CanRemoveCurrentSprite() const;
    // Called after every selection of an index (nothing here).
    virtual void NextSpriteSelected() const;
    // AnimationLoops: loops still to play, the current one included; 0 endless.
    virtual int GetAnimationLoops() const;
    // Whether loop-random animations wait between loops (always here).
    virtual bool WaitBetweenLoops() const;

    // The frame step: once per game frame and once right after a start.
    void SetCurrentSprite();
    // The three parts of the frame step.
    void FirstSprite();
    void NextSprite();
    bool EofSprite() const;

    TPictureIO* GetCurrentSprite() const { return m_pCurrentSprite; }
    int GetCurrentSpriteIndex() const;
    bool IsSpriteIndexValid() const;
    int GetFrameCount() const { return static_cast<int>(m_pictures.size()); }
    const std::vector<TPictureIO*>& GetPictures() const { return m_pictures; }
    // Elapsed time of the current frame over its pause; 0 for a pause of 0
    // or less.
    float GetPauseCompletion() const;

    // AnimationCurrentPosition := position; AnimationSize := size unless -1.
    void SetPosition(const wxPoint& position, short size);
    // The top-left corner at which the current picture is drawn; (0, 0)
    // without one.
    wxPoint GetCurrentSpritePosition() const;

    bool IsFinished() const;
    bool IsWaiting() const;
    bool IsEndless() const;
    bool IsMoveAnimation() const;
    bool IsModelAnimation() const { return m_pModelAnimation != nullptr; }
    modellib::ModelAnimation* GetModelAnimation() const { return m_pModelAnimation; }
    const wxString& GetModelPath() const { return m_modelPath; }
    bool IsRandomOrder() const;
    bool IsLoopRandom() const;
    bool IsStopped() const { return m_stopped; }

    // Loads every picture that has no sprite yet.
    void RefreshSprites();
    // Every picture releases its sprite.
    void RemoveSprites();

    const TQuorvellanObject& GetDataObject() const { return m_dataObject; }
    TQuorvellanObject& GetDataObjectNonConst() { return m_dataObject; }

    // The pause of the frame at `index`: its sprite's own pause with
    // individual pauses (0 for an index outside the pictures), else the
    // data record's.
    int GetFramePause(int64_t index) const;

protected:
    // Begins the wait of a loop-random animation: 5000 to 19999 ms.
    void BeginRandomWait();
    // Stores an index computed in 64 bits, saturated to the int range, and
    // tells NextSpriteSelected; the stored index.
    int StoreIndex(int64_t index);
    // The frame step of an active animation; false when it finished.
    bool StepActive();
    // The parts of a step over a range read once: select the first or the
    // next index (stored), and whether `index` ends the loop.
    int64_t SelectFirst(int64_t lo, int64_t last, bool randomOrder);
    int64_t SelectNext(int64_t current, int64_t lo, int64_t last, bool randomOrder);
    bool EofAt(int64_t index, int64_t lo, int64_t last, bool randomOrder) const;
    // One step of an animation of a 3D outfit; false once it has ended.
    bool StepModel();
    // The frame range: lo (the smaller of first and last) and last.
    int64_t RangeLow() const;
    int64_t RangeLast() const;

    TQuorvellanObject m_dataObject;
    std::vector<TPictureIO*> m_pictures;
    TPictureIO* m_pCurrentSprite = nullptr;
    TPictureIO* m_pModelSprite = nullptr;
    modellib::ModelAnimation* m_pModelAnimation = nullptr;
    // An outfit animation played by a model (whether or not one was found).
    bool m_isModelAnimation = false;
    wxString m_modelPath;
    bool m_stopped = true;
    TTimer m_timer;
};
