// The OpenGL renderer: construction, GL set-up, letterbox and offscreen
// framebuffer, the frame, the enable cache and the read-backs. Drawing is in
// graphicsOGL_draw.cpp.
#include "graphicslib/graphicsOGL.h"

#include "baselib/charholder.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/oglGeometry.h"
#include "graphicslib/texture.h"

#include "baselib/diagnostic.h"
#include "baselib/log.h"

#include <GL/glew.h>
#include <GL/glu.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

// Frames pass through one of two routes that ResizeScene picks: straight into the window's
// letterbox, or into an offscreen framebuffer that AfterDrawScene scales into it. BeforeDrawScene
// and AfterDrawScene bracket a frame, and both depend on the sizes, projection and GL objects
// ResizeScene left behind. Read-backs go through GetSnapshot(width, height), which picks the place
// where the picture still exists and fills one shared block; the other snapshot methods copy or
// flip that block, except the window snapshot of a framebuffer, which is read separately. A
// bound-texture value of -1 marks the binding as unknown after code here has changed it directly.
int TGraphicsOGL::texSizeX = 0;
int TGraphicsOGL::texSizeY = 0;

namespace
{
// Mirrors GL_TEXTURE_2D and the three client arrays as last stated through
// SetGLContextMode; process-wide like the GL state it mirrors.
struct TEnableCache
{
    bool texture2D = false;
    bool vertexArray = false;
    bool colourArray = false;
    bool texCoordArray = false;
};
// The initial false values match a fresh GL context, in which texturing and these client arrays
// are off.
TEnableCache s_enable;

// The cached flag is a reference into s_enable, so comparing and updating it here saves redundant
// GL calls. Switching one of these states with a direct glEnable or glDisable would leave the flag
// stale, and a later request could then be skipped.
void SetState(bool& cached, bool wish, GLenum state)
{
    if (cached == wish)
        return;
    cached = wish;
    if (wish)
        glEnable(state);
    else
        glDisable(state);
}

// Client arrays have their own pair of GL calls, so they cannot go through SetState even though
// the caching rule is the same.
void SetClientState(bool& cached, bool wish, GLenum state)
{
    if (cached == wish)
        return;
    cached = wish;
    if (wish)
        glEnableClientState(state);
    else
        glDisableClientState(state);
}

// The GL context the renderer's objects live in is still current.
bool HasContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

// y of a rectangle's bottom edge in GL window coordinates (origin bottom-left).
int GlY(const wxRect& rect, int windowHeight)
{
    // For a window 600 high and a rectangle with y 100 and height 300, the bottom edge is at 600 -
    // 100 - 300 = 200.
    return windowHeight - rect.y - rect.height;
}

// Passing height as the bottom and 0 as the top puts the origin at the top left with y growing
// downwards. The modelview matrix is left as the current one, which ResizeScene relies on when it
// loads the identity right afterwards.
void Ortho(float width, float height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, width, height, 0);
    glMatrixMode(GL_MODELVIEW);
}
} // namespace

// Only fields are set here, with no GL calls, so construction does not need a context; the GL side
// waits for Init.
TGraphicsOGL::TGraphicsOGL(void (*callback)(), bool useFramebufferTexture, bool nearestFilter, int picBufferSize,
                           int preloadThreads, int preloaderKilobytes, bool fullScreen)
    : TGraphicsInterface(picBufferSize, preloadThreads, preloaderKilobytes), m_callback(callback)
{
    m_picRGBOrder = true;
    m_picBottomUp = false;
    m_useFramebufferTexture = useFramebufferTexture;
    m_nearestFilter = nearestFilter;
    m_fullScreen = fullScreen;
    // GL reads this column by column, so the last four values are the translation. It equals the
    // result of SetOrigin(-1, -1, 0).
    m_originMatrix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
}

// Memory on the CPU side is freed in either case, but GL names are deleted only while a context is
// current, as GL calls without one have no defined effect.
TGraphicsOGL::~TGraphicsOGL()
{
    ClearCache();
    ClearSnapshot(true);
    const bool context = HasContext();
    if (context)
    {
        DeleteFramebuffer();
        ReleaseAVIFrameTexture();
        m_lightMapShader.destroy();
    }
    // Page textures: the base deletes the page objects, not their records.
    for (TTextureHandle* page : textures)
    {
        auto* texture = static_cast<TOGLTexture*>(page->texture);
        if (texture && context)
            glDeleteTextures(1, &texture->id);
        delete texture;
        // Clearing the pointer leaves no dangling record in the page object, which still exists
        // when the base destructor runs.
        page->texture = nullptr;
    }
    DeleteScreenshotMem();
}

wxGLCanvas* TGraphicsOGL::CreateGraphicsWindow(wxWindow*)
{
    return nullptr;
}

void TGraphicsOGL::SetCurrent(wxWindow*) {}

// The result is dropped and nothing is logged. After a failure m_glewInitialised stays false, so
// the Init with sizes tries again and logs the error then.
void TGraphicsOGL::Init()
{
    InitGlew(false);
}

// Loads the GL entry points once; after a success, further calls return true at once. The log flag
// only decides whether a failure is reported, not whether it is returned.
bool TGraphicsOGL::InitGlew(bool log)
{
    if (m_glewInitialised)
        return true;
    const GLenum result = glewInit();
    // The missing GLX display is accepted because GLEW reports it after the GL functions
    // themselves have been loaded, for example when the window system is not X11.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY)
    {
        if (log)
        {
            QLOG_ERROR("GLEW initialization error: ");
            QLOG_ERROR("%s", TextFromUtf8(reinterpret_cast<const char*>(glewGetErrorString(result))));
        }
        return false;
    }
    // GLEW's own probing can leave errors queued in GL, which a later error check would wrongly
    // put down to its own calls.
    DrainErrors();
    m_glewInitialised = true;
    return true;
}

bool TGraphicsOGL::Init(const wxSize& window, const wxSize& render, wxRect& letterbox)
{
    GLint maxSize = 0;
    // This query belongs to basic GL and needs no entry point from GLEW, so it can come before
    // InitGlew. ResizeScene later measures the framebuffer and the frame copy against the limit.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureSize = maxSize;
    // The buffer is sized once for the largest texture at four bytes a pixel; a repeated Init
    // keeps it and does not count its memory twice.
    if (m_uploadBuffer.empty())
    {
        const int64_t bytes = ogl::PictureBytes(max_tex_size, max_tex_size, 4);
        TDiagnostic::AddFixedMemory(bytes, "Texture Memory");
        m_uploadBuffer.resize(static_cast<size_t>(bytes));
    }
    TDiagnostic::BeginFixedRegion("Graphics Init");
    if (!InitGlew(true))
        return false;
    QLOG_MESSAGE("Initializing graphics interface. Surface size: %dx%d, render size: %dx%d", window.x, window.y,
                 render.x, render.y);

    // Another renderer may have left GL state behind in this context: state
    // everything the caches mirror afresh.
    s_enable = TEnableCache{true, true, true, true};
    SetGLContextMode(0, 0, false, false, false, false);
    m_boundTexture = -1;
    glBindTexture(GL_TEXTURE_2D, 0);
    SetClearColor(0);
    ResizeScene(window, render, letterbox);
    return true;
}

void TGraphicsOGL::SetClearColor(int colour)
{
    // Red is in the lowest byte: 0x0080FF gives red 255/255 = 1.0, green 128/255 = about 0.5 and
    // blue 0. The values are kept because ResizeScene states the clear colour again.
    m_clearColour = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f};
    glClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], 1);
}

// The first two parameters are ignored here. The four flags are the complete wish, so an array not
// asked for is switched off.
void TGraphicsOGL::SetGLContextMode(int, float, bool texture2D, bool vertexArray, bool colourArray,
                                    bool texCoordArray)
{
    SetState(s_enable.texture2D, texture2D, GL_TEXTURE_2D);
    SetClientState(s_enable.vertexArray, vertexArray, GL_VERTEX_ARRAY);
    SetClientState(s_enable.colourArray, colourArray, GL_COLOR_ARRAY);
    SetClientState(s_enable.texCoordArray, texCoordArray, GL_TEXTURE_COORD_ARRAY);
}

void TGraphicsOGL::EnableTexture2D()
{
    // Unlike SetGLContextMode, this leaves the three client arrays as they are.
    SetState(s_enable.texture2D, true, GL_TEXTURE_2D);
}

void TGraphicsOGL::CalculateSize(int width, int height, int* textureWidth, int* textureHeight)
{
    *textureWidth = ogl::PowerOfTwoFrom4(width);
    *textureHeight = ogl::PowerOfTwoFrom4(height);
}

namespace
{
// A plain function around glGetError, so that it can be stored in s_errorSource and swapped for
// another source.
unsigned GlErrorSource()
{
    return glGetError();
}
TGraphicsOGL::TErrorSource s_errorSource = &GlErrorSource;
} // namespace

// Passing null restores the real GL error queue. The source is shared by the whole process, not
// kept per renderer.
void TGraphicsOGL::SetErrorSource(TErrorSource source)
{
    s_errorSource = source ? source : &GlErrorSource;
}

int TGraphicsOGL::DrainErrors()
{
    int read = 0;
    // The limit is tested first, so the source is asked at most kMaxDrainedErrors times. Without
    // it the loop could run forever, as glGetError may keep returning an error when no context is
    // current.
    while (read < kMaxDrainedErrors && s_errorSource() != GL_NO_ERROR)
        ++read;
    return read;
}

// Reads a single error straight from GL, past s_errorSource, and thereby removes it from the
// queue; further queued errors stay there.
void TGraphicsOGL::PrintLastError()
{
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    QLOG_ERROR("%s", TextFromUtf8(reinterpret_cast<const char*>(gluErrorString(error))));
    QLOG_ERROR("error code: %d", static_cast<int>(error));
}

// The matrix mirrors y and z and then shifts: a point (px, py, pz) lands at (px + x, -py - y, -pz
// - z). With SetOrigin(10, 20, 0) the point (1, 2, 0) goes to (11, -22, 0). GL sees nothing of it
// until LoadOriginMatrix runs.
void TGraphicsOGL::SetOrigin(float x, float y, float z)
{
    m_originMatrix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, x, -y, -z, 1};
}

void TGraphicsOGL::LoadOriginMatrix()
{
    // Replaces the current matrix instead of multiplying into it, so the modelview matrix must be
    // the current one, as Ortho leaves it.
    glLoadMatrixf(m_originMatrix.data());
}

// Pointers returned by GetSnapshot(width, height) point into this block and are invalid after this
// call.
void TGraphicsOGL::DeleteScreenshotMem()
{
    if (m_screenshotBlock)
    {
        delete[] m_screenshotBlock->data;
        delete m_screenshotBlock;
        m_screenshotBlock = nullptr;
    }
    m_rowBuffer.clear();
    // clear() alone keeps the capacity, so the vector is also asked to give its memory back.
    m_rowBuffer.shrink_to_fit();
}

// Needs a current context. Names that are 0 are skipped and all are set to 0 at the end, so
// repeated calls do nothing more to GL.
void TGraphicsOGL::DeleteFramebuffer()
{
    if (m_framebuffer)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &m_framebuffer);
    }
    if (m_renderbuffer)
        glDeleteRenderbuffersEXT(1, &m_renderbuffer);
    if (m_framebufferTexture)
        glDeleteTextures(1, &m_framebufferTexture);
    if (m_frameCopy)
        glDeleteTextures(1, &m_frameCopy);
    m_framebuffer = m_renderbuffer = m_framebufferTexture = m_frameCopy = 0;
    m_frameCopied = false;
    m_redrawn = false;
    // GL may hand a deleted texture name out again, so a remembered binding could match a texture
    // that is new.
    m_boundTexture = -1;
}

// Sizes the block to exactly what GetSnapshot will read: the render size with a framebuffer,
// otherwise the letterbox. It must therefore run after the choice between them is final. On
// failure no block exists, and read-backs return null.
bool TGraphicsOGL::MakeReadBackBuffers()
{
    // The old block goes first, so that two full pictures are not held at the same time.
    DeleteScreenshotMem();
    const int width = m_useFramebuffer ? m_renderWidth : m_letterbox.width;
    const int height = m_useFramebuffer ? m_renderHeight : m_letterbox.height;
    const int64_t bytes = ogl::PictureBytes(width, height, 3);
    if (bytes <= 0)
        return false;
    char* data = new (std::nothrow) char[static_cast<size_t>(bytes)];
    if (!data)
    {
        QLOG_ERROR("No memory for the frame read-back (%lld bytes).", static_cast<long long>(bytes));
        return false;
    }
    m_screenshotBlock = new TPictureMemBlock;
    m_screenshotBlock->data = data;
    m_screenshotBlock->size = bytes;
    // One row of RGB, which GetSnapshotAsSprite uses as swap space; a width of 800 needs 2400
    // bytes.
    m_rowBuffer.resize(static_cast<size_t>(width) * 3);
    return true;
}

// Chooses the route for the frames and rebuilds what depends on the sizes. The order matters:
// letterbox and sizes first, then the framebuffer or its fallback, then the read-back buffers, and
// the general GL state last.
void TGraphicsOGL::ResizeScene(const wxSize& window, const wxSize& render, wxRect& letterbox)
{
    // A size of zero or less, such as a minimised window may report, changes nothing: the old
    // scene and the caller's letterbox stay as they were.
    if (window.x <= 0 || window.y <= 0 || render.x <= 0 || render.y <= 0)
    {
        QLOG_WARNING("Scene not resized: window %dx%d, render size %dx%d.", window.x, window.y, render.x, render.y);
        return;
    }
    m_letterbox = ogl::Letterbox(window, render);
    letterbox = m_letterbox;
    m_windowSize = window;
    m_renderWidth = render.x;
    m_renderHeight = render.y;
    m_renderWidthF = static_cast<float>(render.x);
    m_renderHeightF = static_cast<float>(render.y);
    // Direct drawing is the starting assumption; the flag becomes true again only if the plan
    // below allows a framebuffer.
    m_useFramebuffer = false;
    DeleteFramebuffer();

    // With equal sizes there is nothing to scale, so frames go straight into the window.
    if (window != render)
    {
        const ogl::TFramebufferPlan plan =
            ogl::PlanFramebuffer(window, render, m_useFramebufferTexture, GLEW_EXT_framebuffer_object,
                                 GLEW_EXT_framebuffer_blit, m_maxTextureSize);
        texSizeX = plan.texWidth;
        texSizeY = plan.texHeight;
        if (plan.reason == ogl::TFramebufferPlan::eUnsupported)
            QLOG_WARNING("Framebuffers not supported. Make sure your OpenGL driver is up-to-date.");
        else if (plan.reason == ogl::TFramebufferPlan::eTextureTooSmall)
            QLOG_WARNING("Maximum texture size (%dx%d) is too low for widescreen support.", m_maxTextureSize,
                         m_maxTextureSize);
        if (plan.useFramebuffer)
        {
            m_useFramebuffer = true;
            glGenFramebuffersEXT(1, &m_framebuffer);
            if (m_useFramebufferTexture)
            {
                // Where the driver allows, the texture has the render size:
                // filtering at the picture's top and right edges then clamps
                // to the picture instead of mixing in texels beyond it.
                const bool exactSize = GLEW_VERSION_2_0 || GLEW_ARB_texture_non_power_of_two;
                m_framebufferTextureSize = exactSize ? render : wxSize(texSizeX, texSizeY);
                glGenTextures(1, &m_framebufferTexture);
                glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                // The scaling into the letterbox filters as the game chose.
                const GLint filter = m_nearestFilter ? GL_NEAREST : GL_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                // The minifying filter has to be set: GL's default expects mipmaps, and a texture
                // with only level 0 would count as incomplete.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                // The null pointer reserves storage without uploading pixels; BeforeDrawScene
                // clears the contents before drawing.
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_framebufferTextureSize.x, m_framebufferTextureSize.y, 0,
                             GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                          m_framebufferTexture, 0);
                QLOG_MESSAGE("Using Framebuffer with texture.");
            }
            else
            {
                glGenRenderbuffersEXT(1, &m_renderbuffer);
                glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_renderbuffer);
                glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGB, render.x, render.y);
                glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
                glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                             m_renderbuffer);
                QLOG_MESSAGE("Using Framebuffer without texture.");
            }
            const GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
            // The window is bound again before the status is looked at, so that both outcomes
            // carry on with the same target.
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
            if (status != GL_FRAMEBUFFER_COMPLETE_EXT)
            {
                if (status == GL_FRAMEBUFFER_UNSUPPORTED_EXT)
                    QLOG_ERROR("OpenGL init: Framebuffer unsupported.");
                else
                    QLOG_ERROR("OpenGL init: invalid Framebuffer.");
                // An incomplete framebuffer falls back to direct drawing. The flag has to be false
                // before the code below, which sizes the buffers and sets the viewport by it.
                m_useFramebuffer = false;
                DeleteFramebuffer();
            }
        }
    }

    MakeReadBackBuffers();
    if (!m_useFramebuffer)
    {
        // In direct mode the viewport is set here and not per frame. With a framebuffer,
        // BeforeDrawScene and AfterDrawScene set it themselves, as each frame uses two targets.
        glViewport(m_letterbox.x, GlY(m_letterbox, window.y), m_letterbox.width, m_letterbox.height);
        // The copy of every finished frame that read-backs after the swap use.
        if (m_letterbox.width <= m_maxTextureSize && m_letterbox.height <= m_maxTextureSize)
        {
            glGenTextures(1, &m_frameCopy);
            glBindTexture(GL_TEXTURE_2D, m_frameCopy);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, m_letterbox.width, m_letterbox.height, 0, GL_RGB,
                         GL_UNSIGNED_BYTE, nullptr);
        }
        else
            QLOG_WARNING("The window (%dx%d) is too large to keep a copy of its frames: no snapshots after "
                         "a frame.", window.x, window.y);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    m_boundTexture = -1;

    // The projection uses the render size even when the viewport is the letterbox, so GL scales.
    // With a render size of 800x600 and a letterbox of 1600x1200, a sprite 10 wide covers 20
    // pixels.
    Ortho(m_renderWidthF, m_renderHeightF);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    // Smooth shading, GL's default: every primitive the renderer draws
    // carries one colour at all its vertices, so the picture is the one flat
    // shading gives, while Mesa's software rasteriser runs every flat-shaded
    // primitive through an extra stage of its vertex pipeline (a quarter of
    // a frame of 1,000 sprites).
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DEPTH_TEST);
    glClearColor(m_clearColour[0], m_clearColour[1], m_clearColour[2], 1);
    // This goes through the cache, not straight to glEnable, so that s_enable keeps matching GL.
    SetState(s_enable.texture2D, true, GL_TEXTURE_2D);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    m_originMatrix = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
}

// Maps one unit to one window pixel, so that AfterDrawScene can use the letterbox's own
// coordinates for its quad.
void TGraphicsOGL::SetWindowProjection()
{
    glViewport(0, 0, m_windowSize.x, m_windowSize.y);
    Ortho(static_cast<float>(m_windowSize.x), static_cast<float>(m_windowSize.y));
}

// Opens a frame. Until AfterDrawScene closes it, m_insideFrame tells the read-backs that the back
// buffer holds the current picture.
void TGraphicsOGL::BeforeDrawScene()
{
    m_insideFrame = true;
    m_redrawn = false;
    m_boundTexture = -1;
    ++m_frameNumber;
    TDiagnostic::EndFrameStat(3);
    TDiagnostic::BeginFrameStat(3);
    // This has to be stated for each frame, because AfterDrawScene leaves the window bound with
    // the window's projection and, on the texture route, with blending set to a plain copy.
    if (m_useFramebuffer)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glViewport(0, 0, m_renderWidth, m_renderHeight);
        Ortho(m_renderWidthF, m_renderHeightF);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    // glClear is not limited by the viewport, so in direct mode it also clears the bars around the
    // letterbox.
    glClear(GL_COLOR_BUFFER_BIT);
}

// Closes the frame and brings it to the window: a textured quad or a blit for a framebuffer,
// nothing but the swap for direct drawing. Where read-backs were asked for, the copy must be taken
// before the swap.
void TGraphicsOGL::AfterDrawScene()
{
    // The swap flushes a frame drawn straight into the window by itself.
    if (m_useFramebuffer || m_keepFrames)
        glFlush();
    m_insideFrame = false;
    m_boundTexture = -1;
    if (m_useFramebuffer)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        // The window is bound now, so this clear produces the bars that the picture does not
        // cover.
        glClear(GL_COLOR_BUFFER_BIT);
        SetWindowProjection();
        const wxRect& box = m_letterbox;
        if (m_useFramebufferTexture)
        {
            glBindTexture(GL_TEXTURE_2D, m_framebufferTexture);
            // A plain copy: the bars' clear colour must not shine through.
            glBlendFunc(GL_ONE, GL_ZERO);
            // The colour array is off, so the white set by glColor4ub applies to the whole quad
            // and does not tint the picture.
            SetGLContextMode(0, 0, true, true, false, true);
            // The share of the texture the picture fills. An exact-size texture gives 1; 800x600
            // in a 1024x1024 texture gives 800/1024 = 0.78125 and 600/1024 = about 0.586.
            const float tw = m_renderWidthF / m_framebufferTextureSize.x;
            const float th = m_renderHeightF / m_framebufferTextureSize.y;
            const float x0 = static_cast<float>(box.x), y0 = static_cast<float>(box.y);
            const float x1 = x0 + box.width, y1 = y0 + box.height;
            const float vertices[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
            // The corners run top left, top right, bottom right, bottom left. Texture rows start
            // at the bottom, so the window's top edge takes th and its bottom edge 0; otherwise
            // the picture would be upside down.
            const float texCoords[8] = {0, th, tw, th, tw, 0, 0, 0};
            glColor4ub(255, 255, 255, 255);
            DrawQuad(vertices, texCoords, nullptr);
            glUseProgram(0);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        else
        {
            glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_framebuffer);
            glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
            // Blits count from the bottom left on both sides, so the letterbox is converted but
            // the picture needs no flip.
            const int y = GlY(box, m_windowSize.y);
            glBlitFramebufferEXT(0, 0, m_renderWidth, m_renderHeight, box.x, y, box.x + box.width, y + box.height,
                                 GL_COLOR_BUFFER_BIT, m_nearestFilter ? GL_NEAREST : GL_LINEAR);
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
    }
    else
    {
        // The swap leaves the back buffer undefined: a frame whose picture
        // is read afterwards is copied first, and only such a frame.
        m_frameCopied = false;
        if (m_frameCopy && m_keepFrames)
        {
            glBindTexture(GL_TEXTURE_2D, m_frameCopy);
            glReadBuffer(GL_BACK);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_letterbox.x, GlY(m_letterbox, m_windowSize.y),
                                m_letterbox.width, m_letterbox.height);
            glBindTexture(GL_TEXTURE_2D, 0);
            m_frameCopied = true;
        }
    }
    m_redrawn = false;
    // Without a window the swap is left out, but the frame is still completed.
    if (QSPlayerWindow)
        SDL_GL_SwapWindow(QSPlayerWindow);
}

// Returns tightly packed RGB rows, bottom row first. The pointer leads into the shared block and
// holds only until the next read-back or resize. When null is returned, width and height are not
// written.
const unsigned char* TGraphicsOGL::GetSnapshot(int& width, int& height)
{
    if (!m_screenshotBlock || !m_screenshotBlock->data)
        return nullptr;
    auto* data = reinterpret_cast<unsigned char*>(m_screenshotBlock->data);
    // GL by default pads rows to a multiple of 4 bytes: a width of 801 would take 2404 bytes
    // instead of 2403, and the rows would run past the block.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    bool read = true;
    if (m_useFramebuffer)
    {
        // The framebuffer keeps the frame after the swap, whichever way it
        // reached the window.
        GLint previous = 0;
        // The binding is saved because a read-back in the middle of a frame must let drawing go on
        // in the same target.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glReadPixels(0, 0, m_renderWidth, m_renderHeight, GL_RGB, GL_UNSIGNED_BYTE, data);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
        width = m_renderWidth;
        height = m_renderHeight;
    }
    else if (m_insideFrame || m_redrawn || (!(m_frameCopy && m_frameCopied) && RedrawForReadBack()))
    {
        // Reached inside a frame, after a redraw that is still intact, or when no copy exists and
        // RedrawForReadBack could draw the picture anew. In all three cases the back buffer holds
        // the picture.
        glReadBuffer(GL_BACK);
        glReadPixels(m_letterbox.x, GlY(m_letterbox, m_windowSize.y), m_letterbox.width, m_letterbox.height, GL_RGB,
                     GL_UNSIGNED_BYTE, data);
        width = m_letterbox.width;
        height = m_letterbox.height;
    }
    else if (m_frameCopy && m_frameCopied)
    {
        // The finished frame was swapped away, but its copy remains. The copy has the letterbox's
        // size, which is also the block's size in direct mode.
        glBindTexture(GL_TEXTURE_2D, m_frameCopy);
        m_boundTexture = -1;
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, data);
        glBindTexture(GL_TEXTURE_2D, 0);
        width = m_letterbox.width;
        height = m_letterbox.height;
    }
    else
        read = false;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return read ? data : nullptr;
}

// Returns the former setting so that a caller can put it back. It takes effect in AfterDrawScene,
// so it must be on before the frame to be read ends.
bool TGraphicsOGL::KeepFrames(bool keep)
{
    const bool before = m_keepFrames;
    m_keepFrames = keep;
    return before;
}

// Draws the scene again into the back buffer through redrawHook. It returns false without a hook,
// and with a framebuffer, which keeps its picture by itself.
bool TGraphicsOGL::RedrawForReadBack()
{
    if (!redrawHook || m_useFramebuffer)
        return false;
    // A frame of its own that is never ended: nothing reaches the window,
    // and the next frame clears the back buffer again.
    m_insideFrame = true;
    m_boundTexture = -1;
    glClear(GL_COLOR_BUFFER_BIT);
    redrawHook();
    m_insideFrame = false;
    m_boundTexture = -1;
    // Further read-backs reuse this picture until BeforeDrawScene or AfterDrawScene clears the
    // flag.
    m_redrawn = true;
    return true;
}

bool TGraphicsOGL::GetSnapshotAsSprite(void** out)
{
    *out = nullptr;
    int width = 0, height = 0;
    auto* data = const_cast<unsigned char*>(GetSnapshot(width, height));
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    if (!data || m_rowBuffer.size() < rowBytes)
        return false;
    // Turns the rows top-down in place by swapping them in pairs. With height 5, rows 0 and 4 and
    // rows 1 and 3 change places, and row 2 stays.
    for (int i = 0; i < height / 2; ++i)
    {
        unsigned char* top = data + rowBytes * i;
        unsigned char* bottom = data + rowBytes * (height - 1 - i);
        std::memcpy(m_rowBuffer.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, m_rowBuffer.data(), rowBytes);
    }
    return CreateSprite(out, reinterpret_cast<char*>(data), width, height, 3, width * 3, false);
}

// A held snapshot is not replaced by an ordinary request; another request with hold replaces it if
// its read-back succeeds. Without a hold the old picture is cleared first, so a failed read-back
// leaves it cleared.
void TGraphicsOGL::MakeSnapshot(bool hold)
{
    if (m_snapshotHeld && !hold)
        return;
    ClearSnapshot(false);
    TakeSnapshot(m_snapshot);
    if (hold)
        m_snapshotHeld = true;
}

const TPictureIO& TGraphicsOGL::GetSnapshot()
{
    return m_snapshot;
}

// Without release a held snapshot survives; with it both the picture and the hold go.
void TGraphicsOGL::ClearSnapshot(bool release)
{
    if (!m_snapshotHeld || release)
        m_snapshot.Clear();
    if (release)
        m_snapshotHeld = false;
}

bool TGraphicsOGL::GetSnapshot(TPictureIO& picture)
{
    return TakeSnapshot(picture);
}

// Delivers the whole window, bars included, as bottom-up RGB. The picture argument is changed only
// once the pixels are complete.
bool TGraphicsOGL::GetWindowSnapshot(TPictureIO& picture)
{
    const wxRect window(0, 0, m_windowSize.x, m_windowSize.y);
    // Without bars the plain snapshot is already the window. Without the blit extension the
    // framebuffer cannot be scaled this way, so the unscaled picture is delivered instead.
    if (m_letterbox == window || (m_useFramebuffer && !GLEW_EXT_framebuffer_blit))
        return TakeSnapshot(picture);
    const int64_t bytes = ogl::PictureBytes(window.width, window.height, 3);
    if (bytes <= 0)
        return false;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[static_cast<size_t>(bytes)]);
    if (!copy)
    {
        QLOG_ERROR("No memory for a snapshot of %dx%d.", window.width, window.height);
        return false;
    }
    auto* rgb = reinterpret_cast<unsigned char*>(copy.get());
    if (m_useFramebuffer)
    {
        if (!ReadLetterboxedFramebuffer(rgb))
            return false;
    }
    else
    {
        int width = 0, height = 0;
        const unsigned char* frame = GetSnapshot(width, height);
        // The loop below places rows by the letterbox's size, so a frame of another size could
        // write outside the buffer.
        if (!frame || width != m_letterbox.width || height != m_letterbox.height)
            return false;
        GLfloat clear[4] = {0, 0, 0, 0};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        // Rounds to the nearest byte: 0.5 * 255 = 127.5 becomes 128. The clamp keeps values
        // outside 0 to 1 from wrapping.
        const auto channel = [](GLfloat value) {
            return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255));
        };
        const unsigned char bar[3] = {channel(clear[0]), channel(clear[1]), channel(clear[2])};
        // The whole window is filled with the bar colour first; the frame's rows then overwrite
        // the letterbox part.
        for (int64_t i = 0; i < bytes; i += 3)
            std::memcpy(rgb + i, bar, 3);
        const size_t windowRow = static_cast<size_t>(window.width) * 3;
        const size_t frameRow = static_cast<size_t>(width) * 3;
        // Both buffers start with the bottom row. In a window 800 high with a letterbox at y 100
        // and height 500, frame row 0 goes to window row 800 - 100 - 500 = 200.
        const int bottom = GlY(m_letterbox, window.height);
        for (int row = 0; row < height; ++row)
            std::memcpy(rgb + windowRow * static_cast<size_t>(bottom + row) +
                            static_cast<size_t>(m_letterbox.x) * 3,
                        frame + frameRow * static_cast<size_t>(row), frameRow);
    }
    picture.Clear();
    picture.SetMemoryBlock(nullptr);
    picture.SetMemoryData(copy.release(), window.width, window.height, false,
                          m_picRGBOrder, true);
    return true;
}

// Repeats the scaling into a temporary framebuffer of the window's size and reads that, as the
// window's own buffer is undefined after the swap. If it cannot be built, rgb stays untouched and
// the result is false.
bool TGraphicsOGL::ReadLetterboxedFramebuffer(unsigned char* rgb)
{
    // Draw and read bindings can differ, so they are saved and restored one by one.
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING_EXT, &previousRead);
    GLuint target = 0, colour = 0;
    glGenFramebuffersEXT(1, &target);
    glGenRenderbuffersEXT(1, &colour);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colour);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGB8, m_windowSize.x, m_windowSize.y);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, colour);
    const bool complete = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
    if (complete)
    {
        // The frame's way to the window: bars cleared, the picture
        // blitted into the letterbox with the game's filter.
        glClear(GL_COLOR_BUFFER_BIT);
        // Only the read side moves to the frame; the temporary target stays bound for drawing and
        // receives the blit.
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, m_framebuffer);
        const wxRect& box = m_letterbox;
        const int y = GlY(box, m_windowSize.y);
        glBlitFramebufferEXT(0, 0, m_renderWidth, m_renderHeight, box.x, y, box.x + box.width, y + box.height,
                             GL_COLOR_BUFFER_BIT, m_nearestFilter ? GL_NEAREST : GL_LINEAR);
        glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, target);
        glReadBuffer(GL_COLOR_ATTACHMENT0_EXT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, m_windowSize.x, m_windowSize.y, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
    }
    else
        QLOG_WARNING("No framebuffer of %dx%d for the window's snapshot.", m_windowSize.x, m_windowSize.y);
    // The old bindings return before the temporary objects are deleted, as deleting a bound
    // framebuffer would make GL fall back to the window.
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, static_cast<GLuint>(previousRead));
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, static_cast<GLuint>(previousDraw));
    glDeleteFramebuffersEXT(1, &target);
    glDeleteRenderbuffersEXT(1, &colour);
    return complete;
}

// The copy is made before the picture is cleared, so a failed read-back or allocation leaves its
// former contents in place.
bool TGraphicsOGL::TakeSnapshot(TPictureIO& picture)
{
    int width = 0, height = 0;
    const unsigned char* data = GetSnapshot(width, height);
    if (!data)
        return false;
    // The picture's own copy: later read-backs reuse the screenshot block
    // and a resize replaces it. Without a block the picture owns the array.
    const size_t bytes = static_cast<size_t>(ogl::PictureBytes(width, height, 3));
    char* copy = new (std::nothrow) char[bytes];
    if (!copy)
    {
        QLOG_ERROR("No memory for a snapshot of %dx%d.", width, height);
        return false;
    }
    std::memcpy(copy, data, bytes);
    picture.Clear();
    picture.SetMemoryBlock(nullptr);
    picture.SetMemoryData(copy, width, height, false, m_picRGBOrder, true);
    return true;
}
