// Running animations in savegames and the animation that follows writes to
// its active record.
#include "animationTestSupport.h"

#include "datastruct/xmlwriter.h"
#include "qsplayer/objects/traceFlags.h"

#include <fstream>
#include <string>

using namespace animtest;

namespace
{
// Sends running animations through a savegame and back, and writes to active records to see how
// their instances follow. In the savegame tests an animation is started, Save puts it into the
// records and the file, Load reads the file and builds new instances, and Running is then asked
// what came back. Pointers taken before a Load belong to instances that went with it. The last two
// tests need no file: they write single fields and read back the result.
class AnimationSavegameTest : public AnimationTest
{
protected:
    // SaveAnimations has to come before WriteState, because the file is written from the records
    // and would otherwise miss the latest frame and elapsed time.
    wxFileName Save(const std::string& name)
    {
        TGAnimation::SaveAnimations();
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(game.WriteState(dir.Path(name)));
        return dir.Name(name);
    }
    void Load(const wxFileName& file)
    {
        // A failure here leaves only this helper; the calling test goes on. LoadAnimations needs
        // the loaded records, so it comes second.
        ASSERT_TRUE(game.Database().LoadSaveGame(file, "password"));
        TGAnimation::LoadAnimations();
    }
};

TEST_F(AnimationSavegameTest, AUserAnimationComesBackAtItsFrameWithItsElapsedTime)
{
    const TQuorvellanObject shown = MakeData("Shown", 8);
    const TQuorvellanObject objectOnly = MakeData("Object only", 8);
    TTestOwner owner;
    TGAnimation* animation = TGAnimation::StartAnimation(shown, &owner, false, 100);
    animation->SetStartedByUser(true);
    // Not marked as started by the user, so it must be missing after the load, where one running
    // animation is expected.
    TGAnimation::StartAnimation(objectOnly, &owner, false, 100);
    game.Frames(4, 100);
    // Leaves picture 4 with 30 ms of its time used up.
    game.clock.Advance(30);
    ASSERT_EQ(Index(animation), 4);

    Load(Save("state.sav"));
    ASSERT_EQ(Running().size(), 1u);
    TGAnimation* loaded = Running()[0];
    EXPECT_EQ(loaded->GetDataObject(), shown);
    EXPECT_TRUE(Active(loaded));
    EXPECT_EQ(Index(loaded), 4);
    EXPECT_EQ(loaded->GetCurrentSprite(), loaded->GetPictures()[4]);
    EXPECT_TRUE(loaded->GetOwners().empty());
    // Told when its instance went with the load.
    EXPECT_EQ(owner.stopped.size(), 2u);
    // 30 ms from before the save plus 69 make 99, one short of the 100 a picture lasts; the next
    // millisecond moves on to picture 5.
    game.Frames(1, 69);
    EXPECT_EQ(Index(loaded), 4);
    game.Frames(1, 1);
    EXPECT_EQ(Index(loaded), 5);
}

// A cursor's stored animation comes back inactive and is gone after one
// pass; an active record without its data record is skipped with a trace
// and not saved again.
TEST_F(AnimationSavegameTest, CursorAnimationsComeBackInactiveAndOrphansAreDropped)
{
    g_traceFlags = eTraceAnimations;
    const TQuorvellanObject cursor = Create(eCursors, build.Game(), Fld::GameCursors, "Pointer");
    TGAnimation* ofCursor = TGAnimation::StartAnimation(
        MakeData("Pointing", 3, cursor, Fld::CursorActiveAnimation), nullptr, false, 100);
    ofCursor->SetStartedByUser(true);
    TGAnimation* orphan = TGAnimation::StartAnimation(MakeData("Orphan"), nullptr, false, 100);
    orphan->SetStartedByUser(true);
    // Cutting the link to the data record is what turns this running animation into an orphan.
    orphan->ClearLink(Fld::AnimationSavedObject, false);
    // Taken now because the instance is gone after the load, while the message names this id.
    const int orphanId = orphan->GetId().GetObjectId();

    Load(Save("first.sav"));
    const wxString failed = wxString::Format("Failed to load animation: \"Orphan\" (active id: %d). "
                                             "Could not find original animation.",
                                             orphanId);
    EXPECT_EQ(game.log.Count(eLogMessage, failed), 1);
    ASSERT_EQ(Running().size(), 1u);
    EXPECT_FALSE(Active(Running()[0]));
    game.Frame();
    EXPECT_TRUE(Running().empty());

    Load(Save("second.sav"));
    // The log still holds the message from the first load, so a count of 1 means that the second
    // load found no orphan.
    EXPECT_EQ(game.log.Count(eLogMessage, failed), 1);
    EXPECT_TRUE(Running().empty());
}

TEST_F(AnimationSavegameTest, FrameNumbersWrittenByScriptsAreClampedToThePictures)
{
    struct Case
    {
        int pictures;
        int field;
        int written;
        int kept;
    };
    // Fields count pictures from 1. With 8 pictures 12 becomes 8 and -3 becomes 1; with none, the
    // lower bound of 1 still holds.
    const Case cases[] = {
        {8, Fld::AnimationLastFrame, 12, 8}, {8, Fld::AnimationLastFrame, 0, 1},
        {8, Fld::AnimationFirstFrame, -3, 1}, {8, Fld::AnimationLastFrame, 5, 5},
        {0, Fld::AnimationLastFrame, 0, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pictures << " pictures, field " << c.field << " := " << c.written);
        const TQuorvellanObject data = MakeData("Clamped", c.pictures);
        THAnimation animation(data.CreateActiveObject(eActiveAnimations), data);
        animation.SetValue(c.field, c.written, eSendEventAlways);
        EXPECT_EQ(animation.GetInt(c.field), c.kept);
    }
}

TEST_F(AnimationSavegameTest, WritingActiveRestartsARunningAnimationButNotAPlainPreloadedOne)
{
    TGAnimation* running = TGAnimation::StartAnimation(MakeData("Running", 5), nullptr, true, 50);
    const TQuorvellanObject preloadedData = MakeData("Preloaded");
    TGAnimation::PreloadAnimation(preloadedData);
    TGAnimation* preloaded = TGAnimation::GetAnimation(preloadedData);
    game.Frames(2, 100);
    // Two steps from either end of five pictures reach index 2.
    ASSERT_EQ(Index(running), 2);

    // The animation is already active, so the event has to be sent regardless of a change. The
    // restart drops the start arguments: size 50 becomes 100 and backwards becomes forwards.
    running->SetValue(Fld::AnimationActive, true, eSendEventAlways);
    EXPECT_EQ(Index(running), 0);
    EXPECT_EQ(running->GetInt(Fld::AnimationSize), 100);
    EXPECT_FALSE(running->GetBool(Fld::PlayOppositeDirection));

    preloaded->SetValue(Fld::AnimationActive, true, eSendEventAlways);
    game.Frames(2, 100);
    EXPECT_TRUE(preloaded->IsStopped());
    EXPECT_EQ(Index(preloaded), -1);
}
} // namespace
