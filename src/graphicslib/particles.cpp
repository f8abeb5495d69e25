#include "graphicslib/particles.h"

#include "graphicslib/picture.h"

#include "baselib/clock.h"
#include "baselib/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

uint32_t RandomSeed = 0;

namespace
{
// The record sizes of the four particle types.
constexpr int kRecordSizes[4] = {5, 7, 8, 10};

// A colour kept in a float slot by its bits.
inline void PutInt(float* slot, int32_t value)
{
    std::memcpy(slot, &value, sizeof value);
}

// -1..1 for acos; a non-number stays one.
inline double ClampUnit(double value)
{
    if (value > 1)
        return 1;
    if (value < -1)
        return -1;
    return value;
}

// a divided by 65536 rounded towards minus infinity.
inline int64_t FloorDiv65536(int64_t a)
{
    return a >= 0 ? a / 65536 : -((-a + 65535) / 65536);
}
} // namespace

// --- the emitter ---

TParticleEmitter::TParticleEmitter()
{
    directionMatrix.Identity();
    std::fill(std::begin(sizeCurve), std::end(sizeCurve), 1.0f);
}

TParticleEmitter::~TParticleEmitter() = default;

float TParticleEmitter::Uniform()
{
    return static_cast<float>(Draw16()) / 65536.0f;
}

uint32_t TParticleEmitter::Draw16()
{
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return (RandomSeed >> 10) & 0xFFFFu;
}

void TParticleEmitter::InitEmitter(int newCapacity, int type)
{
    Clear();
    if (type >= ePlain && type <= eAnimatedTile)
    {
        particleType = type;
        recordSize = kRecordSizes[type];
    }
    emissionRemainder = 0;
    pendingSteps = 0;
    if (newCapacity > kMaxCapacity)
    {
        QLOG_WARNING("Particle emitter capacity %d lowered to %d", newCapacity, kMaxCapacity);
        newCapacity = kMaxCapacity;
    }
    capacity = std::max(0, newCapacity);
    if (capacity > 0)
    {
        particles.reset(new float[static_cast<size_t>(capacity) * static_cast<size_t>(recordSize)]());
        motion.reset(new TMotion[static_cast<size_t>(capacity)]());
        sampleLives.reset(new int32_t[static_cast<size_t>(capacity)]());
    }
    count = 0;
    RandomSeed = TClock::TimeSeed();
}

void TParticleEmitter::SetEmitter(const TVector3D& pos, const TVector3D& dir, float s1, float s2)
{
    position = pos;
    direction = dir;
    spread1 = s1;
    spread2 = s2;
    SetDirection(dir);
    shape = eShapePoint;
}

void TParticleEmitter::SetEmitter(const TVector3D& corner1, const TVector3D& corner2, const TVector3D& dir, float s1,
                                  float s2)
{
    boxMin = TVector3D(std::min(corner1.x, corner2.x), std::min(corner1.y, corner2.y), std::min(corner1.z, corner2.z));
    boxMax = TVector3D(std::max(corner1.x, corner2.x), std::max(corner1.y, corner2.y), std::max(corner1.z, corner2.z));
    boxSize = corner2 - corner1;
    direction = dir;
    spread1 = s1;
    spread2 = s2;
    SetDirection(dir);
    shape = eShapeBox;
}

void TParticleEmitter::SetDirection(const TVector3D& d)
{
    // Yaw about y brings the direction into the y-z plane, pitch about x
    // then onto +z; the matrix is the inverse turn.
    const double dx = d.x, dy = d.y, dz = d.z;
    const double r = std::sqrt(dx * dx + dz * dz);
    double c1 = 1, s1 = 0, ty = dy, tz = dz;
    if (r != 0)
    {
        double yaw = std::acos(ClampUnit(dz / r));
        if (!(dx > 0))
            yaw = -yaw;
        c1 = std::cos(yaw);
        s1 = std::sin(yaw);
        tz = dx * s1 + dz * c1;
    }
    double pitch = std::acos(ClampUnit(tz / std::sqrt(ty * ty + tz * tz)));
    if (ty > 0)
        pitch = -pitch;
    const double c2 = std::cos(pitch), s2 = std::sin(pitch);
    const double rows[9] = {c1, s1 * s2, s1 * c2, 0, c2, -s2, -s1, c1 * s2, c1 * c2};
    for (int i = 0; i < 9; ++i)
        directionMatrix.m[i] = static_cast<float>(rows[i]);
}

int TParticleEmitter::LastTile() const
{
    const int64_t all = std::min<int64_t>(static_cast<int64_t>(TilesAcross()) * TilesDown() - 1, INT_MAX - 1);
    if (lastTile < 0 || lastTile > all)
        return static_cast<int>(all);
    return lastTile;
}

int TParticleEmitter::Stages() const
{
    return std::clamp(colourStages, 0, kStages);
}

int TParticleEmitter::StageColour(int birthColour, int sample) const
{
    int colour = birthColour;
    const int stages = Stages();
    for (int k = 0; k < stages; ++k)
        colour = BlendColors(stageColours[k], colour, colourCurves[k][sample]);
    return colour;
}

void TParticleEmitter::SetAnimatedTile(float* record, int sample, int last) const
{
    // Curve values outside 0..1 (and non-numbers) stop at the first or the
    // last tile, so the conversions below are defined. A last tile above
    // 2^24 may round up as a float (2^31 - 2 becomes 2^31, beyond int): a
    // product at or past the rounded last tile is the last tile itself.
    const float lastAsFloat = static_cast<float>(last);
    float f = tileCurve[sample] * lastAsFloat;
    if (!(f > 0))
        f = 0;
    if (f > lastAsFloat)
        f = lastAsFloat;
    const int tile = f >= lastAsFloat ? last : static_cast<int>(f);
    const uint32_t weight = static_cast<uint32_t>((f - static_cast<float>(tile)) * 255.0f) & 0xFFu;
    PutInt(record + 5, static_cast<int32_t>(weight * 0x01010101u));
    const int next = last > tile ? tile + 1 : tile;
    const int across = TilesAcross();
    record[6] = static_cast<float>(tile % across);
    record[7] = static_cast<float>(tile / across);
    record[8] = static_cast<float>(next % across);
    record[9] = static_cast<float>(next / across);
}

bool TParticleEmitter::IncTime()
{
    if (capacity > 0)
    {
        MoveParticles();
        Emit();
        // The depth order of an alpha-blended emitter is made when it is
        // asked for (GetSorterIndices): several steps between two frames
        // sort once.
        depthOrderStale = true;
    }
    return true;
}

namespace
{
// The force settings of one step, copied out of the emitter so that the
// particle loop keeps them in registers.
struct TForce
{
    float a, b;
    float vx, vy, vz;
    float px, py, pz;
    float strength;
};

// The velocity change of force kind `Kind` (0 fixed direction, 1 towards a
// position by distance, 2 by the square of the distance; others none).
template <int Kind>
inline void Push(TParticleEmitter::TMotion& m, const float* p, const TForce& f)
{
    if constexpr (Kind == 0)
    {
        m.vx = f.a * m.vx + f.b * f.vx;
        m.vy = f.a * m.vy + f.b * f.vy;
        m.vz = f.a * m.vz + f.b * f.vz;
    }
    else if constexpr (Kind == 1)
    {
        const TVector3D d(p[0] - f.px, p[1] - f.py, p[2] - f.pz);
        // A particle on the force position counts as 0.1 away.
        const float distance = std::max(0.1f, d.Length());
        m.vx = f.a * m.vx + f.b * f.vx / distance;
        m.vy = f.a * m.vy + f.b * f.vy / distance;
        m.vz = f.a * m.vz + f.b * f.vz / distance;
    }
    else if constexpr (Kind == 2)
    {
        const TVector3D d(p[0] - f.px, p[1] - f.py, p[2] - f.pz);
        const float distance = std::max(0.1f, d.Length());
        const float k = f.b * f.strength / (distance * distance);
        m.vx = f.a * m.vx + k * d.x;
        m.vy = f.a * m.vy + k * d.y;
        m.vz = f.a * m.vz + k * d.z;
    }
}

// One step of `count` particles: moved, pushed, aged; `onSample` is called
// for a particle whose life reached its next curve sample (`next`); the dead
// are replaced by the last. Returns the new count.
template <int Kind, class OnSample>
int MoveAll(float* base, TParticleEmitter::TMotion* motion, int32_t* next, int count, int rs, bool streak,
            const TForce& f, OnSample&& onSample)
{
    int i = 0;
    while (i < count)
    {
        float* p = base + static_cast<size_t>(i) * rs;
        TParticleEmitter::TMotion& m = motion[i];
        if (streak)
        {
            p[5] = p[0];
            p[6] = p[1];
            p[7] = p[2];
        }
        p[0] += m.vx;
        p[1] += m.vy;
        p[2] += m.vz;
        Push<Kind>(m, p, f);
        m.life -= 1;
        if (m.life <= next[i])
            next[i] = onSample(p, m);
        if (m.life <= 0)
        {
            --count;
            if (i < count)
            {
                std::memcpy(p, base + static_cast<size_t>(count) * rs, sizeof(float) * static_cast<size_t>(rs));
                m = motion[count];
                next[i] = next[count];
            }
            continue;
        }
        ++i;
    }
    return count;
}
} // namespace

void TParticleEmitter::MoveParticles()
{
    const int last = LastTile();
    const bool animated = particleType == eAnimatedTile;
    int32_t* next = sampleLives.get();
    if (sampleLivesStale)
    {
        for (int k = 0; k < count; ++k)
            next[k] = NextSampleLife(motion[static_cast<size_t>(k)]);
        sampleLivesStale = false;
    }
    // The sample index over the life is ((total - remaining) * 99) / total;
    // colour, size and tile change only when it moves on.
    const auto onSample = [&](float* p, const TMotion& m) {
        const int64_t total = std::max<int64_t>(1, m.totalLife);
        const int64_t quotient = (total - m.life) * 99 / total;
        const int sample = static_cast<int>(std::clamp<int64_t>(quotient, 0, 99));
        PutInt(p + 4, StageColour(m.birthColour, sample));
        p[3] = sizeCurve[sample] * m.birthSize;
        if (animated)
            SetAnimatedTile(p, sample, last);
        return NextSampleLife(m);
    };
    const TForce f{forceBlend,      1.0f - forceBlend, forceVector.x,  forceVector.y, forceVector.z,
                   forcePosition.x, forcePosition.y,   forcePosition.z, forceStrength};
    float* base = particles.get();
    TMotion* m = motion.get();
    const int rs = recordSize;
    const bool streak = particleType == eStreak;
    switch (forceKind)
    {
    case 0:
        count = MoveAll<0>(base, m, next, count, rs, streak, f, onSample);
        break;
    case 1:
        count = MoveAll<1>(base, m, next, count, rs, streak, f, onSample);
        break;
    case 2:
        count = MoveAll<2>(base, m, next, count, rs, streak, f, onSample);
        break;
    default:
        count = MoveAll<-1>(base, m, next, count, rs, streak, f, onSample);
        break;
    }
}

void TParticleEmitter::Emit()
{
    // A rate that is not a number, infinite or negative makes nothing; a
    // step makes at most as many particles as there is room for.
    if (!std::isfinite(emissionRate) || emissionRate < 0)
        return;
    const float acc = emissionRate + emissionRemainder;
    const int room = capacity - count;
    const int n = acc >= static_cast<float>(room) ? room : static_cast<int>(acc);
    emissionRemainder = acc - std::floor(acc);
    for (int made = 0; made < n; ++made)
    {
        TMotion& m = motion[static_cast<size_t>(count)];
        MakeParticle(particles.get() + static_cast<size_t>(count) * recordSize, m);
        sampleLives[static_cast<size_t>(count)] = NextSampleLife(m);
        ++count;
    }
}

int32_t TParticleEmitter::NextSampleLife(const TMotion& m)
{
    // The sample is q = floor((total - life) * 99 / total), falling as the
    // life falls by one a step; it first exceeds q at the largest life L with
    // (total - L) * 99 >= (q + 1) * total. A life above the total (written by
    // hand) gives no proper sample: look it up every step.
    const int64_t total = std::max<int64_t>(1, m.totalLife);
    const int64_t life = m.life;
    if (life > total)
        return INT32_MAX;
    const int64_t q = std::max<int64_t>(0, (total - life) * 99 / total);
    const int64_t needed = (q + 1) * total; // (total - L) * 99 must reach it
    const int64_t threshold = total - (needed + 98) / 99;
    return static_cast<int32_t>(std::clamp<int64_t>(threshold, INT32_MIN, INT32_MAX));
}

void TParticleEmitter::MakeParticle(float* p, TMotion& m)
{
    const float a1 = (Uniform() - 0.5f) * spread1;
    const float a2 = (Uniform() - 0.5f) * spread2;
    const float colourWeight = Uniform();
    const float speed = minSpeed + Uniform() * (maxSpeed - minSpeed);
    TVector3D velocity(-std::cos(a1) * std::sin(a2) * speed, std::sin(a1) * speed, std::cos(a1) * std::cos(a2) * speed);
    velocity.Rotate(directionMatrix);
    m.vx = velocity.x;
    m.vy = velocity.y;
    m.vz = velocity.z;

    const float s = screenScale;
    if (shape == eShapePoint)
    {
        p[0] = position.x * s;
        p[1] = -(position.y * s);
        p[2] = position.z * s;
    }
    else if (shape == eShapeBox)
    {
        const float ux = Uniform();
        const float uy = Uniform();
        const float uz = Uniform();
        p[0] = ux * boxSize.x * s + boxMin.x * s;
        p[1] = -(uy * boxSize.y * s) - boxMin.y * s;
        p[2] = uz * boxSize.z * s + boxMin.z * s;
    }

    m.birthSize = minSize + Uniform() * (maxSize - minSize);
    p[3] = m.birthSize * sizeCurve[0];
    m.birthColour = BlendColors(minColour, maxColour, colourWeight);
    PutInt(p + 4, StageColour(m.birthColour, 0));

    if (particleType == eRandomTile)
    {
        const int64_t tile = (static_cast<int64_t>(Draw16()) * (static_cast<int64_t>(LastTile()) + 1)) >> 16;
        const int across = TilesAcross();
        p[5] = static_cast<float>(tile % across);
        p[6] = static_cast<float>(tile / across);
    }
    else if (particleType == eStreak)
    {
        p[5] = p[0];
        p[6] = p[1];
        p[7] = p[2];
    }
    else if (particleType == eAnimatedTile)
    {
        SetAnimatedTile(p, 0, LastTile());
    }

    // Lives below 1 count as 1; the range is computed in 64 bits.
    const int64_t drawn = static_cast<int64_t>(minLife) +
                          FloorDiv65536(static_cast<int64_t>(Draw16()) *
                                        (static_cast<int64_t>(maxLife) - static_cast<int64_t>(minLife)));
    const int32_t life = static_cast<int32_t>(std::clamp<int64_t>(drawn, 1, INT_MAX));
    m.life = life;
    m.totalLife = life;
}

const uint32_t* TParticleEmitter::GetSorterIndices()
{
    if (capacity <= 0)
        return nullptr;
    const bool grown =
        sorter.Grow(static_cast<unsigned>(capacity), static_cast<unsigned>(count), static_cast<unsigned>(recordSize));
    if (grown || (depthOrderStale && materialMode == 0))
        sorter.Sort(particles.get() + 2, static_cast<unsigned>(count));
    depthOrderStale = false;
    return sorter.GetIndices();
}

void TParticleEmitter::Clear()
{
    particles.reset();
    motion.reset();
    sampleLives.reset();
    capacity = 0;
    count = 0;
}

void TParticleEmitter::RunStepsWhenScaled(int steps)
{
    if (steps <= 0)
        return;
    if (screenScale != 0)
    {
        for (int i = 0; i < steps; ++i)
            IncTime();
        return;
    }
    pendingSteps += steps;
}

void TParticleEmitter::RunPendingSteps()
{
    RunPendingSteps(INT_MAX);
}

int TParticleEmitter::RunPendingSteps(int most)
{
    const int steps = std::clamp(pendingSteps, 0, std::max(most, 0));
    pendingSteps = 0;
    for (int i = 0; i < steps; ++i)
        IncTime();
    return steps;
}

// --- the system ---

TParticleSystem::TParticleSystem() = default;

TParticleSystem::~TParticleSystem()
{
    Clear();
}

bool TParticleSystem::IncTime()
{
    for (auto& emitter : emitters)
        emitter->IncTime();
    return true;
}

void TParticleSystem::Clear()
{
    emitters.clear();
    pictures.clear();
}

void TParticleSystem::SetWindowSize(float width, float height)
{
    int64_t budget = kPrewarmBudget;
    SetWindowSize(width, height, budget);
}

void TParticleSystem::SetWindowSize(float width, float height, int64_t& budget)
{
    windowSize.x = width;
    windowSize.y = height;
    if (emitters.empty() || !(height > 0))
        return;
    const float scale = cameraPosition.z * -2.0f * zoom / height;
    for (auto& emitter : emitters)
        emitter->screenScale = scale;
    RunPrewarm(budget);
}

int64_t TParticleSystem::RefilledPrewarmBudget(int64_t budget, int64_t elapsedMs)
{
    if (budget >= kPrewarmBudget || elapsedMs <= 0)
        return budget;
    // At most a whole refill's time counts, so the product stays far below
    // what 64 bits hold.
    const int64_t refill = std::min(elapsedMs, kPrewarmRefillMs) * kPrewarmBudget / kPrewarmRefillMs;
    return std::min(kPrewarmBudget, budget + refill);
}

namespace
{
// The work of a pre-warm in which no emitter runs more than `most` steps:
// each waiting emitter's capacity (at least 1) times the steps it runs.
// Kept below what a 64-bit count can hold, however many emitters wait.
constexpr int64_t kWorkCeiling = INT64_MAX / 4;

int64_t PrewarmWork(const std::vector<std::unique_ptr<TParticleEmitter>>& emitters, int most)
{
    int64_t work = 0;
    for (const auto& emitter : emitters)
    {
        const int steps = std::min(emitter->GetPendingSteps(), most);
        if (steps <= 0)
            continue;
        const int64_t cost = std::max(emitter->GetCapacity(), 1);
        work = std::min(work + cost * steps, kWorkCeiling);
    }
    return work;
}
} // namespace

void TParticleSystem::RunPrewarm(int64_t& budget)
{
    // What the waiting steps cost: a step costs the emitter's capacity (at
    // most 100000), the most particles it can move.
    int longest = 0;
    for (const auto& emitter : emitters)
        longest = std::max(longest, emitter->GetPendingSteps());
    const int64_t work = PrewarmWork(emitters, longest);
    if (work == 0)
        return;
    const int64_t left = std::max<int64_t>(budget, 0);
    int most = INT_MAX;
    if (work > left)
    {
        // The most steps per emitter the rest pays for, an emitter with
        // fewer steps costed by those it runs: the work grows with `most`,
        // so the largest that fits is found by halving.
        int low = 0;
        int high = longest - 1;
        while (low < high)
        {
            const int middle = low + (high - low + 1) / 2;
            if (PrewarmWork(emitters, middle) <= left)
                low = middle;
            else
                high = middle - 1;
        }
        most = low;
        QLOG_WARNING("Particle pre-warm shortened from %d to %d steps per emitter: it would take %lld particle "
                     "steps, and %lld of the scene's %lld are left.",
                     longest, most, static_cast<long long>(work), static_cast<long long>(left),
                     static_cast<long long>(kPrewarmBudget));
    }
    for (auto& emitter : emitters)
    {
        const int64_t cost = std::max(emitter->GetCapacity(), 1);
        budget -= cost * emitter->RunPendingSteps(most);
    }
}

void TParticleSystem::SetScaleFactor(float factor)
{
    scaleFactor = factor;
    for (auto& emitter : emitters)
        emitter->scaleFactor = factor;
}

void TParticleSystem::Add(TParticleEmitter* emitter, TPictureIO* picture)
{
    emitters.emplace_back(emitter);
    pictures.emplace_back(picture);
}
