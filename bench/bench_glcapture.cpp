/*
 * Records a program's glDrawArrays calls together with the GL state and client arrays behind each,
 * and issues them again later. The wrapped entry points at the end feed it: between Start and Stop
 * each draw passes through Record into a shared list, and a picture asked for with ReadNextFrame
 * is read at the next buffer swap. ReadTextures copies the images the draws use, and Save and Load
 * move a whole capture through a file. UploadTextures must give the draws new texture names before
 * Replay runs them in a context that lacks the old ones. Except for Save, Load and the start and
 * stop calls, the work needs a current GL context.
 */
#include "bench_glcapture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The real entry point, and the one every glDrawArrays call of the program
// reaches (the linker's --wrap).
extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);
extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count);
extern "C" void __real_SDL_GL_SwapWindow(SDL_Window* window);
// Wrapped like the draw call, so the link needs --wrap for both symbols; without it the __real_
// name stays unresolved.
extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window);

namespace bench_glcapture
{
namespace
{
bool s_recording = false;
// Non-null only between ReadNextFrame and the next swap. It points at the caller's vector and does
// not own it.
std::vector<unsigned char>* s_nextPicture = nullptr;
std::vector<TDraw> s_draws;
// Holds the first failure since Start, and stays empty while every draw could be copied.
std::string s_error;

// Serves server capabilities such as GL_BLEND as well as client arrays such as GL_VERTEX_ARRAY,
// since glIsEnabled answers for both.
bool Enabled(GLenum what)
{
    return glIsEnabled(what) == GL_TRUE;
}

// Only for queries that return a single value. The viewport and scissor box return four and would
// write past the local variable.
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
    // The size is reported even when the copy is refused, and the caller checks it against the
    // component count that Replay uses. T must be the C++ type that matches the GL type asked for.
    size = Integer(sizeName);
    if (Integer(typeName) != static_cast<GLint>(type) || size < 1 || size > 4)
        return false;
    GLvoid* pointer = nullptr;
    glGetPointerv(pointerName, &pointer);
    // With a buffer object bound, the pointer can be an offset into that buffer and not an
    // address, so it must not be read from here.
    if (!pointer || Integer(GL_ARRAY_BUFFER_BINDING) != 0)
        return false;
    const size_t element = sizeof(T) * static_cast<size_t>(size);
    const GLint stride = Integer(strideName);
    // A stride of 0 means tightly packed in GL. Two floats with stride 0 step 8 bytes, so first =
    // 4 starts at byte 32; with stride 20 the same element starts at byte 80.
    const size_t step = stride > 0 ? static_cast<size_t>(stride) : element;
    const auto* bytes = static_cast<const unsigned char*>(pointer) + step * static_cast<size_t>(first);
    // The copy is packed and begins at the first element drawn, which is why Replay can pass
    // stride 0 and start at 0 whatever the original call used.
    out.resize(static_cast<size_t>(size) * static_cast<size_t>(count));
    for (GLsizei i = 0; i < count; ++i)
        std::memcpy(out.data() + static_cast<size_t>(i) * static_cast<size_t>(size),
                    bytes + step * static_cast<size_t>(i), element);
    return true;
}

// Takes a snapshot by querying GL, so it catches state set by any code before the draw. A draw
// whose arrays cannot be copied is still appended, with the error noted, so the list keeps one
// entry per call.
void Record(GLenum mode, GLint first, GLsizei count)
{
    TDraw draw;
    draw.mode = mode;
    draw.count = count;
    TDrawState& state = draw.state;
    // Texture 0 stands for texturing switched off, even when a texture is still bound; the later
    // steps test only this number.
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
    if (state.texture != 0)
    {
        // A sampler object overrides the filters of the texture it is used with, so its values are
        // the ones the draw really had. Replay binds no samplers and sets these filters on the
        // texture itself. Without the extension GL_SAMPLER_BINDING is not a valid query.
        const GLuint sampler = GLEW_ARB_sampler_objects ? static_cast<GLuint>(Integer(GL_SAMPLER_BINDING)) : 0;
        if (sampler != 0)
        {
            glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &state.minFilter);
            glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &state.magFilter);
        }
        else
        {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &state.minFilter);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &state.magFilter);
        }
    }
    int size = 0;
    bool ok = Enabled(GL_VERTEX_ARRAY)
              && CopyArray(GL_VERTEX_ARRAY_POINTER, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_TYPE,
                           GL_VERTEX_ARRAY_STRIDE, GL_FLOAT, first, count, draw.vertexSize, draw.vertices);
    // Texture coordinates of an untextured draw have no effect and are left out, so the empty
    // vector makes Replay switch that array off.
    if (ok && state.texture != 0 && Enabled(GL_TEXTURE_COORD_ARRAY))
        ok = CopyArray(GL_TEXTURE_COORD_ARRAY_POINTER, GL_TEXTURE_COORD_ARRAY_SIZE, GL_TEXTURE_COORD_ARRAY_TYPE,
                       GL_TEXTURE_COORD_ARRAY_STRIDE, GL_FLOAT, first, count, size, draw.texCoords)
             && size == 2;
    // Exactly four bytes a vertex are accepted because Replay passes a fixed size of 4, as it does
    // 2 for texture coordinates. Without a colour array the current colour applies to the whole
    // draw and is kept instead.
    if (ok && Enabled(GL_COLOR_ARRAY))
        ok = CopyArray(GL_COLOR_ARRAY_POINTER, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_TYPE, GL_COLOR_ARRAY_STRIDE,
                       GL_UNSIGNED_BYTE, first, count, size, draw.colours)
             && size == 4;
    else
        glGetFloatv(GL_CURRENT_COLOR, draw.colour.data());
    // Only the first failure is kept, so a later one does not hide where the trouble began.
    if (!ok && s_error.empty())
        s_error = "a draw call with client arrays the recording does not copy (mode " + std::to_string(mode) + ")";
    s_draws.push_back(std::move(draw));
}

// Sends only what differs from the previous draw, so `current` must match the real GL state;
// `force` sends the state without relying on it. Filters are left to ApplyFilters.
void Apply(const TDrawState& state, TDrawState& current, bool force)
{
    if (force || state.viewport != current.viewport)
        glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
    // While the test is off the box is remembered but not sent. That is enough, because switching
    // the test on again changes `scissor` and so sends the box as well.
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
        // The modelview load below relies on this mode being current, also in later draws that
        // leave the projection alone.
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
    // An untextured draw binds nothing but sets the remembered texture to 0, so the next textured
    // draw binds again even if it uses the same texture as before.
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

// The filters of the bound texture as the draw was sampled, set only when
// they differ from what the replay last set on that texture.
void ApplyFilters(const TDrawState& state, TReplayState& replay)
{
    if (state.texture == 0)
        return;
    // Filters belong to the texture object and survive a change of binding. If texture 5 is drawn,
    // then 6, then 5 again with the same filters, the third draw finds its pair in the map and
    // sets nothing.
    const std::pair<GLint, GLint> wanted(state.minFilter, state.magFilter);
    const auto set = replay.filters.find(state.texture);
    if (set != replay.filters.end() && set->second == wanted)
        return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, state.minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, state.magFilter);
    replay.filters[state.texture] = wanted;
}

// Writes the raw bytes of the value, so T must be trivially copyable, and a file can be read only
// by a build with the same type layout and byte order.
template <class T>
bool Put(std::FILE* out, const T& value)
{
    return std::fwrite(&value, sizeof value, 1, out) == 1;
}

template <class T>
bool PutVector(std::FILE* out, const std::vector<T>& values)
{
    // The count goes first in a fixed 64-bit width, so an empty vector is just eight zero bytes
    // and GetVector knows how much follows.
    const uint64_t count = values.size();
    return Put(out, count) && (values.empty() || std::fwrite(values.data(), sizeof(T), values.size(), out) == values.size());
}

template <class T>
bool Get(std::FILE* in, T& value)
{
    return std::fread(&value, sizeof value, 1, in) == 1;
}

// At most `limit` elements: the file is ours, but a short or damaged one
// must not ask for unbounded memory.
template <class T>
bool GetVector(std::FILE* in, std::vector<T>& values, uint64_t limit = uint64_t{1} << 30)
{
    uint64_t count = 0;
    // The limit is in bytes. Dividing it, and not multiplying the count, keeps a huge count from
    // overflowing: for 4-byte floats the default allows 268,435,456 elements.
    if (!Get(in, count) || count > limit / sizeof(T))
        return false;
    values.resize(static_cast<size_t>(count));
    return values.empty() || std::fread(values.data(), sizeof(T), values.size(), in) == values.size();
}

// `current` mirrors the GL switch and spares repeated calls; `force` is for the first draw, when
// the real setting is not yet known.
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

// Matrices compare by exact value, so the smallest rounding difference makes two states unequal. A
// change of filters alone does so too.
bool TDrawState::operator==(const TDrawState& other) const
{
    return texture == other.texture && blend == other.blend && blendSource == other.blendSource
           && blendDestination == other.blendDestination && program == other.program && viewport == other.viewport
           && scissor == other.scissor && scissorBox == other.scissorBox && projection == other.projection
           && modelview == other.modelview && minFilter == other.minFilter && magFilter == other.magFilter;
}

// Reads each texture once, however many draws use it, and binds the previous texture again at the
// end. The names must still exist in the current context, and the images are as they are now, not
// as they were at the time of the draw.
std::vector<TTexture> ReadTextures(const std::vector<TDraw>& draws)
{
    std::vector<TTexture> textures;
    const GLint bound = Integer(GL_TEXTURE_BINDING_2D);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const TDraw& draw : draws)
    {
        const GLuint id = draw.state.texture;
        if (id == 0 || std::any_of(textures.begin(), textures.end(), [id](const TTexture& t) { return t.id == id; }))
            continue;
        TTexture texture;
        texture.id = id;
        glBindTexture(GL_TEXTURE_2D, id);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &texture.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &texture.height);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &texture.internalFormat);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &texture.minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &texture.magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &texture.wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &texture.wrapT);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &texture.generateMipmap);
        // Four bytes a pixel whatever the internal format, as GL converts on reading: a 64 by 32
        // texture takes 8192 bytes. Only level 0 is kept.
        texture.rgba.resize(static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height) * 4);
        if (!texture.rgba.empty())
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture.rgba.data());
        textures.push_back(std::move(texture));
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return textures;
}

// Changes the draws in place: if recorded texture 7 is created here as 2, draws naming 7 now name
// 2. Run it once per set of draws, since a second run would look up the new names as if they were
// recorded ones. The created textures are not deleted here.
bool UploadTextures(const std::vector<TTexture>& textures, std::vector<TDraw>& draws)
{
    std::map<GLuint, GLuint> made;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool ok = true;
    for (const TTexture& texture : textures)
    {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, texture.minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, texture.magFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, texture.wrapS);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, texture.wrapT);
        // Must come before the upload, because GL builds the smaller levels when level 0 is
        // specified while this is set.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, texture.generateMipmap);
        // Clears an error left by an earlier call, so that it is not blamed on the upload below.
        glGetError();
        glTexImage2D(GL_TEXTURE_2D, 0, texture.internalFormat, texture.width, texture.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, texture.rgba.data());
        ok = ok && glGetError() == GL_NO_ERROR;
        made[texture.id] = id;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (TDraw& draw : draws)
    {
        if (draw.state.texture == 0)
            continue;
        const auto found = made.find(draw.state.texture);
        ok = ok && found != made.end();
        // A draw whose texture is not in the list becomes untextured, and the result is false.
        draw.state.texture = found != made.end() ? found->second : 0;
    }
    return ok;
}

// The order of the fields is the file format; Load must read them in the same order. After the
// first failed write the && chains write nothing more, and a partial file stays behind.
bool Save(const TCapture& capture, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool ok = Put(out, capture.width) && Put(out, capture.height) && Put(out, capture.swapInterval)
              && Put(out, capture.vertices) && PutVector(out, capture.picture)
              && Put(out, static_cast<uint64_t>(capture.textures.size()));
    for (const TTexture& t : capture.textures)
        ok = ok && Put(out, t.id) && Put(out, t.width) && Put(out, t.height) && Put(out, t.internalFormat)
             && Put(out, t.minFilter) && Put(out, t.magFilter) && Put(out, t.wrapS) && Put(out, t.wrapT)
             && Put(out, t.generateMipmap) && PutVector(out, t.rgba);
    ok = ok && Put(out, static_cast<uint64_t>(capture.draws.size()));
    for (const TDraw& d : capture.draws)
        ok = ok && Put(out, d.mode) && Put(out, d.count) && Put(out, d.state) && Put(out, d.vertexSize)
             && PutVector(out, d.vertices) && PutVector(out, d.texCoords) && PutVector(out, d.colours)
             && Put(out, d.colour);
    // The close comes first so that it happens after a failure too, and its result counts because
    // buffered data may be written only now.
    return std::fclose(out) == 0 && ok;
}

// Appends to the capture's textures and draws, so pass an empty one. On false it may hold part of
// the file and should be dropped.
bool Load(const std::string& path, TCapture& capture)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    uint64_t textures = 0, draws = 0;
    bool ok = Get(in, capture.width) && Get(in, capture.height) && Get(in, capture.swapInterval)
              && Get(in, capture.vertices) && GetVector(in, capture.picture) && Get(in, textures)
              && textures <= 4096;
    for (uint64_t i = 0; ok && i < textures; ++i)
    {
        TTexture t;
        // The pixel count must match the size, as glTexImage2D reads width times height times 4
        // bytes from the vector without knowing its length.
        ok = Get(in, t.id) && Get(in, t.width) && Get(in, t.height) && Get(in, t.internalFormat)
             && Get(in, t.minFilter) && Get(in, t.magFilter) && Get(in, t.wrapS) && Get(in, t.wrapT)
             && Get(in, t.generateMipmap) && GetVector(in, t.rgba)
             && t.rgba.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 4;
        capture.textures.push_back(std::move(t));
    }
    ok = ok && Get(in, draws) && draws <= 1000000;
    for (uint64_t i = 0; ok && i < draws; ++i)
    {
        TDraw d;
        // These lengths keep glDrawArrays inside the vectors. A draw of 6 vertices of size 2 needs
        // 12 floats, and either none or 12 texture coordinates and none or 24 colour bytes.
        ok = Get(in, d.mode) && Get(in, d.count) && Get(in, d.state) && Get(in, d.vertexSize)
             && GetVector(in, d.vertices) && GetVector(in, d.texCoords) && GetVector(in, d.colours)
             && Get(in, d.colour) && d.count >= 0
             && d.vertices.size() == static_cast<size_t>(d.vertexSize) * static_cast<size_t>(d.count)
             && (d.texCoords.empty() || d.texCoords.size() == 2 * static_cast<size_t>(d.count))
             && (d.colours.empty() || d.colours.size() == 4 * static_cast<size_t>(d.count));
        capture.draws.push_back(std::move(d));
    }
    std::fclose(in);
    return ok;
}

// The vector must stay alive until the next swap has filled it. A second call before that swap
// replaces the first request.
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
    // The list is a static, so a plain return would copy every vertex; moving hands the data to
    // the caller. An empty error means that all draws were copied.
    return std::move(s_draws);
}

// Keep the same replay state across calls only while nothing else changes the GL state it mirrors.
// No array buffer may be bound, or GL would take the vertex pointers below for offsets.
void Replay(const std::vector<TDraw>& draws, TReplayState& replay)
{
    if (replay.first)
        glEnableClientState(GL_VERTEX_ARRAY);
    for (const TDraw& draw : draws)
    {
        // Has to be worked out before Apply, which overwrites the remembered state with this
        // draw's.
        const bool samplingChanged = replay.first || draw.state.texture != replay.state.texture
                                     || draw.state.minFilter != replay.state.minFilter
                                     || draw.state.magFilter != replay.state.magFilter;
        Apply(draw.state, replay.state, replay.first);
        // Comes after Apply because the filters go to whichever texture is bound.
        if (samplingChanged)
            ApplyFilters(draw.state, replay);
        SetClientArray(GL_TEXTURE_COORD_ARRAY, !draw.texCoords.empty(), replay.texCoords, replay.first);
        SetClientArray(GL_COLOR_ARRAY, !draw.colours.empty(), replay.colours, replay.first);
        // Cleared only once a draw has set everything, so an empty list leaves the next call to
        // force the full state.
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
    // The draw goes through whether or not it was recorded, so the program's own output stays the
    // same.
    __real_glDrawArrays(mode, first, count);
}

extern "C" void __wrap_SDL_GL_SwapWindow(SDL_Window* window)
{
    if (std::vector<unsigned char>* picture = bench_glcapture::s_nextPicture)
    {
        // Cleared first so that one request reads one frame.
        bench_glcapture::s_nextPicture = nullptr;
        int width = 0, height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        // Uses the drawable size in pixels, which can exceed the window size on high-density
        // displays.
        picture->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
        glReadBuffer(GL_BACK);
        // Rows must be packed to fit the buffer: 5 pixels take 15 bytes, but the default alignment
        // of 4 would write 16 a row and run past the end.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture->data());
    }
    // The swap has to follow the read, since the back buffer's content is undefined afterwards.
    __real_SDL_GL_SwapWindow(window);
}
