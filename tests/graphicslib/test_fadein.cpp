// Scene transitions, frame by frame: what each kind draws, the signals it
// sends between its drawing, and the pictures it deletes.
#include "atlas_support.h"

#include "baselib/clock.h"
#include "baselib/signalslot.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace atlas_test;

namespace
{
// Signals by the number of renderer calls made before them, in arrival
// order, so that signals and drawing can be read as one sequence.
using TSignalTrace = std::multimap<size_t, std::string>;

// Both slots of a test write into one shared trace, so the order of a sound signal against a
// master signal survives, while the signals member keeps what each slot heard on its own.
class TTraceSlot : public TSignalSlot
{
public:
    TTraceSlot(const TRecordingRenderer& renderer, TSignalTrace& trace) : m_renderer(renderer), m_trace(trace) {}
    void Signal(const TSignalData& request, TSignalData& reply) override
    {
        // Signals are kept as their numeric id. The sound fade's id also carries value1, which
        // tells a running step (4112:0) from the end of the transition (4112:1).
        std::string text = std::to_string(request.id);
        if (request.id == eSignalSoundUpdateFade)
            text += ":" + std::to_string(request.value1);
        // The key is the number of calls recorded so far, so a signal sent after three calls gets
        // key 3 and Trace prints it just before the call at index 3.
        m_trace.emplace(m_renderer.Calls().size(), text);
        signals.push_back(text);
        reply.id = 0;
    }
    // What this slot received.
    std::vector<std::string> signals;

private:
    // Both references are held for the slot's lifetime, so the renderer and the trace must be
    // declared before the slot.
    const TRecordingRenderer& m_renderer;
    TSignalTrace& m_trace;
};

// Prints position and size, not edges: the lower half of a 1024 x 768 screen would read
// (0,384,1024,384).
std::string Rect(const wxRect& r)
{
    return wxString::Format("(%d,%d,%d,%d)", r.x, r.y, r.width, r.height).utf8_string();
}

// Two fixed decimals keep the text comparable as a string, so a step at half the duration reads
// 0.50 whatever the float's last digits are.
std::string Alpha(float alpha)
{
    return wxString::Format("%.2f", alpha).utf8_string();
}

struct TFadeCase
{
    const char* name;
    // A plain number, cast to TFadeEnum only at the FadeIn call, so that the table reads by
    // number.
    int kind;
    int duration;
    // False passes null for both the sound and the master slot; no case passes just one of them.
    bool slots;
    // False makes the old and new pictures be drawn from an 800 x 600 source, the size of the
    // letterbox set in the test, instead of 1024 x 768.
    bool framebuffer;
    // Frames in brackets; "old", "new" and "mask" name the sprites.
    const char* trace;
};

void PrintTo(const TFadeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Render size 1024 x 768; the clock moves 100 ms a frame, so a 200 ms
// transition draws its steps at t = 0 and t = 100.
const TFadeCase kFadeCases[] = {
    {"0 none", 0, 200, true, true, "4112:1 del(old) del(new)"},
    {"1 fade in from black", 1, 200, true, true,
     "[] [4113 8194 box(0,0,1024,768)1.00] [4113 8194 box(0,0,1024,768)1.00] "
     "[4113 8194 box(0,0,1024,768)0.50] 4112:1 del(old) del(new)"},
    {"2 fade out to black", 2, 200, true, true,
     "[4113 8194 box(0,0,1024,768)0.00] [4113 8194 box(0,0,1024,768)0.50] [] 4112:1 del(old) del(new)"},
    {"3 is composed by the scene", 3, 200, true, true, "4112:1 del(old) del(new)"},
    {"4 cross-fade", 4, 200, true, true,
     "[draw(old (0,0,1024,768) (0,0,1024,768))1.00 draw(new (0,0,1024,768) (0,0,1024,768))0.00 4112:0] "
     "[draw(old (0,0,1024,768) (0,0,1024,768))1.00 draw(new (0,0,1024,768) (0,0,1024,768))0.50 4112:0] "
     "4112:1 del(old) del(new)"},
    {"5 shift left", 5, 200, true, true,
     "[draw(old (0,0,1024,768) (0,0,1024,768))1.00 draw(new (0,0,1024,768) (1024,0,1024,768))1.00 8193 4112:0] "
     "[draw(old (0,0,1024,768) (-512,0,1024,768))1.00 draw(new (0,0,1024,768) (512,0,1024,768))1.00 8193 "
     "4112:0] 4112:1 del(old) del(new)"},
    {"6 shift right", 6, 200, true, true,
     "[draw(old (0,0,1024,768) (0,0,1024,768))1.00 draw(new (0,0,1024,768) (-1024,0,1024,768))1.00 8193 "
     "4112:0] "
     "[draw(old (0,0,1024,768) (512,0,1024,768))1.00 draw(new (0,0,1024,768) (-512,0,1024,768))1.00 8193 "
     "4112:0] 4112:1 del(old) del(new)"},
    {"7 is composed by the scene", 7, 200, true, true, "4112:1 del(old) del(new)"},
    {"8 iris closing", 8, 200, true, true,
     "new(mask) [4113 8194 draw(mask (0,0,256,256) (-102,-230,1228,1228))1.00] "
     "[4113 8194 draw(mask (0,0,256,256) (205,77,614,614))1.00 box(0,0,1024,77)1.00 box(0,690,1024,78)1.00 "
     "box(0,0,205,768)1.00 box(818,0,206,768)1.00] [] del(mask) 4112:1 del(old) del(new)"},
    {"9 iris opening", 9, 200, true, true,
     "new(mask) [4113 8194 draw(mask (0,0,256,256) (512,384,0,0))1.00 box(0,0,1024,384)1.00 "
     "box(0,383,1024,385)1.00 box(0,0,512,768)1.00 box(511,0,513,768)1.00] "
     "[4113 8194 draw(mask (0,0,256,256) (205,77,614,614))1.00 box(0,0,1024,77)1.00 box(0,690,1024,78)1.00 "
     "box(0,0,205,768)1.00 box(818,0,206,768)1.00] del(mask) 4112:1 del(old) del(new)"},
    // A duration of 0 or less draws one step in the end state.
    {"1 in no time", 1, 0, true, true,
     "[] [4113 8194 box(0,0,1024,768)1.00] [4113 8194 box(0,0,1024,768)0.00] 4112:1 del(old) del(new)"},
    {"2 in no time", 2, -5, true, true, "[4113 8194 box(0,0,1024,768)1.00] [] 4112:1 del(old) del(new)"},
    {"5 in no time", 5, 0, true, true,
     "[draw(old (0,0,1024,768) (-1024,0,1024,768))1.00 draw(new (0,0,1024,768) (0,0,1024,768))1.00 8193 4112:0] "
     "4112:1 del(old) del(new)"},
    {"9 opened to 1228 in no time", 9, 0, true, true,
     "new(mask) [4113 8194 draw(mask (0,0,256,256) (-102,-230,1228,1228))1.00] del(mask) 4112:1 del(old) "
     "del(new)"},
    // Without slots the drawing goes on without signals.
    {"1 without slots", 1, 200, false, true,
     "[] [box(0,0,1024,768)1.00] [box(0,0,1024,768)1.00] [box(0,0,1024,768)0.50] del(old) del(new)"},
    {"5 without slots", 5, 0, false, true,
     "[draw(old (0,0,1024,768) (-1024,0,1024,768))1.00 draw(new (0,0,1024,768) (0,0,1024,768))1.00] del(old) "
     "del(new)"},
    // Without the offscreen framebuffer the snapshots have the letterbox's
    // size (800 x 600 here).
    {"4 from the letterbox", 4, 0, true, false,
     "[draw(old (0,0,800,600) (0,0,1024,768))1.00 draw(new (0,0,800,600) (0,0,1024,768))1.00 4112:0] "
     "4112:1 del(old) del(new)"},
};

class FadeIn : public TAtlasTest, public ::testing::WithParamInterface<TFadeCase>
{
protected:
    // The recorded calls and signals as one text.
    std::string Trace(const TSignalTrace& signals)
    {
        // Merges two recordings, the renderer's calls and the signals keyed by call count, into
        // one line of text. The signals for an index go out before the call at that index.
        const std::vector<TRenderCall>& calls = renderer.Calls();
        std::string trace;
        // Puts a space between items but none after an opening or before a closing bracket, so a
        // frame in which nothing was drawn or signalled reads [].
        const auto add = [&](const std::string& item) {
            if (!trace.empty() && trace.back() != '[' && item != "]")
                trace += ' ';
            trace += item;
        };
        // Runs one index past the last call so that signals sent after all drawing are still
        // printed; the break below then stops before calls is read out of range.
        for (size_t i = 0; i <= calls.size(); ++i)
        {
            // A multimap keeps equal keys in the order they were inserted, so several signals
            // between two calls print as they arrived, such as 4113 before 8194.
            for (auto [at, end] = signals.equal_range(i); at != end; ++at)
                add(at->second);
            if (i == calls.size())
                break;
            const TRenderCall& call = calls[i];
            switch (call.kind)
            {
            case TRenderCall::eBeginFrame: add("["); break;
            case TRenderCall::eEndFrame: add("]"); break;
            // In the iris cases the boxes cover what the mask leaves open. For a 614 wide mask on
            // 1024 x 768 the left edge is (1024 - 614) / 2 = 205, and the right box starts at 818,
            // overlapping the mask's last column.
            case TRenderCall::eDrawBox: add("box" + Rect(call.destination) + Alpha(call.alpha)); break;
            case TRenderCall::eDraw:
                add("draw(" + Name(call.handle) + " " + Rect(call.source) + " " + Rect(call.destination) + ")" +
                    Alpha(call.alpha));
                break;
            case TRenderCall::eCreateSprite:
                // The mask is made inside FadeIn, so its handle can be named only when its
                // creation is met here, ahead of the draw and delete calls that look the name up.
                m_names[call.handle] = "mask";
                add("new(" + Name(call.handle) + ")");
                break;
            case TRenderCall::eDeleteSprite: add("del(" + Name(call.handle) + ")"); break;
            // Other kinds of call print nothing but still count towards the index, so the signal
            // keys stay in step.
            default: break;
            }
        }
        return trace;
    }
    // A handle that was never registered gets an empty name from the map, which shows up as a
    // mismatch in the trace. A null handle reads none.
    std::string Name(const void* handle) { return handle ? m_names[handle] : "none"; }

    std::map<const void*, std::string> m_names;
};
} // namespace

TEST_P(FadeIn, DrawsSignalsAndDeletesFrameByFrame)
{
    const TFadeCase& c = GetParam();
    TTestClock clock;
    // The clock must be attached before FadeIn runs, since it is what moves the time on and lets
    // the transition end.
    renderer.SetClock(&clock, 100);
    renderer.SetUseFramebuffer(c.framebuffer);
    // Centred in 1024 x 768: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84.
    renderer.SetLetterbox(wxRect(112, 84, 800, 600));
    void* oldPicture = nullptr;
    void* newPicture = nullptr;
    ASSERT_TRUE(renderer.CreateSprite(&oldPicture, nullptr, 1024, 768, 4, 4096, false));
    ASSERT_TRUE(renderer.CreateSprite(&newPicture, nullptr, 1024, 768, 4, 4096, false));
    m_names[oldPicture] = "old";
    m_names[newPicture] = "new";
    // Drops the two creations above. Left in, they would shift the signal keys, and Trace would
    // rename both pictures to mask when it met them.
    renderer.ClearCalls();
    TSignalTrace signals;
    TTraceSlot sound(renderer, signals);
    TTraceSlot master(renderer, signals);

    renderer.FadeIn(static_cast<TFadeEnum>(c.kind), c.duration, oldPicture, newPicture, c.slots ? &sound : nullptr,
                    c.slots ? &master : nullptr);

    EXPECT_EQ(Trace(signals), c.trace);
    // The master slot hears the game's update and drawing, the sound slot
    // only its fade.
    for (const std::string& signal : sound.signals)
        EXPECT_EQ(signal.rfind("4112:", 0), 0u) << signal;
    // With a start position of 0, rfind can match only at the beginning, so 0 means that the text
    // starts with 4112: and any other result means that it does not.
    for (const std::string& signal : master.signals)
        EXPECT_NE(signal.rfind("4112:", 0), 0u) << signal;
    // Both pictures and the mask are gone.
    EXPECT_TRUE(TSpriteHandle::s_all.empty());
}

INSTANTIATE_TEST_SUITE_P(SceneTransitions, FadeIn, ::testing::ValuesIn(kFadeCases));

TEST_F(TAtlasTest, IrisWithoutAMaskSkipsToTheEnd)
{
    TTestClock clock;
    renderer.SetClock(&clock, 100);
    // The argument is the number of texture creations that still succeed, so with 0 the mask's
    // creation fails.
    renderer.FailTexturesAfter(0);
    TSignalTrace signals;
    TTraceSlot sound(renderer, signals);
    renderer.FadeIn(eTunnelEffectIn, 200, nullptr, nullptr, &sound, nullptr);
    EXPECT_EQ(renderer.Frames(), 0);
    ASSERT_EQ(renderer.Count(TRenderCall::eCreateSprite), 1);
    // The failed attempt is recorded too, with a null handle, and since no sprite came of it there
    // is nothing to delete.
    EXPECT_EQ(renderer.Calls(TRenderCall::eCreateSprite)[0].handle, nullptr);
    EXPECT_EQ(renderer.Count(TRenderCall::eDeleteSprite), 0);
    // No step ran, so there is no 4112:0, but the closing signal still has to reach the sound
    // slot.
    ASSERT_EQ(sound.signals.size(), 1u);
    EXPECT_EQ(sound.signals[0], "4112:1");
}

// Kind 2 over 500 ms at 40 ms a frame: the box darkens with the time and
// the steps stop once the time has passed.
TEST_F(TAtlasTest, FadeOutAlphaFollowsTheClock)
{
    TTestClock clock;
    renderer.SetClock(&clock, 40);
    renderer.FadeIn(eFadeOut, 500, nullptr, nullptr, nullptr, nullptr);
    const std::vector<TRenderCall> boxes = renderer.Calls(TRenderCall::eDrawBox);
    // Steps are drawn at t = 0, 40, ... 480, which makes 13; the next time, 520, is past the 500
    // ms.
    ASSERT_EQ(boxes.size(), 13u);
    // 40.0f keeps the division in floating point. The last step, i = 12, has alpha 480 / 500 =
    // 0.96, so the box never reaches full black.
    for (size_t i = 0; i < boxes.size(); ++i)
        EXPECT_FLOAT_EQ(boxes[i].alpha, 40.0f * i / 500) << "step " << i;
    // The 13 steps and one closing frame without a box, the empty brackets at the end of kind 2 in
    // the table.
    EXPECT_EQ(renderer.Frames(), 14);
}
