// The running animations of the game. For now there are none: every
// operation is a stand-in that starts, finds and hides nothing.
#pragma once

class TManagedObject;
class TQuorvellanObject;

class TGAnimation
{
public:
    virtual ~TGAnimation() = default;

    // Stops and deletes every running animation.
    static void ClearAnimations() {}
    // True while the animation of the record runs.
    static bool AnimationIsRunning(const TQuorvellanObject&) { return false; }
    // Starts the animation of the record for `owner` (size in percent); the
    // running animation, or null when none starts.
    static TGAnimation* StartAnimation(const TQuorvellanObject&, int /*size*/, bool /*reverse*/,
                                       TManagedObject* /*owner*/)
    {
        return nullptr;
    }
    // Hides the running animation of the record.
    static void HideAnimation(const TQuorvellanObject&) {}
    // The animation was started on the user's behalf (console, scripts,
    // action parts).
    void SetStartedByUser(bool startedByUser) { m_startedByUser = startedByUser; }
    bool IsStartedByUser() const { return m_startedByUser; }

private:
    bool m_startedByUser = false;
};
