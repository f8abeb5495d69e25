// Particle simulation: emission, ageing, tiles, forces, the shared random
// sequence, the screen scale, a seeded golden state and hostile settings.
#include "graphicslib/particles.h"

#include "graphicslib/graphicsOGL.h"
#include "graphicslib/texture.h"

#include "baselib/clock.h"
#include "baselib/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <set>
#include <vector>

namespace
{
// A point emitter at the origin shooting along +y with no spread, speed 0.01
// a step, long lives, seeded after InitEmitter.
void Configure(TParticleEmitter& e, int capacity, int type, float rate, uint32_t seed = 1)
{
    e.SetEmitter(TVector3D(0, 0, 0), TVector3D(0, 1, 0), 0, 0);
    e.InitEmitter(capacity, type);
    e.emissionRate = rate;
    e.minSpeed = e.maxSpeed = 0.01f;
    e.screenScale = 0.01f;
    RandomSeed = seed;
}

std::vector<int> Counts(TParticleEmitter& e, int steps)
{
    std::vector<int> counts;
    for (int i = 0; i < steps; ++i)
    {
        e.IncTime();
        counts.push_back(e.GetCount());
    }
    return counts;
}

int IntAt(const float* record, int index)
{
    int value;
    std::memcpy(&value, record + index, sizeof value);
    return value;
}
} // namespace

TEST(ParticleEmitter, EmitsAndAgesByRateCapacityAndLife)
{
    struct Case
    {
        const char* name;
        float rate;
        int capacity;
        int life;
        std::vector<int> counts;
    };
    const Case cases[] = {
        {"rate 0.25: one every fourth step", 0.25f, 100, 10000, {0, 0, 0, 1, 1, 1, 1, 2}},
        {"rate 2.5 alternates 2 and 3", 2.5f, 100, 10000, {2, 5, 7, 10, 12, 15}},
        {"capacity 10 at rate 100 fills at once", 100.0f, 10, 10000, {10, 10, 10, 10}},
        {"life 1: moved once, dies the step after birth", 1.0f, 100, 1, {1, 1, 1, 1}},
        {"life 3 at rate 1 levels off at 3", 1.0f, 100, 3, {1, 2, 3, 3, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TParticleEmitter e;
        Configure(e, c.capacity, TParticleEmitter::ePlain, c.rate);
        e.minLife = e.maxLife = c.life;
        EXPECT_EQ(Counts(e, static_cast<int>(c.counts.size())), c.counts);
    }

    // A particle of life 1 has moved exactly once when it is replaced.
    TParticleEmitter e;
    Configure(e, 10, TParticleEmitter::ePlain, 1.0f);
    e.minLife = e.maxLife = 1;
    e.IncTime();
    EXPECT_FLOAT_EQ(e.GetParticles()[1], 0.0f);
    EXPECT_EQ(e.GetMotion()[0].life, 1);
}

// The size follows the size curve at sample (total - remaining) * 99 / total
// in every step, for lives shorter and longer than the curve; a life written
// by hand is taken up when its sample next moves on.
TEST(ParticleEmitter, SizeFollowsTheCurveSampleOfTheLifeInEveryStep)
{
    const auto sample = [](int64_t total, int64_t life) {
        return static_cast<float>(std::clamp<int64_t>((total - life) * 99 / total, 0, 99));
    };
    for (int life : {1, 2, 7, 98, 99, 100, 101, 250, 10001})
    {
        SCOPED_TRACE(life);
        TParticleEmitter e;
        Configure(e, 1, TParticleEmitter::ePlain, 1.0f);
        e.minLife = e.maxLife = life;
        e.minSize = e.maxSize = 1.0f;
        for (int s = 0; s < TParticleEmitter::kCurveSamples; ++s)
            e.sizeCurve[s] = static_cast<float>(s);
        e.IncTime(); // born
        for (int step = 1; step < std::min(life, 400); ++step)
        {
            e.IncTime();
            ASSERT_EQ(e.GetCount(), 1);
            ASSERT_EQ(e.GetParticles()[3], sample(life, life - step)) << "step " << step;
        }
    }

    TParticleEmitter e;
    Configure(e, 1, TParticleEmitter::ePlain, 1.0f);
    e.minLife = e.maxLife = 1000;
    e.minSize = e.maxSize = 1.0f;
    for (int s = 0; s < TParticleEmitter::kCurveSamples; ++s)
        e.sizeCurve[s] = static_cast<float>(s);
    e.IncTime();
    e.emissionRate = 0;
    // 700 of 1000 gone: the next sample (70) shows when the life reaches
    // it, at 292; until then the sample of the last look-up stays.
    e.GetMotion()[0].life = 300;
    for (int life = 299; life > 292; --life)
    {
        e.IncTime();
        ASSERT_EQ(e.GetParticles()[3], 0.0f) << life;
    }
    e.IncTime();
    EXPECT_EQ(e.GetParticles()[3], 70.0f);
    e.GetMotion()[0].life = 5000; // above the total: sample 0 in every step
    e.IncTime();
    EXPECT_EQ(e.GetParticles()[3], 0.0f);
    e.IncTime();
    EXPECT_EQ(e.GetParticles()[3], 0.0f);
}

TEST(ParticleEmitter, NewEmitterIsDefinedAndDirectionTurnsZOntoIt)
{
    TParticleEmitter e;
    EXPECT_EQ(e.GetRecordSize(), 5);
    TMatrix3 identity;
    identity.Identity();
    EXPECT_TRUE(e.directionMatrix == identity);

    // A shapeless emitter's particles start where the zeroed records are.
    e.InitEmitter(4, TParticleEmitter::ePlain);
    e.emissionRate = 4;
    RandomSeed = 3;
    e.IncTime();
    ASSERT_EQ(e.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(e.GetParticles()[i * 5 + 0], 0.0f);

    for (const TVector3D& d : {TVector3D(0, 1, 0), TVector3D(1, 0, 0), TVector3D(0, 0, -2), TVector3D(1, 2, 3),
                               TVector3D(-1, -1, 0.5f)})
    {
        e.SetDirection(d);
        TVector3D z(0, 0, 1);
        z.Rotate(e.directionMatrix);
        const TVector3D unit = d / d.Length();
        EXPECT_NEAR(z.x, unit.x, 1e-5f);
        EXPECT_NEAR(z.y, unit.y, 1e-5f);
        EXPECT_NEAR(z.z, unit.z, 1e-5f);
    }
}

TEST(ParticleEmitter, RandomTilesStayWithinTheLastTile)
{
    struct Case
    {
        int lastTile;
        std::set<int> tiles;
    };
    for (const Case& c : {Case{-1, {0, 1, 2, 3}}, Case{1, {0, 1}}})
    {
        TParticleEmitter e;
        Configure(e, 400, TParticleEmitter::eRandomTile, 400.0f);
        e.tilesAcross = e.tilesDown = 2;
        e.lastTile = c.lastTile;
        e.IncTime();
        std::set<int> seen;
        for (int i = 0; i < e.GetCount(); ++i)
        {
            const float* p = e.GetParticles() + i * 7;
            seen.insert(static_cast<int>(p[5]) + 2 * static_cast<int>(p[6]));
        }
        EXPECT_EQ(seen, c.tiles) << "last tile " << c.lastTile;
    }
}

TEST(ParticleEmitter, AnimatedTileBlendsTowardsTheNextTile)
{
    TParticleEmitter e;
    Configure(e, 4, TParticleEmitter::eAnimatedTile, 1.0f);
    e.tilesAcross = e.tilesDown = 2;
    e.lastTile = 3;
    std::fill(std::begin(e.tileCurve), std::end(e.tileCurve), 0.5f);
    for (int step = 0; step < 2; ++step)
    {
        e.IncTime();
        const float* p = e.GetParticles();
        EXPECT_EQ(static_cast<uint32_t>(IntAt(p, 5)), 0x7F7F7F7Fu);
        // Tile 1 (column 1, row 0) towards tile 2 (column 0, row 1).
        EXPECT_EQ(std::vector<float>(p + 6, p + 10), std::vector<float>({1, 0, 0, 1}));
    }
}

// The largest grid: 65536 x 32768 tiles make the last tile 2^31 - 2, which
// rounds up to 2^31 as a float. A tile curve at 1 (or beyond) reaches the
// last tile (column 65534, row 32767) without converting 2^31 to int; the
// float just below 1 stops 128 tiles before it and blends towards the next.
TEST(ParticleEmitter, AnimatedTileOfTheLargestGridStopsAtTheLastTile)
{
    struct Case
    {
        float curve;
        std::vector<float> tiles;
    };
    const Case cases[] = {
        {1.0f, {65534, 32767, 65534, 32767}},
        {1e30f, {65534, 32767, 65534, 32767}},
        {0.99999994f, {65408, 32767, 65409, 32767}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.curve);
        TParticleEmitter e;
        Configure(e, 4, TParticleEmitter::eAnimatedTile, 1.0f);
        e.tilesAcross = 65536;
        e.tilesDown = 32768;
        ASSERT_EQ(e.LastTile(), INT_MAX - 1);
        std::fill(std::begin(e.tileCurve), std::end(e.tileCurve), c.curve);
        e.IncTime();
        ASSERT_EQ(e.GetCount(), 1);
        const float* p = e.GetParticles();
        EXPECT_EQ(IntAt(p, 5), 0);
        EXPECT_EQ(std::vector<float>(p + 6, p + 10), c.tiles);
    }
}

// A row of more tiles than a float counts in whole numbers (2^27 + 8): the
// grid is held at 2^24 tiles across, so the last tile's column is a whole
// number inside the grid, not rounded up onto its right edge.
TEST(ParticleEmitter, AGridWiderThanAFloatCountsIsHeldAt2To24TilesAcross)
{
    TParticleEmitter e;
    Configure(e, 4, TParticleEmitter::eAnimatedTile, 1.0f);
    e.tilesAcross = (1 << 27) + 8;
    e.tilesDown = 1;
    ASSERT_EQ(e.TilesAcross(), 1 << 24);
    ASSERT_EQ(e.LastTile(), (1 << 24) - 1);
    std::fill(std::begin(e.tileCurve), std::end(e.tileCurve), 1.0f);
    e.IncTime();
    ASSERT_EQ(e.GetCount(), 1);
    const float* p = e.GetParticles();
    EXPECT_EQ(std::vector<float>(p + 6, p + 10), std::vector<float>({(1 << 24) - 1, 0, (1 << 24) - 1, 0}));
    EXPECT_LT(p[6], static_cast<float>(e.TilesAcross()));
}

TEST(ParticleEmitter, RadialForceCountsDistancesBelowATenthAsATenth)
{
    struct Case
    {
        float forceX;
        float velocityX;
    };
    // At the force position the offset is zero; 0.05 away counts as 0.1:
    // (1 - 0.5) * strength 1 * 0.05 / 0.1^2.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{-0.05f, 2.5f}})
    {
        TParticleEmitter e;
        Configure(e, 1, TParticleEmitter::ePlain, 1.0f);
        e.minSpeed = e.maxSpeed = 0;
        e.forceKind = 2;
        e.forceStrength = 1;
        e.forceBlend = 0.5f;
        e.forcePosition = TVector3D(c.forceX, 0, 0);
        e.IncTime();
        e.IncTime();
        EXPECT_FLOAT_EQ(e.GetMotion()[0].vx, c.velocityX) << "force at " << c.forceX;
        EXPECT_FLOAT_EQ(e.GetMotion()[0].vy, 0.0f);
    }
}

TEST(ParticleSystem, SystemsShareOneRandomSequenceAndScaleByHeight)
{
    auto make = [](TParticleSystem& system) {
        auto* e = new TParticleEmitter;
        Configure(*e, 10, TParticleEmitter::ePlain, 1.0f);
        e->minSpeed = 0;
        e->maxSpeed = 1;
        system.Add(e, nullptr);
        return e;
    };
    TParticleSystem a, b, c;
    TParticleEmitter* ea = make(a);
    TParticleEmitter* eb = make(b);
    TParticleEmitter* ec = make(c);
    RandomSeed = 7;
    a.IncTime();
    const uint32_t between = RandomSeed;
    b.IncTime();
    EXPECT_NE(ea->GetMotion()[0].vy, eb->GetMotion()[0].vy);
    // b drew where a left off: c started from that state draws the same.
    RandomSeed = between;
    c.IncTime();
    EXPECT_EQ(eb->GetMotion()[0].vy, ec->GetMotion()[0].vy);

    a.SetWindowSize(640, 480);
    EXPECT_FLOAT_EQ(ea->screenScale, 4.0f / 480.0f);
    EXPECT_FLOAT_EQ(a.GetWindowSize().x, 640.0f);
    a.SetScaleFactor(2);
    EXPECT_EQ(ea->scaleFactor, 2.0f);
}

TEST(ParticleSystem, PendingStepsRunWhenTheScaleArrives)
{
    TParticleSystem system;
    auto* e = new TParticleEmitter;
    system.Add(e, nullptr);
    e->SetEmitter(TVector3D(120, 60, 0), TVector3D(0, 1, 0), 0, 0);
    e->InitEmitter(10, TParticleEmitter::ePlain);
    e->emissionRate = 1;
    e->minSpeed = e->maxSpeed = 0;
    e->forceBlend = 1;
    e->RunStepsWhenScaled(3);
    EXPECT_EQ(e->GetCount(), 0);
    EXPECT_EQ(e->GetPendingSteps(), 3);
    system.SetWindowSize(640, 0); // no height: no scale, still waiting
    EXPECT_EQ(e->GetPendingSteps(), 3);
    system.SetWindowSize(640, 400);
    EXPECT_EQ(e->GetCount(), 3);
    EXPECT_EQ(e->GetPendingSteps(), 0);
    // Born at the emitter: pixels times 4 / 400, y negated.
    EXPECT_FLOAT_EQ(e->GetParticles()[0], 1.2f);
    EXPECT_FLOAT_EQ(e->GetParticles()[1], -0.6f);
    // With a scale, steps run at once.
    e->RunStepsWhenScaled(2);
    EXPECT_EQ(e->GetCount(), 5);
}

namespace
{
// An emitter of `capacity` that makes one particle in its first step and
// none after (a particle lives 100,000 steps), with `steps` waiting for the
// scale: what it shows tells how many of them ran.
TParticleEmitter* WaitingEmitter(TParticleSystem& system, int capacity, int steps)
{
    auto* e = new TParticleEmitter;
    system.Add(e, nullptr);
    e->SetEmitter(TVector3D(0, 0, 0), TVector3D(0, 1, 0), 0, 0);
    e->InitEmitter(capacity, TParticleEmitter::ePlain);
    e->emissionRate = 0;
    e->emissionRemainder = 1;
    e->minLife = e->maxLife = 100000;
    e->RunStepsWhenScaled(steps);
    return e;
}

// The steps the emitter ran: its one particle ages a step in every step
// after the first.
int StepsRun(const TParticleEmitter& e)
{
    return e.GetCount() == 0 ? 0 : e.GetMotion()[0].totalLife - e.GetMotion()[0].life + 1;
}
} // namespace

// The steps that wait for the scale (a pre-warm of 600 s is 24,001 steps)
// cost a budget of particle steps, each step as much as the emitter's
// capacity: an emitter of 10,000 particles pre-warms 600 s in full, one of
// the largest capacity 60 s; four or ten of them, or further systems that
// share the rest of a budget, run the same number of steps each, as many
// as the budget pays for, with a warning; small emitters are not cut.
TEST(ParticleSystem, PrewarmOfAllEmittersIsBoundedInParticleSteps)
{
    ASSERT_EQ(TParticleSystem::kPrewarmBudget, int64_t{240100000});
    struct Case
    {
        const char* name;
        int emitters;
        int capacity;
        int expected;
    } cases[] = {
        {"one emitter of 10,000 particles", 1, 10000, 24001},
        {"one emitter at the capacity cap", 1, 100000, 2401},
        {"four emitters at the capacity cap", 4, 100000, 600},
        {"ten emitters at the capacity cap", 10, 100000, 240},
        {"four emitters of 1,000 particles", 4, 1000, 24001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        TParticleSystem system;
        std::vector<TParticleEmitter*> emitters;
        for (int i = 0; i < c.emitters; ++i)
            emitters.push_back(WaitingEmitter(system, c.capacity, 24001));
        system.SetWindowSize(640, 480);
        for (const TParticleEmitter* e : emitters)
        {
            EXPECT_EQ(StepsRun(*e), c.expected);
            EXPECT_EQ(e->GetPendingSteps(), 0) << "the steps cut are dropped";
        }
        EXPECT_EQ(log.Count(eLogWarning, "Particle pre-warm shortened from 24001 to"), c.expected < 24001 ? 1 : 0);
        if (c.emitters == 4 && c.expected < 24001)
        {
            EXPECT_TRUE(log.Has(eLogWarning, "Particle pre-warm shortened from 24001 to 600 steps per emitter: it "
                                             "would take 9600400000 particle steps, and 240100000 of the scene's "
                                             "240100000 are left."));
        }
    }

    // Three systems share one budget: each runs what those before it left.
    int64_t budget = TParticleSystem::kPrewarmBudget;
    TParticleSystem first;
    TParticleEmitter* big = WaitingEmitter(first, 100000, 1200);
    first.SetWindowSize(640, 480, budget);
    EXPECT_EQ(StepsRun(*big), 1200);
    EXPECT_EQ(budget, TParticleSystem::kPrewarmBudget - int64_t{100000} * 1200);
    TParticleSystem second;
    TParticleEmitter* a = WaitingEmitter(second, 100000, 24001);
    TParticleEmitter* b = WaitingEmitter(second, 50000, 24001);
    second.SetWindowSize(640, 480, budget);
    EXPECT_EQ(StepsRun(*a), 800); // 120,100,000 / 150,000
    EXPECT_EQ(StepsRun(*b), 800);
    EXPECT_EQ(budget, int64_t{100000});
    TParticleSystem third;
    TParticleEmitter* late = WaitingEmitter(third, 100000, 41);
    third.SetWindowSize(640, 480, budget);
    EXPECT_EQ(StepsRun(*late), 1);
    EXPECT_EQ(late->GetPendingSteps(), 0);
    EXPECT_EQ(budget, 0);
    // Spent, the budget runs nothing more.
    TParticleSystem fourth;
    TParticleEmitter* last = WaitingEmitter(fourth, 10, 41);
    fourth.SetWindowSize(640, 480, budget);
    EXPECT_EQ(StepsRun(*last), 0);
    EXPECT_EQ(budget, 0);
}

// When the pre-warm is cut, an emitter with fewer waiting steps than the
// cut costs only the steps it runs: what it leaves goes to the others,
// which then run as many steps each as the rest pays for (the waiting
// steps of the short ones counted in full would cut the long ones sooner
// than the budget needs).
TEST(ParticleSystem, ACutPrewarmCostsEachEmitterTheStepsItRuns)
{
    struct Emitter
    {
        int capacity;
        int steps;
        int expected;
    };
    struct Case
    {
        const char* name;
        std::vector<Emitter> emitters;
        int64_t left;
    } cases[] = {
        // 100,000 x 10 steps leave 239,100,000: 2,391 steps of the other.
        {"a short emitter beside a long one", {{100000, 24001, 2391}, {100000, 10, 10}}, 0},
        // 100,010 x 2,100 + 50,000 x 600 = 240,021,000.
        {"a short emitter between two long ones",
         {{100000, 24001, 2100}, {50000, 600, 600}, {10, 24001, 2100}},
         79000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        TParticleSystem system;
        std::vector<TParticleEmitter*> emitters;
        for (const Emitter& e : c.emitters)
            emitters.push_back(WaitingEmitter(system, e.capacity, e.steps));
        int64_t budget = TParticleSystem::kPrewarmBudget;
        system.SetWindowSize(640, 480, budget);
        for (size_t i = 0; i < emitters.size(); ++i)
        {
            EXPECT_EQ(StepsRun(*emitters[i]), c.emitters[i].expected) << "emitter " << i;
            EXPECT_EQ(emitters[i]->GetPendingSteps(), 0);
        }
        EXPECT_EQ(budget, c.left);
        EXPECT_EQ(log.Count(eLogWarning, "Particle pre-warm shortened from 24001 to " +
                                             std::to_string(c.emitters[0].expected) + " steps per emitter"),
                  1);
    }
}

// A budget that pre-warms spent fills up again with the game's time, a
// whole budget in kPrewarmRefillMs, and never beyond a whole budget.
TEST(ParticleSystem, ASpentPrewarmBudgetRefillsWithTheGamesTime)
{
    constexpr int64_t kWhole = TParticleSystem::kPrewarmBudget;
    constexpr int64_t kRefill = TParticleSystem::kPrewarmRefillMs;
    ASSERT_EQ(kRefill, 60000) << "a minute of game time for a whole budget";
    const struct
    {
        int64_t budget;
        int64_t elapsedMs;
        int64_t expected;
    } cases[] = {
        {0, 0, 0},
        {0, -25, 0},
        {0, 1, kWhole / kRefill},
        {0, kRefill / 4, kWhole / 4},
        {1000, kRefill / 2, 1000 + kWhole / 2},
        {0, kRefill, kWhole},
        {kWhole - 10, 1, kWhole},
        {5, std::numeric_limits<int64_t>::max(), kWhole},
        {kWhole, kRefill, kWhole},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TParticleSystem::RefilledPrewarmBudget(c.budget, c.elapsedMs), c.expected)
            << c.budget << " after " << c.elapsedMs << " ms";
    }
}

namespace
{
// Seeds come from the player's clock while it lives.
struct TSeedsFromClock
{
    TSeedsFromClock() { TClock::SetSeedsFromClock(true); }
    ~TSeedsFromClock() { TClock::SetSeedsFromClock(false); }
    TSeedsFromClock(const TSeedsFromClock&) = delete;
    TSeedsFromClock& operator=(const TSeedsFromClock&) = delete;
};

// The first particle's speed of an emitter set up now and stepped once.
float FirstSpeed()
{
    TParticleEmitter e;
    e.SetEmitter(TVector3D(0, 0, 0), TVector3D(0, 1, 0), 0, 0);
    e.InitEmitter(4, TParticleEmitter::ePlain);
    e.emissionRate = 1;
    e.minSpeed = 0;
    e.maxSpeed = 1;
    e.screenScale = 0.01f;
    e.IncTime();
    return e.GetMotion()[0].vy;
}
} // namespace

// An emitter set up seeds the particles' random state with the time in
// whole seconds; on the player's fixed frame clock with that clock's, so
// that a scripted run, which sets its emitters up at the same clock times
// every time, shows the same particles every time.
TEST(ParticleEmitter, SetUpSeedsWithTheTimeOrThePlayersFixedClock)
{
    TParticleEmitter e;
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    e.InitEmitter(4, TParticleEmitter::ePlain);
    EXPECT_GE(RandomSeed, before);
    EXPECT_LE(RandomSeed, static_cast<uint32_t>(std::time(nullptr)));

    TTestClock clock(7250000);
    const TSeedsFromClock fromClock;
    e.InitEmitter(4, TParticleEmitter::ePlain);
    EXPECT_EQ(RandomSeed, 7250u);
    const float first = FirstSpeed();
    RandomSeed = 99;
    clock.Advance(700);
    EXPECT_EQ(FirstSpeed(), first) << "set up within the same second of the clock";
    clock.Advance(300);
    EXPECT_NE(FirstSpeed(), first) << "set up a second later";
}

TEST(ParticleEmitter, SeededEmitterReachesItsGoldenStateAfter50Steps)
{
    TParticleEmitter e;
    e.SetEmitter(TVector3D(100, 50, -20), TVector3D(300, 150, 20), TVector3D(0.3f, 1, 0.2f), 0.6f, 0.4f);
    e.InitEmitter(64, TParticleEmitter::eAnimatedTile);
    e.emissionRate = 1.7f;
    e.minSpeed = 0.01f;
    e.maxSpeed = 0.05f;
    e.minLife = 20;
    e.maxLife = 40;
    e.minColour = 0x203040;
    e.maxColour = 0xF0E0D0;
    e.colourStages = 2;
    e.stageColours[0] = 0x0000FF;
    e.stageColours[1] = 0x00FF00;
    for (int s = 0; s < 100; ++s)
    {
        e.colourCurves[0][s] = s / 99.0f;
        e.colourCurves[1][s] = s > 50 ? 0.5f : 0.0f;
        e.sizeCurve[s] = 1.0f - s / 200.0f;
        e.tileCurve[s] = s / 99.0f;
    }
    e.tilesAcross = 4;
    e.tilesDown = 2;
    e.forceKind = 1;
    e.forceVector = TVector3D(0, -0.02f, 0);
    e.forcePosition = TVector3D(1, 1, 0);
    e.forceBlend = 0.9f;
    e.screenScale = 4.0f / 480.0f;
    RandomSeed = 12345;
    for (int i = 0; i < 50; ++i)
        e.IncTime();

    // Integer state: count, lives, colours, blend weights and tiles.
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint32_t v) {
        hash ^= v;
        hash *= 1099511628211ull;
    };
    for (int i = 0; i < e.GetCount(); ++i)
    {
        const float* p = e.GetParticles() + i * 10;
        const TParticleEmitter::TMotion& m = e.GetMotion()[i];
        mix(static_cast<uint32_t>(m.life));
        mix(static_cast<uint32_t>(m.totalLife));
        mix(static_cast<uint32_t>(m.birthColour));
        mix(static_cast<uint32_t>(IntAt(p, 4)));
        mix(static_cast<uint32_t>(IntAt(p, 5)));
        for (int k = 6; k < 10; ++k)
            mix(static_cast<uint32_t>(p[k]));
    }
    EXPECT_EQ(e.GetCount(), 54);
    EXPECT_EQ(hash, 8616273117382405630ull);
    EXPECT_EQ(RandomSeed, 3704235540u);
    const float* first = e.GetParticles();
    EXPECT_NEAR(first[0], 0.914516509, 1e-5);
    EXPECT_NEAR(first[1], -0.314283192, 1e-5);
    EXPECT_NEAR(first[2], -0.049153164, 1e-5);
    EXPECT_NEAR(first[3], 0.0802052394, 1e-6);
}

TEST(ParticleEmitter, HostileSettingsStayBoundedAndDefined)
{
    struct Case
    {
        const char* name;
        void (*set)(TParticleEmitter&);
        int capacity;
        int expectedCapacity;
        int maxCount;
    };
    const Case cases[] = {
        {"life 0", [](TParticleEmitter& e) { e.minLife = e.maxLife = 0; }, 100, 100, 2},
        {"life -5", [](TParticleEmitter& e) { e.minLife = -5, e.maxLife = -9; }, 100, 100, 2},
        {"life range beyond int", [](TParticleEmitter& e) { e.minLife = INT_MIN, e.maxLife = INT_MAX; }, 100, 100,
         100},
        {"tiles 0", [](TParticleEmitter& e) { e.tilesAcross = 0, e.tilesDown = -3, e.particleType = 3; }, 100, 100,
         100},
        {"9 stages", [](TParticleEmitter& e) { e.colourStages = 9; }, 100, 100, 100},
        {"capacity -1", [](TParticleEmitter&) {}, -1, 0, 0},
        {"capacity 10^9", [](TParticleEmitter&) {}, 1000000000, 100000, 100000},
        {"rate NaN", [](TParticleEmitter& e) { e.emissionRate = std::numeric_limits<float>::quiet_NaN(); }, 100, 100,
         0},
        {"rate 1e30", [](TParticleEmitter& e) { e.emissionRate = 1e30f; }, 100, 100, 100},
        {"rate -3", [](TParticleEmitter& e) { e.emissionRate = -3; }, 100, 100, 0},
        {"force kind 1 at distance 0",
         [](TParticleEmitter& e) { e.forceKind = 1, e.minSpeed = e.maxSpeed = 0, e.forceBlend = 0; }, 100, 100, 100},
        {"curves of non-numbers and extremes",
         [](TParticleEmitter& e) {
             e.particleType = 3;
             std::fill(std::begin(e.tileCurve), std::end(e.tileCurve), 1e30f);
             std::fill(std::begin(e.colourCurves[0]), std::end(e.colourCurves[0]),
                       std::numeric_limits<float>::quiet_NaN());
         },
         100, 100, 100},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        TParticleEmitter e;
        e.SetEmitter(TVector3D(0, 0, 0), TVector3D(0, 1, 0), 0.5f, 0.5f);
        e.emissionRate = 1;
        c.set(e);
        e.InitEmitter(c.capacity, e.particleType);
        c.set(e);
        e.screenScale = 0.01f;
        for (int i = 0; i < 20; ++i)
            e.IncTime();
        EXPECT_EQ(e.GetCapacity(), c.expectedCapacity);
        EXPECT_LE(e.GetCount(), c.maxCount);
        EXPECT_EQ(log.Count(eLogWarning), c.capacity > 100000 ? 1 : 0);
        for (int i = 0; i < e.GetCount(); ++i)
        {
            const float* p = e.GetParticles() + i * e.GetRecordSize();
            EXPECT_GE(e.GetMotion()[i].totalLife, 1);
            for (int k = 6; k < (e.GetRecordSize() == 10 ? 10 : 6); ++k)
                EXPECT_TRUE(p[k] >= 0 && p[k] <= 3) << p[k];
            EXPECT_TRUE(std::isfinite(e.GetMotion()[i].vy));
        }
    }
}

TEST(ParticleDrawing, TileRegionIsOneTexelInsideThePartDividedIntoTiles)
{
    TSpritePartHandle part;
    part.page = TRect(0, 0, 255, 127);
    const TParticleTileRegion r = TGraphicsOGL::ParticleTileRegion(part, 1024, 1024, 4, 2, 1024);
    EXPECT_FLOAT_EQ(r.left, 1.0f / 1024);
    EXPECT_FLOAT_EQ(r.top, 1.0f / 1024);
    EXPECT_FLOAT_EQ(r.right, 254.0f / 1024);
    EXPECT_FLOAT_EQ(r.bottom, 126.0f / 1024);
    EXPECT_FLOAT_EQ(r.tileWidth, (255.0f - 2) / 1024 / 4);
    EXPECT_FLOAT_EQ(r.tileHeight, (127.0f - 2) / 1024 / 2);
    // Tile width over height on the square page: tiles down / tiles across.
    EXPECT_FLOAT_EQ(r.aspect, 0.5f);
    // A grid below one tile counts as one.
    EXPECT_FLOAT_EQ(TGraphicsOGL::ParticleTileRegion(part, 1024, 1024, 0, -2, 1024).tileWidth, 253.0f / 1024);
}

TEST(ParticleDrawing, ConvertMatrixWritesColumnOrder)
{
    TMatrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    float out[16];
    TGraphicsOGL::convertMatrix(&m, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>({0, 4, 8, 12}));
    EXPECT_EQ(out[13], 7.0f);
}
