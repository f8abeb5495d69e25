// The per-frame pass of the running animations: ContinueAnimations over
// 1,000 endless animations for 1,000 frames, the clock moving one frame
// pause before each, so every animation steps to its next picture in every
// frame; beside a bare loop that reads every field a step consults once
// (active, index, range, loops, direction, order, pauses) and writes the
// index, on the same active records.
//
// The goal: the pass takes at most twice the bare loop.
#include "../tests/support/gameBuilder.h"
#include "bench_gameSchema.h"
#include "bench_timing.h"

#include "baselib/clock.h"
#include "graphicslib/graphicsGlobals.h"
#include "qsplayer/objects/animationGame.h"
#include "qstables/animation.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using bench_game::TGameSchemaScope;
using bench_timing::TGoal;
using bench_timing::TPairTiming;

constexpr int kAnimations = 1000;
constexpr int kFrames = 1000;
constexpr int kPictures = 3;
constexpr int kPauseMs = 100;
constexpr double kTargetRatio = 2.0;

void BM_ContinueAnimations(benchmark::State& state)
{
    // Without a renderer every picture load is refused with an error; the
    // log keeps only fatal messages.
    TGameSchemaScope scope(true, eLogFatal);
    TTestClock clock;
    auto game = std::make_unique<TQuorvellanGame>();
    gamebuilder::TGameBuilder build(*game);
    const TQuorvellanObject scene = build.Holder();
    TQuorvellanObject object = game->CreateObject(eObjects, scene, Fld::SceneObjects);

    // Pictures are never loaded (no renderer): the pass works on the
    // records and the picture list only, as it does with loaded ones.
    std::vector<TSprite> sprites;
    for (int i = 0; i < kPictures; ++i)
    {
        TSprite sprite(wxFileName(wxString::Format("/nonexistent/frame%d.png", i)));
        sprite.SetTransparency(eTransparencyNone, 0);
        sprites.push_back(sprite);
    }
    TGraphicsInterface* savedGraphics = graphics;
    graphics = nullptr;
    std::vector<TGAnimation*> animations;
    for (int i = 0; i < kAnimations; ++i)
    {
        TQuorvellanObject data = game->CreateObject(eAnimations, object, Fld::ObjectAnimations);
        data.SetName(TCharHolder(wxString::Format("anim%d", i)));
        data.SetValue(Fld::AnimationSprites, sprites, eSendEventNever);
        data.SetValue(Fld::AnimationPause, kPauseMs, eSendEventNever);
        data.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        data.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayNormal), eSendEventNever);
        animations.push_back(TGAnimation::StartAnimation(data, nullptr, false, 100));
    }

    auto pass = [&] {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            clock.Advance(kPauseMs);
            TGAnimation::ContinueAnimations();
        }
    };
    // Every field a step consults, read once, and the index written, on the
    // same records.
    int64_t sum = 0;
    auto bare = [&] {
        for (int frame = 0; frame < kFrames; ++frame)
        {
            clock.Advance(kPauseMs);
            for (TGAnimation* animation : animations)
            {
                if (!animation->GetBool(Fld::AnimationActive))
                    continue;
                const TQuorvellanObject& data = animation->GetDataObject();
                const int index = animation->GetInt(Fld::AnimationCurrentSpriteIndex);
                const int last = animation->GetInt(Fld::AnimationLastFrame);
                sum += data.GetInt(Fld::AnimationPause) + (data.GetBool(Fld::AnimationUseIndividualPause) ? 1 : 0) +
                       (data.GetBool(Fld::AnimationLoopRandom) ? 1 : 0) + data.GetInt(Fld::AnimationReplay) +
                       animation->GetInt(Fld::AnimationLoops) + animation->GetInt(Fld::AnimationFirstFrame) +
                       (animation->GetBool(Fld::PlayOppositeDirection) ? 1 : 0);
                animation->SetValue(Fld::AnimationCurrentSpriteIndex, (index + 1) % last, eSendEventNever);
            }
        }
        benchmark::DoNotOptimize(sum);
    };

    TPairTiming timing(state, TGoal::eTimeAtMost, kTargetRatio, "bare field reads and writes");
    timing.WarmUp(pass, bare);
    if (TGAnimation::RunningAnimations.size() != static_cast<size_t>(kAnimations))
        state.SkipWithError("the animations did not keep running");
    else
    {
        for (auto _ : state)
            timing.Run(pass, bare);
        timing.Report();
    }
    TGAnimation::ClearAnimations();
    graphics = savedGraphics;
}
BENCHMARK(BM_ContinueAnimations)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);
} // namespace
