// Extension matching, draining the GL error queue and texture paths.
#include "modellib/tools.h"

#include "baselib/log.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <deque>

using namespace modellib;

// A name counts as found only as a complete, case-sensitive word between spaces or the ends of the
// list. In "GL_AB GL_B" the text GL_A does occur, but a B follows it, so the answer is false; in
// "XGL_A" the X before it has the same effect. A null list, a null name and an empty name all
// answer false.
TEST(ModelTools, ExtensionMatchesWholeWordsOnly)
{
    struct Case
    {
        const char* list;
        const char* name;
        bool found;
    };
    const Case cases[] = {
        {"GL_A GL_B GL_C", "GL_A", true},
        {"GL_A GL_B GL_C", "GL_B", true},
        {"GL_A GL_B GL_C", "GL_C", true},
        {"GL_AB GL_B", "GL_A", false},
        {"GL_EXT_framebuffer_objectX", "GL_EXT_framebuffer_object", false},
        {"GL_A", "GL_a", false},
        {"XGL_A", "GL_A", false},
        {"GL_A ", "GL_A", true},
        {"GL_B  GL_A", "GL_A", true},
        {"", "GL_A", false},
        {nullptr, "GL_A", false},
        {"GL_A", nullptr, false},
        {"GL_A", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtensionSupported(c.list, c.name), c.found)
            << (c.list ? c.list : "null") << " / " << (c.name ? c.name : "null");
}

TEST(ModelTools, ExtensionStringForTestsReplacesTheContexts)
{
    SetExtensionsForTests("GL_X GL_Y");
    EXPECT_TRUE(ExtensionSupported("GL_Y"));
    EXPECT_FALSE(ExtensionSupported("GL_Z"));
    // The replacement text outlives the calls above, so it is taken out again before other tests
    // ask for extensions.
    SetExtensionsForTests(nullptr);
}

// The directory is whatever stands up to the last backslash of the model path, and the joined
// result has its backslashes turned into slashes. "c:\game/models\hero.x" is cut after "models\"
// and gives "c:/game/models/", while "models/hero.x" has no backslash and adds nothing. A null
// file name leaves the directory alone.
TEST(ModelTools, FullPathTakesTheModelsDirectoryOnlyWhenWrittenWithBackslashes)
{
    struct Case
    {
        const char* model;
        const char* file;
        const char* expected;
    };
    const Case cases[] = {
        {"models\\hero.x", "tex\\skin.png", "models/tex/skin.png"},
        {"models/hero.x", "skin.png", "skin.png"},
        {"a\\b\\hero.x", "skin.png", "a/b/skin.png"},
        {"hero.x", "sub/skin.png", "sub/skin.png"},
        {"c:\\game/models\\hero.x", "skin.png", "c:/game/models/skin.png"},
        {"models\\hero.x", "h\xc3\xa9ros.png", "models/h\xc3\xa9ros.png"},
        {"models\\hero.x", nullptr, "models/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetFullPath(wxString::FromUTF8(c.model), c.file), wxString::FromUTF8(c.expected)) << c.model;
}

namespace
{
// Shared by the tests and QueuedError, which is installed as a plain function pointer and so
// cannot carry a queue of its own.
std::deque<unsigned> s_errors;
// Behaves as glGetError does with several errors pending: one code for each call, then
// GL_NO_ERROR.
unsigned QueuedError()
{
    if (s_errors.empty())
        return GL_NO_ERROR;
    const unsigned code = s_errors.front();
    s_errors.pop_front();
    return code;
}
// Never answers GL_NO_ERROR, so a drain that waits for that value alone would not return.
unsigned EndlessError()
{
    return GL_OUT_OF_MEMORY;
}
} // namespace

TEST(ModelTools, CheckErrorsLogsEachPendingErrorAndDrainsTheQueue)
{
    SetErrorSource(&QueuedError);
    struct Case
    {
        std::deque<unsigned> errors;
        bool result;
        int warnings;
        // Wording that all warnings of the case share; "invalid " is as far as the messages for
        // the enum and the value error agree.
        const char* text;
    };
    const Case cases[] = {
        {{GL_INVALID_ENUM, GL_INVALID_VALUE}, true, 2, "An OpenGL error occured: invalid "},
        {{}, false, 0, ""},
        {{0x1234}, true, 1, "An unknown OpenGL error occured."},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the counts from adding up over the table.
        TLogCapture log;
        s_errors = c.errors;
        EXPECT_EQ(CheckErrors(), c.result);
        EXPECT_EQ(log.Count(eLogWarning), c.warnings);
        EXPECT_EQ(log.Count(eLogWarning, c.text), c.warnings);
        EXPECT_FALSE(CheckErrors()) << "drained";
        // The logging drain has emptied the queue, so the silent one needs the same errors again.
        s_errors = c.errors;
        EXPECT_EQ(CheckErrorsSilent(), c.result);
        EXPECT_EQ(log.Count(-1), c.warnings) << "the silent drain logs nothing";
        EXPECT_TRUE(s_errors.empty());
    }
    {
        TLogCapture log;
        SetErrorSource(&EndlessError);
        EXPECT_TRUE(CheckErrors());
        EXPECT_EQ(log.Count(eLogWarning), 64) << "a source that never empties stops after 64";
        EXPECT_TRUE(CheckErrorsSilent());
    }
    SetErrorSource(nullptr);
}

TEST(ModelTools, LoadingTheEntryPointsDrainsTheErrorsThroughTheCappedDrain)
{
    // Entry points already loaded are put aside, so that the loader runs
    // (without a context it fails; the drain follows all the same).
    const PFNGLBLITFRAMEBUFFEREXTPROC blit = glBlitFramebufferEXT;
    glBlitFramebufferEXT = nullptr;
    TLogCapture log;
    SetErrorSource(&QueuedError);
    s_errors = {GL_INVALID_ENUM, GL_INVALID_OPERATION};
    InitEntryPoints();
    EXPECT_TRUE(s_errors.empty());
    // A queue that never empties ends the drain all the same.
    glBlitFramebufferEXT = nullptr;
    // Without a cap on the drain the next call would hang the test.
    SetErrorSource(&EndlessError);
    InitEntryPoints();
    SetErrorSource(nullptr);
    // The saved pointer goes back so that later tests see the entry point as it was before.
    glBlitFramebufferEXT = blit;
    // The capture began before the first InitEntryPoints, so this covers both runs.
    EXPECT_EQ(log.Count(-1), 0) << "the loader's errors are not logged";
}
