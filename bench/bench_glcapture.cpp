#include "bench_glcapture.h"

#include <cstring>

// The real entry point, and the one every glDrawArrays call of the program
// reaches (the linker's --wrap).
extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count);
extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);
extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window);

namespace bench_glcapture
{
namespace
{
bool s_recording = false;
std::vector<unsigned char>* s_nextPicture = nullptr;
std::vector<TDraw> s_draws;
std::string s_error;

bool Enabled(GLenum what)
{
    return glIsEnabled(what) == GL_TRUE;
}

GLint Integer(GLenum what)
{
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// Copies the elements [first, first + count) of an enabled client array of
// `size` components of `type` into `out`; false for a kind not copied.
template <class T>
bool CopyArray(GLenum pointerName, GLenum sizeName, GLenum typeName, GLenum strideName, GLenum type, GLint first,
               GLsizei count, int& size, std::vector<T>& out)
{
    size = Integer(sizeName);
    if (Integer(typeName) != static_cast<GLint>(type) || size < 1 || size > 4)
        return false;
    GLvoid* pointer = nullptr;
    glGetPointerv(pointerName, &pointer);
    if (!pointer || Integer(GL_ARRAY_BUFFER_BINDING) != 0)
        return false;
    const size_t element = sizeof(T) * static_cast<size_t>(size);
    const GLint stride = Integer(strideName);
    const size_t step = stride > 0 ? static_cast<size_t>(stride) : element;
    const auto* bytes = static_cast<const unsigned char*>(pointer) + step * static_cast<size_t>(first);
    out.resize(static_cast<size_t>(size) * static_cast<size_t>(count));
    for (GLsizei i = 0; i < count; ++i)
        std::memcpy(out.data() + static_cast<size_t>(i) * static_cast<size_t>(size),
                    bytes + step * static_cast<size_t>(i), element);
    return true;
}

void Record(GLenum mode, GLint first, GLsizei count)
{
    TDraw draw;
    draw.mode = mode;
    draw.count = count;
    TDrawState& state = draw.state;
    state.texture = Enabled(GL_TEXTURE_2D) ? static_cast<GLuint>(Integer(GL_TEXTURE_BINDING_2D)) : 0;
    state.blend = Enabled(GL_BLEND);
    state.blendSource = Integer(GL_BLEND_SRC);
    state.blendDestination = Integer(GL_BLEND_DST);
    state.program = static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM));
    glGetIntegerv(GL_VIEWPORT, state.viewport.data());
    state.scissor = Enabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, state.scissorBox.data());
    glGetFloatv(GL_PROJECTION_MATRIX, state.projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, state.modelview.data());
    int size = 0;
    bool ok = Enabled(GL_VERTEX_ARRAY)
              && CopyArray(GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
                           GL_VERTEX_ARRAY_STRIDE, GL_FLOAT, first, count, draw.vertexSize, draw.vertices);
    if (ok && state.texture != 0 && Enabled(GL_TEXTURE_COORD_ARRAY))
        ok = CopyArray(GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
                       GL_TEXTURE_COORD_ARRAY_STRIDE, GL_FLOAT, first, count, size, draw.texCoords)
             && size == 2;
    if (ok && Enabled(GL_COLOR_ARRAY))
        ok = CopyArray(GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
                       GL_UNSIGNED_BYTE, first, count, size, draw.colours)
             && size == 4;
    else
        glGetFloatv(GL_CURRENT_COLOR, draw.colour.data());
    if (!ok && s_error.empty())
        s_error = "a draw call with client arrays the recording does not copy (mode " + std::to_string(mode) + ")";
    s_draws.push_back(std::move(draw));
}

void Apply(const TDrawState& state, TDrawState& current, bool force)
{
    if (force || state.viewport != current.viewport)
        glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    if (force || state.scissor != current.scissor || state.scissorBox != current.scissorBox)
    {
        if (state.scissor)
        {
            glEnable(GL_SCISSOR_TEST);
            glScissor(state.scissorBox[0], state.scissorBox[1], state.scissorBox[2], state.scissorBox[3]);
        }
        else
            glDisable(GL_SCISSOR_TEST);
    }
    if (force || state.projection != current.projection)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(state.projection.data());
        glMatrixMode(GL_MODELVIEW);
    }
    if (force || state.modelview != current.modelview)
        glLoadMatrixf(state.modelview.data());
    if (force || state.program != current.program)
        glUseProgram(state.program);
    if (force || (state.texture != 0) != (current.texture != 0))
    {
        if (state.texture != 0)
            glEnable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
    }
    if (state.texture != 0 && (force || state.texture != current.texture))
        glBindTexture(GL_TEXTURE_2D, state.texture);
    if (force || state.blend != current.blend)
    {
        if (state.blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    if (force || state.blendSource != current.blendSource || state.blendDestination != current.blendDestination)
        glBlendFunc(static_cast<GLenum>(state.blendSource), static_cast<GLenum>(state.blendDestination));
    current = state;
}

void SetClientArray(GLenum array, bool on, bool& current, bool force)
{
    if (!force && on == current)
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    current = on;
}
} // namespace

bool TDrawState::operator==(const TDrawState& other) const
{
    return texture == other.texture && blend == other.blend && blendSource == other.blendSource
           && blendDestination == other.blendDestination && program == other.program && viewport == other.viewport
           && scissor == other.scissor && scissorBox == other.scissorBox && projection == other.projection
           && modelview == other.modelview;
}

void ReadNextFrame(std::vector<unsigned char>& picture)
{
    s_nextPicture = &picture;
}

void Start()
{
    s_draws.clear();
    s_error.clear();
    s_recording = true;
}

std::vector<TDraw> Stop(std::string& error)
{
    s_recording = false;
    error = s_error;
    return std::move(s_draws);
}

void Replay(const std::vector<TDraw>& draws, TReplayState& replay)
{
    if (replay.first)
        glEnableClientState(GL_VERTEX_ARRAY);
    for (const TDraw& draw : draws)
    {
        Apply(draw.state, replay.state, replay.first);
        SetClientArray(GL_TEXTURE_COORD_ARRAY, !draw.texCoords.empty(), replay.texCoords, replay.first);
        SetClientArray(GL_COLOR_ARRAY, !draw.colours.empty(), replay.colours, replay.first);
        replay.first = false;
        glVertexPointer(draw.vertexSize, GL_FLOAT, 0, draw.vertices.data());
        if (!draw.texCoords.empty())
            glTexCoordPointer(2, GL_FLOAT, 0, draw.texCoords.data());
        if (!draw.colours.empty())
            glColorPointer(4, GL_UNSIGNED_BYTE, 0, draw.colours.data());
        else
            glColor4fv(draw.colour.data());
        glDrawArrays(draw.mode, 0, draw.count);
    }
}
} // namespace bench_glcapture

extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count)
{
    if (bench_glcapture::s_recording)
        bench_glcapture::Record(mode, first, count);
    __real_glDrawArrays(mode, first, count);
}

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window)
{
    if (std::vector<unsigned char>* picture = bench_glcapture::s_nextPicture)
    {
        bench_glcapture::s_nextPicture = nullptr;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        picture->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture->data());
    }
    __real_SDL_GL_SwapWindow(window);
}
