// The drawing operations of the OpenGL renderer: atlas page textures, the
// upload of sprites, sprites with alpha, tint, mirroring and scaling, the
// light map, boxes and lines, and the video-frame texture.
#include "graphicslib/graphicsOGL.h"

#include "baselib/charholder.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/oglGeometry.h"
#include "graphicslib/texture.h"

#include "baselib/diagnostic.h"
#include "baselib/log.h"

#include <GL/glew.h>

#include <algorithm>
#include <string>

namespace
{
// The light-map program: the sprite's texel times the light map's texel at
// the fragment's place. Fixed-function matrices and texture coordinates.
const char* const kLightMapVertex = R"(#version 120
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
)";

// Both coordinates start from the light map's place on its page. The vertical one runs backwards
// from its bottom edge, because gl_FragCoord counts rows from the window's bottom while the page
// stores the picture's top row first.
const char* const kLightMapFragment = R"(#version 120
uniform sampler2D source;
uniform sampler2D lightmap;
uniform vec4 lmrect;
uniform vec4 srect;
uniform vec2 surfacefactor;
uniform vec2 texture;
void main()
{
    vec2 lm = vec2(lmrect.x + (gl_FragCoord.x - srect.x) / texture.x * surfacefactor.x,
                   lmrect.y + lmrect.w - (gl_FragCoord.y - srect.y) / texture.y * surfacefactor.y);
    gl_FragColor = texture2D(source, gl_TexCoord[0].st) * texture2D(lightmap, lm);
}
)";

// As a tint it leaves the sprite's colours as they are.
const int kWhite = 0xFFFFFF;

// Four vertices of one colour: red, green, blue from the colour's low bytes.
void FillColours(unsigned char* colours, int colour, float alpha)
{
    // The colour array needs one entry per vertex, so the same four bytes are repeated. Red sits
    // in the low byte: 0x0000FF is red, 0xFF0000 is blue.
    for (int i = 0; i < 4; ++i)
    {
        colours[i * 4] = static_cast<unsigned char>(colour & 0xFF);
        colours[i * 4 + 1] = static_cast<unsigned char>((colour >> 8) & 0xFF);
        colours[i * 4 + 2] = static_cast<unsigned char>((colour >> 16) & 0xFF);
        colours[i * 4 + 3] = ogl::AlphaByte(alpha);
    }
}

// Gives the shader's name, or 0 on failure, which GL never uses for a real shader. The log is
// printed before the status is looked at, so warnings of a successful compile show too.
GLuint CompileShader(GLenum kind, const char* source, const char* name)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    Shader::PrintLog(shader);
    if (status != GL_TRUE)
    {
        QLOG_ERROR("The light-map %s shader does not compile.", name);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
} // namespace

// --- Shader ---

bool Shader::create(const char* fragment, const char* vertex)
{
    // Refusing when a program exists keeps its name from being overwritten and lost. The failure
    // flag is sticky, so a caller that tries every frame compiles at most once.
    if (m_program != -1 || m_failed)
        return false;
    const GLuint fs = fragment ? CompileShader(GL_FRAGMENT_SHADER, fragment, "fragment") : 0;
    const GLuint vs = vertex ? CompileShader(GL_VERTEX_SHADER, vertex, "vertex") : 0;
    // A null source counts as a stage left out, not as a failure. Only a source that was given and
    // did not compile stops the link.
    bool ok = (!fragment || fs) && (!vertex || vs);
    GLuint program = 0;
    if (ok)
    {
        program = glCreateProgram();
        if (vs)
            glAttachShader(program, vs);
        if (fs)
            glAttachShader(program, fs);
        glLinkProgram(program);
        PrintLog(program);
        GLint status = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &status);
        if (status != GL_TRUE)
        {
            QLOG_ERROR("The light-map program does not link.");
            glDeleteProgram(program);
            ok = false;
        }
    }
    // Attached shaders live on with the program.
    if (fs)
        glDeleteShader(fs);
    if (vs)
        glDeleteShader(vs);
    // Failures arrive here as well, after the shader objects are released, so a failed attempt
    // leaves no GL object behind.
    if (!ok)
    {
        m_failed = true;
        return false;
    }
    m_program = static_cast<int>(program);
    return true;
}

void Shader::destroy()
{
    // Only the program goes; m_failed stays. After destroy, create can build again if the earlier
    // build succeeded, but not if it failed.
    if (m_program > 0)
        glDeleteProgram(static_cast<GLuint>(m_program));
    m_program = -1;
}

void Shader::PrintLog(unsigned int id)
{
    GLint length = 0;
    const bool shader = glIsShader(id);
    if (shader)
        glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    else if (glIsProgram(id))
        glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
    else
    {
        QLOG_ERROR("printlog: Not a shader or a program\n");
        return;
    }
    // The reported length includes the closing null character, so 1 means an empty log.
    if (length <= 1)
        return;
    std::string text(static_cast<size_t>(length), '\0');
    GLsizei written = 0;
    if (shader)
        glGetShaderInfoLog(id, length, &written, text.data());
    else
        glGetProgramInfoLog(id, length, &written, text.data());
    // `written` leaves out the null character, so this cuts it off the string. The clamp keeps the
    // size within the buffer if the driver gives an odd count.
    text.resize(static_cast<size_t>(std::max(0, std::min<GLsizei>(written, length))));
    if (!text.empty())
        QLOG_MESSAGE("%s", TextFromUtf8(text.c_str()));
}

// --- page textures ---

void TGraphicsOGL::BindTexture(unsigned int texture)
{
    // m_boundTexture is -1 when the binding is unknown, which matches no texture name and forces
    // the bind. Code that calls glBindTexture directly on unit 0 has to set it to -1, or a later
    // call here may skip a bind that is needed. The active unit must be 0.
    if (static_cast<int>(texture) == m_boundTexture)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    m_boundTexture = static_cast<int>(texture);
}

void TGraphicsOGL::SampleNearest(TOGLTexture& texture, bool nearest)
{
    // A page whose own filters are nearest already stays as it is.
    const bool switched = nearest && (texture.ownMinFilter != GL_NEAREST || texture.ownMagFilter != GL_NEAREST);
    // The flag mirrors what GL holds for this texture, so equal values mean there is nothing to
    // set. A page with linear filters asked for nearest changes once; further nearest requests
    // return here.
    if (switched == texture.sampledNearest)
        return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, switched ? GL_NEAREST : texture.ownMinFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, switched ? GL_NEAREST : texture.ownMagFilter);
    texture.sampledNearest = switched;
}

bool TGraphicsOGL::PixelForPixel() const
{
    if (m_currentTransformer == eTransformerParticles)
        return false;
    // Inside a frame the target is the render-sized framebuffer. Outside one this is not assumed,
    // and the answer false makes Draw keep the page's own filters.
    if (m_useFramebuffer)
        return m_insideFrame;
    return m_letterbox.width == m_renderWidth && m_letterbox.height == m_renderHeight;
}

// The storage is max_tex_size on both sides whatever `width` and `height` say; these two are only
// recorded for the caller. On failure `*out` stays null and nothing is kept.
bool TGraphicsOGL::CreateTexture(int width, int height, int bytesPerTexel, void** out)
{
    *out = nullptr;
    if (bytesPerTexel != 3 && bytesPerTexel != 4)
    {
        QLOG_ERROR("Unsupported texture format. Bytes per texel: %d", bytesPerTexel);
        return false;
    }
    // The check after glTexImage2D must see only this texture's error. One left over from earlier
    // calls would make a good page look failed.
    DrainErrors();
    auto* texture = new TOGLTexture;
    glGenTextures(1, &texture->id);
    // Forget the cached name so that the next line really binds; GL hands out names of deleted
    // textures again, so a stale entry could equal the new one.
    m_boundTexture = -1;
    BindTexture(texture->id);
    const GLint minFilter = m_minFilter == eInterpolationLinear ? GL_LINEAR : GL_NEAREST;
    const GLint magFilter = m_magFilter == eInterpolationLinear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    texture->ownMinFilter = minFilter;
    texture->ownMagFilter = magFilter;
    const GLenum format = bytesPerTexel == 4 ? GL_RGBA : GL_RGB;
    // The null pointer reserves storage without filling it, so the texels are undefined until
    // UploadSprite writes a part and its framing.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), max_tex_size, max_tex_size, 0, format,
                 GL_UNSIGNED_BYTE, nullptr);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
    {
        QLOG_ERROR("A page texture of %dx%d texels cannot be made (GL error %d).", max_tex_size, max_tex_size,
                   static_cast<int>(error));
        glDeleteTextures(1, &texture->id);
        m_boundTexture = -1;
        delete texture;
        return false;
    }
    texture->width = width;
    texture->height = height;
    texture->bytesPerTexel = bytesPerTexel;
    *out = texture;
    return true;
}

void TGraphicsOGL::ReleaseTexture(void** texture)
{
    auto* record = texture ? static_cast<TOGLTexture*>(*texture) : nullptr;
    if (!record)
        return;
    // Deleting a bound texture unbinds it, and its name may be given out again. If name 7 stayed
    // cached and the next page also got 7, BindTexture would skip the bind and the upload would
    // miss the page.
    if (static_cast<int>(record->id) == m_boundTexture)
        m_boundTexture = -1;
    glDeleteTextures(1, &record->id);
    delete record;
}

int TGraphicsOGL::GetTextureIndex(TSpriteHandle* sprite)
{
    if (!sprite || sprite->parts.empty())
        return -1;
    // Only the first part decides: for a sprite spread over several pages the name of the first
    // one is returned. Other sprites may lie on the same page, so a change made through this name
    // affects them too.
    const int page = sprite->parts.front()->pageIndex;
    if (page < 0 || page >= GetTextureCount() || !textures[page]->texture)
        return -1;
    return static_cast<int>(static_cast<TOGLTexture*>(textures[page]->texture)->id);
}

void TGraphicsOGL::EnableMipmaps(int textureId)
{
    EnableTexture2D();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId));
    m_boundTexture = -1;
    // The level is chosen nearest or blended by the renderer's setting, but texels within a level
    // are filtered linearly in both cases.
    const GLint minFilter = m_minFilter != eInterpolationLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR;
    // The page's own filters from now on (sampled with them again first).
    for (TTextureHandle* page : textures)
    {
        auto* texture = static_cast<TOGLTexture*>(page->texture);
        if (!texture || texture->id != static_cast<GLuint>(textureId))
            continue;
        // This clears the page's nearest flag and restores its magnification filter before the new
        // minification filter is recorded. With the flag left set, the next nearest request would
        // see no change and leave the page on the mipmap filter set below.
        SampleNearest(*texture, false);
        texture->ownMinFilter = minFilter;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    // GL rebuilds the smaller levels whenever the base level is changed from here on, so later
    // sprite uploads to the page need no extra call.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
}

void TGraphicsOGL::SetEmptyTexture(int width, int height, int textureId)
{
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textureId));
    m_boundTexture = -1;
    // This replaces the texture's storage with a new size and RGBA format. The old texels are gone
    // and the new ones are undefined until something is uploaded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
}

void TGraphicsOGL::ClearTextures()
{
    ClearPagePackers();
}

// --- sprites ---

bool TGraphicsOGL::CreateSprite(void** out, char* pixels, int width, int height, int bytesPerPixel, int pitch,
                                bool noTrim)
{
    // The pixels reach GL only through this callback. It receives RGBA rows with their own pitch,
    // which need not be the `bytesPerPixel` and `pitch` passed in here.
    return BuildSprite(out, pixels, width, height, bytesPerPixel, pitch, noTrim,
                       [this](TSpriteHandle& sprite, const char* rgba, int rowPitch) {
                           UploadSprite(sprite, rgba, rowPitch);
                       });
}

void TGraphicsOGL::UploadSprite(TSpriteHandle& sprite, const char* rgba, int pitch)
{
    // The buffer is sized for a whole page, so any block that fits a page fits it. It is made at
    // the first upload and kept, and its memory is reported only that once.
    const size_t needed = static_cast<size_t>(ogl::PictureBytes(max_tex_size, max_tex_size, 4));
    if (m_uploadBuffer.size() < needed)
    {
        if (m_uploadBuffer.empty())
            TDiagnostic::AddFixedMemory(static_cast<int64_t>(needed), "Texture Memory");
        m_uploadBuffer.resize(needed);
    }
    for (const TSpritePartHandle* part : sprite.parts)
    {
        if (part->pageIndex < 0 || part->pageIndex >= GetTextureCount())
            continue;
        auto* texture = static_cast<TOGLTexture*>(textures[part->pageIndex]->texture);
        if (!texture)
            continue;
        const ogl::TUploadBlock block = ogl::PlanUpload(*part, sprite.imageWidth, sprite.imageHeight, pitch);
        BindTexture(texture->id);
        // GL states the row stride in whole pixels, so the direct path below needs a pitch
        // divisible by 4: 1030 bytes would be 257.5 pixels. Such pictures are copied into a packed
        // block first. A part that is the whole picture needs no stride and is sent as it is.
        if (block.wholePicture || pitch % 4 != 0)
        {
            const char* data = rgba;
            if (!block.wholePicture)
            {
                ogl::FillUploadBlock(block, *part, rgba, pitch, m_uploadBuffer.data());
                data = m_uploadBuffer.data();
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, block.destX, block.destY, block.columns, block.rows, GL_RGBA,
                            GL_UNSIGNED_BYTE, data);
            continue;
        }
        // The part's pixels straight from the picture's rows, then its
        // framing texels from the zeroed start of the upload buffer: the
        // same texels as the block, without copying the picture first.
        const int tx = static_cast<int>(part->textureX), ty = static_cast<int>(part->textureY);
        const int width = part->source.Width(), height = part->source.Height();
        // With a pitch of 1024 bytes GL steps 256 pixels from row to row, however narrow the part
        // is. A part starting at column 5 of row 10 begins at byte 10 * 1024 + 5 * 4 = 10260.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, tx, ty, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        rgba + static_cast<int64_t>(part->source.top) * pitch + part->source.left * 4);
        // Back to tightly packed rows: the strips below, the block path and the video upload all
        // count on 0 here.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        const char* zero = m_uploadBuffer.data();
        // An earlier block may have left pixels in the buffer. The longest strip is one row or one
        // column of the block, so clearing that many texels is enough for all four.
        std::fill_n(m_uploadBuffer.data(), static_cast<size_t>(std::max(block.columns, block.rows)) * 4, 0);
        if (block.padTop)
            glTexSubImage2D(GL_TEXTURE_2D, 0, block.destX, ty - 1, block.columns, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero);
        // The rows above and below run the block's full width and so cover the corners; the
        // columns at the sides need only the part's height. Below and to the right there is always
        // a strip, above and to the left only when the plan asks for it.
        glTexSubImage2D(GL_TEXTURE_2D, 0, block.destX, ty + height, block.columns, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                        zero);
        if (block.padLeft)
            glTexSubImage2D(GL_TEXTURE_2D, 0, tx - 1, ty, 1, height, GL_RGBA, GL_UNSIGNED_BYTE, zero);
        glTexSubImage2D(GL_TEXTURE_2D, 0, tx + width, ty, 1, height, GL_RGBA, GL_UNSIGNED_BYTE, zero);
    }
}

bool TGraphicsOGL::DeleteSprite(void** sprite)
{
    // This overload deletes the record directly and clears the caller's pointer; a null record is
    // fine, but `sprite` itself must point somewhere. The other overload goes through FreeSprite
    // and cannot clear the caller's pointer.
    delete static_cast<TSpriteHandle*>(*sprite);
    *sprite = nullptr;
    return true;
}

void TGraphicsOGL::DeleteSprite(void* sprite)
{
    FreeSprite(static_cast<TSpriteHandle*>(sprite));
}

void TGraphicsOGL::DrawQuad(const float* vertices, const float* texCoords, const unsigned char* colours)
{
    // GL keeps only the addresses and reads the arrays in glDrawArrays, so callers may pass local
    // arrays. The caller chooses the enabled arrays with SetGLContextMode first. A null `colours`
    // leaves the colour pointer set before in force. The corners must go round the quad, as the
    // fan shares the first one.
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    if (texCoords)
        glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    if (colours)
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void TGraphicsOGL::Draw(void* handle, const wxRect& source, const wxRect& destination, float alpha, bool mirror,
                        const int& tint, int program)
{
    const auto* sprite = static_cast<const TSpriteHandle*>(handle);
    if (!sprite || source.width <= 0 || source.height <= 0 || destination.width <= 0 || destination.height <= 0)
        return;

    // Uniform bands, drawn as the boxes of the colour they replace.
    if (sprite->uniformRows > 0 || sprite->uniformColumns > 0)
    {
        wxRect bands[2];
        ogl::UniformBands(*sprite, bands[0], bands[1]);
        const int colour = ogl::Multiply(sprite->uniformColour, tint);
        // The band's own opacity sits in the top byte and is scaled by the draw's alpha: 0x80 with
        // an alpha of 0.5 gives 128 / 255 * 0.5, about 0.25.
        const float bandAlpha = ((static_cast<unsigned>(sprite->uniformColour) >> 24) & 0xFF) / 255.0f * alpha;
        for (const wxRect& band : bands)
        {
            ogl::TQuad quad;
            if (ogl::BandQuad(band, source, destination, mirror, quad))
                DrawBox(quad.x0, quad.y0, quad.x1 - quad.x0, quad.y1 - quad.y0, colour, bandAlpha);
        }
    }
    // A sprite made of bands alone has no texels to draw and is finished here.
    if (sprite->parts.empty())
        return;

    // Stated after the bands, because DrawBox turns texturing and the coordinate array off.
    SetGLContextMode(0, 0, true, true, true, true);
    if (program > 0)
    {
        const float T = static_cast<float>(max_tex_size);
        // glUniform4f acts on the program in use, so the caller must have made `program` current,
        // as DrawWithLightMap does. The location is -1 when the program has no active uniform of
        // that name.
        const GLint location = glGetUniformLocation(static_cast<GLuint>(program), "srect");
        if (location >= 0)
            glUniform4f(location, destination.x / T, destination.y / T, destination.width / T,
                        destination.height / T);
    }
    unsigned char colours[16];
    FillColours(colours, tint, alpha);
    // All parts share one tint, so the pointer is set once and DrawQuad gets null colours.
    // `colours` has to stay alive until the last part is drawn.
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    // Drawn unscaled onto whole pixels, every pixel's centre falls on a
    // texel's centre, where linear filtering gives that texel alone:
    // nearest sampling draws the same pixels for less (Mesa's software
    // rasteriser takes a cheaper path). Anything scaled, or not on whole
    // pixels, is filtered as the page's own filters say. Switching a page's
    // filters costs that rasteriser more than nearest sampling saves on a
    // small sprite, so a page drawn scaled in this frame or the one before
    // keeps its own filters for its unscaled draws too (the same pixels):
    // a page drawn both ways every frame never switches, one drawn only
    // unscaled switches once. A draw through a program (the light map's)
    // keeps the pages' own filters: a page's filters hold for every unit it
    // is bound to, and the light map, stretched over the sprite, may lie on
    // the sprite's own page.
    const bool texelForPixel = program <= 0 && destination.width == source.width &&
                               destination.height == source.height && PixelForPixel();
    for (const TSpritePartHandle* part : sprite->parts)
    {
        if (part->pageIndex < 0 || part->pageIndex >= GetTextureCount())
            continue;
        const TTextureHandle& page = *textures[part->pageIndex];
        auto* texture = static_cast<TOGLTexture*>(page.texture);
        ogl::TQuad q;
        if (!texture || !ogl::PartQuad(*part, page.width, page.height, source, destination, mirror, q))
            continue;
        BindTexture(texture->id);
        if (!texelForPixel)
            texture->lastScaledFrame = m_frameNumber;
        // A page last drawn scaled in frame 10 keeps its own filters in frames 10 and 11 and may
        // switch from frame 12 on. The starting value -2 lets a fresh page switch at once, even in
        // frame 0. The page must be bound before this call, which acts on the bound texture.
        SampleNearest(*texture, texelForPixel && texture->lastScaledFrame + 1 < m_frameNumber);
        // Position and texture coordinate of a corner share an index. Scaling and mirroring are
        // already in `q`, so the order of the corners is the same for every part.
        const float vertices[8] = {q.x0, q.y0, q.x1, q.y0, q.x1, q.y1, q.x0, q.y1};
        const float texCoords[8] = {q.s0, q.t0, q.s1, q.t0, q.s1, q.t1, q.s0, q.t1};
        DrawQuad(vertices, texCoords, nullptr);
    }
}

void TGraphicsOGL::DrawWithLightMap(void* sprite, const wxRect& source, const wxRect& destination, float alpha,
                                    bool mirror, void* lightMap, const wxPoint&)
{
    const auto* light = static_cast<const TSpriteHandle*>(lightMap);
    // The program is built at the first draw that needs it, when the context is sure to exist. The
    // test of failed() avoids a pointless call in each later draw.
    if (light && !light->parts.empty() && m_lightMapShader.program() < 0 && !m_lightMapShader.failed())
        m_lightMapShader.create(kLightMapFragment, kLightMapVertex);
    const int program = m_lightMapShader.program();
    if (!light || light->parts.empty() || program <= 0)
    {
        // Without parts the light map tints the sprite; without a program
        // (or a light map) the sprite is drawn plainly.
        glUseProgram(0);
        // With red in the low byte, 0xFF0000 tints the sprite blue. The -1 below tells Draw that
        // no program is in use, so it sets no uniform and may sample nearest.
        const int tint = light && light->parts.empty() ? 0xFF0000 : kWhite;
        Draw(sprite, source, destination, alpha, mirror, tint, -1);
        return;
    }
    // Only the first part of the light map is used; further parts have no effect.
    const TSpritePartHandle& first = *light->parts.front();
    const bool onPage = first.pageIndex >= 0 && first.pageIndex < GetTextureCount() &&
                        textures[first.pageIndex]->texture;
    // The program must be in use before the uniforms are set, since glUniform calls apply to the
    // current one.
    glUseProgram(static_cast<GLuint>(program));
    const GLuint id = static_cast<GLuint>(program);
    // The sampler values are texture units: Draw binds the sprite's pages on unit 0, and the light
    // map goes on unit 1.
    glUniform1i(glGetUniformLocation(id, "source"), 0);
    glUniform1i(glGetUniformLocation(id, "lightmap"), 1);
    const float T = static_cast<float>(max_tex_size);
    // A light map 256 pixels wide in a window 1024 wide gives 0.25. Moving 1024 pixels across then
    // shifts the lookup by 1024 / T * 0.25 = 256 / T, the map's full width on its page. The lower
    // bound of 1 avoids dividing by zero before the window has a size.
    glUniform2f(glGetUniformLocation(id, "surfacefactor"),
                static_cast<float>(first.source.right) / std::max(1, m_windowSize.x),
                static_cast<float>(first.source.bottom) / std::max(1, m_windowSize.y));
    glUniform2f(glGetUniformLocation(id, "texture"), T, T);
    glUniform4f(glGetUniformLocation(id, "lmrect"), first.textureX / T, first.textureY / T,
                (first.page.right - first.page.left) / T, (first.page.bottom - first.page.top) / T);
    if (onPage)
    {
        auto* lightTexture = static_cast<TOGLTexture*>(textures[first.pageIndex]->texture);
        glActiveTexture(GL_TEXTURE1);
        // Bound directly because the cache in BindTexture describes unit 0 only; unit 1 leaves it
        // valid.
        glBindTexture(GL_TEXTURE_2D, lightTexture->id);
        // The light map is stretched over the sprite: its own filters, and
        // its page counts as drawn scaled in this frame.
        SampleNearest(*lightTexture, false);
        lightTexture->lastScaledFrame = m_frameNumber;
        // BindTexture does not choose a unit, so without this Draw would bind the sprite's pages
        // over the light map.
        glActiveTexture(GL_TEXTURE0);
    }
    Draw(sprite, source, destination, alpha, mirror, kWhite, program);
    // Boxes, lines and plain sprites rely on the fixed-function pipeline and would otherwise run
    // through this program.
    glUseProgram(0);
}

// --- boxes and lines ---

void TGraphicsOGL::DrawBox(const wxRect& rect, int colour, float alpha)
{
    DrawBox(static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.width),
            static_cast<float>(rect.height), colour, alpha);
}

void TGraphicsOGL::DrawBox(float x, float y, float width, float height, int colour, float alpha)
{
    SetGLContextMode(0, 0, false, true, true, false);
    unsigned char colours[16];
    FillColours(colours, colour, alpha);
    // The edges lie on pixel borders: x = 10 with a width of 5 fills pixels 10 to 14.
    const float vertices[8] = {x, y, x + width, y, x + width, y + height, x, y + height};
    DrawQuad(vertices, nullptr, colours);
}

void TGraphicsOGL::DrawFrame(const wxRect& rect, int colour, float alpha)
{
    SetGLContextMode(0, 0, false, true, true, false);
    unsigned char colours[16];
    FillColours(colours, colour, alpha);
    // Lines run through pixel centres, so the outline stays inside the rectangle: x = 10 with a
    // width of 5 goes from 10.5 to 14.5, the outermost pixels that DrawBox would fill.
    const float x0 = rect.x + 0.5f, y0 = rect.y + 0.5f;
    const float x1 = rect.x + rect.width - 0.5f, y1 = rect.y + rect.height - 0.5f;
    const float vertices[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glDrawArrays(GL_LINE_LOOP, 0, 4);
}

void TGraphicsOGL::DrawLine(const wxPoint& from, const wxPoint& to, int colour, float alpha)
{
    SetGLContextMode(0, 0, false, true, true, false);
    unsigned char colours[16];
    FillColours(colours, colour, alpha);
    // The half moves both ends to pixel centres, so rounding cannot push the line into a
    // neighbouring row or column. Without smoothing, GL normally leaves out the pixel at the end
    // point.
    const float vertices[4] = {from.x + 0.5f, from.y + 0.5f, to.x + 0.5f, to.y + 0.5f};
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glDrawArrays(GL_LINES, 0, 2);
}

void TGraphicsOGL::DrawPoints(const std::vector<wxPoint>& points, int colour, float alpha, unsigned int mode)
{
    SetGLContextMode(0, 0, false, true, false, false);
    // The whole list has one colour, so the current colour is set instead of filling an array
    // entry per point.
    glColor4ub(static_cast<GLubyte>(colour & 0xFF), static_cast<GLubyte>((colour >> 8) & 0xFF),
               static_cast<GLubyte>((colour >> 16) & 0xFF), ogl::AlphaByte(alpha));
    std::vector<float> vertices;
    vertices.reserve(points.size() * 2);
    auto flush = [&vertices, mode]() {
        // Two points are four floats, the least that makes a line. A lone point, or nothing
        // between two separators, draws nothing. Clearing keeps the memory for the next strip.
        if (vertices.size() >= 4)
        {
            glVertexPointer(2, GL_FLOAT, 0, vertices.data());
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size() / 2));
        }
        vertices.clear();
    };
    for (const wxPoint& point : points)
    {
        // (-10000, -10000) ends one strip or outline and starts the next.
        if (point.x == -10000 && point.y == -10000)
        {
            flush();
            continue;
        }
        vertices.push_back(point.x + 0.5f);
        vertices.push_back(point.y + 0.5f);
    }
    // The last strip has no separator after it. Points A B C, separator, D E draw three vertices
    // in the loop and two here.
    flush();
    // The current colour outlives this call and would tint later textured quads drawn without a
    // colour array.
    glColor4ub(255, 255, 255, 255);
}

void TGraphicsOGL::DrawLineStrip(const std::vector<wxPoint>& points, int colour, float alpha)
{
    DrawPoints(points, colour, alpha, GL_LINE_STRIP);
}

void TGraphicsOGL::DrawPolygon(const std::vector<wxPoint>& points, int colour, float alpha)
{
    // The loop joins the last point to the first. Only the outline is drawn; the inside is not
    // filled.
    DrawPoints(points, colour, alpha, GL_LINE_LOOP);
}

void TGraphicsOGL::SetLineStyle(bool stipple, bool smooth, float width, int factor, unsigned short pattern)
{
    // The style is GL state and holds for every later line, frame and outline until the next call.
    if (stipple)
        glEnable(GL_LINE_STIPPLE);
    else
        glDisable(GL_LINE_STIPPLE);
    if (smooth)
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
    // GL rejects a width of 0 or less, so such a value keeps the width already set.
    if (width > 0)
        glLineWidth(width);
    // GL accepts repeat factors from 1 to 256: 0 becomes 1 and 300 becomes 256. The pattern is
    // stored even while stippling is off.
    glLineStipple(std::max(1, std::min(factor, 256)), pattern);
}

// --- video frames ---

void TGraphicsOGL::CreateAVIFrameTexture(int width, int height, bool fit)
{
    // The old texture goes first, so when no new one can be planned there is no video frame at all
    // and DrawAVIFrame draws nothing.
    ReleaseAVIFrameTexture();
    ogl::TVideoRect rect;
    if (!ogl::PlanVideo(width, height, fit, m_renderWidthF, m_renderHeightF, m_maxTextureSize, rect))
    {
        QLOG_ERROR("No texture for a video frame of %dx%d (largest side %d).", width, height, m_maxTextureSize);
        return;
    }
    m_videoFrame = std::make_unique<TOGLVideoFrame>();
    TOGLVideoFrame& frame = *m_videoFrame;
    frame.width = width;
    frame.height = height;
    frame.left = rect.left;
    frame.top = rect.top;
    frame.right = rect.right;
    frame.bottom = rect.bottom;
    frame.s = rect.s;
    frame.t = rect.t;
    frame.side = rect.side;
    // Texturing without the colour array: the picture takes the current colour, which DrawAVIFrame
    // sets to white.
    SetGLContextMode(0, 0, true, true, false, true);
    glGenTextures(1, &frame.texture);
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    m_boundTexture = -1;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minification filter expects mipmap levels. This texture has only the base level
    // and would not be usable without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The texture is square and can be larger than the picture: a frame of 640x480 in a side of
    // 1024 fills only 0.625 by 0.469 of it. `s` and `t` end the quad's texture coordinates where
    // the picture ends.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, frame.side, frame.side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
}

void TGraphicsOGL::DrawAVIFrame(char* rgb)
{
    if (!m_videoFrame || !rgb)
        return;
    const TOGLVideoFrame& frame = *m_videoFrame;
    SetGLContextMode(0, 0, true, true, false, true);
    glBindTexture(GL_TEXTURE_2D, frame.texture);
    m_boundTexture = -1;
    // Rows of width x 3 bytes follow each other without padding.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A row of 638 pixels has 1914 bytes; with the usual alignment of 4 GL would step 1916 and
    // slant the picture. Only the frame's corner of the texture is replaced.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    // Back to GL's default, so the setting does not leak into other uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // No colour array is enabled here, so any other current colour would tint the video.
    glColor4ub(255, 255, 255, 255);
    const float vertices[8] = {frame.left, frame.top, frame.right, frame.top,
                               frame.right, frame.bottom, frame.left, frame.bottom};
    const float texCoords[8] = {0, 0, frame.s, 0, frame.s, frame.t, 0, frame.t};
    DrawQuad(vertices, texCoords, nullptr);
}

void TGraphicsOGL::ReleaseAVIFrameTexture()
{
    if (!m_videoFrame)
        return;
    if (m_videoFrame->texture)
        glDeleteTextures(1, &m_videoFrame->texture);
    m_videoFrame.reset();
    // The deleted name may come back for a page texture, so the cache must not go on claiming it
    // is bound.
    m_boundTexture = -1;
}
