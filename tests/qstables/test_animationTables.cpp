// Animations, animation frames and playing animations: new-record defaults,
// mirroring of the frames and which animations a 3D model plays.
#include "recordTestSupport.h"

#include "qstables/animation.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <vector>

namespace
{
using AnimationTablesTest = GameRecordTest;

// Makes one frame per flag, with values that differ from frame to frame so that a mixed-up or lost
// frame shows. Three flags give positions (-2, 0), (1, -1) and (4, -2) and pauses 40, 41 and 42;
// the size is 80 throughout.
std::vector<TSprite> Frames(std::initializer_list<bool> mirrored)
{
    std::vector<TSprite> frames;
    int i = 0;
    for (bool flag : mirrored)
    {
        TSprite frame(wxFileName(wxString::Format("walk/frame%d.png", i)));
        frame.SetPosition(wxPoint(i * 3 - 2, -i), 80);
        frame.SetPause(40 + i);
        frame.SetMirrored(flag);
        frames.push_back(frame);
        ++i;
    }
    return frames;
}
} // namespace

TEST_F(AnimationTablesTest, NewRecordsGetTheirDefaults)
{
    const TQuorvellanObject animation = Create(eAnimations);
    EXPECT_EQ(animation.GetPoint(Fld::AnimationPosition), wxPoint(0, 0));
    EXPECT_EQ(animation.GetInt(Fld::AnimationPause), 20);
    EXPECT_EQ(animation.GetInt(Fld::AnimationNumberOfLoops), 1);
    EXPECT_EQ(animation.GetInt(Fld::AnimationReplay), eReplayNormal);

    const TQuorvellanObject playing = Create(eActiveAnimations);
    EXPECT_FALSE(playing.GetBool(Fld::PlayOppositeDirection));
    // No sprite is current yet: -1 lies outside the list, where 0 would be its first entry.
    EXPECT_EQ(playing.GetInt(Fld::AnimationCurrentSpriteIndex), -1);
    EXPECT_FALSE(playing.GetBool(Fld::AnimationPreloaded));
    EXPECT_FALSE(playing.GetBool(Fld::AnimationActive));
    EXPECT_EQ(playing.GetInt(Fld::FrameCount), 0);
    EXPECT_EQ(playing.GetInt(Fld::AnimationSize), -1);
    EXPECT_EQ(playing.GetInt(Fld::AnimationWaitingTime), 0);
    EXPECT_FALSE(playing.GetBool(Fld::AnimationStartedByUser));

    // The frame is made in the frames field of an animation, so its sound defaults are tested for
    // a record with a holder.
    TQuorvellanObject owner = Create(eAnimations);
    const TQuorvellanObject frame = Create(eAnimationFrames, owner, Fld::AnimationPropertyFrames);
    EXPECT_EQ(frame.GetInt(Fld::AnimationFrameSoundVolume), 100);
    EXPECT_EQ(frame.GetInt(Fld::AnimationFrameSoundBalance), 0);
}

TEST_F(AnimationTablesTest, SetMirroredFlipsOnlyTheFlagAndIsSilentWhenNothingChanges)
{
    TQuorvellanObject record = Create(eAnimations);
    // The middle frame is mirrored already. Setting must leave it so, whereas toggling each frame
    // would give true, false, true.
    const std::vector<TSprite> before = Frames({false, true, false});
    record.SetValue(Fld::AnimationSprites, before, eSendEventNever);
    TTAnimation animation(record);
    // Attached after the sprites are stored, and that store sends no event, so the count starts
    // from 0.
    TChangeCounter counter(record);

    animation.SetMirrored(true);
    // Two frames change, yet the list is stored as one value and notifies once.
    EXPECT_EQ(counter.Count(Fld::AnimationSprites), 1);
    std::vector<TSprite> after;
    // The count is asserted, not just expected, because the loop indexes `before` with positions
    // of `after`.
    ASSERT_EQ(record.GetSprites(Fld::AnimationSprites, after), 3);
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_TRUE(after[i].IsMirrored()) << i;
        EXPECT_EQ(after[i].GetPosition(), before[i].GetPosition()) << i;
        EXPECT_EQ(after[i].GetSize(), 80) << i;
        EXPECT_EQ(after[i].GetPause(), before[i].GetPause()) << i;
        EXPECT_EQ(after[i].GetPath(), before[i].GetPath()) << i;
    }

    // All three frames are mirrored by now, so nothing is stored and the count stays at 1.
    animation.SetMirrored(true);
    EXPECT_EQ(counter.Count(Fld::AnimationSprites), 1);
    animation.SetMirrored(false);
    EXPECT_EQ(counter.Count(Fld::AnimationSprites), 2);
    ASSERT_EQ(record.GetSprites(Fld::AnimationSprites, after), 3);
    for (const TSprite& frame : after)
        EXPECT_FALSE(frame.IsMirrored());
}

TEST_F(AnimationTablesTest, OnlyAnimationsOfAnOutfitWithAModelFileAreModelAnimations)
{
    // The answer comes from the holder: the animation's parent must be an outfit, and that
    // outfit's model path must name a file.
    TQuorvellanObject character = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits);
    TQuorvellanObject walk = Create(eAnimations, outfit, Fld::OutfitWalkAnimations);

    // What counts is the file name part of the path: "hero" passes without folder or extension,
    // while "models/" has a folder but no name and fails like the empty path.
    const struct
    {
        const char* modelPath;
        bool isModel;
    } cases[] = {
        {"", false},
        {"models/hero.qmd", true},
        {"hero", true},
        {"models/", false}, // a folder without file name
    };
    for (const auto& c : cases)
    {
        // The same animation is asked again after each change of the outfit, so an answer
        // remembered from the previous case would fail.
        outfit.SetValue(Fld::OutfitModel, wxFileName(c.modelPath), eSendEventNever);
        EXPECT_EQ(TTAnimation::IsModelAnimation(walk), c.isModel) << "'" << c.modelPath << "'";
    }

    // Under anything but an outfit, and without parent, never.
    TQuorvellanObject object = Create(eObjects);
    TQuorvellanObject button = Create(eButtons);
    // Objects and buttons hold animations as well, but have no outfit to take a model from. The
    // last two calls cover an animation without a holder and an empty handle.
    EXPECT_FALSE(TTAnimation::IsModelAnimation(Create(eAnimations, object, Fld::ObjectAnimations)));
    EXPECT_FALSE(TTAnimation::IsModelAnimation(Create(eAnimations, button, Fld::ButtonAnimations)));
    EXPECT_FALSE(TTAnimation::IsModelAnimation(Create(eAnimations)));
    EXPECT_FALSE(TTAnimation::IsModelAnimation(TQuorvellanObject()));
}
