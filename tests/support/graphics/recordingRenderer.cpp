/*
 * Turns drawing, frame and resource calls into TRenderCall entries in m_calls, while sprites still
 * go through the inherited BuildSprite and FreeSprite. Record stamps each entry with the number of
 * finished frames, which AfterDrawScene raises, moving the test clock along if one is set. Page
 * textures are small heap records with a running id and a live count. Snapshot pixels are computed
 * from position and frame number: GetSnapshotAsSprite builds a sprite from them, while
 * MakeSnapshot goes through GetSnapshot to ReadBack, which fills the one shared screenshot block.
 */
#include "support/graphics/recordingRenderer.h"

#include "graphicslib/texture.h"

#include "baselib/clock.h"
#include "baselib/log.h"

#include <algorithm>

TRecordingRenderer::TRecordingRenderer(int renderWidth, int renderHeight, int preloaderKilobytes,
                                       int picBufferKilobytes)
    : TGraphicsInterface(picBufferKilobytes, 0, preloaderKilobytes)
{
    SetRenderSize(renderWidth, renderHeight);
    m_windowSize = wxSize(renderWidth, renderHeight);
    // This start value does not set m_letterboxSet, so the first Init or ResizeScene still
    // replaces it with the window's rectangle.
    m_letterbox = wxRect(0, 0, renderWidth, renderHeight);
}

TRecordingRenderer::~TRecordingRenderer()
{
    // The snapshot's sprite goes while the slots still work.
    m_snapshot.Clear();
    // Must run in this body: virtual calls made from here still reach this class's overrides,
    // which they no longer do once the base destructor runs.
    ClearCache();
    for (TTextureHandle* page : textures)
    {
        // The cast gives delete the real type, which a void pointer lacks. These deletes bypass
        // ReleaseTexture, so they are neither recorded nor taken off the live count.
        delete static_cast<TFakeTexture*>(page->texture);
        page->texture = nullptr;
    }
}

void TRecordingRenderer::SetRenderSize(int width, int height)
{
    m_renderWidth = width;
    m_renderHeight = height;
}

void TRecordingRenderer::SetLetterbox(const wxRect& letterbox)
{
    m_letterbox = letterbox;
    // Nothing resets this flag, so from here on SetSizes hands out the test's rectangle whatever
    // the window size.
    m_letterboxSet = true;
}

void TRecordingRenderer::SetClock(TTestClock* clock, int64_t msPerFrame)
{
    // Only the pointer is kept, so the clock must outlive the frames drawn with it, or be replaced
    // by null first.
    m_clock = clock;
    m_msPerFrame = msPerFrame;
}

std::vector<TRenderCall> TRecordingRenderer::Calls(TRenderCall::TKind kind) const
{
    // The result holds copies, so it stays usable after ClearCalls or further recording, unlike
    // the reference the overload without a kind returns.
    std::vector<TRenderCall> calls;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(calls),
                 [kind](const TRenderCall& call) { return call.kind == kind; });
    return calls;
}

int TRecordingRenderer::Count(TRenderCall::TKind kind) const
{
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(),
                                          [kind](const TRenderCall& call) { return call.kind == kind; }));
}

// The reference points into m_calls and holds only until the next Record, whose push_back may move
// the entries. Callers therefore fill in their fields straight away.
TRenderCall& TRecordingRenderer::Record(TRenderCall::TKind kind, const void* handle)
{
    TRenderCall call;
    call.kind = kind;
    call.frame = m_frames;
    call.handle = handle;
    m_calls.push_back(call);
    return m_calls.back();
}

void TRecordingRenderer::SetSizes(const wxSize& window, const wxSize& render, wxRect& letterbox)
{
    m_windowSize = window;
    // Overwrites a render size the test set earlier, so a test that wants another one must call
    // SetRenderSize after Init or ResizeScene.
    SetRenderSize(render.x, render.y);
    if (!m_letterboxSet)
        m_letterbox = wxRect(0, 0, window.x, window.y);
    letterbox = m_letterbox;
}

bool TRecordingRenderer::Init(const wxSize& window, const wxSize& render, wxRect& letterbox)
{
    SetSizes(window, render, letterbox);
    return true;
}

void TRecordingRenderer::ResizeScene(const wxSize& window, const wxSize& render, wxRect& letterbox)
{
    SetSizes(window, render, letterbox);
}

void TRecordingRenderer::BeforeDrawScene()
{
    Record(TRenderCall::eBeginFrame);
}

void TRecordingRenderer::AfterDrawScene()
{
    // Recorded before the count goes up, so a frame's begin, draws and end share one number: the
    // first frame's entries all carry 0, and calls after it carry 1.
    Record(TRenderCall::eEndFrame);
    ++m_frames;
    if (m_clock)
        m_clock->Advance(m_msPerFrame);
}

void TRecordingRenderer::ClearTextures()
{
    Record(TRenderCall::eClearTextures);
    ClearPagePackers();
}

bool TRecordingRenderer::CreateSprite(void** out, char* pixels, int width, int height, int bytesPerPixel,
                                      int pitch, bool noTrim)
{
    const bool made = BuildSprite(out, pixels, width, height, bytesPerPixel, pitch, noTrim,
                                  [](TSpriteHandle&, const char*, int) {});
    // Recorded after the build because the handle is known only then. Calls that BuildSprite makes
    // back into these slots thus stand earlier in the list, and a failed build is recorded too.
    Record(TRenderCall::eCreateSprite, *out);
    return made;
}

bool TRecordingRenderer::DeleteSprite(void** sprite)
{
    // Recorded while the handle is still there, as it is deleted and set to null below. The entry
    // keeps the bare address, good for comparing but not for dereferencing.
    Record(TRenderCall::eDeleteHandle, *sprite);
    delete static_cast<TSpriteHandle*>(*sprite);
    *sprite = nullptr;
    return true;
}

void TRecordingRenderer::Draw(void* sprite, const wxRect& source, const wxRect& destination, float alpha,
                              bool mirror, const int& tint, int program)
{
    TRenderCall& call = Record(TRenderCall::eDraw, sprite);
    call.source = source;
    call.destination = destination;
    call.alpha = alpha;
    call.mirror = mirror;
    call.colour = tint;
    // The program number shares the general value field, which other kinds use for flags such as
    // hold or fit.
    call.value = program;
}

void TRecordingRenderer::DrawWithLightMap(void* sprite, const wxRect& source, const wxRect& destination,
                                          float alpha, bool mirror, void* lightMap, const wxPoint&)
{
    // The trailing point is not recorded, and colour and value keep their defaults of 0, as this
    // call has neither tint nor program.
    TRenderCall& call = Record(TRenderCall::eDrawWithLightMap, sprite);
    call.source = source;
    call.destination = destination;
    call.alpha = alpha;
    call.mirror = mirror;
    call.lightMap = lightMap;
}

bool TRecordingRenderer::Draw(TParticleEmitter&, void* texture, bool, TVector3D&, TVector3D&)
{
    Record(TRenderCall::eDrawEmitter, texture);
    return true;
}

bool TRecordingRenderer::Draw(TParticleSystem&, bool)
{
    Record(TRenderCall::eDrawParticleSystem);
    return true;
}

void TRecordingRenderer::DeleteSprite(void* sprite)
{
    Record(TRenderCall::eDeleteSprite, sprite);
    FreeSprite(static_cast<TSpriteHandle*>(sprite));
}

bool TRecordingRenderer::CreateTexture(int width, int height, int bytesPerTexel, void** out)
{
    *out = nullptr;
    // An unsupported format is refused before the countdown is looked at, so it uses up none of
    // the textures a test has allowed.
    if (bytesPerTexel != 3 && bytesPerTexel != 4)
        QLOG_ERROR("Unsupported texture format. Bytes per texel: %d", bytesPerTexel);
    else if (m_texturesLeft != 0)
    {
        // After FailTexturesAfter(2) the count goes 2, 1, 0: two textures are made and the third
        // is refused. A negative count is never lowered, so it stays unlimited.
        if (m_texturesLeft > 0)
            --m_texturesLeft;
        *out = new TFakeTexture{m_nextTextureId++, width, height, bytesPerTexel};
        ++m_liveTextures;
    }
    // Refusals are recorded too, with a null handle, so counting this kind gives the attempts, not
    // the textures made.
    Record(TRenderCall::eCreateTexture, *out);
    return *out != nullptr;
}

void TRecordingRenderer::ReleaseTexture(void** texture)
{
    // A null texture is still recorded, but leaves the live count alone.
    Record(TRenderCall::eReleaseTexture, *texture);
    if (!*texture)
        return;
    delete static_cast<TFakeTexture*>(*texture);
    --m_liveTextures;
}

int TRecordingRenderer::GetTextureIndex(TSpriteHandle* sprite)
{
    // Only the first part's page is looked at, even if the sprite has more parts. Ids start at 1,
    // so -1 cannot be mistaken for a texture.
    if (!sprite || sprite->parts.empty())
        return -1;
    const int page = sprite->parts.front()->pageIndex;
    if (page < 0 || page >= GetTextureCount() || !textures[page]->texture)
        return -1;
    return static_cast<const TFakeTexture*>(textures[page]->texture)->id;
}

bool TRecordingRenderer::GetSnapshotAsSprite(void** out)
{
    *out = nullptr;
    bool made = false;
    if (!m_failSnapshots && m_renderWidth > 0 && m_renderHeight > 0)
    {
        // A picture that no trimming shortens: every pixel differs from its
        // left and upper neighbours.
        std::vector<char> rgb(static_cast<size_t>(m_renderWidth) * m_renderHeight * 3);
        for (int y = 0; y < m_renderHeight; ++y)
            for (int x = 0; x < m_renderWidth; ++x)
            {
                char* pixel = &rgb[(static_cast<size_t>(y) * m_renderWidth + x) * 3];
                // The casts keep the low byte: x = 300 is stored as 44. Neighbours still differ
                // where it wraps, as 255 is followed by 0.
                pixel[0] = static_cast<char>(x);
                pixel[1] = static_cast<char>(y);
                pixel[2] = static_cast<char>(m_frames);
            }
        made = BuildSprite(out, rgb.data(), m_renderWidth, m_renderHeight, 3, m_renderWidth * 3, false,
                           [](TSpriteHandle&, const char*, int) {});
    }
    Record(TRenderCall::eSnapshotSprite, *out);
    return made;
}

void TRecordingRenderer::DrawBox(const wxRect& rect, int colour, float alpha)
{
    TRenderCall& call = Record(TRenderCall::eDrawBox);
    call.destination = rect;
    call.colour = colour;
    call.alpha = alpha;
}

void TRecordingRenderer::DrawFrame(const wxRect& rect, int colour, float alpha)
{
    TRenderCall& call = Record(TRenderCall::eDrawFrame);
    call.destination = rect;
    call.colour = colour;
    call.alpha = alpha;
}

void TRecordingRenderer::DrawLine(const wxPoint& from, const wxPoint& to, int colour, float alpha)
{
    TRenderCall& call = Record(TRenderCall::eDrawLine);
    // The start is points[0] and the end points[1].
    call.points = {from, to};
    call.colour = colour;
    call.alpha = alpha;
}

void TRecordingRenderer::DrawLineStrip(const std::vector<wxPoint>& points, int colour, float alpha)
{
    TRenderCall& call = Record(TRenderCall::eDrawLineStrip);
    call.points = points;
    call.colour = colour;
    call.alpha = alpha;
}

void TRecordingRenderer::DrawPolygon(const std::vector<wxPoint>& points, int colour, float alpha)
{
    TRenderCall& call = Record(TRenderCall::eDrawPolygon);
    call.points = points;
    call.colour = colour;
    call.alpha = alpha;
}

char* TRecordingRenderer::ReadBack(int& width, int& height)
{
    width = m_renderWidth;
    height = m_renderHeight;
    if (m_failSnapshots || width <= 0 || height <= 0)
        return nullptr;
    const int64_t bytes = static_cast<int64_t>(width) * height * 3;
    // The block is compared by byte count alone, so 4 x 2 and 2 x 4 share it; that is enough
    // because every pixel is rewritten below. The result belongs to the block: callers must not
    // delete it, and the next read-back overwrites or replaces it.
    if (!m_screenshotBlock || m_screenshotBlock->size != bytes)
    {
        if (m_screenshotBlock)
            delete[] m_screenshotBlock->data;
        else
            m_screenshotBlock = new TPictureMemBlock;
        m_screenshotBlock->data = new char[static_cast<size_t>(bytes)];
        m_screenshotBlock->size = bytes;
    }
    for (int y = 0; y < height; ++y)
    {
        // Rows are stored bottom-up: at height 768, y = 0 goes to the last row, 767, and y = 767
        // to the start of the block.
        char* row = m_screenshotBlock->data + static_cast<int64_t>(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x)
        {
            row[x * 3] = static_cast<char>(x);
            row[x * 3 + 1] = static_cast<char>(y);
            row[x * 3 + 2] = static_cast<char>(m_frames);
        }
    }
    return m_screenshotBlock->data;
}

void TRecordingRenderer::MakeSnapshot(bool hold)
{
    Record(TRenderCall::eMakeSnapshot).value = hold;
    // A held snapshot ignores requests without hold, but a new request with hold replaces it.
    if (m_snapshotHeld && !hold)
        return;
    // Cleared before the read-back, since the picture borrows pixels that ReadBack may free or
    // overwrite.
    m_snapshot.Clear();
    if (!GetSnapshot(m_snapshot))
        return;
    // Set only once the picture is there, so a failed first hold does not block later snapshots.
    if (hold)
        m_snapshotHeld = true;
}

void TRecordingRenderer::ClearSnapshot(bool release)
{
    Record(TRenderCall::eClearSnapshot).value = release;
    // A held snapshot survives until a call with release set, which also ends the hold so that
    // MakeSnapshot works without hold again.
    if (m_snapshotHeld && !release)
        return;
    m_snapshot.Clear();
    m_snapshotHeld = false;
}

bool TRecordingRenderer::GetSnapshot(TPictureIO& picture)
{
    int width = 0;
    int height = 0;
    // On failure the caller's picture is left untouched. Neither this method nor ReadBack adds an
    // entry to m_calls.
    char* data = ReadBack(width, height);
    if (!data)
        return false;
    // The block first: the picture then borrows the pixels instead of
    // taking them over.
    picture.SetMemoryBlock(m_screenshotBlock);
    picture.SetMemoryData(data, width, height, false, true, true);
    return true;
}

void TRecordingRenderer::DrawAVIFrame(char* rgb)
{
    // Only the address is recorded, not the pixels, so a test cannot read the frame's content from
    // the entry later.
    Record(TRenderCall::eDrawVideoFrame, rgb);
}

void TRecordingRenderer::CreateAVIFrameTexture(int width, int height, bool fit)
{
    TRenderCall& call = Record(TRenderCall::eCreateVideoTexture);
    // The texture size travels in the destination rectangle, and fit in value as 0 or 1.
    call.destination = wxRect(0, 0, width, height);
    call.value = fit;
    m_videoTexture = wxSize(width, height);
}

void TRecordingRenderer::ReleaseAVIFrameTexture()
{
    Record(TRenderCall::eReleaseVideoTexture);
    m_videoTexture = wxSize(0, 0);
}
