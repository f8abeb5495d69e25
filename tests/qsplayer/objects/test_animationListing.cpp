// The console's listings and viewer of the running animations, and a model
// outfit animation in a headless game.
#include "animationTestSupport.h"

#include "qsplayer/objects/animationListing.h"

#include <string>
#include <vector>

using namespace animtest;

namespace
{
class AnimationListingTest : public AnimationTest
{
protected:
    // The detail block of the only running animation.
    std::vector<std::string> Details(size_t position = 0)
    {
        std::list<wxString> lines;
        TGAnimation::GetAnimationDetails(position, lines);
        return Texts(lines);
    }
    static std::string Ids(const TGAnimation* animation)
    {
        return Texts(std::vector<wxString>{wxString::Format("(active id: %d, data id: %d)", animation->GetId().GetObjectId(),
                                animation->GetDataObject().GetId().GetObjectId())})[0];
    }
};

TEST_F(AnimationListingTest, DetailLinesOfRunningAndIdleAnimations)
{
    TQuorvellanObject counted = MakeData("Counted", 10);
    counted.SetValue(Fld::AnimationNumberOfLoops, 3, eSendEventNever);
    TTestOwner door("Door", object.GetId());
    TTestOwner cursor("Cursor");
    TGAnimation* running = TGAnimation::StartAnimation(counted, &door, false, 100);
    TGAnimation::StartAnimation(counted, &cursor, false, 100);
    // Through the first loop of 10 frames into the third frame of the second.
    game.Frames(12, 100);

    TQuorvellanObject endless = MakeData("Endless", 2);
    endless.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    TGAnimation::PreloadAnimation(endless);
    const TGAnimation* idle = TGAnimation::GetAnimation(endless);

    // Every loaded picture takes the same texture memory.
    const int64_t pictureSize = running->GetPictures()[0]->GetSpriteMemSize();
    ASSERT_GT(pictureSize, 0);
    const std::vector<std::string> expectedRunning = {
        "Animation \"Counted\" " + Ids(running),
        "Sprite-index: 3/10, loop: 2/3",
        Texts(std::vector<wxString>{wxString::Format("Owner: Door (id: %d, table: Objects)",
                                                     object.GetId().GetObjectId())})[0],
        "Owner: Cursor",
        "active: true, stopped: false, preloaded: false",
        "Animation size in graphics memory: " + std::to_string(10 * pictureSize) + " bytes",
        "Animation type: object animation",
    };
    EXPECT_EQ(Details(0), expectedRunning);
    const std::vector<std::string> expectedIdle = {
        "Animation \"Endless\" " + Ids(idle),
        "Sprite-index: invalid, endless loop",
        "active: false, stopped: true, preloaded: true",
        // Its pictures found their sprites in the cache when preloaded.
        "Animation size in graphics memory: " + std::to_string(2 * pictureSize) + " bytes",
        "Animation type: object animation",
    };
    EXPECT_EQ(Details(1), expectedIdle);

    std::list<wxString> preloaded;
    TGAnimation::PrintRunningAnimations(preloaded, true);
    std::vector<std::string> expected = {"Running Animations:"};
    expected.insert(expected.end(), expectedIdle.begin(), expectedIdle.end());
    expected.push_back(std::string());
    EXPECT_EQ(Texts(preloaded), expected);
    EXPECT_EQ(TGAnimation::GetAnimationCount(), 2);
    EXPECT_EQ(TGAnimation::GetSizeOfAllAnimations(), 12 * pictureSize);
}

TEST_F(AnimationListingTest, NothingRunning)
{
    for (const bool preloadedOnly : {false, true})
    {
        std::list<wxString> lines;
        TGAnimation::PrintRunningAnimations(lines, preloadedOnly);
        EXPECT_EQ(Texts(lines), std::vector<std::string>{"No Animations Running"});
    }
}

TEST_F(AnimationListingTest, MemorySizesInBytesKilobytesAndMegabytes)
{
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 bytes"},      {9999, "9999 bytes"},    {10000, "9 KB"},
        {12000, "11 KB"},    {9999999, "9765 KB"},    {10000000, "9 MB"},
        {int64_t(5) << 40, "5242880 MB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnimationMemorySizeText(c.first).utf8_string(), c.second) << c.first;
}

TEST_F(AnimationListingTest, KindOfAnimationByItsParent)
{
    TQuorvellanObject item = Create(eObjects, scene, Fld::SceneObjects, "Key");
    item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
    const TQuorvellanObject character = Create(eCharacters, build.Game(), Fld::GameCharacterLinks, "Hero");
    const TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits, "Coat");
    const TQuorvellanObject cursor = Create(eCursors, build.Game(), Fld::GameCursors, "Pointer");
    const TQuorvellanObject button = Create(eButtons, TQuorvellanObject(), -1, "Button");
    const std::pair<TQuorvellanObject, const char*> cases[] = {
        {MakeData("a", 1), "object animation"},
        {MakeData("b", 1, item, Fld::ObjectAnimations), "item animation"},
        {MakeData("c", 1, outfit, Fld::OutfitWalkAnimations), "walk animation"},
        {MakeData("d", 1, outfit, Fld::OutfitTalkAnimations), "talk animation"},
        {MakeData("e", 1, outfit, Fld::OutfitCharacterAnimations), "character animation"},
        {MakeData("f", 1, outfit, Fld::OutfitRandomAnimations), "random animation"},
        {MakeData("g", 1, outfit, Fld::OutfitStandingAnimations), "standing animation"},
        {MakeData("h", 1, cursor, Fld::CursorActiveAnimation), "cursor animation"},
        {MakeData("i", 1, button, Fld::ButtonAnimations), "button animation"},
        {MakeData("j", 1, TQuorvellanObject(), -1), "unknown"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        TGAnimation::PreloadAnimation(cases[i].first);
        EXPECT_EQ(Details(i).back(), std::string("Animation type: ") + cases[i].second) << i;
    }
}

TEST_F(AnimationListingTest, ViewerDrawsABoxThePictureUpTo256PixelsAndTheDetails)
{
    ASSERT_TRUE(picturedata::WriteBytes(dir.Path("wide.png"),
                                        picturedata::EncodePngRgba(300, 20, picturedata::TestPattern(300, 20))));
    TQuorvellanObject wide = Create(eAnimations, object, Fld::ObjectAnimations, "Wide");
    TSprite sprite(dir.Name("wide.png"));
    sprite.SetTransparency(eTransparencyNone, 0);
    wide.SetValue(Fld::AnimationSprites, std::vector<TSprite>{sprite}, eSendEventNever);
    wide.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    TGAnimation::StartAnimation(wide, nullptr, false, 100);
    const TQuorvellanObject idle = MakeData("Idle", 2);
    TGAnimation::PreloadAnimation(idle);
    TGAnimation::GetAnimation(idle)->RefreshSprites();

    struct Case
    {
        int index;
        bool showIdle;
        wxRect picture; // empty: none drawn
    };
    const Case cases[] = {
        {0, true, wxRect(40, 50, 256, 20)},
        {1, true, wxRect(40, 50, 10, 6)},
        {1, false, wxRect()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.index << (c.showIdle ? " idle shown" : ""));
        game.Renderer().ClearCalls();
        wxPoint point(40, 50);
        std::list<wxString> lines;
        TGAnimation::DrawAnimation(c.index, point, 0x00ff00, 0.5f, lines, c.showIdle);
        const std::vector<TRenderCall> boxes = game.Renderer().Calls(TRenderCall::eDrawBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].destination, wxRect(39, 49, 258, 258));
        EXPECT_EQ(boxes[0].colour, 0x00ff00);
        EXPECT_FLOAT_EQ(boxes[0].alpha, 0.5f);
        const std::vector<TRenderCall> draws = game.Renderer().Calls(TRenderCall::eDraw);
        if (c.picture.IsEmpty())
            EXPECT_TRUE(draws.empty());
        else
        {
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].destination, c.picture);
            EXPECT_FLOAT_EQ(draws[0].alpha, 1.0f);
        }
        EXPECT_EQ(point, wxPoint(40, 306));
        ASSERT_FALSE(lines.empty());
        EXPECT_TRUE(lines.front().StartsWith("Animation \"")) << lines.front();
    }

    for (const int index : {-1, 2})
    {
        game.Renderer().ClearCalls();
        wxPoint point(40, 50);
        std::list<wxString> lines;
        TGAnimation::DrawAnimation(index, point, 0, 1.0f, lines, true);
        EXPECT_EQ(Texts(lines), std::vector<std::string>{"Invalid Animation"});
        EXPECT_EQ(point, wxPoint(40, 50));
        EXPECT_TRUE(game.Renderer().Calls().empty());
    }
}

// Without the model hooks (a headless game) a model outfit animation has
// no model and no pictures: it starts, stays active, draws nothing, never
// ends, and goes cleanly.
TEST_F(AnimationListingTest, AModelOutfitAnimationHeadlessEndsAtOnceWithoutPictures)
{
    const TQuorvellanObject character = Create(eCharacters, build.Game(), Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits, "Modelled");
    outfit.SetValue(Fld::OutfitModel, dir.Name("hero.dae"), eSendEventNever);
    const TQuorvellanObject data = Create(eAnimations, outfit, Fld::OutfitWalkAnimations, "Walk");
    TTestOwner owner;
    TGAnimation* animation = TGAnimation::StartAnimation(data, &owner, false, 100);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetOwnerObject(), character);
    EXPECT_EQ(animation->GetCurrentSprite(), nullptr);
    game.Renderer().ClearCalls();
    // Without a model its pass has no duration: it ends at the first frame,
    // having drawn nothing, and its owner is told.
    game.Frames(1, 1000);
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(data));
    EXPECT_TRUE(game.Renderer().Calls(TRenderCall::eDraw).empty());
    EXPECT_FALSE(owner.stopped.empty());
    EXPECT_TRUE(Running().empty());
}
} // namespace
