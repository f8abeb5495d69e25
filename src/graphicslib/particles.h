// Particle simulation.
//
// A TParticleEmitter simulates one stream of particles: it emits them from a
// point or a box into a cone around a direction, moves them, pushes them with
// a force, changes their colour, size and texture tile along curves of 100
// samples over their life, and kills them when their life ends. A
// TParticleSystem is an ordered set of emitters, each with the picture that
// textures its particles, plus the view that scales pixel positions into
// particle space. Time runs in fixed steps of 25 ms (lives count steps).
//
// Particle space: a pixel position becomes a particle position by
// multiplying with the screen scale and negating y (y grows upwards in
// particle space). Colours hold three 8-bit channels, red lowest.
//
// The emitters draw from one process-wide random state, RandomSeed, which
// every InitEmitter reseeds with the time in whole seconds
// (TClock::TimeSeed: the player's clock's on the fixed frame clock of a
// scripted run, so that the run shows the same particles every time).
//
// Settings come from game records (outside input) and are made safe where
// they are used: a life below 1 counts as 1, tiles below 1 count as 1, the
// colour stages are clamped to 0..4, the capacity to 0..100000, a non-finite
// or negative emission rate emits nothing and a step never makes more
// particles than there is room for.
//
// Main thread only.
#pragma once

#include "graphicslib/vectormath.h"

#include "baselib/radixsort.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class TPictureIO;

// The random state every emitter draws from: state = state * 214013 +
// 2531011, a draw is (state >> 10) & 0xFFFF.
extern uint32_t RandomSeed;

class TParticleEmitter
{
public:
    enum ParticleType : int
    {
        ePlain = 0,        // 5 floats a particle
        eRandomTile = 1,   // 7: one random tile per particle
        eStreak = 2,       // 8: the previous position is kept
        eAnimatedTile = 3  // 10: the tile moves along the tile curve
    };
    enum TShape : int
    {
        eShapeNone = 0,
        eShapePoint = 1,
        eShapeBox = 2
    };

    static constexpr int kCurveSamples = 100;
    static constexpr int kStages = 4;
    static constexpr int kMaxCapacity = 100000;
    static constexpr int kMotionSize = 7;

    // Motion record: velocity, remaining life, total life, birth colour,
    // birth size.
    struct TMotion
    {
        float vx = 0, vy = 0, vz = 0;
        int32_t life = 0;
        int32_t totalLife = 0;
        int32_t birthColour = 0;
        float birthSize = 0;
    };
    static_assert(sizeof(TMotion) == kMotionSize * 4, "motion record of 7 values");

    TParticleEmitter();
    virtual ~TParticleEmitter();
    TParticleEmitter(const TParticleEmitter&) = delete;
    TParticleEmitter& operator=(const TParticleEmitter&) = delete;

    // Drops every particle and makes room for `capacity` (clamped to
    // 0..kMaxCapacity, with a warning above it) records of the type's size
    // (another type value keeps the previous type and size); reseeds
    // RandomSeed with the time (TClock::TimeSeed).
    void InitEmitter(int capacity, int type);
    // Point shape at `position` (pixels).
    void SetEmitter(const TVector3D& position, const TVector3D& direction, float spread1, float spread2);
    // Box shape between the two corners (pixels), sorted axis by axis; the
    // box size is corner2 - corner1 as passed.
    void SetEmitter(const TVector3D& corner1, const TVector3D& corner2, const TVector3D& direction, float spread1,
                    float spread2);
    // The matrix that turns the local axis +z onto the unit direction; a
    // zero direction gives non-numbers.
    void SetDirection(const TVector3D& direction);
    // One 25 ms step: moves and ages the live particles and emits new ones.
    // True. Colour, size and tile of a particle are worked out again when
    // its sample of the curves moves on (the settings are fixed once the
    // emitter runs).
    bool IncTime();
    // The float offsets of the live records, ascending by z; null when there
    // is nothing to order. In material mode 0 the order is made here for the
    // positions of the last step (once, however many steps ran); in the
    // other modes it is made only when the count changed.
    const uint32_t* GetSorterIndices();
    // Frees the records: capacity and count 0.
    void Clear();
    bool Update() { return false; }
    bool Paint() { return false; }

    // Steps that wait for the screen scale (see TParticleSystem::SetWindowSize):
    // run at once when the emitter has a scale, else kept for later.
    void RunStepsWhenScaled(int steps);
    int GetPendingSteps() const { return pendingSteps; }
    // Runs the waiting steps.
    void RunPendingSteps();
    // Runs at most `most` of the waiting steps and drops the others; the
    // steps it ran.
    int RunPendingSteps(int most);

    // The grid and the last tile as the simulation and the renderer use
    // them: 1 to 2^24 tiles each way (the particles hold their tile's
    // column and row as floats, whole numbers only up to 2^24; no picture
    // has more tiles than pixels); the last tile within the grid.
    static constexpr int kMaxTilesAcross = 1 << 24;
    int TilesAcross() const { return tilesAcross < 1 ? 1 : std::min(tilesAcross, kMaxTilesAcross); }
    int TilesDown() const { return tilesDown < 1 ? 1 : std::min(tilesDown, kMaxTilesAcross); }
    int LastTile() const;
    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }
    int GetRecordSize() const { return recordSize; }
    const float* GetParticles() const { return particles.get(); }
    const TMotion* GetMotion() const { return motion.get(); }
    // Writable records, for tools that place particles by hand. A life
    // written through them shows in colour, size and tile when its curve
    // sample next moves on (at once when it exceeds the total life).
    float* GetParticles() { return particles.get(); }
    TMotion* GetMotion()
    {
        sampleLivesStale = true;
        return motion.get();
    }

    // --- settings, in the order of the emitter's data ---
    float emissionRemainder = 0;
    TVector3D position{99999.9f, 0, 0};
    TVector3D boxMin, boxMax, boxSize;
    TVector3D direction;
    float spread1 = 0, spread2 = 0;
    TMatrix3 directionMatrix;
    int tilesAcross = 1;
    int tilesDown = 1;
    int lastTile = -1;
    int shape = eShapeNone;
    int particleType = ePlain;
    // 0 constant, 1 divided by the distance, 2 radial with fall-off.
    int forceKind = 0;
    // 0 alpha blending (sorted by depth), 1 additive, 2 screen-like.
    int materialMode = 0;
    float emissionRate = 10;
    TVector3D forcePosition{0, 0, 0};
    TVector3D forceVector{0, -1, 0};
    float forceAngleX = 0, forceAngleZ = 0;
    float forceStrength = 0;
    float forceBlend = 0.999f;
    float minSize = 0.03f, maxSize = 0.3f;
    // Tile width over tile height; written by the renderer.
    float tileAspect = 1;
    float minSpeed = 1, maxSpeed = 1;
    int minLife = 10000, maxLife = 10000;
    int minColour = 0xFFFFFF, maxColour = 0xFFFFFF;
    int colourStages = 1;
    int stageColours[kStages] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
    float colourCurves[kStages][kCurveSamples] = {};
    float sizeCurve[kCurveSamples];
    float tileCurve[kCurveSamples] = {};
    // Pixels to particle units; set by the system's SetWindowSize.
    float screenScale = 0;
    float scaleFactor = 1;

private:
    // One uniform draw in [0, 1) and one 16-bit draw.
    static float Uniform();
    static uint32_t Draw16();
    void MoveParticles();
    void Emit();
    void MakeParticle(float* record, TMotion& m);
    // The remaining life at or below which the particle's curve sample next
    // moves on, for a particle whose remaining life is `life`.
    static int32_t NextSampleLife(const TMotion& m);
    // The colour of a particle at sample s from its birth colour.
    int StageColour(int birthColour, int sample) const;
    // The tile fields of an animated-tile record at sample s.
    void SetAnimatedTile(float* record, int sample, int last) const;
    int Stages() const;

    std::unique_ptr<float[]> particles;
    std::unique_ptr<TMotion[]> motion;
    // Per particle, NextSampleLife of its motion record: a step looks up
    // colour, size and tile again only when the life reaches it, instead of
    // dividing for every particle in every step.
    std::unique_ptr<int32_t[]> sampleLives;
    bool sampleLivesStale = false;
    int recordSize = 5;
    int capacity = 0;
    int count = 0;
    int pendingSteps = 0;
    // Steps have moved the particles since the depth order was made.
    bool depthOrderStale = false;
    RadixSort sorter;
};

class TParticleSystem
{
public:
    TParticleSystem();
    virtual ~TParticleSystem();
    TParticleSystem(const TParticleSystem&) = delete;
    TParticleSystem& operator=(const TParticleSystem&) = delete;

    // One step of every emitter in order. True.
    bool IncTime();
    // Deletes every emitter and picture.
    void Clear();
    // The most pre-warm work one budget pays for (see SetWindowSize), in
    // particle steps: a step of an emitter costs its capacity (at least 1),
    // the most particles the step can move. As much as one emitter of the
    // largest capacity pre-warmed for a minute (2,401 steps of 25 ms), or
    // one of 10,000 particles for ten minutes.
    static constexpr int64_t kPrewarmBudget = int64_t{TParticleEmitter::kMaxCapacity} * 2401;
    // A budget that pre-warms have spent fills up again with the game's
    // time: a whole kPrewarmBudget in a minute, so that an effect of 10,000
    // particles and 10 s of lead time may be switched on every second, and
    // over time pre-warms take no more of the main thread than a budget's
    // work a minute (a few seconds of one core at the costliest particle
    // kinds), and never more at once than one budget.
    static constexpr int64_t kPrewarmRefillMs = 60 * 1000;
    // `budget` after `elapsedMs` of game time: kPrewarmBudget *
    // elapsedMs / kPrewarmRefillMs more, up to kPrewarmBudget (a budget
    // already above it stays as it is).
    static int64_t RefilledPrewarmBudget(int64_t budget, int64_t elapsedMs);

    // Stores the size; with emitters, each gets the screen scale camera z *
    // -2 * zoom / height (4 / height with the defaults) and then runs the
    // steps that waited for it (the pre-warm), paid from `budget`: an
    // emitter's steps cost its capacity each. When the waiting steps of all
    // emitters cost more than is left of it, every emitter runs the same
    // number of steps (or its own, when it has fewer), as many as the rest
    // of the budget pays for with each emitter costed by the steps it runs,
    // the others are dropped, and a warning says so. A height of 0 or less
    // leaves the scales and the waiting steps. The form without a budget
    // pays from one of its own (kPrewarmBudget).
    void SetWindowSize(float width, float height, int64_t& budget);
    void SetWindowSize(float width, float height);
    const TVector3D& GetWindowSize() const { return windowSize; }
    void SetScaleFactor(float factor);

    // Appends an emitter and its texture picture (either may be null for a
    // picture); the system owns both.
    void Add(TParticleEmitter* emitter, TPictureIO* picture);
    int GetEmitterCount() const { return static_cast<int>(emitters.size()); }
    TParticleEmitter& GetEmitter(int index) { return *emitters[static_cast<size_t>(index)]; }
    // The texture picture of emitter `index`; may be null.
    TPictureIO* GetPicture(int index) { return pictures[static_cast<size_t>(index)].get(); }

    // The shift in game pixels the scene object sets before each draw:
    // (scroll x, -scroll y). A particle at scene pixel p is drawn where the
    // scene draws p.
    void SetTranslation(float x, float y)
    {
        translationX = x;
        translationY = y;
    }
    float GetTranslationX() const { return translationX; }
    float GetTranslationY() const { return translationY; }

    TVector3D cameraPosition{0, 0, -3};
    float zoom = 0.6666667f;
    TVector3D windowSize;
    float scaleFactor = 1;

protected:
    // Runs the waiting steps of the emitters within `budget` (see
    // SetWindowSize).
    void RunPrewarm(int64_t& budget);

    std::vector<std::unique_ptr<TParticleEmitter>> emitters;
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    float translationX = 0;
    float translationY = 0;
};
