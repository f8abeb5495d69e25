// Particle systems and emitters built from the game's records, pre-warming,
// and the particle file: round trip, an older version and cut files.
#include "qscommon/particleObjects.h"

#include "qstables/recordTestSupport.h"

#include "baselib/byteorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Checks how emitters take their settings from game records and how those records travel through
// particle files. The fixture builds a container record with one particle record beneath it, and
// the tests change fields on the two before handing them on. A system's Init leaves the pre-warm
// pending. SetWindowSize then supplies the scale and runs the pending steps, so tests that look at
// particles call both in that order. The file tests go through SavedBytes and LoadBytes and mostly
// compare records by the bytes they save.
class ParticleObjectsTest : public GameRecordTest
{
protected:
    // The base class must run first because the records are created in its game. The life of
    // 100000 steps outlasts the longest pre-warm of 24,001, so no particle dies and, while the
    // capacity of 1000 is not reached, the particle count equals the number of steps run.
    void SetUp() override
    {
        GameRecordTest::SetUp();
        container = Create(eParticleContainers, game->GetGame(), Fld::GameParticleContainerLinks);
        record = Create(eParticles, container, Fld::ParticleContainerParticles);
        // A still fountain: one particle a step that lives long and stays
        // where it was born.
        record.SetValue(Fld::ParticlePosX, 100, eSendEventNever);
        record.SetValue(Fld::ParticlePosY, 50, eSendEventNever);
        record.SetValue(Fld::ParticleMinVelocity, 0.0f, eSendEventNever);
        record.SetValue(Fld::ParticleMaxVelocity, 0.0f, eSendEventNever);
        record.SetValue(Fld::ParticleMinLife, 100000, eSendEventNever);
        record.SetValue(Fld::ParticleMaxLife, 100000, eSendEventNever);
        record.SetValue(Fld::ParticleMaxParticles, 1000, eSendEventNever);
    }

    // The particle file of the record, as bytes.
    filetest::Bytes SavedBytes(const TQuorvellanObject& from)
    {
        // A failed save is recorded without ending the test, so the read still follows. Each call
        // writes the same file name again. Earlier results stay valid because they are held as
        // bytes in memory.
        EXPECT_TRUE(TGParticleEmitter::Save(dir.Path("saved.qpe").c_str(), from));
        return filetest::ReadFile(dir.Path("saved.qpe"));
    }
    // Writes the bytes to a file because Load takes a path. The result of Load is passed back
    // unchecked, so the same helper serves files that must load and files that must fail.
    bool LoadBytes(const filetest::Bytes& bytes, TQuorvellanObject& into)
    {
        filetest::WriteFile(dir.Path("load.qpe"), bytes);
        return TGParticleEmitter::Load(dir.Path("load.qpe").c_str(), into);
    }

    filetest::TempDir dir{"qvparticles"};
    TQuorvellanObject container;
    TQuorvellanObject record;
};

// Factor from record pixels to particle coordinates for a window 480 high, as the tests set it.
// The sign of y turns over on the way: the emitter at (100, 50) puts its particles at about
// (0.833, -0.417).
const float kScale = 4.0f / 480.0f;

// Sets one 32-bit little-endian word, counted from zero. The buffer grows when needed and the gap
// is filled with zeros, so writing only a last word also fixes the file's length: word 1036 gives
// 1037 words, or 4148 bytes.
void PutWord(filetest::Bytes& bytes, size_t word, uint32_t value)
{
    if (bytes.size() < (word + 1) * 4)
        bytes.resize((word + 1) * 4, 0);
    WriteLE32(&bytes[word * 4], value);
}
} // namespace

TEST_F(ParticleObjectsTest, LeadTimePrewarmsAtTheEmitterOnceTheScaleIsKnown)
{
    struct Case
    {
        int lead;
        // Expected steps are 40 for each second of lead time plus one: 0 s gives 1 and 2 s gives
        // 81. With one particle born a step, this is also the expected particle count.
        int steps;
    };
    for (const Case& c : {Case{0, 1}, Case{2, 81}})
    {
        container.SetValue(Fld::ParticleContainerLeadTime, c.lead, eSendEventNever);
        TGParticleSystem system;
        ASSERT_TRUE(system.Init(container, wxString()));
        ASSERT_EQ(system.GetEmitterCount(), 1);
        TParticleEmitter& e = system.GetEmitter(0);
        EXPECT_EQ(e.GetCount(), 0) << "waits for the scale";
        // This call makes the scale known and runs the pending steps. The speeds are zero, so each
        // particle must still stand at the emitter, in scaled coordinates, however many steps ago
        // it was born.
        system.SetWindowSize(640, 480);
        ASSERT_EQ(e.GetCount(), c.steps) << "lead " << c.lead;
        for (int i = 0; i < e.GetCount(); ++i)
        {
            const float* p = e.GetParticles() + i * e.GetRecordSize();
            EXPECT_FLOAT_EQ(p[0], 100 * kScale);
            EXPECT_FLOAT_EQ(p[1], -50 * kScale);
        }
    }

    // An emitter that has its scale runs its steps at once.
    container.SetValue(Fld::ParticleContainerLeadTime, 1, eSendEventNever);
    // Used without a system, the emitter gets its scale by hand, and this has to happen before
    // Init for the steps to run inside it. Only the particle record is passed, so the lead time of
    // 1 s (41 steps) is found by way of its container.
    TGParticleEmitter scaled;
    scaled.screenScale = kScale;
    ASSERT_TRUE(scaled.Init(record));
    EXPECT_EQ(scaled.GetCount(), 41);

    // An invalid record makes Init fail for a system and for an emitter, even for one that was set
    // up successfully before.
    TGParticleSystem empty;
    EXPECT_FALSE(empty.Init(TQuorvellanObject(), wxString()));
    EXPECT_FALSE(scaled.Init(TQuorvellanObject()));
}

// The pre-warm of ten minutes (24,001 steps, the longest) runs no more
// steps than the longest life of a particle and one when the emitter never
// fills up (its rate times that life and two within its capacity): by then
// every particle the first frame shows was born in it. An emitter that fills
// up runs every step: its particles come in waves as others die, and where
// the waves stand depends on the whole pre-warm.
TEST_F(ParticleObjectsTest, PrewarmRunsNoLongerThanTheLongestLifeUnlessTheEmitterFills)
{
    struct Case
    {
        int lead;
        int minLife;
        int maxLife;
        float rate;
        int capacity;
        // Full count: 40 steps a second plus one, with the lead time held to 600 s, so 3600 s also
        // gives 24001. It is cut to the longest life plus one when rate times life, plus two, fits
        // the capacity. With life 60 and capacity 250, a rate of 4.1 gives 248 and 61 steps, while
        // 4.2 gives 254 and all 24001. The larger of the two lives counts even if it is the
        // minimum, and lives of zero or less count as 1, giving 2 steps.
        int steps;
    } cases[] = {
        {600, 100000, 100000, 1, 1000, 24001}, {600, 50, 100, 1, 1000, 101},   {600, 5000, 100, 1, 10000, 5001},
        {600, -7, 0, 1, 1000, 2},              {2, 10, 20, 1, 1000, 21},        {2, 100, 100, 1, 1000, 81},
        {3600, 30000, 30000, 1, 1000, 24001},  {600, 60, 60, 1, 250, 61},       {600, 60, 60, 4.1f, 250, 61},       {600, 60, 60, 4.2f, 250, 24001},
        {2, 70, 70, 10, 250, 81},              {600, 5000, 100, 1, 1000, 24001}, {600, 100, 100, 0, 10, 101},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "lead " << c.lead << " lives " << c.minLife << ".." << c.maxLife
                                          << " rate " << c.rate << " capacity " << c.capacity);
        container.SetValue(Fld::ParticleContainerLeadTime, c.lead, eSendEventNever);
        record.SetValue(Fld::ParticleMinLife, c.minLife, eSendEventNever);
        record.SetValue(Fld::ParticleMaxLife, c.maxLife, eSendEventNever);
        record.SetValue(Fld::ParticlePerTime, c.rate, eSendEventNever);
        record.SetValue(Fld::ParticleMaxParticles, c.capacity, eSendEventNever);
        TGParticleSystem system;
        ASSERT_TRUE(system.Init(container, wxString()));
        // Read before any window size is set, while the steps are still waiting. The longest cases
        // therefore cost no simulation time.
        EXPECT_EQ(system.GetEmitter(0).GetPendingSteps(), c.steps);
    }
}

// The ages of an emitter's particles, sorted.
std::vector<int> Ages(const TParticleEmitter& e)
{
    // Remaining life counts down from the total, so the difference is the number of steps lived.
    // Sorting makes the comparison independent of the order in which an emitter stores its
    // particles.
    std::vector<int> ages;
    for (int i = 0; i < e.GetCount(); ++i)
        ages.push_back(e.GetMotion()[i].totalLife - e.GetMotion()[i].life);
    std::sort(ages.begin(), ages.end());
    return ages;
}

// An emitter that fills up shows at its first frame what the whole
// pre-warm made: 250 particles of a life of 70 steps, ten born a step, come
// in waves, and the ages that 81 steps (a lead time of 2 s) leave are not
// those that 71 steps leave.
TEST_F(ParticleObjectsTest, AnEmitterThatFillsUpShowsTheWholePrewarm)
{
    container.SetValue(Fld::ParticleContainerLeadTime, 2, eSendEventNever);
    record.SetValue(Fld::ParticleMinLife, 70, eSendEventNever);
    record.SetValue(Fld::ParticleMaxLife, 70, eSendEventNever);
    record.SetValue(Fld::ParticlePerTime, 10.0f, eSendEventNever);
    record.SetValue(Fld::ParticleMaxParticles, 250, eSendEventNever);
    TGParticleSystem system;
    ASSERT_TRUE(system.Init(container, wxString()));
    system.SetWindowSize(640, 480);
    std::vector<int> after[2];
    // 81 is the whole pre-warm for 2 s. 71 is the longest life plus one, the shorter run that must
    // not be used here, since 10 * 70 + 2 = 702 is far above the capacity of 250.
    const int steps[2] = {81, 71};
    for (int k = 0; k < 2; ++k)
    {
        TParticleEmitter plain;
        plain.InitEmitter(250, TParticleEmitter::ePlain);
        plain.emissionRate = 10;
        plain.minLife = plain.maxLife = 70;
        // Ages do not depend on the scale, so any usable value serves for this hand-made reference
        // emitter.
        plain.screenScale = 1;
        for (int i = 0; i < steps[k]; ++i)
            plain.IncTime();
        after[k] = Ages(plain);
    }
    // Makes sure the two step counts can be told apart. If they left equal ages, the check below
    // would pass for a shortened pre-warm too.
    ASSERT_NE(after[0], after[1]);
    EXPECT_EQ(Ages(system.GetEmitter(0)), after[0]);
}

TEST_F(ParticleObjectsTest, RecordValuesOutOfRangeKeepTheEmitterDefaults)
{
    // The three selectors fall back to 0, both for values too large and for a negative one. A
    // curve is taken only with exactly 100 samples: those with 99, 101 or no samples are dropped
    // whole, not cut or padded, and leave the defaults of 0 for colour and 1 for size and tile.
    record.SetValue(Fld::ParticleMaterialMode, 5, eSendEventNever);
    record.SetValue(Fld::ParticleType, 9, eSendEventNever);
    record.SetValue(Fld::ParticleForceType, -1, eSendEventNever);
    record.SetValue(Fld::ParticleBlendColorCurve0, std::vector<float>(99, 0.5f), eSendEventNever);
    record.SetValue(Fld::ParticleBlendColorCurve1, std::vector<float>(100, 0.25f), eSendEventNever);
    record.SetValue(Fld::ParticleBlendSizeCurve, std::vector<float>(101, 0.5f), eSendEventNever);
    record.SetValue(Fld::ParticleBlendTilesCurve, std::vector<float>(), eSendEventNever);
    TGParticleEmitter e;
    ASSERT_TRUE(e.Init(record));
    EXPECT_EQ(e.materialMode, 0);
    EXPECT_EQ(e.particleType, 0);
    EXPECT_EQ(e.forceKind, 0);
    for (int s = 0; s < 100; ++s)
    {
        EXPECT_EQ(e.colourCurves[0][s], 0.0f);
        EXPECT_EQ(e.colourCurves[1][s], 0.25f);
        EXPECT_EQ(e.sizeCurve[s], 1.0f);
        EXPECT_EQ(e.tileCurve[s], 1.0f);
    }
}

// Settings that would put numbers that are not finite into particles'
// places or sizes (not numbers, infinite, or so large that a few steps'
// products and sums overflow) read as a number that keeps them on the
// screen, each with a warning; the particles made all have finite places
// and sizes.
TEST_F(ParticleObjectsTest, SettingsThatAreNotFiniteNumbersKeepEveryParticleFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Chooses the record that receives the bad value: the container holds the camera settings,
        // the particle record the others.
        bool onContainer;
        int field;
        float value;
        int forceType;
    };
    const Case cases[] = {
        {"min speed NaN", false, Fld::ParticleMinVelocity, nan, 1},
        {"max speed inf", false, Fld::ParticleMaxVelocity, inf, 1},
        {"max speed 3e38", false, Fld::ParticleMaxVelocity, 3e38f, 1},
        {"min size -inf", false, Fld::ParticleMinSize, -inf, 1},
        {"max size NaN", false, Fld::ParticleMaxSize, nan, 1},
        {"max size 1e30", false, Fld::ParticleMaxSize, 1e30f, 1},
        {"force strength inf", false, Fld::ParticleForceStrength, inf, 1},
        {"force strength 1e38", false, Fld::ParticleForceStrength, 1e38f, 1},
        {"force place NaN", false, Fld::ParticleForceXPos, nan, 2},
        {"force blend NaN", false, Fld::ParticleForceBlend, nan, 1},
        {"force blend 1e30", false, Fld::ParticleForceBlend, 1e30f, 1},
        {"force blend -3", false, Fld::ParticleForceBlend, -3.0f, 1},
        {"camera depth NaN", true, Fld::ParticleContainerCameraZPosition, nan, 1},
        {"camera zoom inf", true, Fld::ParticleContainerCameraZoom, inf, 1},
        {"camera zoom 1e38", true, Fld::ParticleContainerCameraZoom, 1e38f, 1},
        {"size curve NaN", false, Fld::ParticleBlendSizeCurve, nan, 1},
        {"size curve 1e30", false, Fld::ParticleBlendSizeCurve, 1e30f, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rebuilds the game and both records for each case, so that a bad value from one row
        // cannot reach the next. The framework's own final TearDown matches the last SetUp made
        // here.
        TearDown();
        SetUp();
        record.SetValue(Fld::ParticleMinVelocity, 0.01f, eSendEventNever);
        record.SetValue(Fld::ParticleMaxVelocity, 0.02f, eSendEventNever);
        record.SetValue(Fld::ParticleMinSize, 0.1f, eSendEventNever);
        record.SetValue(Fld::ParticleMaxSize, 0.2f, eSendEventNever);
        record.SetValue(Fld::ParticleForceType, c.forceType, eSendEventNever);
        record.SetValue(Fld::ParticleForceStrength, 0.5f, eSendEventNever);
        record.SetValue(Fld::ParticleForceBlend, 0.5f, eSendEventNever);
        container.SetValue(Fld::ParticleContainerLeadTime, 1, eSendEventNever);
        // A curve needs a full 100 samples, because one of another length would be ignored and its
        // bad sample never looked at.
        if (c.field == Fld::ParticleBlendSizeCurve)
        {
            // The first sample: the one a particle's whole young life reads.
            std::vector<float> curve(100, 1.0f);
            curve[0] = c.value;
            record.SetValue(c.field, curve, eSendEventNever);
        }
        else
            (c.onContainer ? container : record).SetValue(c.field, c.value, eSendEventNever);
        // Starts capturing before Init, so warnings from reading the records, the pre-warm and the
        // later steps are all counted.
        TLogCapture log;
        TGParticleSystem system;
        ASSERT_TRUE(system.Init(container, wxString()));
        system.SetWindowSize(640, 480);
        TParticleEmitter& e = system.GetEmitter(0);
        // These steps come on top of the 41 of the pre-warm, giving speeds and forces time to add
        // up to an overflow if a setting were let through.
        for (int i = 0; i < 200; ++i)
            e.IncTime();
        // One bad setting gives one warning, not one for each step or particle.
        EXPECT_EQ(log.Count(eLogWarning), 1);
        EXPECT_GE(e.forceBlend, 0.0f);
        EXPECT_LE(e.forceBlend, 1.0f);
        // Without particles the loop below would check nothing and still pass.
        ASSERT_GT(e.GetCount(), 0);
        for (int i = 0; i < e.GetCount(); ++i)
        {
            const float* p = e.GetParticles() + i * e.GetRecordSize();
            for (int k = 0; k < 4; ++k)
                ASSERT_TRUE(std::isfinite(p[k])) << "particle " << i << " value " << k << ": " << p[k];
        }
    }
}

TEST_F(ParticleObjectsTest, BoxEmitsAcrossItsWidthAroundItsCentre)
{
    // The position is the centre of the box: x 300 with width 200 covers 200 to 400, and y 200
    // with height 100 covers 150 to 250. The bounds below allow 0.01 pixel for rounding in the
    // scale.
    record.SetValue(Fld::ParticleEmitterType, 2, eSendEventNever);
    record.SetValue(Fld::ParticlePosX, 300, eSendEventNever);
    record.SetValue(Fld::ParticlePosY, 200, eSendEventNever);
    record.SetValue(Fld::ParticleEmitterSizeX, 200, eSendEventNever);
    record.SetValue(Fld::ParticleEmitterSizeY, 100, eSendEventNever);
    record.SetValue(Fld::ParticlePerTime, 500.0f, eSendEventNever);
    TGParticleSystem system;
    ASSERT_TRUE(system.Init(container, wxString()));
    system.SetWindowSize(640, 480);
    const TParticleEmitter& e = system.GetEmitter(0);
    // A single step at 500 a step makes them all, within the fixture's capacity of 1000. Their
    // speed is zero, so the places checked are the places of birth.
    ASSERT_EQ(e.GetCount(), 500);
    float minX = 1e9f, maxX = -1e9f;
    for (int i = 0; i < e.GetCount(); ++i)
    {
        const float* p = e.GetParticles() + i * e.GetRecordSize();
        const float x = p[0] / kScale;
        const float y = -p[1] / kScale;
        EXPECT_TRUE(x >= 199.99f && x <= 400.01f) << x;
        EXPECT_TRUE(y >= 149.99f && y <= 250.01f) << y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
    }
    // Spread over the whole width.
    EXPECT_LT(minX, 210);
    // The outer 10 pixels are a twentieth of the width, about 25 of 500 particles when spread
    // evenly, so an emitter using only part of the box would miss one of the two limits.
    EXPECT_GT(maxX, 390);
}

TEST_F(ParticleObjectsTest, FileRoundTripsEveryField)
{
    // Defaults, then values in every part of the file.
    const filetest::Bytes defaults = SavedBytes(record);
    // With an empty texture path the file has 1240 words, the first of them the version, 6.
    EXPECT_EQ(defaults.size(), 1240u * 4);
    EXPECT_EQ(ReadLE32(defaults.data()), 6u);

    record.SetValue(Fld::ParticleTexture, wxFileName(wxString::FromUTF8("textures/fünf.png")), eSendEventNever);
    record.SetValue(Fld::ParticleTilesX, 4, eSendEventNever);
    record.SetValue(Fld::ParticleMaxColor, 0x123456, eSendEventNever);
    record.SetValue(Fld::ParticleBlendColorCurve2, std::vector<float>(100, 0.75f), eSendEventNever);
    // Only 40 flags are set here. The file has room for 100, so after loading the list is 100 long
    // with zeros from index 40 on.
    record.SetValue(Fld::ParticleColorControlPoints2, std::vector<int>(40, 1), eSendEventNever);
    record.SetValue(Fld::ParticleForceZPos, -2.5f, eSendEventNever);
    record.SetValue(Fld::ParticleActiveStages, 3, eSendEventNever);
    record.SetValue(Fld::ParticleBlendMaxTile, 2, eSendEventNever);
    const filetest::Bytes written = SavedBytes(record);
    // The path takes one word for each character, not for each UTF-8 byte: textures/fünf.png has
    // 17 characters but 18 bytes.
    EXPECT_EQ(written.size(), (1240u + 17) * 4);

    TQuorvellanObject other = Create(eParticles, container, Fld::ParticleContainerParticles);
    ASSERT_TRUE(LoadBytes(written, other));
    // Saving the loaded record must give the same bytes, which covers the fields that are not
    // looked at one by one below.
    EXPECT_EQ(SavedBytes(other), written);
    EXPECT_EQ(other.GetPath(Fld::ParticleTexture).GetFullPath().utf8_string(), "textures/fünf.png");
    std::vector<int> flags;
    other.GetInts(Fld::ParticleColorControlPoints2, flags);
    EXPECT_EQ(flags.size(), 100u);
    EXPECT_EQ(flags[39], 1);
    EXPECT_EQ(flags[40], 0);

    // A texture path longer than the file's buffer is refused.
    TLogCapture log;
    // The shortest path that is too long: 1240 words plus 260905 characters make 262145, one more
    // than 262144. The refused save must not leave a file behind either.
    record.SetValue(Fld::ParticleTexture, wxFileName(wxString(262144 - 1239, 'a')), eSendEventNever);
    EXPECT_FALSE(TGParticleEmitter::Save(dir.Path("long.qpe").c_str(), record));
    EXPECT_FALSE(wxFileName::FileExists(dir.Name("long.qpe").GetFullPath()));
}

TEST_F(ParticleObjectsTest, VersionOneFileSetsTheLaterFieldsToTheirOldMeaning)
{
    filetest::Bytes file;
    PutWord(file, 0, 1);
    PutWord(file, 1, 1);   // material mode
    PutWord(file, 15, 77); // maximum particles
    PutWord(file, 1036, 0); // the size curve ends the file
    // These fields come after the end of a version 1 file. They get other values first, so that
    // the checks below show the load resetting the path, the stages and the tile curve rather than
    // finding defaults.
    record.SetValue(Fld::ParticleTexture, wxFileName("old.png"), eSendEventNever);
    record.SetValue(Fld::ParticleActiveStages, 4, eSendEventNever);
    record.SetValue(Fld::ParticleBlendTilesCurve, std::vector<float>(100, 1.0f), eSendEventNever);
    record.SetValue(Fld::ParticleBlendMaxTile, 2, eSendEventNever);
    ASSERT_TRUE(LoadBytes(file, record));
    EXPECT_EQ(record.GetInt(Fld::ParticleMaterialMode), 1);
    EXPECT_EQ(record.GetInt(Fld::ParticleMaxParticles), 77);
    EXPECT_EQ(record.GetPath(Fld::ParticleTexture).GetFullPath(), wxString());
    EXPECT_EQ(record.GetInt(Fld::ParticleActiveStages), 1);
    std::vector<float> tiles;
    record.GetFloats(Fld::ParticleBlendTilesCurve, tiles);
    EXPECT_EQ(tiles, std::vector<float>(100, 0.0f));
    std::vector<int> flags;
    record.GetInts(Fld::ParticleBlendTilesControlPoints, flags);
    ASSERT_EQ(flags.size(), 100u);
    // Both flags are expected to be set, marking the first and last sample of the tile curve as
    // control points.
    EXPECT_EQ(flags[0] + flags[99], 2);
    EXPECT_EQ(record.GetInt(Fld::ParticleBlendMaxTile), 2);
}

TEST_F(ParticleObjectsTest, CutFilesFailAndLeaveTheRecordUnchanged)
{
    record.SetValue(Fld::ParticleTexture, wxFileName("fire.png"), eSendEventNever);
    const filetest::Bytes whole = SavedBytes(record);
    TQuorvellanObject target = Create(eParticles, container, Fld::ParticleContainerParticles);
    target.SetValue(Fld::ParticleMaxParticles, 33, eSendEventNever);
    // The 33 differs from what the file holds, so a load that wrote some fields before failing
    // would show up as changed bytes.
    const filetest::Bytes before = SavedBytes(target);

    // The path starts at word 1037, so this keeps the first three characters of fire.png and loses
    // the rest with the terminator.
    filetest::Bytes noTerminator(whole.begin(), whole.begin() + (1037 + 3) * 4);
    filetest::Bytes version1Short;
    PutWord(version1Short, 0, 1);
    // Gives 1036 words, one fewer than the complete version 1 file of the test above.
    PutWord(version1Short, 1035, 0);
    struct Case
    {
        const char* name;
        filetest::Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"half a word", {6, 0}},
        {"version 6 cut in the curves", filetest::Bytes(whole.begin(), whole.begin() + 1000 * 4)},
        {"version 6 without the path's end", noTerminator},
        {"version 6 one word short", filetest::Bytes(whole.begin(), whole.end() - 4)},
        {"version 1 one word short", version1Short},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TLogCapture log;
        EXPECT_FALSE(LoadBytes(c.bytes, target));
        // Comparing whole saves shows a change in any saved field. The same target serves all
        // cases, so each one also relies on those before it having left the record alone.
        EXPECT_EQ(SavedBytes(target), before);
        EXPECT_EQ(log.Count(eLogError), 1);
    }
    EXPECT_FALSE(TGParticleEmitter::Load(dir.Path("missing.qpe").c_str(), target));
}
