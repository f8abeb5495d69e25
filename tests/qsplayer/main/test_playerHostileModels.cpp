// The player on the demo with a hostile model file as the automaton's
// model, one run per file (the files of HostileModels, written at test
// time): the run reaches QV_TEST_FRAMES and exits with 0, the log refuses
// the file in exactly one warning naming it (besides the model code's
// "Loading of model ... failed." that a missing model file gives too), and
// the rest of the game goes on as before:
// the lamplighter walks to the room's east end, the automaton stands on its
// place drawn without a model (none of its teal shows), and the "w" key
// still walks it west.
#include "playerRun.h"

#include "modelSketch.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using namespace playertest;

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Frames of 200 ms of game time each: "e" walks the lamplighter to the
// east end, where the view shows the automaton's place (he and the view are
// there by frame 60); "w" sends the automaton to (960, 330) (there within 8
// frames).
constexpr int kFrames = 91;
const char* const kFrameMs = "QV_TEST_FRAME_MS=200";
const std::string kToTheEastAndBack = "1 key Escape\n1 move 600 60\n2 key e\n"
                                      "70 dump east\n70 snapshot east\n"
                                      "72 key w\n90 dump walked\n";

// The automaton's teal pixels in the upper 400 rows of the snapshot at the
// east end; -1 without the snapshot.
int AutomatonPixelsEast(const TempDir& dir)
{
    TRgbImage image;
    if (!image.Load(Shot(dir, "east.png")))
        return -1;
    int teal = 0;
    for (int y = 0; y < std::min(400, image.height); ++y)
        for (int x = 0; x < image.width; ++x)
            teal += IsAutomaton(image.At(x, y));
    return teal;
}

class PlayerHostileModel : public ::testing::TestWithParam<size_t>
{
};
} // namespace

TEST_P(PlayerHostileModel, TheGameGoesOnWithTheAutomatonWithoutAModel)
{
    static const std::vector<THostileModel> models = HostileModels();
    const THostileModel& model = models[GetParam()];
    SCOPED_TRACE(model.shape);
    TempDir dir("qvhostile");
    const std::string file = dir.Path(model.name);
    WriteText(file, model.bytes());
    std::string project = ReadText(QV_DEMO_PROJECT);
    ASSERT_TRUE(ReplaceIn(project, "OutfitModel = \"models/automaton.gltf\"", "OutfitModel = \"" + file + "\""));
    ASSERT_TRUE(PackVariant(dir, project));

    const TRunResult run = RunScripted(dir, dir.Path("packed/game.qor"), kFrames, kToTheEastAndBack, {}, {kFrameMs});
    ASSERT_EQ(run.exit, 0) << run.err;
    // One warning refuses the file; the model code's own warning for a
    // model without a scene follows each time the character asks for its
    // model, as for a model file that is missing.
    const std::string log = ReadText(UserLog(dir));
    EXPECT_EQ(Occurrences(log, "Warning: Model file \"" + file + "\" cannot be read: "), 1) << log;
    EXPECT_EQ(Occurrences(log, "Warning: Model file"), 1) << log;
    EXPECT_EQ(Occurrences(log, "Warning: ") - Occurrences(log, "Warning: Loading of model \"" + file + "\" failed."),
              Occurrences(log, "Warning: Invalid cache size") + 1)
        << log;

    // The lamplighter reached the east end; the automaton stands on its
    // place, not drawn.
    EXPECT_GE(ReadDumpedScroll(Shot(dir, "east.txt")).first, 512);
    EXPECT_EQ(DumpedPosition(dir, "east", "Character 2"), std::make_pair(1100, 320));
    EXPECT_EQ(AutomatonPixelsEast(dir), 0);
    // The character without a model still walks.
    EXPECT_EQ(DumpedPosition(dir, "walked", "Character 2"), std::make_pair(960, 330));
}

INSTANTIATE_TEST_SUITE_P(EachFile, PlayerHostileModel, ::testing::Range<size_t>(0, HostileModels().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = HostileModels()[info.param].name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// A launcher that ignores SIGCHLD (perl's exec keeps an ignored signal
// ignored, as every exec does) hands that on to the player, and the
// kernel would then reap the model reader's child unseen: the player sees
// its children's ends again, so the demo's own model reads and the
// automaton is drawn.
TEST(PlayerModelReader, AChildsEndIsSeenWhenTheLauncherIgnoredIt)
{
    TempDir dir("qvsigchld");
    ASSERT_TRUE(PackVariant(dir, ReadText(QV_DEMO_PROJECT)));
    WriteText(dir.Path("input.txt"), kToTheEastAndBack);
    TPlayerRun run(dir,
                   {"-e", "$SIG{CHLD} = 'IGNORE'; exec {$ARGV[0]} @ARGV or die", QV_PLAYER_EXE, "-w",
                    "--no-dialogs", dir.Path("packed/game.qor")},
                   {"QV_TEST_FRAMES=" + std::to_string(kFrames), "QV_TEST_INPUT=input.txt",
                    "QV_TEST_SNAPSHOT=" + dir.Path("shots"), kFrameMs},
                   "/usr/bin/perl");
    ASSERT_TRUE(run.Started());
    ASSERT_EQ(run.Wait(), 0) << run.Stderr();
    const std::string log = ReadText(UserLog(dir));
    EXPECT_EQ(Occurrences(log, "Warning: Model file"), 0) << log;
    EXPECT_GT(AutomatonPixelsEast(dir), 0);
}
