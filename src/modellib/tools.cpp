/*
 * Looks up GL extensions, drains the GL error queue, builds texture paths and loads the GL entry
 * points. The extension list and the error source can each be replaced through file-level state,
 * and a replacement stays in force for later calls until it is reset with null. Loading the entry
 * points needs a current context and ends by draining through the same error source.
 */
#include "modellib/tools.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstring>
#include <string>

namespace modellib
{

namespace
{
const char* s_testExtensions = nullptr;
std::string s_testExtensionsCopy;
unsigned GlErrorSource()
{
    return glGetError();
}
TErrorSource s_errorSource = &GlErrorSource;
// Bounds both drain loops: a source that keeps returning an error, as glGetError may do without a
// current context, would otherwise never let them end.
constexpr int kMaxDrained = 64;
} // namespace

bool ExtensionSupported(const char* extensions, const char* name)
{
    if (!extensions || !name || !*extensions || !*name)
        return false;
    const size_t length = std::strlen(name);
    const char* word = extensions;
    while (*word)
    {
        const char* end = std::strchr(word, ' ');
        const size_t wordLength = end ? static_cast<size_t>(end - word) : std::strlen(word);
        // Comparing the lengths first keeps a name from matching a longer one that begins with it:
        // "GL_EXT_a" is not found in "GL_EXT_ab".
        if (wordLength == length && std::strncmp(word, name, length) == 0)
            return true;
        if (!end)
            break;
        word = end + 1;
    }
    return false;
}

bool ExtensionSupported(const char* name)
{
    if (s_testExtensions)
        return ExtensionSupported(s_testExtensions, name);
    return ExtensionSupported(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), name);
}

void SetExtensionsForTests(const char* extensions)
{
    if (extensions)
    {
        // The text is copied, so the caller's buffer may go away. An empty string still counts as
        // a replacement, under which no extension is supported.
        s_testExtensionsCopy = extensions;
        s_testExtensions = s_testExtensionsCopy.c_str();
    }
    else
        s_testExtensions = nullptr;
}

void SetErrorSource(TErrorSource source)
{
    s_errorSource = source ? source : &GlErrorSource;
}

bool CheckErrors()
{
    bool pending = false;
    for (int i = 0; i < kMaxDrained; ++i)
    {
        const unsigned code = s_errorSource();
        if (code == GL_NO_ERROR)
            break;
        pending = true;
        const GLubyte* text = gluErrorString(code);
        if (text)
            QLOG_WARNING("An OpenGL error occured: %s", TextFromUtf8(reinterpret_cast<const char*>(text)));
        else
            QLOG_WARNING("An unknown OpenGL error occured.");
    }
    return pending;
}

bool CheckErrorsSilent()
{
    bool pending = false;
    for (int i = 0; i < kMaxDrained; ++i)
    {
        if (s_errorSource() == GL_NO_ERROR)
            break;
        pending = true;
    }
    return pending;
}

wxString GetFullPath(const wxString& modelPath, const char* fileName)
{
    wxString name = TextFromUtf8(fileName ? fileName : "");
    name.Replace("\\", "/");
    wxString path = modelPath;
    // Replace returns the number of replacements, so this also tests for backslashes: "m\a\x.mdl"
    // with "t\s.png" gives "m/a/t/s.png", while "m/a/x.mdl" gives "t/s.png".
    if (path.Replace("\\", "/") == 0)
        return name;
    return path.Left(path.Find('/', true) + 1) + name;
}

bool InitEntryPoints()
{
    if (glGenFramebuffersEXT && glUseProgram && glBlitFramebufferEXT)
        return true;
    const GLenum result = glewInit();
    // An EGL or offscreen context has no GLX display; the entry points are
    // there all the same. The errors the loader left are drained, at most
    // as many as CheckErrors takes.
    CheckErrorsSilent();
    return result == GLEW_OK || result == 4;
}

void SetUpContext()
{
    glEnable(GL_MULTISAMPLE);
    glClearDepth(1.0);
    glFrontFace(GL_CW);
}

} // namespace modellib
