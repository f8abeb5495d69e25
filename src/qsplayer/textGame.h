// A text shown in the running game, as far as the objects that show a text
// need it: the owner to tell when the text ends, the per-frame advance and
// the drawing. For now a text shows nothing: it never advances, draws
// nothing and ends only when its owner is told by NotifyOwnerTextFinished.
#pragma once

#include "datastruct/object.h"
#include "qsplayer/textOwner.h"

class TGText
{
public:
    TGText() = default;
    virtual ~TGText() = default;
    TGText(const TGText&) = delete;
    TGText& operator=(const TGText&) = delete;

    void SetOwner(TTextOwner* owner) { m_pOwner = owner; }
    TTextOwner* GetOwner() const { return m_pOwner; }
    // Forgets the owner when it is `owner` (an owner that goes away).
    void DetachOwner(TTextOwner* owner)
    {
        if (m_pOwner == owner)
            m_pOwner = nullptr;
    }
    // Tells the owner that the text ended and forgets it.
    void NotifyOwnerTextFinished()
    {
        TTextOwner* owner = m_pOwner;
        m_pOwner = nullptr;
        if (owner)
            owner->TextFinished(this);
    }
    // Once per frame: moves on to the text's next part (nothing yet).
    void CalculateCurrentText() {}
    // Draws the text's current part (nothing yet).
    void Draw(float /*alpha*/) {}

    // A menu stops the running texts and leaving it continues them; a new
    // scene restarts the talk animations of its texts (no text runs yet).
    static void StopRunningTexts() {}
    static void ContinueStoppedTexts() {}
    static void RestartTalkAnimations(const TQuorvellanObject& /*scene*/) {}

private:
    TTextOwner* m_pOwner = nullptr;
};
