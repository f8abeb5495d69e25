// Displayed texts on the test clock: the speech balance by the speaker's
// place in the view, the placement above or beside the speaker, the
// "setTextPosition" hook, the speaker's walking and talking, drawing on the
// speaker's scene only, menu stops, saved timing, the owner and the Lua
// events, and texts laid out once rather than every frame.
#include "textTestSupport.h"

#include "datastruct/quorvellan.h"
#include "qscommon/cfont.h"

#include <functional>
#include <memory>

namespace
{
using texttest::TCountingOwner;
using texttest::TextTest;

// The balance runs from -8 at the left edge of the view over 0 in its centre to 8 at the right
// edge, measured from the scrolled position. At x 260 with scroll 100 and width 640 the speaker is
// 160 pixels in, halfway between edge and centre, which gives -4. Speakers outside the view get
// the value of the nearer edge, and a view without width gives 0 instead of a division by it.
TEST_F(TextTest, TheSpeechIsBalancedByTheSpeakersPlaceInTheView)
{
    THCharacter* hero = Speaker();
    THScene& view = Control().GetScene();
    // The scene is made wider than the 640 pixel view so that a scroll of 100 is possible. The
    // assertion on the scroll position below stops the test if it was not taken over, since every
    // expected balance depends on it.
    view.SetWorktopArea(wxRect(0, 0, 2000, 480), 2000, 480);
    const struct
    {
        const char* name;
        int x;
        int scroll;
        int visibleWidth;
        int balance;
    } cases[] = {
        {"left edge", 100, 100, 640, -8},   {"a quarter in", 260, 100, 640, -4}, {"centre", 420, 100, 640, 0},
        {"right edge", 740, 100, 640, 8},   {"scrolled out left", 20, 100, 640, -8},
        {"scrolled out right", 900, 100, 640, 8}, {"a view of no width", 300, 100, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        view.SetVisibleSize(c.visibleWidth, 480);
        view.AdjustWindowHorizontal(static_cast<float>(c.scroll));
        ASSERT_EQ(view.GetScrollPos().x, c.scroll);
        // The place must be set before the text starts, because the balance is checked on the
        // sound right after the start, without any update in between.
        hero->SetValue(Fld::CharacterPosition, wxPoint(c.x, 300), eSendEventOnChange);
        Control().StartText(Text("Hello", "hello.ogg"), hero, eAlignCentered, TQuorvellanObject(), wxPoint());
        // Each round adds a sound of its own, so the last entry belongs to the text just started.
        ASSERT_FALSE(game.sound->sounds.empty());
        EXPECT_EQ(game.sound->sounds.back().balance, c.balance);
        EXPECT_EQ(game.sound->sounds.back().type, eSoundTypeSpeech);
    }
}

// Normally the text is centred on the sprite with its bottom at the sprite's top: for the sprite
// at (100, 200) of width 40 and a text of 80 by 32, x is 100 + 20 - 40 = 80 and y is 200 - 32 =
// 168. When the text does not fit above, it goes beside, level with the sprite's top. The result
// is clamped into the area last.
TEST_F(TextTest, ATextStandsAboveItsSpeakerOrBesideOnTheRoomierSideInsideTheArea)
{
    const wxRect screen(0, 0, 640, 480);
    // Right edges are the last pixel inside, as wxRect counts them: beside a sprite at x 100 of
    // width 40 the text starts at 139, and at the right border it starts at 639 - 80 = 559. A text
    // too big for the area is held at the left or top edge, so its beginning stays visible. In the
    // inner area the text remains above, and (90, 28) is clamped to (100, 50).
    const struct
    {
        const char* name;
        wxRect sprite;
        wxSize size;
        wxRect area;
        wxPoint corner;
    } cases[] = {
        {"centred above", {100, 200, 40, 60}, {80, 32}, screen, {80, 168}},
        {"no room above, more on the right", {100, 10, 40, 60}, {80, 32}, screen, {139, 10}},
        {"no room above, more on the left", {500, 10, 40, 60}, {80, 32}, screen, {420, 10}},
        {"as much room on both sides goes right", {300, 10, 40, 60}, {80, 32}, screen, {339, 10}},
        {"clamped at the left edge", {0, 200, 20, 60}, {80, 32}, screen, {0, 168}},
        {"clamped at the right edge", {620, 200, 20, 60}, {80, 32}, screen, {559, 168}},
        {"wider than the area starts at its left edge", {600, 200, 40, 60}, {700, 32}, screen, {0, 168}},
        {"taller than the area starts at its top", {100, 10, 40, 60}, {80, 500}, screen, {139, 0}},
        {"clamped into an inner area", {120, 60, 20, 20}, {80, 32}, {100, 50, 400, 300}, {100, 50}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TGText::PlaceNextTo(c.sprite, c.size, c.area), c.corner);
    }
}

// The letters are 8 pixels wide, so "Hi" takes 16 and "you" 24. Each line is centred by itself
// around the middle of the sprite, while the block as a whole rests on the sprite's top edge.
TEST_F(TextTest, ASpeakersLinesArePrintedCentredAboveHisPicture)
{
    THCharacter* hero = Speaker();
    Control().StartText(Text("Hi<br/>you"), hero, eAlignCentered, TQuorvellanObject(), wxPoint());
    THText* text = Control().GetCurrentText();
    ASSERT_NE(text, nullptr);
    // The frame draws the scene, and so the talking picture, first.
    Control().GetScene().Draw();
    const wxRect sprite = hero->GetCurrentSpriteRect();
    ASSERT_EQ(sprite.GetSize(), wxSize(16, 16));
    // Both lines need room above the picture, otherwise the text would be placed beside it and the
    // expected positions below would not hold.
    ASSERT_GE(sprite.y, 2 * monofont::kLineHeight);
    EXPECT_EQ(text->GetLines(), (std::list<wxString>{"Hi", "you"}));
    EXPECT_EQ(text->GetLineWidths(), (std::vector<int>{16, 24}));

    const int centre = sprite.x + 8;
    const int top = sprite.y - 2 * monofont::kLineHeight;
    EXPECT_EQ(Printed(), (std::vector<printedtext::TPrinted>{{"Hi", centre - 8, top, 1.0f},
                                                            {"you", centre - 12, top + 16, 1.0f}}));
    // For a centred text the stored position is the centre of the lines and the top of the first
    // one, not the left corner where printing begins.
    EXPECT_EQ(text->GetPoint(Fld::TextPosition), wxPoint(centre, top));
    EXPECT_TRUE(text->IsPositioned());
}

// A hook that returns true takes over the placement: the position it leaves stays, and the text
// does not count as positioned, so it is asked again at the next draw. When it returns false, the
// player places the text itself and marks it as positioned.
TEST_F(TextTest, ATrueSetTextPositionHookKeepsThePositionAndIsAskedAtEveryDraw)
{
    THCharacter* hero = Speaker();
    game.RunLua("asked = 0\nanswer = true\nfunction place(t) asked = asked + 1; return answer end");
    TGText::RegisterHookFunctionSetTextPosition("place");
    for (const bool answer : {true, false})
    {
        SCOPED_TRACE(answer);
        // The counter is reset for each answer. The hook itself stays registered through both
        // rounds and reads the global at the time of the call.
        game.RunLua(std::string("asked = 0\nanswer = ") + (answer ? "true" : "false"));
        Control().StartText(Text("Hi"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
        THText* text = Control().GetCurrentText();
        ASSERT_NE(text, nullptr);
        // The position is written after the start and before the first draw, so that a kept
        // position can be told from one the player works out.
        text->SetValue(Fld::TextPosition, wxPoint(120, 90), eSendEventNever);
        for (int draw = 0; draw < 3; ++draw)
            Control().DisplayTexts();
        // Once placed by the player, the text is asked again only while its
        // speaker walks.
        EXPECT_EQ(game.LuaGlobal("asked"), answer ? "3" : "1");
        EXPECT_EQ(text->IsPositioned(), !answer);
        // The comparison is itself compared with the answer: the point must be kept for true and
        // must have been replaced for false.
        EXPECT_EQ(text->GetPoint(Fld::TextPosition) == wxPoint(120, 90), answer);
    }
}

TEST_F(TextTest, ABackgroundTextLeavesAWalkerWalkingACurrentTextStopsHimAndHeTalks)
{
    WaySystem({});
    THCharacter* hero = Speaker(wxPoint(100, 100));
    hero->SetFreeDestination(wxPoint(500, 300), false);
    ASSERT_TRUE(hero->IsWalking());

    Control().StartBackgroundText(Text("Humming"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    ASSERT_EQ(Control().GetBackgroundTexts().size(), 1u);
    EXPECT_TRUE(hero->IsWalking());
    EXPECT_EQ(AnimState(*hero), eCharacterAnimWalk);

    // A current text of the same speaker also ends his background text, so only one line of his is
    // left.
    Control().StartText(Text("Stop!"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    EXPECT_TRUE(Control().GetBackgroundTexts().empty());
    EXPECT_FALSE(hero->IsWalking());
    EXPECT_EQ(AnimState(*hero), eCharacterAnimTalk);

    // The walk that the current text broke off is not taken up again when the text is gone: he
    // stands.
    Control().ClearCurrentText();
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding);
}

// A scene's set-up restarts the talk animations of the speakers on that
// scene: a speaker put to standing while his text runs talks again; the
// speakers of other scenes and a speaker who walks are left as they are.
TEST_F(TextTest, RestartingTheTalkAnimationsOfASceneMakesItsSpeakersTalkAgain)
{
    WaySystem({});
    THCharacter* hero = Speaker(wxPoint(100, 100));
    Control().StartText(Text("Hello there"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    ASSERT_EQ(AnimState(*hero), eCharacterAnimTalk);
    // The animation is changed behind the running text's back, which leaves a speaker who has a
    // text but does not talk.
    hero->StartStandingAnim();
    ASSERT_EQ(AnimState(*hero), eCharacterAnimStanding);

    // The other scene is tried first, while he still stands. In the reverse order he would be
    // talking already and the check could not show that he was left alone.
    TQuorvellanObject cellar = Create(eScenes, game.Game(), Fld::GameSceneLinks, "cellar");
    TGText::RestartTalkAnimations(cellar);
    EXPECT_EQ(AnimState(*hero), eCharacterAnimStanding) << "a speaker of another scene";
    TGText::RestartTalkAnimations(scene);
    EXPECT_EQ(AnimState(*hero), eCharacterAnimTalk) << "a speaker of the scene";

    Control().ClearCurrentText();
    hero->SetFreeDestination(wxPoint(500, 300), false);
    ASSERT_TRUE(hero->IsWalking());
    // A background text is used here because a current text would stop the walk before the restart
    // could be tried.
    Control().StartBackgroundText(Text("Humming"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    TGText::RestartTalkAnimations(scene);
    EXPECT_TRUE(hero->IsWalking());
    EXPECT_EQ(AnimState(*hero), eCharacterAnimWalk) << "a speaker who walks";
}

// A text lasts 130 ms per letter here. Drawing depends on the speaker's scene, but the time runs
// on regardless, so a text does not stay current just because nobody can see it.
TEST_F(TextTest, ASpeakerOnAnotherSceneIsNotDrawnButHisTextTimesOn)
{
    THCharacter* hero = Speaker();
    Control().StartText(Text("Hi"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    EXPECT_EQ(Printed().size(), 1u);

    TQuorvellanObject cellar = Create(eScenes, game.Game(), Fld::GameSceneLinks, "cellar");
    hero->SetLink(Fld::CharacterScene, cellar, false);
    EXPECT_TRUE(Printed().empty());
    // Two letters stay 260 ms.
    game.clock.Advance(259);
    Control().UpdateTexts();
    EXPECT_NE(Control().GetCurrentText(), nullptr);
    // 259 ms was still too early; the text ends exactly when 260 ms are reached, and the game's
    // link to the current text is emptied with it.
    game.clock.Advance(1);
    Control().UpdateTexts();
    EXPECT_EQ(Control().GetCurrentText(), nullptr);
    EXPECT_TRUE(game.Game().GetLink(Fld::GameCurrentText).IsEmpty());
}

// Of the 650 ms, 300 pass before the stop and the 5000 ms of the stop are left out, so 350 ms must
// remain afterwards: 349 keep the text, one more ends it.
TEST_F(TextTest, AFiveSecondMenuStopDoesNotCount)
{
    THCharacter* hero = Speaker();
    // Five letters stay 650 ms.
    Control().StartText(Text("Hello"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    game.clock.Advance(300);
    Control().UpdateTexts();

    TGText::StopRunningTexts();
    EXPECT_TRUE(Printed().empty());
    // The updates go on during the stop, as 50 frames of 100 ms, to show that an update in this
    // state neither ends the text nor uses up its time.
    for (int frame = 0; frame < 50; ++frame)
    {
        game.clock.Advance(100);
        Control().UpdateTexts();
    }
    ASSERT_NE(Control().GetCurrentText(), nullptr);
    TGText::ContinueStoppedTexts();
    EXPECT_EQ(AnimState(*hero), eCharacterAnimTalk);
    EXPECT_EQ(Printed().size(), 1u);

    game.clock.Advance(349);
    Control().UpdateTexts();
    EXPECT_NE(Control().GetCurrentText(), nullptr);
    game.clock.Advance(1);
    Control().UpdateTexts();
    EXPECT_EQ(Control().GetCurrentText(), nullptr);
}

// The first part "abc" is held for 1000 ms by its tag. Saved after 300 ms it has 700 left when
// loaded; a saved time of -500 is taken as 0 and leaves the full 1000, not 1500.
TEST_F(TextTest, TheTimeSavedDuringAStopLeavesTheStopOutAndLoadsExactly)
{
    THCharacter* hero = Speaker();
    const struct
    {
        const char* name;
        int writtenElapsed; // -1: as saved
        int remaining;      // ms of the first part after loading
    } cases[] = {
        {"as saved", -1, 700},
        {"a negative saved time counts as none", -500, 1000},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TQuorvellanObject line = Text("abc<p1s>rest");
        Control().StartText(line, hero, eAlignLeft, TQuorvellanObject(), wxPoint());
        THText* text = Control().GetCurrentText();
        ASSERT_NE(text, nullptr);
        game.clock.Advance(300);
        TGText::StopRunningTexts();
        game.clock.Advance(5000);
        // Saving happens 5000 ms into the stop, yet the elapsed time must be the 300 ms from
        // before it.
        text->Save();
        EXPECT_EQ(text->GetInt(Fld::TextTimeElapsed), 300);
        if (c.writtenElapsed != -1)
            text->SetValue(Fld::TextTimeElapsed, c.writtenElapsed, eSendEventNever);

        // The record as a savegame brings it back.
        TQuorvellanObject saved = game.Database().CreateObject(eActiveTexts, TQuorvellanObject(), -1);
        // The fields are copied before the texts are cleared, since the clearing ends the text
        // they are read from.
        for (int field : {Fld::TextRemainingText, Fld::TextCurrentText})
            saved.SetValue(field, text->GetStr(field), eSendEventNever);
        for (int field : {Fld::TextTimeToWait, Fld::TextTimeElapsed, Fld::TextAlignment})
            saved.SetValue(field, text->GetInt(field), eSendEventNever);
        saved.SetValue(Fld::TextActive, true, eSendEventNever);
        for (int field : {Fld::TextFont, Fld::TextOwner})
            saved.SetLink(field, text->GetLink(field), false);
        Control().ClearTexts();
        // Stopping and continuing work on the class, not on one text. The stop has to be lifted
        // before the restored text is loaded, so that its time runs.
        TGText::ContinueStoppedTexts();

        auto restored = std::make_unique<THText>(saved, line);
        restored->Load();
        // The speaker was not handed to the constructor; he is found again through the owner link
        // in the record.
        EXPECT_EQ(restored->GetSpeaker(), hero);
        EXPECT_EQ(restored->GetLines(), std::list<wxString>{"abc"});
        game.clock.Advance(c.remaining - 1);
        // The restored text is held by the test and not by the control, so it has to be advanced
        // by hand.
        restored->CalculateCurrentText();
        EXPECT_EQ(restored->GetStr(Fld::TextCurrentText), "abc");
        game.clock.Advance(1);
        restored->CalculateCurrentText();
        EXPECT_EQ(restored->GetStr(Fld::TextCurrentText), "rest");
        EXPECT_EQ(restored->GetLines(), std::list<wxString>{"rest"});
    }
}

// Whichever end comes first tells the owner and drops the link to him, so the later deletion has
// nobody left to tell. Only in the plain deletion is the owner still set before the disposal, with
// a count of 0.
TEST_F(TextTest, TheOwnerIsToldOnceAtTheFirstOfEndClearingAndDeletion)
{
    enum TEnd
    {
        eDeleted,
        eCleared,
        eTimedOut,
        eSkipped
    };
    const struct
    {
        const char* name;
        TEnd end;
    } cases[] = {
        {"deleted", eDeleted}, {"cleared, then deleted", eCleared}, {"timed out, then deleted", eTimedOut},
        {"skipped past its end, then deleted", eSkipped},
    };
    TQuorvellanObject sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TCountingOwner owner;
        // The text is created with a bare new because Dispose takes it at the end of each round.
        // The owner is declared earlier and outlives it, as the text keeps a pointer to him.
        auto* text = new THText(game.Database().CreateActiveObject(eActiveTexts, Text("Hi")), Text("Hi"), nullptr,
                                sign, eAlignLeft, font, wxPoint(10, 10), true, true);
        text->SetOwner(&owner);
        if (c.end == eCleared)
            text->ClearText();
        else if (c.end == eTimedOut)
        {
            game.clock.Advance(260);
            text->CalculateCurrentText();
        }
        else if (c.end == eSkipped)
            text->SkipCurrentText();
        EXPECT_EQ(owner.told, c.end == eDeleted ? 0 : 1);
        EXPECT_EQ(text->GetOwner(), c.end == eDeleted ? &owner : nullptr);
        TGText::Dispose(text);
        EXPECT_EQ(owner.told, 1);
    }
}

// A text handed to another owner (an object text attached to the run-time
// object that shows its owner now) is no longer the first owner's: that one
// is told at once, and the end is told to the new owner alone.
TEST_F(TextTest, ATextGivenToAnotherOwnerIsTheFirstOwnersNoLonger)
{
    TQuorvellanObject sign = Create(eObjects, scene, Fld::SceneObjects, "sign");
    TCountingOwner first;
    TCountingOwner second;
    auto* text = new THText(game.Database().CreateActiveObject(eActiveTexts, Text("Hi")), Text("Hi"), nullptr, sign,
                            eAlignLeft, font, wxPoint(10, 10), true, true);
    text->SetOwner(&first);
    // Setting the same owner again is no change of owner and must not be reported to him as a
    // loss.
    text->SetOwner(&first);
    EXPECT_EQ(first.told, 0);
    text->SetOwner(&second);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(text->GetOwner(), &second);
    TGText::Dispose(text);
    EXPECT_EQ(first.told, 1);
    EXPECT_EQ(second.told, 1);
}

TEST_F(TextTest, TheLuaEventsGetTheActiveTextsRecord)
{
    THCharacter* hero = Speaker();
    game.RunLua("function onStart(t) started = tostring(t) end\nfunction onStop(t) stopped = tostring(t) end");
    TGText::RegisterEventHandlerTextStarted("onStart");
    TGText::RegisterEventHandlerTextStopped("onStop");
    Control().StartText(Text("Hi", wxString(), "greeting"), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
    THText* text = Control().GetCurrentText();
    ASSERT_NE(text, nullptr);
    // The expected string is built while the text exists, because its id is needed after the
    // clearing for the comparison with the stopped event.
    const std::string record =
        "greeting (" + std::to_string(eActiveTexts) + "," + std::to_string(text->GetId().GetObjectId()) + ")";
    EXPECT_EQ(game.LuaGlobal("started"), record);
    // The Lua global was not assigned yet, so it reads as nil until the stop handler has run.
    EXPECT_EQ(game.LuaGlobal("stopped"), "nil");
    Control().ClearCurrentText();
    EXPECT_EQ(game.LuaGlobal("stopped"), record);
}

// A shown text is laid out when it is shown, not every frame: frame after
// frame nothing is laid out again, for a standing speaker's line, a walking
// speaker's background line (placed anew every frame) and a text at a
// place. The next part, a change of the font's letter spacing or line
// break, or another font for the text, lay it out again at the next frame,
// and then it shows as a text started anew with them shows.
TEST_F(TextTest, AShownTextIsLaidOutOnceNotEveryFrame)
{
    // The clock is not advanced in this test, so no part times out and repeated frames can be
    // compared print by print. Every shape is combined with every change.
    WaySystem({});
    THCharacter* hero = Speaker(wxPoint(100, 300));
    TQuorvellanObject second = monofont::MakeFont(game.Database(), dir, "second.png");
    // The spacing makes the second font print differently from the first, otherwise the change of
    // font could not be seen in the output.
    second.SetValue(Fld::FontLetterSpacing, 1, eSendEventNever);
    TQList more;
    more.push_back(second);
    Control().GetFontManager()->Initialize(more);
    const wxString line = "Laid out once, drawn every frame<p>and the next part";

    const struct
    {
        const char* shape;
        std::function<THText*()> start;
    } shapes[] = {
        {"a standing speaker's line",
         [&] {
             Control().StartText(Text(line), hero, eAlignCentered, TQuorvellanObject(), wxPoint());
             return Control().GetCurrentText();
         }},
        {"a walking speaker's background line",
         [&] {
             // He may still be walking when the text is started anew for the comparison; then his
             // walk is left as it is.
             if (!hero->IsWalking())
                 hero->SetFreeDestination(wxPoint(500, 300), false);
             Control().StartBackgroundText(Text(line), hero, eAlignLeft, TQuorvellanObject(), wxPoint());
             EXPECT_TRUE(hero->IsWalking());
             return Control().GetBackgroundTexts().empty() ? nullptr : Control().GetBackgroundTexts().front();
         }},
        {"a text at a place",
         [&] {
             // Without a speaker the font and the place have to be given. The font is read from
             // the hero at each start, so a changed character font reaches a restarted text too.
             Control().StartText(Text(line), nullptr, eAlignRight, hero->GetLink(Fld::CharacterFont),
                                 wxPoint(320, 200));
             return Control().GetCurrentText();
         }},
    };
    // The changes below capture this variable by reference and so work on the text started last.
    // It must be assigned before a change is applied.
    THText* text = nullptr;
    const struct
    {
        const char* change;
        std::function<void()> apply;
        // The fonts and the hero are shared by all combinations, so each change is taken back
        // before the next one starts.
        std::function<void()> undo;
    } changes[] = {
        {"the next part", [&] { text->SkipCurrentText(); }, [] {}},
        {"the font's letter spacing", [&] { font.SetValue(Fld::FontLetterSpacing, 3, eSendEventNever); },
         [&] { font.SetValue(Fld::FontLetterSpacing, 0, eSendEventNever); }},
        {"the font's line break",
         [&] {
             font.SetValue(Fld::FontAutoLineBreak, true, eSendEventNever);
             font.SetValue(Fld::FontLineWidth, 100, eSendEventNever);
         },
         [&] { font.SetValue(Fld::FontAutoLineBreak, false, eSendEventNever); }},
        {"another font for the text",
         [&] {
             // The link on the text changes the one being shown; the link on the hero makes the
             // text started anew for the comparison use the same font.
             text->SetLink(Fld::TextFont, second, false);
             hero->SetLink(Fld::CharacterFont, second, false);
         },
         [&] { hero->SetLink(Fld::CharacterFont, font, false); }},
    };

    // Draws `count` frames; true when each printed what the first did. The
    // characters the frames laid out go to `laidOut`.
    std::vector<printedtext::TPrinted> printed;
    const auto frames = [&](int count, unsigned long long& laidOut) {
        // The counter is a running total of the font class, so only differences between two
        // readings mean anything.
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        printed = Printed();
        bool same = !printed.empty();
        // The draw stands before the && so that it still happens after a mismatch; with the
        // operands swapped, later frames would be skipped and their layout work not counted.
        for (int frame = 1; frame < count; ++frame)
            same = Printed() == printed && same;
        laidOut = TCFont::GetCharactersLaidOut() - before;
        return same;
    };
    for (const auto& shape : shapes)
        for (const auto& change : changes)
        {
            SCOPED_TRACE(std::string(shape.shape) + ", " + change.change);
            text = shape.start();
            ASSERT_NE(text, nullptr);
            unsigned long long laidOut = 0;
            // Even the first frame counts here, so the layout must have been done when the text
            // was started.
            EXPECT_TRUE(frames(30, laidOut));
            EXPECT_EQ(laidOut, 0u);
            const std::vector<printedtext::TPrinted> before = printed;

            // The next part is laid out as it comes, the others at the next
            // frame.
            const unsigned long long applied = TCFont::GetCharactersLaidOut();
            change.apply();
            EXPECT_TRUE(frames(1, laidOut));
            EXPECT_NE(printed, before);
            EXPECT_GE(TCFont::GetCharactersLaidOut() - applied, 10u);
            const std::vector<printedtext::TPrinted> after = printed;
            EXPECT_TRUE(frames(30, laidOut));
            EXPECT_EQ(laidOut, 0u);
            EXPECT_EQ(printed, after);
            // The next part is left out because a text started anew shows its first part again.
            if (std::string(change.change) != "the next part")
            {
                // As a text started anew shows.
                Control().ClearTexts();
                text = shape.start();
                ASSERT_NE(text, nullptr);
                if (std::string(shape.shape) == "a text at a place" && change.change[0] == 'a')
                    text->SetLink(Fld::TextFont, second, false);
                EXPECT_EQ(Printed(), after);
            }
            // Undoing comes after the comparison, since the text started anew must still see the
            // changed font.
            change.undo();
            Control().ClearTexts();
            // The hero stands again before the next round, so a shape that needs a standing
            // speaker does not inherit the walk.
            hero->StopWalking(false);
        }
}

} // namespace
