#include "qscommon/particleObjects.h"

#include "baselib/charholder.h"
#include "graphicslib/picture.h"

#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/tableids.h"
#include "qstables/fieldNumbers.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr int kSamples = TParticleEmitter::kCurveSamples;
constexpr int kFileVersion = 6;
constexpr TSendEventEnum kSend = eSendEventOnChange;
// A new particle container's camera (as the game's records are made).
constexpr float kDefaultCameraZ = -3.0f;
constexpr float kDefaultZoom = 2.0f / 3.0f;
// A new emitter's force blend.
constexpr float kDefaultForceBlend = 0.999f;

float Radians(int degrees)
{
    return static_cast<float>(degrees) * kPi / 180.0f;
}

// The largest size a particle setting may have: a screen's width is a few
// thousand pixels, and products of a few such values over a particle's steps
// stay far below the largest float.
constexpr float kSettingBound = 1e6f;

bool WithinBound(float value)
{
    return value >= -kSettingBound && value <= kSettingBound; // false for NaN
}

// The 100 samples of a curve field, or `fallback` everywhere when the list
// holds another number of values. A sample that is not a number within
// +-kSettingBound (which would make the particles' sizes or colours not
// numbers) reads as `fallback`, with one warning for the curve.
void ReadCurve(const TQuorvellanObject& record, int field, const char* name, float fallback, float* curve)
{
    std::vector<float> values;
    record.GetFloats(field, values);
    if (values.size() != static_cast<size_t>(kSamples))
    {
        std::fill(curve, curve + kSamples, fallback);
        return;
    }
    bool replaced = false;
    for (int i = 0; i < kSamples; ++i)
    {
        const bool usable = WithinBound(values[i]);
        replaced = replaced || !usable;
        curve[i] = usable ? values[i] : fallback;
    }
    if (replaced)
        QLOG_WARNING("Particle curve %s holds values that are not numbers between -%g and %g; they read as %g", name,
                     static_cast<double>(kSettingBound), static_cast<double>(kSettingBound),
                     static_cast<double>(fallback));
}

// A float of the game's data that sizes, moves or places particles. One
// that is not a number within +-kSettingBound would make particles' places
// or sizes not numbers (infinite or not a number at once, or after the
// products and sums of a few steps): it reads as `fallback`, with a warning.
float FiniteSetting(const TQuorvellanObject& record, int field, const char* name, float fallback)
{
    const float value = record.GetFloat(field);
    if (WithinBound(value))
        return value;
    QLOG_WARNING("Particle setting %s of %g is not a number between -%g and %g; %g is used", name,
                 static_cast<double>(value), static_cast<double>(kSettingBound), static_cast<double>(kSettingBound),
                 static_cast<double>(fallback));
    return fallback;
}

// --- the particle file ---

// One word of the file's fixed parts: a field and whether it is a float.
struct TWordField
{
    int field;
    bool isFloat;
};

// Words 1 to 28.
const TWordField kHeadWords[] = {
    {Fld::ParticleMaterialMode, false}, {Fld::ParticleTilesX, false},       {Fld::ParticleTilesY, false},
    {Fld::ParticleType, false},         {Fld::ParticlePosX, false},         {Fld::ParticlePosY, false},
    {Fld::ParticleRotationX, false},    {Fld::ParticleRotationZ, false},    {Fld::ParticleEmitterType, false},
    {Fld::ParticlePhiX, false},         {Fld::ParticlePhiY, false},         {Fld::ParticleEmitterSizeX, false},
    {Fld::ParticleEmitterSizeY, false}, {Fld::ParticleEmitterSizeZ, false}, {Fld::ParticleMaxParticles, false},
    {Fld::ParticlePerTime, true},       {Fld::ParticleMinSize, true},       {Fld::ParticleMaxSize, true},
    {Fld::ParticleMinVelocity, true},   {Fld::ParticleMaxVelocity, true},   {Fld::ParticleMinLife, false},
    {Fld::ParticleMaxLife, false},      {Fld::ParticleMinColor, false},     {Fld::ParticleMaxColor, false},
    {Fld::ParticleBlendColor0, false},  {Fld::ParticleBlendColor1, false},  {Fld::ParticleBlendColor2, false},
    {Fld::ParticleBlendColor3, false},
};

// Words 829 to 836.
const TWordField kForceWords[] = {
    {Fld::ParticleForceType, false}, {Fld::ParticleForceStrength, true}, {Fld::ParticleForceRotationX, false},
    {Fld::ParticleForceRotationZ, false}, {Fld::ParticleForceXPos, true}, {Fld::ParticleForceYPos, true},
    {Fld::ParticleForceZPos, true},  {Fld::ParticleForceBlend, true},
};

// A curve and its control flags.
struct TCurveFields
{
    int samples;
    int flags;
    float fallback;
};
const TCurveFields kColourCurves[4] = {
    {Fld::ParticleBlendColorCurve0, Fld::ParticleColorControlPoints0, 0.0f},
    {Fld::ParticleBlendColorCurve1, Fld::ParticleColorControlPoints1, 0.0f},
    {Fld::ParticleBlendColorCurve2, Fld::ParticleColorControlPoints2, 0.0f},
    {Fld::ParticleBlendColorCurve3, Fld::ParticleColorControlPoints3, 0.0f},
};
const TCurveFields kSizeCurve = {Fld::ParticleBlendSizeCurve, Fld::ParticleSizeControlPoints, 1.0f};
const TCurveFields kTileCurve = {Fld::ParticleBlendTilesCurve, Fld::ParticleBlendTilesControlPoints, 1.0f};

constexpr int kHeadStart = 1;
constexpr int kColourCurvesStart = 29;
constexpr int kForceStart = 829;
constexpr int kSizeCurveStart = 837;
constexpr int kPathStart = 1037;
constexpr int kCurveWords = 2 * kSamples;

// The flags of a curve without its own: its first and last sample.
std::vector<int> EndFlags()
{
    std::vector<int> flags(kSamples, 0);
    flags.front() = 1;
    flags.back() = 1;
    return flags;
}

class TWordWriter
{
public:
    void Int(int32_t value) { m_words.push_back(static_cast<uint32_t>(value)); }
    void Float(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        m_words.push_back(bits);
    }
    void Field(const TQuorvellanObject& record, const TWordField& word)
    {
        if (word.isFloat)
            Float(record.GetFloat(word.field));
        else
            Int(record.GetInt(word.field));
    }
    // 100 pairs of sample and flag.
    void Curve(const TQuorvellanObject& record, const TCurveFields& curve)
    {
        std::vector<float> samples;
        std::vector<int> flags;
        record.GetFloats(curve.samples, samples);
        if (samples.size() == static_cast<size_t>(kSamples))
        {
            record.GetInts(curve.flags, flags);
            flags.resize(kSamples, 0);
        }
        else
        {
            samples.assign(kSamples, curve.fallback);
            flags = EndFlags();
        }
        for (int j = 0; j < kSamples; ++j)
        {
            Float(samples[static_cast<size_t>(j)]);
            Int(flags[static_cast<size_t>(j)]);
        }
    }
    std::vector<unsigned char> Bytes() const
    {
        std::vector<unsigned char> bytes(m_words.size() * 4);
        for (size_t i = 0; i < m_words.size(); ++i)
            WriteLE32(&bytes[i * 4], m_words[i]);
        return bytes;
    }

private:
    std::vector<uint32_t> m_words;
};

class TWordReader
{
public:
    TWordReader(const unsigned char* bytes, size_t words) : m_bytes(bytes), m_words(words) {}
    size_t Size() const { return m_words; }
    int32_t Int(size_t word) const { return ReadLE32s(m_bytes + word * 4); }
    float Float(size_t word) const
    {
        const uint32_t bits = ReadLE32(m_bytes + word * 4);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void Field(TQuorvellanObject& record, size_t word, const TWordField& field) const
    {
        if (field.isFloat)
            record.SetValue(field.field, Float(word), kSend);
        else
            record.SetValue(field.field, static_cast<int>(Int(word)), kSend);
    }
    void Curve(TQuorvellanObject& record, size_t start, const TCurveFields& curve) const
    {
        std::vector<float> samples(kSamples);
        std::vector<int> flags(kSamples);
        for (size_t j = 0; j < static_cast<size_t>(kSamples); ++j)
        {
            samples[j] = Float(start + 2 * j);
            flags[j] = Int(start + 2 * j + 1);
        }
        record.SetValue(curve.samples, samples, kSend);
        record.SetValue(curve.flags, flags, kSend);
    }

private:
    const unsigned char* m_bytes;
    size_t m_words;
};

// A character of the texture path; code points that are no character
// become '?'.
wxUniChar PathCharacter(int32_t code)
{
    if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return wxUniChar('?');
    return wxUniChar(static_cast<wxUint32>(code));
}
} // namespace

// --- the emitter ---

bool TGParticleEmitter::Init(const TQuorvellanObject& record)
{
    if (record.IsEmpty())
        return false;
    const int mode = record.GetInt(Fld::ParticleMaterialMode);
    if (mode >= 0 && mode <= 2)
        materialMode = mode;
    tilesAcross = record.GetInt(Fld::ParticleTilesX);
    tilesDown = record.GetInt(Fld::ParticleTilesY);
    const int type = record.GetInt(Fld::ParticleType);
    if (type >= ePlain && type <= eAnimatedTile)
        particleType = type;

    TVector3D dir(0, 1, 0);
    dir.RotateX(Radians(record.GetInt(Fld::ParticleRotationX)));
    dir.RotateZ(Radians(record.GetInt(Fld::ParticleRotationZ)));
    const float px = static_cast<float>(record.GetInt(Fld::ParticlePosX));
    const float py = static_cast<float>(record.GetInt(Fld::ParticlePosY));
    const float phiX = Radians(record.GetInt(Fld::ParticlePhiX));
    const float phiY = Radians(record.GetInt(Fld::ParticlePhiY));
    switch (record.GetInt(Fld::ParticleEmitterType))
    {
    case eShapeBox:
    {
        const float halfWidth = static_cast<float>(record.GetInt(Fld::ParticleEmitterSizeX)) * 0.5f;
        const float height = static_cast<float>(record.GetInt(Fld::ParticleEmitterSizeY));
        const float depth = static_cast<float>(record.GetInt(Fld::ParticleEmitterSizeZ));
        SetEmitter(TVector3D(px - halfWidth, py - height * 0.5f, depth * -0.5f),
                   TVector3D(px + halfWidth, py + height * 0.5f, depth * 0.5f), dir, phiX, phiY);
        break;
    }
    case eShapePoint:
        SetEmitter(TVector3D(px, py, 0), dir, phiX, phiY);
        break;
    default:
        break;
    }

    InitEmitter(record.GetInt(Fld::ParticleMaxParticles), particleType);
    emissionRate = record.GetFloat(Fld::ParticlePerTime);
    minSize = FiniteSetting(record, Fld::ParticleMinSize, "ParticleMinSize", 0.0f);
    maxSize = FiniteSetting(record, Fld::ParticleMaxSize, "ParticleMaxSize", 0.0f);
    minSpeed = FiniteSetting(record, Fld::ParticleMinVelocity, "ParticleMinVelocity", 0.0f);
    maxSpeed = FiniteSetting(record, Fld::ParticleMaxVelocity, "ParticleMaxVelocity", 0.0f);
    minLife = record.GetInt(Fld::ParticleMinLife);
    maxLife = record.GetInt(Fld::ParticleMaxLife);
    minColour = record.GetInt(Fld::ParticleMinColor);
    maxColour = record.GetInt(Fld::ParticleMaxColor);
    colourStages = record.GetInt(Fld::ParticleActiveStages);
    for (int k = 0; k < kStages; ++k)
    {
        stageColours[k] = record.GetInt(Fld::ParticleBlendColor0 + k);
        ReadCurve(record, kColourCurves[k].samples, "ParticleBlendColorCurve", 0.0f, colourCurves[k]);
    }

    const int force = record.GetInt(Fld::ParticleForceType);
    if (force >= 0 && force <= 2)
        forceKind = force;
    forceStrength = FiniteSetting(record, Fld::ParticleForceStrength, "ParticleForceStrength", 0.0f);
    forceAngleX = Radians(record.GetInt(Fld::ParticleForceRotationX));
    forceAngleZ = Radians(record.GetInt(Fld::ParticleForceRotationZ));
    TVector3D push(0, -1, 0);
    push.RotateX(forceAngleX);
    push.RotateZ(forceAngleZ);
    forceVector = push * forceStrength;
    forcePosition = TVector3D(FiniteSetting(record, Fld::ParticleForceXPos, "ParticleForceXPos", 0.0f),
                              FiniteSetting(record, Fld::ParticleForceYPos, "ParticleForceYPos", 0.0f),
                              FiniteSetting(record, Fld::ParticleForceZPos, "ParticleForceZPos", 0.0f));
    // The blend is the share of its own speed a particle keeps each step, the
    // rest coming from the force: outside 0..1 the speed would grow each step
    // until it is no longer a number.
    const float blend = FiniteSetting(record, Fld::ParticleForceBlend, "ParticleForceBlend", kDefaultForceBlend);
    forceBlend = std::clamp(blend, 0.0f, 1.0f);
    if (forceBlend != blend)
        QLOG_WARNING("Particle setting ParticleForceBlend of %g is outside 0..1; %g is used",
                     static_cast<double>(blend), static_cast<double>(forceBlend));

    ReadCurve(record, Fld::ParticleBlendSizeCurve, "ParticleBlendSizeCurve", 1.0f, sizeCurve);
    lastTile = record.GetInt(Fld::ParticleBlendMaxTile);
    ReadCurve(record, Fld::ParticleBlendTilesCurve, "ParticleBlendTilesCurve", 1.0f, tileCurve);

    // One step, then 40 a second of the system's lead time.
    int64_t lead = -1;
    const TQuorvellanObject parent = record.GetParent();
    if (!parent.IsEmpty() && parent.GetId().GetTableId() == eParticleContainers)
        lead = parent.GetInt(Fld::ParticleContainerLeadTime);
    if (lead > kMaxLeadSeconds)
    {
        QLOG_WARNING("Particle lead time of %d s lowered to %d s", static_cast<int>(lead), kMaxLeadSeconds);
        lead = kMaxLeadSeconds;
    }
    int steps = 1;
    if (lead * 1000 >= 25)
        steps += static_cast<int>(lead * 1000 / 25);
    // No more than the longest life of a particle and one, when the
    // emitter never fills up: every particle that a longer pre-warm shows is
    // born in its last steps of that many, so the first frame shows the same
    // mix of particles (ages, colours, places) either way, and the further
    // steps would only cost time. The particles born in that many steps in a
    // row are at most the rate times the longest life and one. An emitter
    // that fills up makes particles only as others die, in waves whose
    // place in time the whole pre-warm sets: it runs every step.
    const int64_t longest = std::max({int64_t{1}, int64_t{minLife}, int64_t{maxLife}});
    const bool emits = std::isfinite(emissionRate) && emissionRate > 0;
    const bool fills = emits && GetCapacity() > 0 &&
                       static_cast<double>(emissionRate) * static_cast<double>(longest) + 2.0 >
                           static_cast<double>(GetCapacity());
    if (!fills)
        steps = static_cast<int>(std::min<int64_t>(steps, longest + 1));
    RunStepsWhenScaled(steps);
    return true;
}

bool TGParticleEmitter::SaveWords(const TQuorvellanObject& record, std::vector<unsigned char>& bytes)
{
    bytes.clear();
    const wxString texture = record.GetPath(Fld::ParticleTexture).GetFullPath();
    if (texture.length() > static_cast<size_t>(kMaxWords - kFixedWords))
    {
        QLOG_ERROR("Particle texture path of %d characters does not fit a particle file",
                   static_cast<int>(texture.length()));
        return false;
    }
    TWordWriter out;
    out.Int(kFileVersion);
    for (const TWordField& word : kHeadWords)
        out.Field(record, word);
    for (const TCurveFields& curve : kColourCurves)
        out.Curve(record, curve);
    for (const TWordField& word : kForceWords)
        out.Field(record, word);
    out.Curve(record, kSizeCurve);
    for (wxString::const_iterator it = texture.begin(); it != texture.end(); ++it)
        out.Int(static_cast<int32_t>((*it).GetValue()));
    out.Int(0);
    out.Int(record.GetInt(Fld::ParticleActiveStages));
    out.Curve(record, kTileCurve);
    out.Int(record.GetInt(Fld::ParticleBlendMaxTile));
    bytes = out.Bytes();
    return true;
}

bool TGParticleEmitter::Save(const char* path, const TQuorvellanObject& record)
{
    std::vector<unsigned char> bytes;
    if (!path || !SaveWords(record, bytes))
        return false;
    TFile file;
    if (!file.OpenWrite(wxFileName(TextFromUtf8(path))))
        return false;
    if (!file.WriteMem(bytes.data(), static_cast<unsigned long>(bytes.size())))
    {
        file.Discard();
        return false;
    }
    return file.Close();
}

bool TGParticleEmitter::Load(const char* path, TQuorvellanObject& record)
{
    TFile file;
    if (!path || !file.OpenRead(wxFileName(TextFromUtf8(path))))
        return false;
    const long length = file.GetFileLength();
    if (length < 0 || length > static_cast<long>(kMaxWords) * 4)
    {
        QLOG_ERROR("Particle file '%s' is larger than %d bytes", TextFromUtf8(path), kMaxWords * 4);
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    if (length > 0 && file.ReadMem(bytes.data(), static_cast<unsigned long>(length)) != static_cast<unsigned long>(length))
        return false;
    if (!LoadWords(bytes.data(), bytes.size(), record))
    {
        QLOG_ERROR("Particle file '%s' is cut short", TextFromUtf8(path));
        return false;
    }
    return true;
}

bool TGParticleEmitter::LoadWords(const unsigned char* bytes, size_t size, TQuorvellanObject& record)
{
    const TWordReader in(bytes, std::min(size, static_cast<size_t>(kMaxWords) * 4) / 4);
    if (in.Size() < 1)
        return false;
    const int version = in.Int(0);

    // The layout of this version, checked against the length before any
    // field is set.
    size_t need = 1;
    size_t pathLength = 0;
    if (version >= 1)
        need = kPathStart;
    if (version >= 2)
    {
        size_t end = kPathStart;
        while (end < in.Size() && in.Int(end) != 0)
            ++end;
        if (end >= in.Size())
            return false;
        pathLength = end - kPathStart;
        need = end + 1;
    }
    const size_t stagesWord = need;
    if (version >= 3)
        need += 1;
    const size_t tileCurveStart = need;
    if (version >= 4)
        need += kCurveWords;
    const size_t lastTileWord = need;
    if (version >= 5)
        need += 1;
    if (in.Size() < need)
        return false;

    if (version >= 1)
    {
        for (size_t i = 0; i < std::size(kHeadWords); ++i)
            in.Field(record, kHeadStart + i, kHeadWords[i]);
        for (size_t k = 0; k < std::size(kColourCurves); ++k)
            in.Curve(record, kColourCurvesStart + k * kCurveWords, kColourCurves[k]);
        for (size_t i = 0; i < std::size(kForceWords); ++i)
            in.Field(record, kForceStart + i, kForceWords[i]);
        in.Curve(record, kSizeCurveStart, kSizeCurve);
    }
    wxString texture;
    for (size_t i = 0; i < pathLength; ++i)
        texture += PathCharacter(in.Int(kPathStart + i));
    record.SetValue(Fld::ParticleTexture, wxFileName(texture), kSend);
    record.SetValue(Fld::ParticleActiveStages, version >= 3 ? static_cast<int>(in.Int(stagesWord)) : 1, kSend);
    if (version >= 4)
    {
        in.Curve(record, tileCurveStart, kTileCurve);
    }
    else
    {
        record.SetValue(Fld::ParticleBlendTilesCurve, std::vector<float>(kSamples, 0.0f), kSend);
        record.SetValue(Fld::ParticleBlendTilesControlPoints, EndFlags(), kSend);
    }
    if (version >= 5)
        record.SetValue(Fld::ParticleBlendMaxTile, static_cast<int>(in.Int(lastTileWord)), kSend);
    return true;
}

// --- the system ---

bool TGParticleSystem::Init(const TQuorvellanObject& container, const wxString&)
{
    Clear();
    if (container.IsEmpty())
        return false;
    // The camera's depth and zoom scale every particle's place on the screen.
    cameraPosition.z = FiniteSetting(container, Fld::ParticleContainerCameraZPosition,
                                     "ParticleContainerCameraZPosition", kDefaultCameraZ);
    zoom = FiniteSetting(container, Fld::ParticleContainerCameraZoom, "ParticleContainerCameraZoom", kDefaultZoom);
    TQList records;
    container.GetLinks(Fld::ParticleContainerParticles, eTypeOrderSorted, records);
    for (TQuorvellanObject* record : records)
    {
        auto* emitter = new TGParticleEmitter;
        auto* picture = new TPictureIO;
        Add(emitter, picture);
        if (!record)
            continue;
        emitter->Init(*record);
        picture->CreateSpriteTexture(record->GetPath(Fld::ParticleTexture));
    }
    return true;
}
