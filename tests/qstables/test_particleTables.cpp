// Particle emitters and particle systems: the defaults of new records.
#include "recordTestSupport.h"

#include "baselib/xmlCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace
{
using ParticleTablesTest = GameRecordTest;

using TDefault = std::variant<int, float, std::string, std::vector<float>, std::vector<int>>;

// The type of the value matters as much as the value, since it decides which getter reads the
// field. Writing 1 instead of 1.0f for ParticlePerTime would read it with GetInt.
struct TFieldDefault
{
    int field;
    TDefault value;
};

// The value of the field, read with the getter of the expected value's type.
TDefault Read(const TQuorvellanObject& record, const TDefault& like, int field)
{
    // Only the type held by the sample counts here; its value is never looked at. The result holds
    // the same alternative as the sample, so the caller can compare the two directly.
    if (std::holds_alternative<int>(like))
        return record.GetInt(field);
    if (std::holds_alternative<float>(like))
        return record.GetFloat(field);
    if (std::holds_alternative<std::string>(like))
        return record.GetPath(field).GetFullPath().utf8_string();
    if (std::holds_alternative<std::vector<float>>(like))
    {
        std::vector<float> values;
        record.GetFloats(field, values);
        return values;
    }
    // Whole numbers in a list are what remains after the four checks. A further type added to
    // TDefault would also end up here, so it needs its own branch above.
    std::vector<int> values;
    record.GetInts(field, values);
    return values;
}

void ExpectDefaults(const TQuorvellanObject& record, const std::vector<TFieldDefault>& defaults)
{
    // Two variants are equal when they hold the same alternative and equal values. Floats are
    // therefore compared exactly, without tolerance, and lists must match in length and in every
    // entry. On failure the message gives the field's name, not the value found.
    for (const TFieldDefault& expected : defaults)
        EXPECT_TRUE(Read(record, expected.value, expected.field) == expected.value)
            << TXMLNames::GetString(expected.field).utf8_string();
}
} // namespace

TEST_F(ParticleTablesTest, ANewEmitterIsAGreyToWhitePointFountain)
{
    const std::vector<float> zeros(100, 0.0f);
    const std::vector<float> ones(100, 1.0f);
    // The list has 1 at index 0 and at index 99, and 0 at the 98 places between them. All five
    // control point fields below expect it.
    std::vector<int> ends(100, 0);
    ends.front() = ends.back() = 1;

    TQuorvellanObject system = Create(eParticleContainers, game->GetGame(), Fld::GameParticleContainerLinks);
    const TQuorvellanObject emitter = Create(eParticles, system, Fld::ParticleContainerParticles);
    // The colors are plain numbers with one byte per channel: 0x7F7F7F has 127 in all three, a
    // middle grey, and 0xFFFFFF has 255, white. The size curve expects ones throughout, unlike the
    // color and tile curves, which expect zeros.
    ExpectDefaults(emitter, {
                                {Fld::ParticleTexture, std::string()},
                                {Fld::ParticleMaterialMode, 2},
                                {Fld::ParticleTilesX, 1},
                                {Fld::ParticleTilesY, 1},
                                {Fld::ParticleType, 1},
                                {Fld::ParticlePosX, 200},
                                {Fld::ParticlePosY, 200},
                                {Fld::ParticleEmitterType, 1},
                                {Fld::ParticleEmitterSizeX, 200},
                                {Fld::ParticleEmitterSizeY, 200},
                                {Fld::ParticleEmitterSizeZ, 0},
                                {Fld::ParticleMaxParticles, 250},
                                {Fld::ParticlePerTime, 1.0f},
                                {Fld::ParticlePhiX, 22},
                                {Fld::ParticlePhiY, 22},
                                {Fld::ParticleMinSize, 0.03f},
                                {Fld::ParticleMaxSize, 0.3f},
                                {Fld::ParticleMinVelocity, 0.01f},
                                {Fld::ParticleMaxVelocity, 0.02f},
                                {Fld::ParticleMinLife, 60},
                                {Fld::ParticleMaxLife, 60},
                                {Fld::ParticleMinColor, 0x7F7F7F},
                                {Fld::ParticleMaxColor, 0xFFFFFF},
                                {Fld::ParticleRotationX, 0},
                                {Fld::ParticleRotationZ, 0},
                                {Fld::ParticleActiveStages, 1},
                                {Fld::ParticleBlendColor0, 0},
                                {Fld::ParticleBlendColor1, 0},
                                {Fld::ParticleBlendColor2, 0},
                                {Fld::ParticleBlendColor3, 0},
                                {Fld::ParticleBlendColorCurve0, zeros},
                                {Fld::ParticleBlendColorCurve1, zeros},
                                {Fld::ParticleBlendColorCurve2, zeros},
                                {Fld::ParticleBlendColorCurve3, zeros},
                                {Fld::ParticleColorControlPoints0, ends},
                                {Fld::ParticleColorControlPoints1, ends},
                                {Fld::ParticleColorControlPoints2, ends},
                                {Fld::ParticleColorControlPoints3, ends},
                                {Fld::ParticleForceType, 0},
                                {Fld::ParticleForceStrength, 0.0f},
                                {Fld::ParticleForceRotationX, 0},
                                {Fld::ParticleForceRotationZ, 0},
                                {Fld::ParticleForceXPos, 0.0f},
                                {Fld::ParticleForceYPos, 0.0f},
                                {Fld::ParticleForceZPos, 0.0f},
                                {Fld::ParticleForceBlend, 0.999f},
                                {Fld::ParticleBlendSizeCurve, ones},
                                {Fld::ParticleSizeControlPoints, ends},
                                {Fld::ParticleBlendMaxTile, -1},
                                {Fld::ParticleBlendTilesCurve, zeros},
                                {Fld::ParticleBlendTilesControlPoints, ends},
                            });

    // The system is checked after the emitter was added to it, so the defaults must also survive
    // having a child.
    ExpectDefaults(system, {
                               {Fld::ParticleContainerLeadTime, 0},
                               {Fld::ParticleContainerCameraZPosition, -3.0f},
                               {Fld::ParticleContainerCameraZoom, 2.0f / 3.0f},
                           });
    // The check above compares with the quotient computed in the test; this one pins the number
    // itself. Neighboring floats near 0.67 lie about 6e-8 apart, so the tolerance of 1e-7 allows a
    // difference of one step, but not of two.
    EXPECT_NEAR(system.GetFloat(Fld::ParticleContainerCameraZoom), 0.6666667f, 1e-7f);
}
