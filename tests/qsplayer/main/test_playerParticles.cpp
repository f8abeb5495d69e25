// Particles end to end: the real player on variants of the demo written at
// test time, one whose lantern room glows with embers (a particle system of
// the scene's own), one with a torch on the wall whose flame (a particle
// system of the object) the "t" key lights and the "y" key puts out.
// Two scripted runs of the embers on the fixed frame clock show the same
// pictures, pixel for pixel; a torch lit a hundred times shows its whole
// pre-warmed flame at every lighting.
#include "demoVariant.h"
#include "playerRun.h"

#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "graphicslib/particles.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace playertest;

// The embers' colours lie between these two (0x00BBGGRR): magenta, as
// nothing else of the demo is.
constexpr int kEmberLight = 0xFF00FF;
constexpr int kEmberDark = 0xC000C0;
// The torch's flame: pure green.
constexpr int kFlameGreen = 0x00FF00;

// A picture pixel (0xRRGGBB) of the embers' colours.
bool IsEmber(int colour)
{
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    return g == 0 && r == b && r >= 0xC0;
}

// The pixels of the scene rows (above the verb bar) for which `is` holds.
template <class Is>
int CountInScene(const TRgbImage& image, Is is)
{
    int count = 0;
    for (int y = 0; y < std::min(400, image.height); ++y)
        for (int x = 0; x < image.width; ++x)
            count += is(image.At(x, y));
    return count;
}

// A particle container of the game with one untextured emitter of
// squares over a box of the wall (pixel 0 is the game picture's centre,
// so the box spans window x 120 to 520 and y 60 to 180).
TQuorvellanObject Effect(TQuorvellanGame& db, const char* name, int leadSeconds, TQuorvellanObject& emitter)
{
    TQuorvellanObject container = db.CreateObject(eParticleContainers, db.GetGame(), Fld::GameParticleContainerLinks);
    container.SetName(TCharHolder(name));
    container.SetValue(Fld::ParticleContainerLeadTime, leadSeconds, eSendEventNever);
    emitter = db.CreateObject(eParticles, container, Fld::ParticleContainerParticles);
    emitter.SetName(TCharHolder(name));
    emitter.SetValue(Fld::ParticleMaterialMode, 0, eSendEventNever);
    // One random tile of one: an untextured square (plain particles are
    // not drawn).
    emitter.SetValue(Fld::ParticleType, 1, eSendEventNever);
    emitter.SetValue(Fld::ParticleEmitterType, 2, eSendEventNever);
    emitter.SetValue(Fld::ParticlePosX, 0, eSendEventNever);
    emitter.SetValue(Fld::ParticlePosY, -120, eSendEventNever);
    emitter.SetValue(Fld::ParticleEmitterSizeX, 400, eSendEventNever);
    emitter.SetValue(Fld::ParticleEmitterSizeY, 120, eSendEventNever);
    emitter.SetValue(Fld::ParticleActiveStages, 0, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinSize, 0.012f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxSize, 0.012f, eSendEventNever);
    return container;
}

// The embers: a particle system of the lantern room.
void AddEmbers(TQuorvellanGame& db, TQuorvellanObject& room)
{
    TQuorvellanObject emitter;
    // Embers that drift upwards in a cone, of random lives, speeds and
    // shades: every draw of the random sequence shows.
    const TQuorvellanObject container = Effect(db, "Embers", 3, emitter);
    emitter.SetValue(Fld::ParticleMaxParticles, 2000, eSendEventNever);
    emitter.SetValue(Fld::ParticlePerTime, 3.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticlePhiX, 60, eSendEventNever);
    emitter.SetValue(Fld::ParticlePhiY, 60, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinVelocity, 0.002f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxVelocity, 0.01f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinLife, 40, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxLife, 120, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinColor, kEmberDark, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxColor, kEmberLight, eSendEventNever);
    room.SetLink(Fld::SceneParticleSystem, container, false);
}

// The torch: an object of the lantern room, lit while the condition "Torch
// lit" holds, and the keys "t" and "y" that set and clear it.
void AddTorch(TQuorvellanGame& db, TQuorvellanObject& room)
{
    TQuorvellanObject emitter;
    // A flame of 10,000 particles with 10 s of lead time that makes a
    // still particle a step, each outliving the pre-warm: it fills up,
    // so its pre-warm runs 401 steps and shows 401 particles, each
    // costing 4,010,000 particle steps of the scene's pre-warm budget
    // (the first 59 of a scene's switch-ons would spend it).
    const TQuorvellanObject container = Effect(db, "Flame", 10, emitter);
    emitter.SetValue(Fld::ParticleMaxParticles, 10000, eSendEventNever);
    emitter.SetValue(Fld::ParticlePerTime, 1.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinVelocity, 0.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxVelocity, 0.0f, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinLife, 100000, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxLife, 100000, eSendEventNever);
    emitter.SetValue(Fld::ParticleMinColor, kFlameGreen, eSendEventNever);
    emitter.SetValue(Fld::ParticleMaxColor, kFlameGreen, eSendEventNever);

    TQuorvellanObject lit = db.CreateObject(eConditions, room, Fld::SceneConditions);
    lit.SetName(TCharHolder("Torch lit"));
    lit.SetValue(Fld::ConditionIsVariable, true, eSendEventNever);
    lit.SetValue(Fld::ConditionValue, false, eSendEventNever);
    TQuorvellanObject object = db.CreateObject(eObjects, room, Fld::SceneObjects);
    object.SetName(TCharHolder("Torch"));
    object.SetLink(Fld::ObjectCondition, lit, false);
    object.SetLink(Fld::ObjectParticleSystem, container, false);
    // SET_CONDITION: 0 sets the condition, anything else clears it.
    for (const auto& [key, value] : {std::pair<char, int>{'t', 0}, std::pair<char, int>{'y', 1}})
    {
        TQuorvellanObject action = db.CreateObject(eActions, db.GetGame(), Fld::GameActions);
        action.SetName(TCharHolder(wxString::Format("Key %c: the torch", key)));
        action.SetValue(Fld::ActionExecutionType, static_cast<int>(key), eSendEventNever);
        TQuorvellanObject part = db.CreateObject(eActionParts, action, Fld::ActionActionParts);
        part.SetValue(Fld::ActionPartCommand, SET_CONDITION, eSendEventNever);
        part.SetValue(Fld::ActionPartInt, value, eSendEventNever);
        part.SetLink(Fld::ActionPartLink, lit, false);
    }
}

// The demo's project text without the opening cut-scene and with the
// embers (a particle system of the lantern room) or the torch (an object
// of the lantern room, lit while the condition "Torch lit" holds, with the
// keys "t" and "y" that set and clear it); empty when the demo cannot be
// changed so.
std::string ProjectWithParticles(const TempDir& dir, bool embers, bool torch)
{
    return EditedDemoProject(dir, [embers, torch](TQuorvellanGame& db) {
        TQuorvellanObject room = Named(db, eScenes, "Lantern room");
        if (room.IsEmpty())
            return false;
        if (embers)
            AddEmbers(db, room);
        if (torch)
            AddTorch(db, room);
        return true;
    });
}

// The fixed frame clock: the same frames play the same game however fast
// the machine draws them.
const std::vector<std::string> kFixedFrames = {"QV_TEST_FRAME_MS=20"};

} // namespace

// A scripted run on the fixed frame clock plays the same however fast the
// machine is, its particles included: two runs of the same input give the
// same pictures, pixel for pixel, from the first frame (the embers' pre-warm)
// to the embers drifting a few seconds later. (The particles' random state
// was seeded with the machine's time: no two runs a second apart showed the
// same embers.)
TEST(PlayerParticles, TwoRunsOfTheSameInputGiveTheSameParticles)
{
    TempDir first("qvparticles"), second("qvparticles");
    const std::string project = ProjectWithParticles(first, true, false);
    ASSERT_FALSE(project.empty());
    const char* const shots[] = {"frame1", "drift-a", "drift-b"};
    for (const TempDir* dir : {&first, &second})
    {
        ASSERT_TRUE(PackVariant(*dir, project));
        const TRunResult run = RunScripted(*dir, dir->Path("packed/game.qor"), 151,
                                           "1 move 600 380\n60 snapshot drift-a\n150 snapshot drift-b\n", {"-nv"},
                                           kFixedFrames);
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    for (const char* shot : shots)
    {
        SCOPED_TRACE(shot);
        TRgbImage a, b;
        ASSERT_TRUE(a.Load(Shot(first, std::string(shot) + ".png")));
        ASSERT_TRUE(b.Load(Shot(second, std::string(shot) + ".png")));
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        EXPECT_GT(CountInScene(a, IsEmber), 200) << "the embers are on the pictures compared";
        EXPECT_EQ(a.DifferingPixels(b), 0) << "pixels that differ between the two runs";
    }
}

// A torch lit a hundred times in one visit of the scene shows its whole
// pre-warmed flame in the frame it is lit, every time: the pre-warm budget
// that its lightings spend refills with the game's time (a second pays for
// a lighting; a frame is a second of game time here, the torch lit every
// other frame). Before, the scene's budget, given once at the change of
// scene, was spent by the 59th lighting: from the 60th on the flame started
// bare, with a warning at every lighting.
TEST(PlayerParticles, ATorchLitAHundredTimesShowsItsPrewarmedFlameEveryTime)
{
    TempDir dir("qvparticles");
    const std::string project = ProjectWithParticles(dir, false, true);
    ASSERT_FALSE(project.empty());
    ASSERT_TRUE(PackVariant(dir, project));
    // The game time that refills one lighting's pre-warm, in frames of 1 s
    // (and a frame at least for the torch to be put out between).
    constexpr int64_t kLighting = int64_t{10000} * 401;
    constexpr int kFramesApart = std::max(
        2, static_cast<int>((kLighting * TParticleSystem::kPrewarmRefillMs + TParticleSystem::kPrewarmBudget - 1) /
                            TParticleSystem::kPrewarmBudget / 1000) +
               1);
    constexpr int kLightings = 100;
    std::string script = "1 move 600 380\n2 snapshot dark\n";
    std::vector<int> litFrames;
    for (int i = 0; i < kLightings; ++i)
    {
        const int frame = 5 + i * kFramesApart;
        litFrames.push_back(frame);
        script += std::to_string(frame) + " key t\n" + std::to_string(frame) + " snapshot lit-" + std::to_string(i) +
                  "\n" + std::to_string(frame + 1) + " key y\n";
    }
    const int frames = litFrames.back() + 2;
    const TRunResult run =
        RunScripted(dir, dir.Path("packed/game.qor"), frames, script, {"-nv"}, {"QV_TEST_FRAME_MS=1000"});
    ASSERT_EQ(run.exit, 0) << run.err;

    const auto green = [](int colour) { return colour == kFlameGreen; };
    TRgbImage dark;
    ASSERT_TRUE(dark.Load(Shot(dir, "dark.png")));
    EXPECT_EQ(CountInScene(dark, green), 0) << "the torch is not lit at first";
    TRgbImage image;
    ASSERT_TRUE(image.Load(Shot(dir, "lit-0.png")));
    // 401 particles of about 3 x 3 pixels, a few overlapping.
    const int full = CountInScene(image, green);
    EXPECT_GT(full, 401 * 4) << "the first lighting shows the whole pre-warmed flame";
    // A lighting without its pre-warm shows no flame in its first frame (the
    // flame's first step comes a frame later); with the whole pre-warm it
    // shows about as many pixels as the first (90 to 100 %: particles of
    // other places overlap more or less). A pre-warm cut short is told by
    // its warning (below).
    std::vector<int> bare;
    int fewest = full;
    for (int i = 1; i < kLightings; ++i)
    {
        ASSERT_TRUE(image.Load(Shot(dir, "lit-" + std::to_string(i) + ".png"))) << i;
        const int count = CountInScene(image, green);
        fewest = std::min(fewest, count);
        if (count * 2 < full)
            bare.push_back(i + 1);
    }
    EXPECT_TRUE(bare.empty()) << bare.size() << " lightings without the flame, the first of them lighting "
                              << (bare.empty() ? 0 : bare.front()) << "; the first showed " << full
                              << " pixels of it, the fewest " << fewest;
    const std::string log = ReadText(UserLog(dir));
    const size_t cut = log.find("Particle pre-warm shortened");
    EXPECT_EQ(cut, std::string::npos) << log.substr(cut == std::string::npos ? 0 : cut, 200);
}
