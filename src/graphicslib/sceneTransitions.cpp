// Scene transitions: fades from and to black, the cross-fade and the slides
// between two snapshots of the screen, and the two halves of the iris.
//
// FadeIn runs its own frame loop: every step is one frame (BeforeDrawScene,
// drawing, AfterDrawScene, then the transition hook when one is set), and
// the loop ends once the transition's time has passed, after at least one
// step. Between its own frames it asks the master
// control to update the game (4113) and to draw the frame (8194) or the
// interfaces (8193), and the sound manager to advance its fade (4112), each
// only when that slot is given. The progress t / d is kept within 0..1, and
// a duration of 0 or less draws one step that shows the end state.
#include "graphicslib/graphicsInterface.h"

#include "baselib/signalslot.h"
#include "baselib/utils.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kBlack = 0;
constexpr int kNoTint = -1;
constexpr int kMaskSide = 256;

// The signals of one transition: one request record for the update, frame
// and sound-fade signals, one for the interfaces, one reply.
class TTransitionSignals
{
public:
    TTransitionSignals(TSignalSlot* sound, TSignalSlot* master)
        : m_sound(sound), m_master(master), m_frame(0), m_interfaces(eSignalDrawInterfaces)
    {
        m_frame.value1 = 0;
    }

    // The game updated and drawn under the transition.
    void UpdateAndDraw()
    {
        Send(m_master, m_frame, eSignalUpdate);
        Send(m_master, m_frame, eSignalDraw);
    }
    void DrawInterfaces()
    {
        if (m_master)
            m_master->Signal(m_interfaces, m_reply);
    }
    void SoundStep() { Send(m_sound, m_frame, eSignalSoundUpdateFade); }
    void SoundFinished()
    {
        m_frame.value1 = 1;
        Send(m_sound, m_frame, eSignalSoundUpdateFade);
    }

private:
    void Send(TSignalSlot* slot, TSignalData& request, int id)
    {
        if (!slot)
            return;
        request.id = id;
        slot->Signal(request, m_reply);
    }

    TSignalSlot* m_sound;
    TSignalSlot* m_master;
    TSignalData m_frame;
    TSignalData m_interfaces;
    TSignalData m_reply;
};

// The iris mask: black, opaque outside a disc of radius near 127 centred on
// (127, 127), transparent inside.
std::vector<char> IrisMask()
{
    std::vector<char> pixels(kMaskSide * kMaskSide * 4, 0);
    for (int row = 0; row < kMaskSide; ++row)
        for (int column = 0; column < kMaskSide; ++column)
        {
            const int dx = 127 - column;
            const int dy = 127 - row;
            if (dx * dx + dy * dy > 16128)
                pixels[(row * kMaskSide + column) * 4 + 3] = static_cast<char>(255);
        }
    return pixels;
}
} // namespace

void TGraphicsInterface::FadeIn(TFadeEnum kind, int duration, void* oldPicture, void* newPicture,
                                TSignalSlot* soundSlot, TSignalSlot* masterSlot)
{
    TTransitionSignals signals(soundSlot, masterSlot);
    TTimer timer;
    // The hook reads the pictures after their swap: they are kept while it
    // watches.
    const bool watched = transitionHook != nullptr;
    const bool kept = watched && KeepFrames(true);
    const int W = m_renderWidth;
    const int H = m_renderHeight;
    const wxRect full(0, 0, W, H);
    const wxRect picture = m_useFramebuffer ? full : wxRect(0, 0, m_letterbox.width, m_letterbox.height);

    const auto shown = [&](float progress) {
        if (transitionHook)
            transitionHook(kind, progress);
    };
    // The black picture that ends a fade to black or a closing iris.
    const auto emptyFrame = [&] {
        BeforeDrawScene();
        AfterDrawScene();
        shown(1.0f);
    };
    const auto drawPicture = [&](void* sprite, const wxRect& destination, float alpha) {
        if (sprite)
            Draw(sprite, picture, destination, alpha, false, kNoTint, 0);
    };
    // Runs `step(progress)` as frames until the duration has passed.
    const auto steps = [&](auto&& step) {
        timer.SetTime();
        do
        {
            const int64_t t = timer.GetTime();
            const float progress =
                duration > 0 ? std::clamp(static_cast<float>(t) / static_cast<float>(duration), 0.0f, 1.0f) : 1.0f;
            BeforeDrawScene();
            step(progress);
            AfterDrawScene();
            shown(progress);
        } while (timer.GetTime() < duration);
    };

    switch (kind)
    {
    case eFadeIn:
        BeforeDrawScene();
        AfterDrawScene();
        BeforeDrawScene();
        signals.UpdateAndDraw();
        DrawBox(full, kBlack, 1.0f);
        AfterDrawScene();
        shown(0.0f);
        steps([&](float p) {
            signals.UpdateAndDraw();
            DrawBox(full, kBlack, 1.0f - p);
        });
        break;
    case eFadeOut:
        steps([&](float p) {
            signals.UpdateAndDraw();
            DrawBox(full, kBlack, p);
        });
        emptyFrame();
        break;
    case eFadeToNew:
        steps([&](float p) {
            drawPicture(oldPicture, full, 1.0f);
            drawPicture(newPicture, full, p);
            signals.SoundStep();
        });
        break;
    case eShiftLeft:
    case eShiftRight:
        steps([&](float p) {
            const float offset = p * static_cast<float>(W);
            wxRect slide(kind == eShiftLeft ? static_cast<int>(-offset) : static_cast<int>(offset), 0, W, H);
            drawPicture(oldPicture, slide, 1.0f);
            slide.x += kind == eShiftLeft ? W : -W;
            drawPicture(newPicture, slide, 1.0f);
            signals.DrawInterfaces();
            signals.SoundStep();
        });
        break;
    case eTunnelEffectOut:
    case eTunnelEffectIn:
    {
        std::vector<char> pixels = IrisMask();
        void* mask = nullptr;
        if (!CreateSprite(&mask, pixels.data(), kMaskSide, kMaskSide, 4, kMaskSide * 4, true))
            break;
        const int cx = W / 2;
        const int cy = H / 2;
        const float largest = static_cast<float>(W) * 1.2f;
        steps([&](float p) {
            const float diameter = kind == eTunnelEffectOut ? largest - p * largest : p * largest;
            const int s = std::clamp(static_cast<int>(diameter), 0, static_cast<int>(largest));
            const wxRect hole(cx - s / 2, cy - s / 2, s & ~1, s & ~1);
            signals.UpdateAndDraw();
            Draw(mask, wxRect(0, 0, kMaskSide, kMaskSide), hole, 1.0f, false, kNoTint, 0);
            if (hole.y > 0)
                DrawBox(wxRect(0, 0, W, hole.y), kBlack, 1.0f);
            const int bottom = hole.y + hole.height - 1;
            if (bottom < H)
                DrawBox(wxRect(0, bottom, W, H - bottom), kBlack, 1.0f);
            if (hole.x > 0)
                DrawBox(wxRect(0, 0, hole.x, H), kBlack, 1.0f);
            const int right = hole.x + hole.width - 1;
            if (right < W)
                DrawBox(wxRect(right, 0, W - right, H), kBlack, 1.0f);
        });
        if (kind == eTunnelEffectOut)
            emptyFrame();
        DeleteSprite(mask);
        break;
    }
    default:
        break;
    }

    signals.SoundFinished();
    if (watched)
        KeepFrames(kept);
    if (oldPicture)
        DeleteSprite(oldPicture);
    if (newPicture)
        DeleteSprite(newPicture);
}
