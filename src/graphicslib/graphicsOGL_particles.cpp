// Particle drawing of the OpenGL renderer: the particle projection, the
// material of each emitter (texturing, tile animation, blending) and the
// geometry by particle type.
//
// The particle projection maps particle space so that a particle at pixel
// position p (screen scale 4 / render height, the default camera) on the
// plane z = 0 lands at p measured from the centre of the game picture. The
// system's translation shifts the projected picture by whole game pixels,
// the way scrolling shifts the scene.
#include "graphicslib/graphicsOGL.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/particles.h"
#include "graphicslib/texture.h"
#include "graphicslib/vectormath.h"

#include <GL/glew.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace
{
// One corner of a particle quad: colour bytes, position, texture position.
struct TQuadVertex
{
    // Read by GL as four unsigned bytes in memory order: red, green, blue, alpha. The offsets of x
    // and s are handed to the vertex and texture pointers, so a new field must keep this layout
    // free of padding.
    uint32_t colour;
    float x, y, z;
    float s, t;
};
static_assert(sizeof(TQuadVertex) == 24, "interleaved quad vertex of 24 bytes");

// One end of a streak.
struct TLineVertex
{
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(TLineVertex) == 16, "interleaved line vertex of 16 bytes");

// Records are float arrays with packed colour bytes in some slots. The copy takes the bit pattern
// as it is; a numeric cast would convert the value and scramble the bytes.
inline uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The particle's colour with alpha forced to 255.
inline uint32_t OpaqueColour(const float* record)
{
    // The top byte is the fourth in memory on a little-endian machine, which is where GL reads
    // alpha: 0x40332211 becomes 0xFF332211. Transparency then has to come from the page texture or
    // the blend mode.
    return Bits(record[4]) | 0xFF000000u;
}

// The page texture of the sprite's first part; null when the sprite has no
// part on a page with a texture.
TOGLTexture* FirstPageTexture(const TSpriteHandle* sprite, const TSpritePartHandle** part)
{
    if (!sprite || sprite->parts.empty() || !sprite->parts.front())
        return nullptr;
    const TSpritePartHandle& first = *sprite->parts.front();
    const std::vector<TTextureHandle*>& pages = TGraphicsInterface::textures;
    // The index is checked before use because callers use part->pageIndex to index the page list
    // again without a check of their own.
    if (first.pageIndex < 0 || first.pageIndex >= static_cast<int>(pages.size()) || !pages[first.pageIndex])
        return nullptr;
    // Set only once the page is known to exist, so on the early returns the caller's pointer keeps
    // its old value. The texture returned below can still be null with the part already set, hence
    // callers test both.
    if (part)
        *part = &first;
    return static_cast<TOGLTexture*>(pages[first.pageIndex]->texture);
}

// The four corners of a particle of size s around (x, y, z) with tile
// (column, row): the right corners are 1 and 2, the lower ones 2 and 3.
inline void Corners(TQuadVertex* v, uint32_t colour, const float* p, float aspect, float column, float row,
                    const TParticleTileRegion& region)
{
    // The size is half the width: 8 gives a quad 16 wide. The half height divides by the aspect,
    // so a tile half as wide as high (0.5) gets 16 and stands 32 high.
    const float s = p[3];
    const float h = s / aspect;
    // Column and row count whole tiles from the region's corner. With left 0 and tileWidth 0.25,
    // column 2 spans 0.5 to 0.75.
    const float u = column * region.tileWidth + region.left;
    const float w = row * region.tileHeight + region.top;
    v[0] = {colour, p[0] - s, p[1] + h, p[2], u, w};
    v[1] = {colour, p[0] + s, p[1] + h, p[2], u + region.tileWidth, w};
    v[2] = {colour, p[0] + s, p[1] - h, p[2], u + region.tileWidth, w + region.tileHeight};
    v[3] = {colour, p[0] - s, p[1] - h, p[2], u, w + region.tileHeight};
}

// Texture environment values of the current unit.
void TexEnv(std::initializer_list<std::pair<GLenum, GLint>> values)
{
    for (const auto& value : values)
        glTexEnvi(GL_TEXTURE_ENV, value.first, value.second);
}

// The tile aspect as the quads use it: 0 (or a non-number) counts as 1.
inline float UsableAspect(float aspect)
{
    // Both comparisons are false for 0 and for a non-number, so Corners never divides by either. A
    // negative aspect passes through and turns the quad upside down.
    return aspect > 0 || aspect < 0 ? aspect : 1.0f;
}
} // namespace

// Writes the element at (row, column) to the column-major place GL expects, so the stored order is
// transposed. The output must hold 16 floats and must not be the matrix itself.
void TGraphicsOGL::convertMatrix(const TMatrix4* matrix, float* out)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[column * 4 + row] = matrix->m[row * 4 + column];
}

// Works out the texture rectangle of the part and of one tile within it, as fractions of a square
// page of pageSize texels. A pageSize of zero or less returns the region as constructed, and tile
// counts below 1 count as 1.
TParticleTileRegion TGraphicsOGL::ParticleTileRegion(const TSpritePartHandle& part, float pageWidth, float pageHeight,
                                                     int tilesAcross, int tilesDown, int pageSize)
{
    TParticleTileRegion region;
    if (pageSize <= 0)
        return region;
    const float across = static_cast<float>(tilesAcross < 1 ? 1 : tilesAcross);
    const float down = static_cast<float>(tilesDown < 1 ? 1 : tilesDown);
    const float T = static_cast<float>(pageSize);
    // The rectangle is pulled in by one texel on each side so that filtering at its edge doesn't
    // pick up neighbouring parts. For a part from 0 to 128 on a 256 page, left is 1/256 and right
    // 127/256; four tiles across are then 31.5/256 wide each.
    region.left = part.page.left / T + 1.0f / T;
    region.top = part.page.top / T + 1.0f / T;
    region.right = part.page.right / T - 1.0f / T;
    region.bottom = part.page.bottom / T - 1.0f / T;
    region.tileWidth = (region.right - region.left) / across;
    region.tileHeight = (region.bottom - region.top) / down;
    region.aspect = (pageWidth / across) / (pageHeight / down);
    return region;
}

// Loads the projection and modelview matrices for a drawing mode and leaves GL_MODELVIEW as the
// matrix mode, which Draw relies on for its glPopMatrix. Switching to eTransformerNone loads
// nothing and only makes the next real switch take effect.
void TGraphicsOGL::SetTransformer(TTransformer kind)
{
    // The particle shift is baked into the loaded projection, so a changed shift has no effect
    // while the particle transformer stays current.
    if (kind == m_currentTransformer)
        return;
    m_currentTransformer = kind;
    // A render size not yet set counts as 1, which keeps the divisions below finite.
    const float W = m_renderWidthF > 0 ? m_renderWidthF : 1.0f;
    const float H = m_renderHeightF > 0 ? m_renderHeightF : 1.0f;
    if (kind == eTransformer2D)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // The bottom is H and the top 0, so 2D coordinates run downwards from the upper left
        // corner.
        gluOrtho2D(0, W, H, 0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    else if (kind == eTransformerParticles)
    {
        // w = 3z + 1, and the translation as a shift of the projected
        // picture (normalised device units).
        const float dx = -2.0f * m_particleShiftX / W;
        const float dy = -2.0f * m_particleShiftY / H;
        // Column by column: x becomes x + dx * (3z + 1). The shift carries the same factor as w,
        // so after the division it is exactly dx at every depth and near and far particles move
        // together.
        const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 3 * dx, 3 * dy, 1, 3, dx, dy, 0, 1};
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        glMatrixMode(GL_MODELVIEW);
        TMatrix4 P;
        P.Identity();
        P.SetProjection(1.0f, 1000.0f, 0.6666667f);
        TMatrix4 B;
        // B goes to pixels with y downwards and C back to device units. Their offsets cancel,
        // leaving a scale of H / W in x and 1 in y: at 800 by 600, x is scaled by 150 * 4 / 800 =
        // 0.75, and the offset is 200 * 4 / 800 - 1 = 0.
        const float b[16] = {H / 4, 0, 0, 0, 0, -H / 4, 0, 0, 0, 0, 1, 0, W / 4, H / 4, 0, 1};
        std::memcpy(B.m, b, sizeof b);
        TMatrix4 C;
        const float c[16] = {4 / W, 0, 0, 0, 0, -4 / H, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
        std::memcpy(C.m, c, sizeof c);
        const TMatrix4 modelView = (B * C) * P;
        float out[16];
        convertMatrix(&modelView, out);
        glLoadMatrixf(out);
    }
}

// Sets texturing and blending for one emitter and reports through textured whether texture
// coordinates are needed. It may return false with texture units already changed, so the caller
// runs ResetParticleMaterial in both cases.
bool TGraphicsOGL::SetParticleMaterial(const TParticleEmitter& emitter, void* texture, bool& textured, unsigned&,
                                       bool)
{
    SetGLContextMode(0, 0, false, false, false, false);
    textured = false;
    TOGLTexture* page = FirstPageTexture(static_cast<const TSpriteHandle*>(texture), nullptr);
    const int type = emitter.particleType;
    if (!page)
    {
        // An animated tile is nothing but a mix of two texture tiles, so it fails without a page.
        // Other types go on untextured, in plain particle colours.
        if (type == TParticleEmitter::eAnimatedTile)
            return false;
    }
    else if (type != TParticleEmitter::eStreak)
    {
        // Texturing goes through the enable cache, so 2D drawing after the
        // particles finds the state the cache says.
        EnableTexture2D();
        BindTexture(page->id);
        // Particles are scaled: the page's own filters.
        SampleNearest(*page, false);
        textured = true;
        if (type == TParticleEmitter::eAnimatedTile)
        {
            if (!GLEW_ARB_multitexture)
                return false;
            // Unit 0 mixes the next tile (set 0) and the current tile (set
            // 1) by the constant colour, the particle's blend weight.
            glActiveTexture(GL_TEXTURE0);
            // Interpolation gives source 0 * weight + source 1 * (1 - weight), so a weight of 0.25
            // shows a quarter of the next tile and three quarters of the current one. The third
            // RGB operand is set to colour because GL's default there is alpha.
            TexEnv({
                {GL_TEXTURE_ENV_MODE, GL_COMBINE},
                {GL_COMBINE_RGB, GL_INTERPOLATE},
                {GL_SOURCE0_RGB, GL_TEXTURE0},
                {GL_SOURCE1_RGB, GL_TEXTURE1},
                {GL_SOURCE2_RGB, GL_CONSTANT},
                {GL_OPERAND2_RGB, GL_SRC_COLOR},
                {GL_COMBINE_ALPHA, GL_INTERPOLATE},
                {GL_SOURCE0_ALPHA, GL_TEXTURE0},
                {GL_SOURCE1_ALPHA, GL_TEXTURE1},
                {GL_SOURCE2_ALPHA, GL_CONSTANT},
                {GL_OPERAND2_ALPHA, GL_SRC_ALPHA},
            });
            // Unit 1 holds the same page and tints the mix with the
            // current colour.
            glActiveTexture(GL_TEXTURE1);
            // Enabled directly, not through the enable cache; ResetParticleMaterial disables it
            // directly as well. Unit 0 reads this unit as GL_TEXTURE1, so it needs a bound texture
            // even though its own environment only uses the previous result.
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, page->id);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Filters belong to the texture object, not to the unit, so the calls above change the
            // page for later drawing too. The recorded values are updated to match.
            page->ownMinFilter = page->ownMagFilter = GL_LINEAR;
            page->sampledNearest = false;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            TexEnv({
                {GL_TEXTURE_ENV_MODE, GL_COMBINE},
                {GL_COMBINE_RGB, GL_MODULATE},
                {GL_SOURCE0_RGB, GL_PREVIOUS},
                {GL_SOURCE1_RGB, GL_PRIMARY_COLOR},
                {GL_COMBINE_ALPHA, GL_MODULATE},
                {GL_SOURCE0_ALPHA, GL_PREVIOUS},
                {GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR},
            });
            // Later binds and environment calls act on the active unit, so unit 0 must be current
            // again.
            glActiveTexture(GL_TEXTURE0);
        }
    }
    switch (emitter.materialMode)
    {
    case 2:
        // Screen blending: source * (1 - destination) + destination. Two halves give 0.75, and the
        // sum approaches white without clipping.
        glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
    case 1:
        // Plain addition, clamped at full brightness. Source alpha plays no part in this mode or
        // in mode 2.
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    default:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
    return true;
}

// Undoes SetParticleMaterial for every emitter type, including one that failed halfway. Without
// multitexture only the blend function is restored.
void TGraphicsOGL::ResetParticleMaterial()
{
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (!GLEW_ARB_multitexture)
        return;
    glActiveTexture(GL_TEXTURE1);
    // Unit 1 must go off before unit 0 is selected again, or 2D drawing would keep being tinted
    // and textured through it.
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    EnableTexture2D();
    TexEnv({
        {GL_COMBINE_RGB, GL_MODULATE},
        {GL_SOURCE0_RGB, GL_TEXTURE},
        {GL_SOURCE1_RGB, GL_PREVIOUS},
        {GL_COMBINE_ALPHA, GL_MODULATE},
        {GL_SOURCE0_ALPHA, GL_TEXTURE},
        {GL_SOURCE1_ALPHA, GL_PREVIOUS},
        {GL_TEXTURE_ENV_MODE, GL_MODULATE},
    });
}

// Draws one emitter between a switch to the particle transformer and a switch back to 2D. An empty
// emitter succeeds without touching GL state; false means that its material could not be set up.
bool TGraphicsOGL::Draw(TParticleEmitter& emitter, void* texture, bool, TVector3D&, TVector3D&)
{
    if (emitter.GetCount() <= 0)
        return true;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    SetTransformer(eTransformerParticles);
    bool textured = false;
    unsigned unused = 0;
    if (!SetParticleMaterial(emitter, texture, textured, unused, false))
    {
        // The same order as at the end of the function: SetTransformer overwrites the modelview
        // matrix with the identity, so the caller's matrix can only be popped afterwards.
        SetTransformer(eTransformer2D);
        ResetParticleMaterial();
        glPopMatrix();
        return false;
    }

    TParticleTileRegion region;
    const TSpritePartHandle* part = nullptr;
    const int type = emitter.particleType;
    if (type != TParticleEmitter::eStreak && FirstPageTexture(static_cast<const TSpriteHandle*>(texture), &part) &&
        part)
    {
        const TTextureHandle& page = *textures[part->pageIndex];
        region = ParticleTileRegion(*part, page.width, page.height, emitter.TilesAcross(), emitter.TilesDown(),
                                    max_tex_size);
        // Stored before drawing because the quad functions take the aspect from the emitter, not
        // from the region. Without a page the emitter keeps its earlier value.
        emitter.tileAspect = region.aspect;
    }

    switch (type)
    {
    case TParticleEmitter::eRandomTile:
    {
        // Additive and screen blending give the same picture in any order, so the records can be
        // drawn as stored. Alpha blending needs the far particles first; without sorter indices
        // nothing is drawn, and the call still succeeds.
        if (emitter.materialMode != 0)
        {
            DrawParticleQuads(emitter, region, textured, nullptr);
        }
        else if (const uint32_t* order = emitter.GetSorterIndices())
        {
            DrawParticleQuads(emitter, region, textured, order);
        }
        break;
    }
    case TParticleEmitter::eStreak:
        DrawParticleLines(emitter);
        break;
    case TParticleEmitter::eAnimatedTile:
        if (emitter.GetSorterIndices())
            DrawAnimatedTiles(emitter, region);
        break;
    default:
        break;
    }

    SetTransformer(eTransformer2D);
    ResetParticleMaterial();
    glPopMatrix();
    // Drawing with a colour array leaves the current colour undefined, and later drawing, animated
    // tiles included, is tinted by it.
    glColor4f(1, 1, 1, 1);
    return true;
}

bool TGraphicsOGL::Draw(TParticleSystem& system, bool flag)
{
    // Forces the first emitter to load its matrices with this system's shift, whatever transformer
    // was current before.
    m_currentTransformer = eTransformerNone;
    m_particleShiftX = system.GetTranslationX();
    m_particleShiftY = system.GetTranslationY();
    TVector3D view = system.cameraPosition;
    TVector3D size = system.GetWindowSize();
    bool drawn = true;
    for (int i = 0; i < system.GetEmitterCount(); ++i)
    {
        const TPictureIO* picture = system.GetPicture(i);
        void* texture = picture ? picture->GetSpriteHandle() : nullptr;
        if (!Draw(system.GetEmitter(i), texture, flag, view, size))
        {
            // The first failing emitter ends the loop, so those after it are not drawn. The shift
            // is still cleared below.
            drawn = false;
            break;
        }
    }
    m_particleShiftX = 0;
    m_particleShiftY = 0;
    return drawn;
}

void TGraphicsOGL::DrawParticleQuads(const TParticleEmitter& emitter, const TParticleTileRegion& region, bool textured,
                                     const uint32_t* order)
{
    const int count = emitter.GetCount();
    const int size = emitter.GetRecordSize();
    const float* records = emitter.GetParticles();
    const float aspect = UsableAspect(emitter.tileAspect);
    // The byte buffer is a member reused between draws. Resizing may move it, so the pointers are
    // taken afterwards, and it must stay untouched until glDrawArrays has read it.
    m_particleVertices.resize(static_cast<size_t>(count) * 4 * sizeof(TQuadVertex));
    auto* vertices = reinterpret_cast<TQuadVertex*>(m_particleVertices.data());
    for (int i = 0; i < count; ++i)
    {
        // Sorted: deepest first, the index list walked backwards.
        const size_t offset = order ? order[count - 1 - i] : static_cast<size_t>(i) * size;
        const float* p = records + offset;
        // For this type, slots 5 and 6 of the record hold the tile's column and row.
        Corners(vertices + static_cast<size_t>(i) * 4, OpaqueColour(p), p, aspect, p[5], p[6], region);
    }
    SetGLContextMode(0, 0, textured, true, true, textured);
    const unsigned char* base = m_particleVertices.data();
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TQuadVertex), base);
    glVertexPointer(3, GL_FLOAT, sizeof(TQuadVertex), base + offsetof(TQuadVertex, x));
    if (textured)
        glTexCoordPointer(2, GL_FLOAT, sizeof(TQuadVertex), base + offsetof(TQuadVertex, s));
    glDrawArrays(GL_QUADS, 0, count * 4);
    SetGLContextMode(0, 0, textured, true, false, textured);
}

void TGraphicsOGL::DrawParticleLines(const TParticleEmitter& emitter)
{
    const int count = emitter.GetCount();
    const int size = emitter.GetRecordSize();
    const float* records = emitter.GetParticles();
    m_particleVertices.resize(static_cast<size_t>(count) * 2 * sizeof(TLineVertex));
    auto* vertices = reinterpret_cast<TLineVertex*>(m_particleVertices.data());
    for (int i = 0; i < count; ++i)
    {
        const float* p = records + static_cast<size_t>(i) * size;
        const uint32_t colour = OpaqueColour(p);
        vertices[2 * i] = {colour, p[0], p[1], p[2]};
        // A streak record keeps its other end in slots 5 to 7, where tile types keep tile data.
        // Both ends share one colour.
        vertices[2 * i + 1] = {colour, p[5], p[6], p[7]};
    }
    SetGLContextMode(0, 0, false, true, true, false);
    const unsigned char* base = m_particleVertices.data();
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(TLineVertex), base);
    glVertexPointer(3, GL_FLOAT, sizeof(TLineVertex), base + offsetof(TLineVertex, x));
    glDrawArrays(GL_LINES, 0, count * 2);
    SetGLContextMode(0, 0, false, true, false, false);
}

void TGraphicsOGL::DrawAnimatedTiles(const TParticleEmitter& emitter, const TParticleTileRegion& region)
{
    const int count = emitter.GetCount();
    const int size = emitter.GetRecordSize();
    const float* records = emitter.GetParticles();
    const float aspect = UsableAspect(emitter.tileAspect);
    // The mix colour set in the loop is an environment value of the active unit, and unit 0 is the
    // one that reads it as its constant.
    glActiveTexture(GL_TEXTURE0);
    for (int i = 0; i < count; ++i)
    {
        const float* p = records + static_cast<size_t>(i) * size;
        // Slot 5 holds four packed weight bytes, one per channel, not a plain number. A byte of
        // 0x80 gives 128 / 255, about 0.5 of the next tile.
        const uint32_t weight = Bits(p[5]);
        const float mix[4] = {(weight & 0xFF) / 255.0f, ((weight >> 8) & 0xFF) / 255.0f,
                              ((weight >> 16) & 0xFF) / 255.0f, ((weight >> 24) & 0xFF) / 255.0f};
        // The environment can't change between glBegin and glEnd, so each particle needs its own
        // pair instead of one shared array.
        glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, mix);
        TQuadVertex current[4];
        TQuadVertex next[4];
        // Slots 6 and 7 give the current tile, 8 and 9 the next. Both calls produce the same
        // positions and differ only in texture coordinates; the colour of 0 is never sent.
        Corners(current, 0, p, aspect, p[6], p[7], region);
        Corners(next, 0, p, aspect, p[8], p[9], region);
        glBegin(GL_QUADS);
        for (int c = 0; c < 4; ++c)
        {
            // The sets must match SetParticleMaterial: next tile on unit 0, current tile on unit
            // 1. Swapping them would run the animation blend backwards.
            glMultiTexCoord2f(GL_TEXTURE0, next[c].s, next[c].t);
            glMultiTexCoord2f(GL_TEXTURE1, current[c].s, current[c].t);
            glVertex3f(current[c].x, current[c].y, current[c].z);
        }
        glEnd();
    }
}
