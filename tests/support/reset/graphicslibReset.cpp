// The graphics library's process-wide settings as a fresh process has them
// (processReset.h): the renderer pointer, the window and its texture size
// limit, the particle seed, the picture cache's time switch, the GL error
// source and the transition and redraw hooks.
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsOGL.h"
#include "graphicslib/particles.h"
#include "graphicslib/picture.h"
#include "support/processReset.h"

namespace
{
void ResetGraphicslib()
{
    graphics = nullptr;
    QSPlayerWindow = nullptr;
    max_tex_size = 256;
    RandomSeed = 0;
    TPictureIO::TestCacheFileTime(false);
    TGraphicsOGL::SetErrorSource(nullptr);
    TGraphicsInterface::transitionHook = nullptr;
    TGraphicsInterface::redrawHook = nullptr;
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetGraphicslib);
} // namespace
