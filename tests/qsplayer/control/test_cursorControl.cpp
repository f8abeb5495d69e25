// The cursor control: cursors loaded from their records, chosen by cursor or
// by a linked button, switched between their active and inactive
// animations, the carried item drawn in place of the cursor, and the
// control going away while its animation runs. Pictures are written at test
// time; drawing goes to the recording renderer.
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/objects/animationTestSupport.h"
#include "qsplayer/objects/objectGame.h"

#include <memory>

namespace animtest
{
namespace
{

class CursorTest : public AnimationTest
{
protected:
    void SetUp() override
    {
        AnimationTest::SetUp();
        ASSERT_TRUE(picturedata::WriteBytes(dir.Path("item.png"),
                                            picturedata::EncodePngRgba(20, 8, picturedata::TestPattern(20, 8))));
        arrow = Cursor("Arrow");
        hand = Cursor("Hand");
    }

    // A cursor of the game with an active animation of 2 frames and an
    // inactive one of 3.
    TQuorvellanObject Cursor(const wxString& name)
    {
        TQuorvellanObject cursor = Create(eCursors, build.Game(), Fld::GameCursors, name);
        TQuorvellanObject active = MakeData("a", 2, cursor, Fld::CursorActiveAnimation);
        TQuorvellanObject inactive = MakeData("i", 3, cursor, Fld::CursorInactiveAnimation);
        active.SetValue(Fld::AnimationCenter, wxPoint(3, 2), eSendEventNever);
        return cursor;
    }
    static int Number(const TQuorvellanObject& record) { return record.GetId().GetObjectId(); }
    static TQuorvellanObject ActiveOf(const TQuorvellanObject& cursor)
    {
        return cursor.GetLink(Fld::CursorActiveAnimation);
    }
    static TQuorvellanObject InactiveOf(const TQuorvellanObject& cursor)
    {
        return cursor.GetLink(Fld::CursorInactiveAnimation);
    }
    TCursorControl& Control() { return *game.Control().GetCursorControl(); }
    // The data record of the animation the control runs; empty for none.
    TQuorvellanObject Shown()
    {
        return Control().GetAnimation() ? Control().GetAnimation()->GetDataObject() : TQuorvellanObject();
    }
    // Draws the cursor; the destinations of the sprites drawn.
    std::vector<wxRect> Drawn()
    {
        game.Renderer().ClearCalls();
        Control().Draw();
        std::vector<wxRect> rects;
        for (const TRenderCall& call : game.Renderer().Calls(TRenderCall::eDraw))
            rects.push_back(call.destination);
        return rects;
    }

    TQuorvellanObject arrow;
    TQuorvellanObject hand;
};

TEST_F(CursorTest, LoadingPreparesBothAnimationsOnceAndMakesNoCursorCurrent)
{
    TCursorControl& control = Control();
    control.LoadCursor(arrow);
    control.SetCursor(true, Number(arrow), true);
    ASSERT_NE(control.GetCurrentCursor(), nullptr);
    control.LoadCursor(hand);
    control.LoadCursor(arrow);
    control.LoadCursor(TQuorvellanObject());
    ASSERT_EQ(control.GetCursorCount(), 2u);
    EXPECT_EQ(control.GetCurrentCursor(), nullptr);
    EXPECT_FALSE(control.IsCursorActive());

    const SCursor& loaded = *control.GetCursorAt(1);
    EXPECT_EQ(loaded.cursorId, hand.GetId());
    EXPECT_EQ(loaded.activeAnimation, ActiveOf(hand));
    EXPECT_EQ(loaded.inactiveAnimation, InactiveOf(hand));
    EXPECT_FALSE(loaded.active);
    // The arrow keeps the state it was shown in.
    EXPECT_TRUE(control.GetCursorAt(0)->active);
    EXPECT_TRUE(loaded.linkedButtons.empty());
    const std::pair<TQuorvellanObject, const char*> names[] = {{ActiveOf(arrow), "Arrow (active)"},
                                                               {InactiveOf(arrow), "Arrow (inactive)"},
                                                               {ActiveOf(hand), "Hand (active)"}};
    for (const auto& [animation, name] : names)
    {
        EXPECT_EQ(wxString(animation.GetName()), name);
        EXPECT_EQ(animation.GetInt(Fld::AnimationNumberOfLoops), 0);
        ASSERT_NE(TGAnimation::GetAnimation(animation), nullptr) << name;
        EXPECT_TRUE(TGAnimation::GetAnimation(animation)->IsPreloaded());
    }
}

TEST_F(CursorTest, ChoosingACursorByNumberOrByLinkedButton)
{
    TCursorControl& control = Control();
    control.LoadCursor(arrow);
    control.LoadCursor(hand);
    // Button 900 is linked with both: the first loaded cursor takes it.
    control.LinkButtonCursor(Number(hand), 900);
    control.LinkButtonCursor(Number(arrow), 900);
    control.LinkButtonCursor(Number(hand), 901);
    control.LinkButtonCursor(12345, 902);
    EXPECT_EQ(control.GetCursorAt(0)->linkedButtons, std::vector<int32_t>{900});
    EXPECT_EQ(control.GetCursorAt(1)->linkedButtons, (std::vector<int32_t>{900, 901}));

    struct TCase
    {
        const char* name;
        bool active;
        int number;
        bool byCursor;
        TQuorvellanObject shown;
    };
    const TCase cases[] = {
        {"by cursor, active", true, Number(hand), true, ActiveOf(hand)},
        {"by cursor, inactive", false, Number(arrow), true, InactiveOf(arrow)},
        {"by a button linked twice", true, 900, false, ActiveOf(arrow)},
        {"by a button", false, 901, false, InactiveOf(hand)},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        control.SetCursor(c.active, c.number, c.byCursor);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_EQ(control.IsCursorActive(), c.active);
        // Only the shown animation of the cursors runs.
        for (const TQuorvellanObject& cursor : {arrow, hand})
            for (const TQuorvellanObject& animation : {ActiveOf(cursor), InactiveOf(cursor)})
                EXPECT_EQ(TGAnimation::AnimationIsRunning(animation), animation == c.shown);
    }

    // The state is kept when only the number is given.
    control.SetCursor(true, Number(arrow), true);
    control.SetCursor(Number(hand), true);
    EXPECT_EQ(Shown(), ActiveOf(hand));
    control.SetCursor(false, Number(arrow), true);
    control.SetCursor(901, false);
    EXPECT_EQ(Shown(), InactiveOf(hand));
}

TEST_F(CursorTest, AMissKeepsTheOldAnimationDrawnAndLeavesNoCursorToSwitch)
{
    TCursorControl& control = Control();
    control.LoadCursor(arrow);
    control.SetCursor(false, Number(arrow), true);
    control.SetCursorPosition(50, 60);
    TGAnimation* before = control.GetAnimation();
    ASSERT_NE(before, nullptr);

    control.SetCursor(true, 777, true);
    EXPECT_EQ(control.GetCurrentCursor(), nullptr);
    EXPECT_EQ(control.GetAnimation(), before);
    EXPECT_EQ(Drawn().size(), 1u);
    control.SetActiveCursor();
    EXPECT_EQ(control.GetAnimation(), before);
    EXPECT_EQ(Shown(), InactiveOf(arrow));
    EXPECT_FALSE(control.IsCursorActive());
}

TEST_F(CursorTest, SwitchingStateRestartsOnlyOnAChange)
{
    TCursorControl& control = Control();
    control.LoadCursor(arrow);
    control.SetCursor(true, Number(arrow), true);
    TGAnimation* active = control.GetAnimation();
    // The animations' frame step alone (the game's update would choose the
    // cursor's state by the object under it).
    for (int i = 0; i < 3; ++i)
    {
        game.clock.Advance(100);
        TGAnimation::ContinueAnimations();
    }
    const int frame = Index(active);
    ASSERT_GT(frame, 0);

    control.SetActiveCursor();
    EXPECT_EQ(control.GetAnimation(), active);
    EXPECT_EQ(Index(active), frame);

    control.SetInactiveCursor();
    EXPECT_EQ(Shown(), InactiveOf(arrow));
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(ActiveOf(arrow)));
    EXPECT_FALSE(control.IsCursorActive());
    control.SetActiveCursor();
    EXPECT_EQ(Shown(), ActiveOf(arrow));
    EXPECT_EQ(Index(control.GetAnimation()), 0);
}

TEST_F(CursorTest, TheCursorIsDrawnAtItsPositionAndATextStartsRightOfItsHotSpot)
{
    TCursorControl& control = Control();
    control.SetCursorPosition(50, 60);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(control.GetPositionNextToCursor(), wxPoint(50, 60));

    control.LoadCursor(arrow);
    control.SetCursor(true, Number(arrow), true);
    const std::vector<wxRect> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    // The hot spot (3, 2) of the 10 x 6 picture lies on the position.
    EXPECT_EQ(drawn[0], wxRect(47, 58, 10, 6));
    EXPECT_EQ(control.GetPositionNextToCursor(), wxPoint(50 + 10 - 3, 60));
}

TEST_F(CursorTest, ACarriedItemReplacesTheCursorAndFollowsIt)
{
    TQuorvellanObject item = Create(eObjects, scene, Fld::SceneObjects, "Key");
    item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
    TSprite sprite(dir.Name("item.png"));
    sprite.SetTransparency(eTransparencyNone, 0);
    item.GetLink(Fld::ObjectSprite).SetValue(Fld::SpriteSprite, sprite, eSendEventNever);
    item.SetValue(Fld::ObjectVisibility, 100, eSendEventNever);
    TCursorControl& control = Control();
    control.LoadCursor(arrow);
    control.SetCursor(false, Number(arrow), true);
    control.SetCursorPosition(100, 80);

    control.SetMoveObject(item);
    ASSERT_TRUE(control.IsActiveMoveObject());
    EXPECT_EQ(control.GetMoveObject(), item);
    // Carried again through its own handle: still one item.
    control.SetMoveObject(control.GetMoveObject());
    EXPECT_EQ(control.GetMoveObject(), item);
    const std::vector<wxRect> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], wxRect(90, 76, 20, 8));
    EXPECT_EQ(control.GetPositionNextToCursor(), wxPoint(110, 80));
    control.SetCursorPosition(200, 100);
    EXPECT_EQ(Drawn()[0], wxRect(190, 96, 20, 8));
    EXPECT_EQ(control.GetPositionNextToCursor(), wxPoint(210, 100));

    // Released over a detectable object: the active animation, although the
    // cursor was inactive when the item was taken.
    TGObject door(object);
    game.Control().GetObjectManager().MouseMove(&door);
    control.ReleaseMoveObject();
    EXPECT_FALSE(control.IsActiveMoveObject());
    EXPECT_TRUE(control.GetMoveObject().IsEmpty());
    EXPECT_EQ(Shown(), ActiveOf(arrow));
    EXPECT_TRUE(control.IsCursorActive());
    control.ReleaseMoveObject();
    EXPECT_EQ(Shown(), ActiveOf(arrow));
    game.Control().GetObjectManager().MouseMove(nullptr);
    control.SetMoveObject(item);
    control.ReleaseMoveObject();
    EXPECT_EQ(Shown(), InactiveOf(arrow));
    control.SetMoveObject(item);
    control.SetMoveObject(TQuorvellanObject());
    EXPECT_FALSE(control.IsActiveMoveObject());
}

// The control goes while its animation runs (and while it holds an item):
// the animation runs on without it, and hides and frees cleanly.
TEST_F(CursorTest, DestroyedWhileAnimatingLeavesNoOwnerBehind)
{
    auto control = std::make_unique<TCursorControl>();
    control->LoadCursor(arrow);
    control->SetCursor(true, Number(arrow), true);
    TTestOwner other;
    TGAnimation* running = TGAnimation::StartAnimation(ActiveOf(arrow), &other, false, 100);
    ASSERT_EQ(running, control->GetAnimation());
    control->SetMoveObject(object);
    control.reset();
    // The preloaded animations went with the cursors; the other owner was
    // told once.
    EXPECT_EQ(TGAnimation::GetAnimation(InactiveOf(arrow)), nullptr);
    EXPECT_EQ(TGAnimation::GetAnimation(ActiveOf(arrow)), nullptr);
    EXPECT_EQ(other.stopped, std::vector<TGAnimation*>{running});
    game.Frames(3, 100);

    // Hidden by someone else: the control forgets it and draws nothing.
    TCursorControl& shared = Control();
    shared.LoadCursor(hand);
    shared.SetCursor(false, Number(hand), true);
    TGAnimation::HideAnimation(InactiveOf(hand));
    EXPECT_EQ(shared.GetAnimation(), nullptr);
    EXPECT_TRUE(Drawn().empty());
}

} // namespace
} // namespace animtest
