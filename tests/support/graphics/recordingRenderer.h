// A renderer without GL for tests: every slot is implemented and every call
// that draws, frames, makes or deletes something is recorded in order.
//
// Sprites are real: CreateSprite places parts on atlas pages exactly as the
// OpenGL renderer does (only the upload is left out), and DeleteSprite(void*)
// frees them. Page textures are fake records; their creation can be told to
// fail. Snapshots are sprites of the render size (or fail on request); frame
// read-backs for the snapshot pictures are a pattern of the render size, rows
// bottom-up, 3 bytes a pixel (x, y, frame number), in the screenshot block. The
// render size, letterbox rectangle and framebuffer flag are set by the test;
// each finished frame can advance a TTestClock by a fixed step, so timed
// drawing such as the scene transitions runs without sleeping.
#pragma once

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"

#include <cstdint>
#include <vector>

class TTestClock;

// One recorded call.
struct TRenderCall
{
    enum TKind
    {
        eBeginFrame,
        eEndFrame,
        eDraw,
        eDrawWithLightMap,
        eDrawEmitter,
        eDrawParticleSystem,
        eDrawBox,
        eDrawFrame,
        eDrawLine,
        eDrawLineStrip,
        eDrawPolygon,
        eCreateSprite,      // handle = the new sprite
        eDeleteHandle,      // DeleteSprite(void**): the handle object only
        eDeleteSprite,      // DeleteSprite(void*): page space and handle
        eCreateTexture,     // handle = the fake texture, null when refused
        eReleaseTexture,    // handle = the fake texture
        eClearTextures,
        eSnapshotSprite,    // handle = the snapshot sprite, null when refused
        eMakeSnapshot,      // value = hold
        eClearSnapshot,     // value = release
        eCreateVideoTexture,
        eDrawVideoFrame,
        eReleaseVideoTexture,
    };

    TKind kind = eBeginFrame;
    // Frames finished before the call.
    int frame = 0;
    const void* handle = nullptr;
    wxRect source;
    // The destination of a sprite, or the rectangle of a box or frame.
    wxRect destination;
    float alpha = 0;
    // The tint of a sprite, or the colour of a box, frame or line.
    int colour = 0;
    bool mirror = false;
    int value = 0;
    const void* lightMap = nullptr;
    std::vector<wxPoint> points;
};

// The texture record of a fake page.
struct TFakeTexture
{
    int id;
    int width;
    int height;
    int bytesPerTexel;
};

class TRecordingRenderer : public TGraphicsInterface
{
public:
    explicit TRecordingRenderer(int renderWidth = 1024, int renderHeight = 768, int preloaderKilobytes = 0,
                                int picBufferKilobytes = 0);
    // Empties the sprite cache and releases the fake page textures.
    ~TRecordingRenderer() override;

    // --- what the test sets ---

    void SetRenderSize(int width, int height);
    // The letterbox rectangle; (0, 0, window size) until set.
    void SetLetterbox(const wxRect& letterbox);
    void SetUseFramebuffer(bool use) { m_useFramebuffer = use; }
    // Every finished frame advances `clock` by `msPerFrame`; null: none.
    void SetClock(TTestClock* clock, int64_t msPerFrame);
    // The next `count` page textures are made; every later one fails. -1
    // (the start) never fails.
    void FailTexturesAfter(int count) { m_texturesLeft = count; }
    void FailSnapshots(bool fail) { m_failSnapshots = fail; }

    // --- what the test reads ---

    const std::vector<TRenderCall>& Calls() const { return m_calls; }
    std::vector<TRenderCall> Calls(TRenderCall::TKind kind) const;
    int Count(TRenderCall::TKind kind) const;
    void ClearCalls() { m_calls.clear(); }
    int Frames() const { return m_frames; }
    // Fake textures made and not released.
    int LiveTextures() const { return m_liveTextures; }

    // --- the slots ---

    wxGLCanvas* CreateGraphicsWindow(wxWindow*) override { return nullptr; }
    void SetCurrent(wxWindow*) override {}
    void Init() override {}
    bool Init(const wxSize& window, const wxSize& render, wxRect& letterbox) override;
    void SetClearColor(int) override {}
    void ResizeScene(const wxSize& window, const wxSize& render, wxRect& letterbox) override;
    void BeforeDrawScene() override;
    void AfterDrawScene() override;
    void ClearTextures() override;
    bool CreateSprite(void** out, char* pixels, int width, int height, int bytesPerPixel, int pitch,
                      bool noTrim) override;
    bool DeleteSprite(void** sprite) override;
    void Draw(void* sprite, const wxRect& source, const wxRect& destination, float alpha, bool mirror,
              const int& tint, int program) override;
    void DrawWithLightMap(void* sprite, const wxRect& source, const wxRect& destination, float alpha, bool mirror,
                          void* lightMap, const wxPoint& point) override;
    bool Draw(TParticleEmitter& emitter, void* texture, bool flag, TVector3D& a, TVector3D& b) override;
    bool Draw(TParticleSystem& system, bool flag) override;
    void DeleteSprite(void* sprite) override;
    bool CreateTexture(int width, int height, int bytesPerTexel, void** out) override;
    void ReleaseTexture(void** texture) override;
    int GetTextureIndex(TSpriteHandle* sprite) override;
    void EnableMipmaps(int) override {}
    void SetEmptyTexture(int, int, int) override {}
    bool GetSnapshotAsSprite(void** out) override;
    void SetLineStyle(bool, bool, float, int, unsigned short) override {}
    void DrawBox(const wxRect& rect, int colour, float alpha) override;
    void DrawFrame(const wxRect& rect, int colour, float alpha) override;
    void DrawLine(const wxPoint& from, const wxPoint& to, int colour, float alpha) override;
    void DrawLineStrip(const std::vector<wxPoint>& points, int colour, float alpha) override;
    void DrawPolygon(const std::vector<wxPoint>& points, int colour, float alpha) override;
    void MakeSnapshot(bool hold) override;
    const TPictureIO& GetSnapshot() override { return m_snapshot; }
    void ClearSnapshot(bool release) override;
    bool GetSnapshot(TPictureIO& picture) override;
    void DrawAVIFrame(char* rgb) override;
    void CreateAVIFrameTexture(int width, int height, bool fit) override;
    void ReleaseAVIFrameTexture() override;
    // The size of the movie texture made last (0 x 0 when none is made or it
    // was released): what the GL renderer's upload reads of a picture.
    wxSize VideoTextureSize() const { return m_videoTexture; }

private:
    wxSize m_videoTexture{0, 0};
    TRenderCall& Record(TRenderCall::TKind kind, const void* handle = nullptr);
    void SetSizes(const wxSize& window, const wxSize& render, wxRect& letterbox);
    // The current frame read back into the screenshot block (made anew for
    // another render size); null when snapshots fail or the size is empty.
    char* ReadBack(int& width, int& height);

    std::vector<TRenderCall> m_calls;
    int m_frames = 0;
    TTestClock* m_clock = nullptr;
    int64_t m_msPerFrame = 0;
    int m_texturesLeft = -1;
    int m_nextTextureId = 1;
    int m_liveTextures = 0;
    bool m_failSnapshots = false;
    bool m_letterboxSet = false;
    bool m_snapshotHeld = false;
    TPictureIO m_snapshot;
};
