// The OpenGL renderer.
//
// TGraphicsOGL draws the game picture with the fixed-function pipeline of an
// OpenGL 2.1 compatibility context (GLEW loads the entry points). The game
// picture has a fixed render size; when the window has another size the
// frame is drawn into an offscreen framebuffer (a texture drawn as a quad, or
// a renderbuffer that is blitted) and copied into the letterbox rectangle,
// the centred rectangle of the render aspect; the bars keep the clear
// colour. When window and render size agree the frame is drawn straight into
// the window.
//
// Read-backs never read the window after the swap: the framebuffer paths
// read their framebuffer; the direct path reads a copy of the letterbox area
// taken at the end of every frame, before the swap. Every snapshot owns a
// copy of its pixels.
//
// GL state changes go through two caches: the enable cache (texturing and
// the vertex, colour and texture-coordinate arrays, SetGLContextMode) and the
// texture last bound on unit 0. Init resets both.
//
// Construction touches no GL: the context does not exist yet. All other
// operations run on the main thread with the context current.
#pragma once

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TMatrix4;

// The texture of an atlas page: the handle CreateTexture gives.
struct TOGLTexture
{
    unsigned int id = 0;
    int width = 0;
    int height = 0;
    int bytesPerTexel = 0;
    // The page's own filters (GL values: the renderer's interpolation
    // settings, or the mipmap filter EnableMipmaps set), and whether the
    // texture is sampled nearest instead right now (its filters switched
    // for parts drawn texel for pixel, see TGraphicsOGL::Draw).
    int ownMinFilter = 0;
    int ownMagFilter = 0;
    bool sampledNearest = false;
    // The renderer's frame in which a part on the page was last drawn
    // scaled (with its own filters).
    int64_t lastScaledFrame = -2;
};

// The video-frame texture and where it is shown.
struct TOGLVideoFrame
{
    int width = 0;
    int height = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    float s = 0, t = 0;
    int side = 0;
    unsigned int texture = 0;
};

// The projection the renderer draws with: none, the 2D projection of the
// render size, or the particle projection.
enum TTransformer : int
{
    eTransformerNone = 0,
    eTransformer2D = 1,
    eTransformerParticles = 2
};

// Where the tiles of a particle texture lie on its atlas page, in texture
// coordinates: one texel inside the part's page rectangle on every side,
// the size of one tile, and the tile aspect (tile width over tile height).
struct TParticleTileRegion
{
    float left = 0, top = 0, right = 0, bottom = 0;
    float tileWidth = 0, tileHeight = 0;
    float aspect = 1;
};

// The light-map program: compiled and linked once, checked.
class Shader
{
public:
    // Compiles and links the two sources. False when a program exists
    // already, or when compiling or linking fails (logged; nothing is kept
    // and later calls fail at once).
    bool create(const char* fragment, const char* vertex);
    // Deletes the program (the context must be current).
    void destroy();
    int program() const { return m_program; }
    bool failed() const { return m_failed; }
    // Logs the info log of a shader or program (nothing for an empty log);
    // an error for an id that is neither.
    static void PrintLog(unsigned int id);

private:
    int m_program = -1;
    bool m_failed = false;
};

class TGraphicsOGL : public TGraphicsInterface
{
public:
    // The callback is kept but never called. The three ints go to the base
    // (the picture block and preloader block sizes in KiB; the thread count
    // is not used). With `nearestFilter` the frame is scaled into the
    // letterbox without filtering (pixel-art games), else linearly.
    TGraphicsOGL(void (*callback)(), bool useFramebufferTexture, bool nearestFilter, int picBufferSize,
                 int preloadThreads, int preloaderKilobytes, bool fullScreen);
    // Empties the sprite cache and, with the context still current, deletes
    // every GL object of the renderer.
    ~TGraphicsOGL() override;

    // --- set-up and frame (graphicsOGL.cpp) ---

    // No GUI toolkit is linked: no canvas is made.
    wxGLCanvas* CreateGraphicsWindow(wxWindow* parent) override;
    // No GUI toolkit is linked: nothing to take the size of.
    void SetCurrent(wxWindow* window) override;
    void Init() override;
    bool Init(const wxSize& window, const wxSize& render, wxRect& letterbox) override;
    void SetClearColor(int colour) override;
    // Recomputes the letterbox and rebuilds the framebuffer and the read-back
    // buffers; the previous GL objects are deleted first. A side of 0 or
    // less changes nothing.
    void ResizeScene(const wxSize& window, const wxSize& render, wxRect& letterbox) override;
    void BeforeDrawScene() override;
    void AfterDrawScene() override;

    // --- snapshots (graphicsOGL.cpp) ---

    bool GetSnapshotAsSprite(void** out) override;
    void MakeSnapshot(bool hold) override;
    const TPictureIO& GetSnapshot() override;
    void ClearSnapshot(bool release) override;
    bool GetSnapshot(TPictureIO& picture) override;
    // With a framebuffer, its picture goes through the same scaling into a
    // window-sized buffer of the clear colour (the game's picture where the
    // blit is missing); without one, the letterbox's copy is set into the
    // window's bars.
    bool GetWindowSnapshot(TPictureIO& picture) override;
    // The last finished frame (or, inside a frame, what is drawn so far):
    // RGB rows bottom-up in the screenshot block, which the next read-back
    // overwrites. Null when there are no buffers or no frame yet.
    const unsigned char* GetSnapshot(int& width, int& height);

    // --- drawing (graphicsOGL_draw.cpp) ---

    void ClearTextures() override;
    bool CreateSprite(void** out, char* pixels, int width, int height, int bytesPerPixel, int pitch,
                      bool noTrim) override;
    bool DeleteSprite(void** sprite) override;
    void DeleteSprite(void* sprite) override;
    void Draw(void* sprite, const wxRect& source, const wxRect& destination, float alpha, bool mirror,
              const int& tint, int program) override;
    void DrawWithLightMap(void* sprite, const wxRect& source, const wxRect& destination, float alpha, bool mirror,
                          void* lightMap, const wxPoint& point) override;
    // --- particles (graphicsOGL_particles.cpp) ---

    // Draws the live particles of one emitter with the particle projection,
    // textured with the sprite `texture` (may be null). The bool and the two
    // vectors are not used. No live particles: nothing changes. False when
    // the emitter cannot be drawn (animated tiles without texture or
    // without multitexturing).
    bool Draw(TParticleEmitter& emitter, void* texture, bool flag, TVector3D& a, TVector3D& b) override;
    // Draws every emitter of the system in order, shifted by the system's
    // translation; stops at the first emitter that cannot be drawn (false).
    bool Draw(TParticleSystem& system, bool flag) override;
    // Loads the projection of `kind` (nothing when it is current already).
    void SetTransformer(TTransformer kind);
    TTransformer GetTransformer() const { return static_cast<TTransformer>(m_currentTransformer); }
    // Texturing and blending of one emitter; `textured` tells whether the
    // particles take texture coordinates. The unsigned and the last bool
    // carry nothing. False for animated tiles without texture or without
    // multitexturing.
    bool SetParticleMaterial(const TParticleEmitter& emitter, void* texture, bool& textured, unsigned& unused,
                             bool unusedToo);
    // Back to the blending and texturing of 2D drawing.
    void ResetParticleMaterial();
    // The 16 elements of the row-major matrix in OpenGL column order.
    static void convertMatrix(const TMatrix4* matrix, float* out);
    // The tile region of a part on a page of pageWidth x pageHeight texels
    // for a grid of tiles (each at least 1); pageSize is max_tex_size.
    static TParticleTileRegion ParticleTileRegion(const TSpritePartHandle& part, float pageWidth, float pageHeight,
                                                  int tilesAcross, int tilesDown, int pageSize);
    bool CreateTexture(int width, int height, int bytesPerTexel, void** out) override;
    void ReleaseTexture(void** texture) override;
    int GetTextureIndex(TSpriteHandle* sprite) override;
    void EnableMipmaps(int textureId) override;
    void SetEmptyTexture(int width, int height, int textureId) override;
    void SetLineStyle(bool stipple, bool smooth, float width, int factor, unsigned short pattern) override;
    void DrawBox(const wxRect& rect, int colour, float alpha) override;
    void DrawBox(float x, float y, float width, float height, int colour, float alpha);
    void DrawFrame(const wxRect& rect, int colour, float alpha) override;
    void DrawLine(const wxPoint& from, const wxPoint& to, int colour, float alpha) override;
    void DrawLineStrip(const std::vector<wxPoint>& points, int colour, float alpha) override;
    void DrawPolygon(const std::vector<wxPoint>& points, int colour, float alpha) override;
    void DrawAVIFrame(char* rgb) override;
    void CreateAVIFrameTexture(int width, int height, bool fit) override;
    void ReleaseAVIFrameTexture() override;

    // --- helpers ---

    // Initialises GLEW once; GLEW's answer that there is no GLX display (an
    // EGL or offscreen context) counts as success. With `log`, a failure
    // writes two error records.
    bool InitGlew(bool log);
    // States texturing and the three client arrays through the enable cache;
    // the int and float are not used.
    void SetGLContextMode(int unused, float unusedToo, bool texture2D, bool vertexArray, bool colourArray,
                          bool texCoordArray);
    // Both outputs: the smallest power of two from 4 that reaches the size.
    static void CalculateSize(int width, int height, int* textureWidth, int* textureHeight);
    // Logs the pending GL error, if any.
    static void PrintLastError();
    // Where the two drains of the error queue (after GLEW's set-up, before
    // each page texture is made) read GL errors from: glGetError unless set
    // (null: glGetError again). Mesa keeps only one pending error, so tests
    // set a source that keeps reporting one, as a broken driver may.
    typedef unsigned (*TErrorSource)();
    static void SetErrorSource(TErrorSource source);
    // Reads and drops pending GL errors, at most kMaxDrainedErrors (as the
    // 3D models' drain): a driver that keeps reporting an error cannot hold
    // the renderer. The number of errors read.
    static int DrainErrors();
    static constexpr int kMaxDrainedErrors = 64;
    void SetOrigin(float x, float y, float z);
    void LoadOriginMatrix();
    void DeleteScreenshotMem();

    // What the tests and the console look at.
    bool UsesFramebuffer() const { return m_useFramebuffer; }
    bool UsesFramebufferTexture() const { return m_useFramebuffer && m_useFramebufferTexture; }
    unsigned int GetFramebuffer() const { return m_framebuffer; }
    unsigned int GetRenderbuffer() const { return m_renderbuffer; }
    unsigned int GetFramebufferTexture() const { return m_framebufferTexture; }
    const wxRect& GetLetterbox() const { return m_letterbox; }
    int GetMaxTextureSize() const { return m_maxTextureSize; }
    bool IsInsideFrame() const { return m_insideFrame; }
    const TOGLVideoFrame* GetVideoFrame() const { return m_videoFrame.get(); }
    bool IsSnapshotHeld() const { return m_snapshotHeld; }
    bool KeepFrames(bool keep) override;
    // True when the last finished frame was copied for read-backs after
    // its swap (the direct path only).
    bool IsFrameCopied() const { return m_frameCopied; }

    // Framebuffer texture size of the last ResizeScene that needed one.
    static int texSizeX;
    static int texSizeY;

private:
    // Reads the frame back into the picture, which owns its copy (RGB,
    // bottom-up); false without a frame.
    bool TakeSnapshot(TPictureIO& picture);
    // The framebuffer's picture scaled into the letterbox of a
    // window-sized buffer cleared to the clear colour, read into `rgb`
    // (window-sized, RGB rows bottom-up).
    bool ReadLetterboxedFramebuffer(unsigned char* rgb);
    // Draws the game's picture again into the back buffer through the
    // redraw hook, outside any frame; false without the hook.
    bool RedrawForReadBack();
    void DeleteFramebuffer();
    // GL_TEXTURE_2D on through the enable cache, the arrays untouched.
    void EnableTexture2D();
    bool MakeReadBackBuffers();
    // Binds `texture` on unit 0 unless the cache says it is bound.
    void BindTexture(unsigned int texture);
    // Samples the page texture bound on the active unit nearest, or with
    // its own filters; sets its filters only when that changes.
    static void SampleNearest(TOGLTexture& texture, bool nearest);
    // Whether a game pixel is a whole pixel of what is drawn into: the 2D
    // projection onto the render-sized framebuffer, or onto a letterbox of
    // the render size.
    bool PixelForPixel() const;
    // Uploads the parts of a sprite just placed.
    void UploadSprite(TSpriteHandle& sprite, const char* rgba, int pitch);
    void DrawQuad(const float* vertices, const float* texCoords, const unsigned char* colours);
    void DrawPoints(const std::vector<wxPoint>& points, int colour, float alpha, unsigned int mode);
    // Drawing into the window (bound framebuffer 0) in window pixels.
    void SetWindowProjection();
    // The particle geometry by type: quads of types 1 (in `order`, float
    // offsets of records; null: as stored), lines of type 2, and the
    // multitextured quads of type 3.
    void DrawParticleQuads(const TParticleEmitter& emitter, const TParticleTileRegion& region, bool textured,
                           const uint32_t* order);
    void DrawParticleLines(const TParticleEmitter& emitter);
    void DrawAnimatedTiles(const TParticleEmitter& emitter, const TParticleTileRegion& region);

    int m_currentTransformer = 0;
    // The shift of the particles being drawn, in game pixels (the system's
    // translation), and the vertices of one emitter, kept between draws.
    float m_particleShiftX = 0;
    float m_particleShiftY = 0;
    std::vector<unsigned char> m_particleVertices;
    int m_boundTexture = -1;
    // Frames begun (BeforeDrawScene), for the pages' filter choice.
    int64_t m_frameNumber = 0;
    [[maybe_unused]] void (*m_callback)() = nullptr;
    int m_maxTextureSize = 0;
    TPictureIO m_snapshot;
    bool m_snapshotHeld = false;
    std::vector<unsigned char> m_rowBuffer;
    float m_renderWidthF = 0;
    float m_renderHeightF = 0;
    std::array<float, 16> m_originMatrix{};
    std::array<float, 3> m_clearColour{};
    std::unique_ptr<TOGLVideoFrame> m_videoFrame;
    bool m_insideFrame = false;

    // Size of the framebuffer texture: the render size, or texSizeX x
    // texSizeY where textures must be powers of two.
    wxSize m_framebufferTextureSize{0, 0};
    // The direct path's copy of the last finished frame, made only while
    // frames are kept (KeepFrames).
    unsigned int m_frameCopy = 0;
    bool m_frameCopied = false;
    bool m_keepFrames = false;
    // The back buffer holds the game's picture drawn again for a read-back
    // between frames (redrawHook), until the next frame starts.
    bool m_redrawn = false;
    // The one upload buffer: max_tex_size squared RGBA texels.
    std::vector<char> m_uploadBuffer;
    Shader m_lightMapShader;
};
