/*
 * Sets up the Particles table and fills a new emitter with a complete set of starting values.
 * InitType hooks OnCreate into the type group, and OnCreate writes plain numbers first and then
 * the curves, each paired with control flags from EndControlPoints. Curves and flags share one
 * sample count, so entry i of one belongs to entry i of the other. OnInit leaves loaded emitters
 * as they are.
 */
#include "qstables/particles.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <wx/filename.h>

#include <vector>

TTypeGroup TTParticles::typeGroup(Fld::Particle, eParticles, eSaveGameDataOnly, 41, -1, -1, -1);

void TTParticles::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTParticles::OnCreate);
    typeGroup.SetInit(&TTParticles::OnInit);
}

namespace
{
// Curves of an emitter hold one sample per percent of a particle's life.
constexpr size_t kCurveSamples = 100;

// The control flags of a new curve: its first and last sample.
std::vector<int> EndControlPoints()
{
    // With 100 samples, entries 0 and 99 become 1 and the 98 between stay 0. The count must stay
    // above zero, because front() and back() on an empty vector are undefined.
    std::vector<int> flags(kCurveSamples, 0);
    flags.front() = 1;
    flags.back() = 1;
    return flags;
}
} // namespace

void TTParticles::OnCreate(TQuorvellanObject& object)
{
    const TSendEventEnum mode = eSendEventOnChange;
    // Flat curves, sized by the same constant as the flags; a different length here would break
    // the match between samples and control points.
    const std::vector<float> zeros(kCurveSamples, 0.0f);
    const std::vector<float> ones(kCurveSamples, 1.0f);
    const std::vector<int> controls = EndControlPoints();

    object.SetValue(Fld::ParticleTexture, wxFileName(), mode);
    object.SetValue(Fld::ParticleMaterialMode, 2, mode);
    object.SetValue(Fld::ParticleTilesX, 1, mode);
    object.SetValue(Fld::ParticleTilesY, 1, mode);
    object.SetValue(Fld::ParticleType, 1, mode);
    object.SetValue(Fld::ParticlePosX, 200, mode);
    object.SetValue(Fld::ParticlePosY, 200, mode);
    object.SetValue(Fld::ParticleEmitterType, 1, mode);
    object.SetValue(Fld::ParticleEmitterSizeX, 200, mode);
    object.SetValue(Fld::ParticleEmitterSizeY, 200, mode);
    object.SetValue(Fld::ParticleEmitterSizeZ, 0, mode);
    object.SetValue(Fld::ParticleMaxParticles, 250, mode);
    // The f suffix makes this a float value; a plain 1 would be passed as an int, as it is for the
    // tile counts above.
    object.SetValue(Fld::ParticlePerTime, 1.0f, mode);
    object.SetValue(Fld::ParticlePhiX, 22, mode);
    object.SetValue(Fld::ParticlePhiY, 22, mode);
    object.SetValue(Fld::ParticleMinSize, 0.03f, mode);
    object.SetValue(Fld::ParticleMaxSize, 0.3f, mode);
    object.SetValue(Fld::ParticleMinVelocity, 0.01f, mode);
    object.SetValue(Fld::ParticleMaxVelocity, 0.02f, mode);
    // Minimum and maximum are equal, so the default range allows just one lifetime, unlike the
    // size and velocity ranges.
    object.SetValue(Fld::ParticleMinLife, 60, mode);
    object.SetValue(Fld::ParticleMaxLife, 60, mode);
    // Each color byte runs from 127 to 255, so the range goes from mid grey to white whichever way
    // the bytes are ordered.
    object.SetValue(Fld::ParticleMinColor, 0x7F7F7F, mode);
    object.SetValue(Fld::ParticleMaxColor, 0xFFFFFF, mode);
    object.SetValue(Fld::ParticleRotationX, 0, mode);
    object.SetValue(Fld::ParticleRotationZ, 0, mode);
    object.SetValue(Fld::ParticleActiveStages, 1, mode);
    for (int field : {Fld::ParticleBlendColor0, Fld::ParticleBlendColor1, Fld::ParticleBlendColor2,
                      Fld::ParticleBlendColor3})
        object.SetValue(field, 0, mode);
    // The four blend colors, their curves and their control flags are matched by the digit 0 to 3;
    // a further color would need an entry in all three loops.
    for (int field : {Fld::ParticleBlendColorCurve0, Fld::ParticleBlendColorCurve1,
                      Fld::ParticleBlendColorCurve2, Fld::ParticleBlendColorCurve3})
        object.SetValue(field, zeros, mode);
    for (int field : {Fld::ParticleColorControlPoints0, Fld::ParticleColorControlPoints1,
                      Fld::ParticleColorControlPoints2, Fld::ParticleColorControlPoints3})
        object.SetValue(field, controls, mode);
    object.SetValue(Fld::ParticleForceType, 0, mode);
    object.SetValue(Fld::ParticleForceStrength, 0.0f, mode);
    object.SetValue(Fld::ParticleForceRotationX, 0, mode);
    object.SetValue(Fld::ParticleForceRotationZ, 0, mode);
    object.SetValue(Fld::ParticleForceXPos, 0.0f, mode);
    object.SetValue(Fld::ParticleForceYPos, 0.0f, mode);
    object.SetValue(Fld::ParticleForceZPos, 0.0f, mode);
    object.SetValue(Fld::ParticleForceBlend, 0.999f, mode);
    // Flat at 1, where the color and tile curves are flat at 0.
    object.SetValue(Fld::ParticleBlendSizeCurve, ones, mode);
    object.SetValue(Fld::ParticleSizeControlPoints, controls, mode);
    object.SetValue(Fld::ParticleBlendMaxTile, -1, mode);
    object.SetValue(Fld::ParticleBlendTilesCurve, zeros, mode);
    object.SetValue(Fld::ParticleBlendTilesControlPoints, controls, mode);
}

void TTParticles::OnInit(TQuorvellanObject& /*object*/) {}
