// The model container without a GL context, as a headless game control
// runs it on the recording null renderer: no container, the first warning,
// and no GL call.
#include "modellib/modelContainer.h"

#include "modellib/modelAnimation.h"

#include "support/graphics/recordingRenderer.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "graphicslib/graphicsGlobals.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace modellib;

namespace
{
// No GL context is current while it lives, whatever an earlier test of the
// process left current (the GL tests keep one window for the process).
class TNoCurrentContext
{
public:
    // The member initialisers below have run before this body, so the window and context are
    // already saved when the context is released. With none current, both this and the destructor
    // do nothing.
    TNoCurrentContext()
    {
        if (m_context)
            SDL_GL_MakeCurrent(m_window, nullptr);
    }
    ~TNoCurrentContext()
    {
        if (m_context)
            SDL_GL_MakeCurrent(m_window, m_context);
    }
    // A copy would make the saved context current a second time, possibly while another guard
    // still needs it released.
    TNoCurrentContext(const TNoCurrentContext&) = delete;
    TNoCurrentContext& operator=(const TNoCurrentContext&) = delete;

private:
    SDL_Window* m_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext m_context = SDL_GL_GetCurrentContext();
};
} // namespace

TEST(ModelContainerHeadless, NoContextGivesNoContainerAndTheFirstWarning)
{
    ModelContainer::ResetForTests();
    TQuorvellanGame::ResetForTests();
    {
        // Declared first, so it is destroyed last: the earlier context comes back only after the
        // objects, the game and the renderer are gone.
        TNoCurrentContext noContext;
        TRecordingRenderer renderer;
        graphics = &renderer;
        TQuorvellanGame game;
        TQuorvellanObject outfit = game.CreateObject(eOutfits, TQuorvellanObject(), -1);
        outfit.SetValue(Fld::OutfitModel, wxFileName("models/hero.x"), eSendEventNever);
        TQuorvellanObject animation = game.CreateObject(eAnimations, outfit, Fld::OutfitRandomAnimations);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            // A fresh capture for each attempt: the count of 1 shows that the second failure warns
            // again and that neither attempt logs a further warning.
            TLogCapture log;
            EXPECT_EQ(AcquireModelAnimation(outfit, animation), nullptr);
            EXPECT_EQ(g_modelContainer, nullptr);
            EXPECT_EQ(log.Count(eLogWarning), 1);
            EXPECT_TRUE(log.Has(eLogWarning,
                                "GL_EXT_framebuffer_object is not supported, 3D models cannot be displayed."));
        }
        EXPECT_TRUE(renderer.Calls().empty()) << "nothing drawn or made";
        // Releasing null and destroying a container that was never made must both be harmless.
        ReleaseModelAnimation(nullptr);
        ModelContainer::Destroy();
        // The global points at a local renderer, so it is cleared before the scope ends and leaves
        // it dangling.
        graphics = nullptr;
    }
    ModelContainer::ResetForTests();
    TQuorvellanGame::ResetForTests();
}

TEST(ModelContainerHeadless, DurationInMillisecondsRoundsAndSaturates)
{
    struct Case
    {
        double ticks;
        double rate;
        long ms;
    };
    // The result is ticks / rate * 1000, rounded, with 15 standing in for a rate of zero or less:
    // 100 / 15 * 1000 = 6666.7 gives 6667. Negative, NaN and infinite ticks give 0, while a finite
    // length too large for a long gives LONG_MAX.
    const Case cases[] = {
        {100, 15, 6667}, {100, 0, 6667}, {100, -5, 6667}, {100, 25, 4000}, {0, 25, 0},
        {-3, 25, 0},     {NAN, 25, 0},   {INFINITY, 25, 0}, {1e300, 25, LONG_MAX}, {1, 1e300, 0},
    };
    for (const Case& c : cases)
    {
        ModelAnimation animation(nullptr);
        animation.SetDurationInTicks(c.ticks);
        animation.SetTicksPerSecond(c.rate);
        EXPECT_EQ(animation.GetDurationInMs(), c.ms) << c.ticks << " ticks at " << c.rate;
    }
    // Without a model: the harmless answers.
    ModelAnimation detached(nullptr);
    EXPECT_EQ(detached.GetAnimationCenter(), wxPoint(0, 0));
    EXPECT_EQ(detached.GetCurrentRect(wxRect(1, 2, 3, 4)), wxRect(1, 2, 3, 4));
    EXPECT_FALSE(detached.IsAlreadyRunning());
    // These three calls have no result to compare; the check is that they return without a model
    // to work on.
    detached.Update(0);
    detached.Draw(10);
    detached.Start();
}
