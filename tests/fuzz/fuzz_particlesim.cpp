// Arbitrary emitter settings (what a game's Particles record can hold, and
// more), through InitEmitter and 200 steps of the simulation.
//
// The input is read as a sequence of 32-bit words that fill the settings in
// a fixed order; missing words are 0. The capacity is taken modulo 1024 so
// that a run stays fast (the clamping of larger capacities has its own
// tests).
//
// Checks: no crash or undefined behaviour; after every step the count lies
// within the capacity, every life within 1 and its total, and the depth
// order lists each live record once at a whole record's offset.
#include "fuzzCheck.h"
#include "graphicslib/particles.h"

#include "baselib/log.h"

#include <wx/init.h>
#include <wx/log.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
class TWords
{
public:
    TWords(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t Next()
    {
        uint32_t v = 0;
        if (m_pos + 4 <= m_size)
            std::memcpy(&v, m_data + m_pos, 4);
        m_pos += 4;
        return v;
    }
    int Int() { return static_cast<int>(Next()); }
    float Float()
    {
        const uint32_t bits = Next();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    TVector3D Vector()
    {
        const float x = Float();
        const float y = Float();
        return TVector3D(x, y, Float());
    }
    // A curve of 100 samples from four words, repeated.
    void Curve(float* curve)
    {
        float points[4];
        for (float& p : points)
            p = Float();
        for (int s = 0; s < TParticleEmitter::kCurveSamples; ++s)
            curve[s] = points[s % 4];
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

void Check(TParticleEmitter& e, std::vector<unsigned char>& seen)
{
    const int count = e.GetCount();
    if (count < 0 || count > e.GetCapacity())
        __builtin_trap();
    for (int i = 0; i < count; ++i)
    {
        const TParticleEmitter::TMotion& m = e.GetMotion()[i];
        if (m.totalLife < 1 || m.life < 1 || m.life > m.totalLife)
            __builtin_trap();
    }
    const uint32_t* order = e.GetSorterIndices();
    if (!order || count == 0)
        return;
    const unsigned rs = static_cast<unsigned>(e.GetRecordSize());
    seen.assign(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i)
    {
        if (order[i] % rs != 0 || order[i] / rs >= static_cast<unsigned>(count) || seen[order[i] / rs]++)
            __builtin_trap();
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    fuzzcheck::DiscardLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TWords in(data, size);
    TParticleEmitter e;
    const uint32_t shape = in.Next() % 3;
    const TVector3D a = in.Vector();
    const TVector3D b = in.Vector();
    const TVector3D direction = in.Vector();
    const float spread1 = in.Float();
    const float spread2 = in.Float();
    if (shape == 1)
        e.SetEmitter(a, direction, spread1, spread2);
    else if (shape == 2)
        e.SetEmitter(a, b, direction, spread1, spread2);
    const int capacity = static_cast<int>(in.Next() % 1024) - 16;
    const int type = in.Int();
    e.materialMode = in.Int();
    e.InitEmitter(capacity, type);
    e.tilesAcross = in.Int();
    e.tilesDown = in.Int();
    e.lastTile = in.Int();
    e.forceKind = in.Int();
    e.emissionRate = in.Float();
    e.forcePosition = in.Vector();
    e.forceVector = in.Vector();
    e.forceStrength = in.Float();
    e.forceBlend = in.Float();
    e.minSize = in.Float();
    e.maxSize = in.Float();
    e.minSpeed = in.Float();
    e.maxSpeed = in.Float();
    e.minLife = in.Int();
    e.maxLife = in.Int();
    e.minColour = in.Int();
    e.maxColour = in.Int();
    e.colourStages = in.Int();
    for (int& colour : e.stageColours)
        colour = in.Int();
    for (auto& curve : e.colourCurves)
        in.Curve(curve);
    in.Curve(e.sizeCurve);
    in.Curve(e.tileCurve);
    e.screenScale = in.Float();
    RandomSeed = in.Next();
    std::vector<unsigned char> seen;
    for (int step = 0; step < 200; ++step)
    {
        e.IncTime();
        Check(e, seen);
    }
    return 0;
}
