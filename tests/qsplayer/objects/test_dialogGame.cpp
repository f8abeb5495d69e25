// The dialog box: which parts are offered and how, layout and scrolling,
// highlighting and drawing, the dialog action a choice builds, the
// dialog's character, and what a savegame load leaves of the dialog action.
#include "textTestSupport.h"

#include "datastruct/data.h"
#include "datastruct/quorvellan.h"
#include "qscommon/cfont.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qstables/actionCommand.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using texttest::TextTest;

// The dialog area of the tests: two lines of the test font and the space
// between them fit, a third does not.
const wxRect kArea(10, 20, 200, 40);
// Two lines take 16 + 4 + 16 = 36 of the area's 40 pixels. A third would start at y 60, the area's
// lower edge, so a dialog of three one-line parts has to scroll.
constexpr int kSpace = 4;

// Gives each test a speaking character whose dialogs use two fonts, a small area and four scroll
// pictures. The tests build dialogs under it, start them through the control and then work the box
// with mouse moves and clicks. They read the outcome from the box, from the recorded draw calls or
// from the game record's dialog action.
class DialogTest : public TextTest
{
protected:
    // The base SetUp has to run first: the game, the directory, the first font and the image files
    // used below are ready only after it.
    void SetUp() override
    {
        TextTest::SetUp();
        // A second font with a picture of its own, so that a recorded glyph can be traced to the
        // active or the inactive font by its sprite handle.
        active = monofont::MakeFont(game.Database(), dir, "active.png");
        TQList fonts;
        fonts.push_back(active);
        Control().GetFontManager()->Initialize(fonts);
        // The size a box without an area of its own is expected to fill.
        Control().SetWindowSize(640, 480);
        hero = Speaker();
        hero->SetLink(Fld::CharacterActiveDialogFont, active, false);
        hero->SetLink(Fld::CharacterInactiveDialogFont, font, false);
        hero->SetValue(Fld::CharacterDialogArea, kArea, eSendEventNever);
        hero->SetValue(Fld::CharacterDialogVerticalSpace, kSpace, eSendEventNever);
        // The scroll pictures: 16 x 16, up at y 20, down at y 44; the active
        // ones at x 300, the inactive ones at x 340 (so that a draw tells
        // which one it was).
        const std::pair<int, wxPoint> pictures[] = {
            {Fld::CharacterDialogActiveScrollUp, {300, 20}},
            {Fld::CharacterDialogInactiveScrollUp, {340, 20}},
            {Fld::CharacterDialogActiveScrollDown, {300, 44}},
            {Fld::CharacterDialogInactiveScrollDown, {340, 44}},
        };
        for (const auto& picture : pictures)
        {
            // The four pictures share one image, so their position is the only thing that tells
            // them apart in a recorded draw.
            TSprite sprite(files[0]);
            sprite.SetPosition(picture.second, 100);
            hero->SetValue(picture.first, sprite, eSendEventNever);
        }
    }

    // The parent is either a character, with the field of its dialogs, or a dialog part, with its
    // next-dialog field. The second form nests a dialog one level deeper.
    TQuorvellanObject Dialog(const char* name, const TQuorvellanObject& parent, int field)
    {
        return Create(eDialogs, parent, field, name);
    }
    TQuorvellanObject Dialog(const char* name) { return Dialog(name, *hero, Fld::CharacterDialogs); }
    // An available part saying `line` (also its name), answered "answer".
    TQuorvellanObject Part(const TQuorvellanObject& dialog, const wxString& line)
    {
        // A test that needs a part unavailable, conditional or returning elsewhere changes those
        // fields afterwards. Parts are offered in the order they are created here, so the first
        // one made gets index 0 in the box.
        TQuorvellanObject part = Create(eDialogParts, dialog, Fld::DialogDialogParts, line);
        part.SetValue(Fld::DialogPartAvailable, true, eSendEventNever);
        SetString(part.GetLink(Fld::DialogPartText), line);
        // The text record gets a name as well as its content because DialogAction() prints the
        // names of linked records. Without it "text line@hero" could not be told from any other
        // text.
        part.GetLink(Fld::DialogPartText).SetName(TCharHolder(line));
        SetString(part.GetLink(Fld::DialogPartAnswerText), "answer");
        part.GetLink(Fld::DialogPartAnswerText).SetName(TCharHolder(wxString("answer")));
        return part;
    }

    TGDialog& Box() { return Control().GetDialogBox(); }
    // Highlights the part of that index and chooses it.
    void Choose(size_t index)
    {
        // A failed assertion in this helper leaves only the helper; the calling test goes on and
        // fails at its own checks.
        ASSERT_LT(index, Box().GetRects().size());
        // The top left corner of a rectangle lies inside it, so this point hits the part if it is
        // visible. A part that is scrolled out of the area is not highlighted, and the next
        // assertion then stops before the click.
        Box().HandleMouseMove(Box().GetRects()[index].GetPosition());
        ASSERT_EQ(Box().GetCurrentDialogPart(), static_cast<int>(index));
        Box().HandleMouseClick();
    }
    // The commands a dialog action holds, by a short name.
    static std::string CommandName(int command)
    {
        switch (command)
        {
        case DISPLAY_TEXT: return "text";
        case START_DIALOG: return "dialog";
        case PAUSE: return "pause";
        default: return std::to_string(command);
        }
    }
    // The game's dialog action as "command link@speaker" lines.
    std::vector<std::string> DialogAction()
    {
        const TQuorvellanObject action = game.Game().GetLink(Fld::GameDialogAction);
        TQList parts;
        // Sorted by their order, so that the lines can be compared with the sequence in which the
        // action's parts are meant to run.
        action.GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
        std::vector<std::string> lines;
        for (const TQuorvellanObject* part : parts)
        {
            // A part without a link leaves the name empty but keeps the blank, which is why a
            // pause is expected as "pause " with a trailing space.
            std::string line = CommandName(part->GetInt(Fld::ActionPartCommand)) + " " +
                               part->GetLink(Fld::ActionPartLink).GetName().c_str().utf8_string();
            const TQuorvellanObject speaker = part->GetLink(Fld::ActionPartAltLink);
            if (!speaker.IsEmpty())
                line += "@" + std::string(speaker.GetName().c_str().utf8_string());
            lines.push_back(line);
        }
        return lines;
    }
    // Counts the action records of the whole database, those of the project included. Tests take
    // the number before the first choice and compare against it, so a dialog action left behind
    // shows up as a surplus.
    int ActionCount()
    {
        TQList actions;
        game.Database().GetList(eActions, actions, false);
        return static_cast<int>(actions.size());
    }

    TQuorvellanObject active;
    // Null until SetUp has run.
    THCharacter* hero = nullptr;
};

// The negate flag matters only together with a condition. "not false" has a false condition that
// is negated, so it is offered; "negate alone" has no condition, so the flag changes nothing and
// the part is offered too. An unavailable part is out whatever else is set.
TEST_F(DialogTest, APartIsOfferedWhenAvailableAndItsConditionIsTrueUnlessNegated)
{
    const TQuorvellanObject yes = build.Condition("yes", true);
    const TQuorvellanObject no = build.Condition("no", false);
    const struct
    {
        const char* line;
        bool available;
        TQuorvellanObject condition;
        bool negate;
        bool offered;
    } cases[] = {
        {"unavailable", false, {}, false, false}, {"plain", true, {}, false, true},
        {"true", true, yes, false, true},         {"false", true, no, false, false},
        {"not false", true, no, true, true},      {"not true", true, yes, true, false},
        {"negate alone", true, {}, true, true},
    };
    TQuorvellanObject dialog = Dialog("choices");
    std::vector<wxString> expected;
    for (const auto& c : cases)
    {
        TQuorvellanObject part = Part(dialog, c.line);
        // Overrides the availability that Part() has just set to true.
        part.SetValue(Fld::DialogPartAvailable, c.available, eSendEventNever);
        if (!c.condition.IsEmpty())
            part.SetLink(Fld::DialogPartCondition, c.condition, false);
        part.SetValue(Fld::DialogPartConditionNegate, c.negate, eSendEventNever);
        if (c.offered)
            expected.push_back(c.line);
    }
    Control().StartDialog(dialog);
    EXPECT_EQ(Box().GetTexts(), expected);
    // Texts and parts have to run in parallel, since an index into one is used for the other.
    EXPECT_EQ(Box().GetParts().size(), expected.size());
}

TEST_F(DialogTest, APartOffersItsTextUpToThePauseTagWithLineBreaksAndItsLayoutFollowsTheFont)
{
    const struct
    {
        const char* line;
        const char* offered;
        wxSize size;
    } cases[] = {
        {"Hello<p>and more", "Hello", {40, 16}},
        {"one<br/>three", "one\nthree", {40, 32}},
        {"Wait<p2s> for it", "Wait", {32, 16}},
        {"<p>hidden", "", {0, 16}},
    };
    TQuorvellanObject dialog = Dialog("texts");
    for (const auto& c : cases)
        Part(dialog, c.line);
    Control().StartDialog(dialog);
    ASSERT_EQ(Box().GetTexts().size(), std::size(cases));
    // The expected tops are 20, 40, 76 and 96: each is the previous top plus that part's height
    // plus the space of 4. The last two lie below the area's end at 60, so parts that do not fit
    // get a rectangle as well.
    int y = kArea.y;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].line);
        EXPECT_EQ(Box().GetTexts()[i], wxString(cases[i].offered));
        EXPECT_EQ(Box().GetRects()[i], wxRect(wxPoint(kArea.x, y), cases[i].size));
        y += cases[i].size.y + kSpace;
    }
}

TEST_F(DialogTest, AWindowWideBoxWithoutAreaAndLinesSplitToTheAreasWidth)
{
    // With this rectangle the character counts as having no dialog area, and the box takes the
    // whole window.
    hero->SetValue(Fld::CharacterDialogArea, wxRect(0, -1, 0, 0), eSendEventNever);
    TQuorvellanObject dialog = Dialog("wide");
    Part(dialog, "short");
    Control().StartDialog(dialog);
    EXPECT_EQ(Box().GetArea(), wxRect(0, 0, 640, 480));
    Control().EndDialog();

    hero->SetValue(Fld::CharacterDialogArea, wxRect(0, 0, 64, 100), eSendEventNever);
    // At 8 pixels a character, 64 pixels hold 8 characters. "abcd efgh" already has 9 and would
    // need 72, so the text has to be broken.
    Part(dialog, "abcd efgh ijkl");
    Control().StartDialog(dialog);
    ASSERT_EQ(Box().GetTexts().size(), 2u);
    for (const wxString& line : wxSplit(Box().GetTexts()[1], '\n'))
        EXPECT_LE(static_cast<int>(line.length()) * monofont::kAdvance, 64) << line;
    EXPECT_GT(Box().GetRects()[1].height, monofont::kLineHeight);
}

// The parts lie at y 20, 40 and 60, each 16 high, and the area ends at 60: the first two fit and
// the third does not. Scrolling down by one part moves them to put the second at 20 and the third
// at 40, which hides the first.
TEST_F(DialogTest, ScrollingDownThenUpRestoresTheLayout)
{
    TQuorvellanObject dialog = Dialog("three");
    for (const char* line : {"a", "b", "c"})
        Part(dialog, line);
    Control().StartDialog(dialog);
    // A copy, because the box moves its own rectangles when it scrolls.
    const std::vector<wxRect> first = Box().GetRects();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(Box().IsVisible(0));
    EXPECT_TRUE(Box().IsVisible(1));
    EXPECT_FALSE(Box().IsVisible(2));
    EXPECT_FALSE(Box().IsScrollUpAvailable());
    EXPECT_TRUE(Box().IsScrollDownAvailable());

    // The scroll-up picture does nothing while it is not offered.
    Box().HandleMouseMove(wxPoint(305, 25));
    EXPECT_FALSE(Box().IsScrollUpHighlighted());
    // Inside the active scroll-down picture, which covers y 44 to 60. The pointer is tested
    // against the active pictures at x 300, not against the inactive ones at x 340.
    Box().HandleMouseMove(wxPoint(305, 50));
    ASSERT_TRUE(Box().IsScrollDownHighlighted());
    Box().HandleMouseClick();
    EXPECT_EQ(Box().GetFirstVisible(), 1);
    EXPECT_FALSE(Box().IsVisible(0));
    EXPECT_TRUE(Box().IsVisible(1));
    EXPECT_TRUE(Box().IsVisible(2));
    EXPECT_TRUE(Box().IsScrollUpAvailable());
    EXPECT_FALSE(Box().IsScrollDownAvailable());
    // The first visible part always starts at the top of the area, so its rectangle, not only its
    // index, has to change.
    EXPECT_EQ(Box().GetRects()[1].y, kArea.y);

    Box().HandleMouseMove(wxPoint(305, 25));
    ASSERT_TRUE(Box().IsScrollUpHighlighted());
    Box().HandleMouseClick();
    EXPECT_EQ(Box().GetRects(), first);
    EXPECT_EQ(Box().GetFirstVisible(), 0);
    EXPECT_FALSE(Box().IsScrollUpAvailable());
    EXPECT_TRUE(Box().IsScrollDownAvailable());
    // Nothing was chosen.
    EXPECT_EQ(Control().GetDialog(), dialog);
    // Clicks on the scroll pictures must not count as a choice: the dialog is still the current
    // one and no dialog action has been built.
    EXPECT_TRUE(game.Game().GetLink(Fld::GameDialogAction).IsEmpty());
}

TEST_F(DialogTest, APartTallerThanTheAreaIsNeverShownOrChosen)
{
    // One line of 16 fits into this height of 20, but the part below has two lines and needs 32.
    hero->SetValue(Fld::CharacterDialogArea, wxRect(10, 20, 200, 20), eSendEventNever);
    TQuorvellanObject dialog = Dialog("tall");
    Part(dialog, "one<br/>two");
    Control().StartDialog(dialog);
    ASSERT_EQ(Box().GetRects().size(), 1u);
    EXPECT_FALSE(Box().IsVisible(0));
    // The point lies within both the area and the part's rectangle, so only the part's being
    // hidden keeps it from being highlighted. An index of -1 means that no part is.
    Box().HandleMouseMove(wxPoint(12, 25));
    EXPECT_EQ(Box().GetCurrentDialogPart(), -1);
    Box().HandleMouseClick();
    EXPECT_EQ(Control().GetDialog(), dialog);
    EXPECT_TRUE(game.Game().GetLink(Fld::GameDialogAction).IsEmpty());
    // Drops the calls recorded so far, so that the check below sees this one drawing of the box
    // alone.
    game.Renderer().ClearCalls();
    Control().DisplayDialog();
    EXPECT_TRUE(printedtext::Read(game.Renderer().Calls()).empty());
}

TEST_F(DialogTest, TheBoxDrawsTheVisiblePartsTheHighlightedOneInTheActiveFontUnlessAScrollPictureIs)
{
    TQuorvellanObject dialog = Dialog("three");
    for (const char* line : {"a", "b", "c"})
        Part(dialog, line);
    Control().StartDialog(dialog);
    TFontManager& fonts = *Control().GetFontManager();

    // What was printed, with "*" after a text in the active font, and
    // which scroll pictures were drawn.
    const auto drawn = [&] {
        game.Renderer().ClearCalls();
        EXPECT_TRUE(Control().DisplayDialog());
        // Done after the drawing, so that switching the font to look up its sprite cannot affect
        // the frame being examined.
        fonts.SetCurrentFont(active);
        const void* activeSprite = fonts.GetCurrentFont()->GetPicture().GetSpriteHandle();
        std::vector<std::string> seen;
        for (const TRenderCall& call : game.Renderer().Calls())
        {
            if (printedtext::IsGlyph(call))
            {
                // Each call is read by itself. The texts of this test are single letters, so one
                // glyph is one whole text.
                const std::vector<printedtext::TPrinted> glyph = printedtext::Read({call});
                seen.push_back(glyph[0].text + (call.handle == activeSprite ? "*" : ""));
            }
            else if (call.kind == TRenderCall::eDraw)
                seen.push_back("picture at " + std::to_string(call.destination.x) + "," +
                               std::to_string(call.destination.y));
        }
        return seen;
    };
    Box().HandleMouseMove(Box().GetRects()[1].GetPosition());
    // The second part is highlighted and carries the "*". The only picture is the inactive
    // scroll-down one: with the first part on top there is nothing to scroll up to.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"a", "b*", "picture at 340,44"}));
    // On a part and the scroll-down picture at once: the active scroll-down
    // picture moved over the second part.
    TSprite over(files[0]);
    // The picture now covers x 10 to 26 and y 44 to 60, while the second part spans y 40 to 56
    // from x 10. The point (12, 45) used below is therefore in both.
    over.SetPosition(wxPoint(10, 44), 100);
    hero->SetValue(Fld::CharacterDialogActiveScrollDown, over, eSendEventNever);
    Control().EndDialog();
    Control().StartDialog(dialog);
    Box().HandleMouseMove(wxPoint(12, 45));
    EXPECT_TRUE(Box().IsScrollDownHighlighted());
    EXPECT_EQ(Box().GetCurrentDialogPart(), 1);
    // The second part remains the current one, yet it is printed without "*": the highlighted
    // scroll picture takes precedence in the drawing.
    EXPECT_EQ(drawn(), (std::vector<std::string>{"a", "b", "picture at 10,44"}));
}

// The box lays each part out once in each of its fonts, not every frame:
// the same frame drawn again lays nothing out, and so does highlighting
// the parts in turn once each has been drawn in both fonts.
TEST_F(DialogTest, TheBoxLaysItsPartsOutOnceNotEveryFrame)
{
    TQuorvellanObject dialog = Dialog("two");
    Part(dialog, "The first part says more than the second");
    Part(dialog, "The second");
    Control().StartDialog(dialog);
    const auto frame = [&] {
        game.Renderer().ClearCalls();
        EXPECT_TRUE(Control().DisplayDialog());
        return printedtext::Read(game.Renderer().Calls());
    };
    // Frames to warm up, which are not measured: the layouts may be made here while the highlight
    // moves back and forth.
    for (size_t part : {0u, 1u, 0u})
    {
        Box().HandleMouseMove(Box().GetRects()[part].GetPosition());
        frame();
    }
    // Starts with the part that was not highlighted last, so that each round begins with a real
    // change of the highlight.
    for (size_t part : {1u, 0u, 1u})
    {
        SCOPED_TRACE(part);
        Box().HandleMouseMove(Box().GetRects()[part].GetPosition());
        // Read after the mouse move but before the first frame, so the frame right after a change
        // has to do without new layout just like the 30 repeats.
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        const std::vector<printedtext::TPrinted> first = frame();
        EXPECT_EQ(first.size(), 2u);
        for (int more = 0; more < 30; ++more)
            EXPECT_EQ(frame(), first);
        EXPECT_EQ(TCFont::GetCharactersLaidOut(), before);
    }
}

// The action holds the chosen line, then the answer, then the dialog to go on with, if there is
// one. A next dialog that has something to offer wins over the return mode. Otherwise mode 0
// repeats the shown dialog, 1 starts the one above it and 2 ends the talk. If mode 0 would repeat
// a dialog whose last part has just removed itself, the one above follows instead.
TEST_F(DialogTest, AChoiceBuildsTheLineTheAnswerAndTheContinuation)
{
    // hero > top dialog "top" > part "deeper" > dialog "sub" with its parts.
    enum TNext
    {
        eNoNext,
        eNextOffered,
        eNextEmpty
    };
    const struct
    {
        const char* name;
        bool inSub;
        int returnMode;
        bool removes;
        bool lastPart;
        TNext next;
        std::vector<std::string> action;
    } cases[] = {
        {"the same dialog again", false, 0, false, false, eNoNext,
         {"text line@hero", "text answer@hero", "dialog top"}},
        {"the end", false, 2, false, false, eNoNext, {"text line@hero", "text answer@hero"}},
        {"the next dialog comes first", false, 2, false, false, eNextOffered,
         {"text line@hero", "text answer@hero", "dialog next"}},
        {"a next dialog with nothing to offer is skipped", false, 2, false, false, eNextEmpty,
         {"text line@hero", "text answer@hero"}},
        {"one level up", true, 1, false, false, eNoNext, {"text line@hero", "text answer@hero", "dialog top"}},
        {"one level up from the top ends", false, 1, false, false, eNoNext, {"text line@hero", "text answer@hero"}},
        {"the last part removing itself goes one level up", true, 0, true, true, eNoNext,
         {"text line@hero", "text answer@hero", "dialog top"}},
        {"a part removing itself with others left stays", true, 0, true, false, eNoNext,
         {"text line@hero", "text answer@hero", "dialog sub"}},
    };
    // The top dialog can hold four parts, which need 4 * 16 + 3 * 4 = 76 pixels. The usual 40
    // would hide the chosen one, and Choose() needs it visible.
    hero->SetValue(Fld::CharacterDialogArea, wxRect(10, 20, 200, 200), eSendEventNever);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because a choice can make its part unavailable for good.
        TQuorvellanObject top = Dialog("top");
        Part(top, "stay");
        TQuorvellanObject deeper = Part(top, "deeper");
        TQuorvellanObject sub = Dialog("sub", deeper, Fld::DialogPartNextDialog);
        TQuorvellanObject shown = c.inSub ? sub : top;
        TQuorvellanObject part = Part(shown, "line");
        if (!c.lastPart)
            Part(shown, "other");
        part.SetValue(Fld::DialogPartReturn, c.returnMode, eSendEventNever);
        part.SetValue(Fld::DialogPartRemove, c.removes, eSendEventNever);
        if (c.next != eNoNext)
        {
            TQuorvellanObject next = Dialog("next", part, Fld::DialogPartNextDialog);
            TQuorvellanObject offered = Part(next, "hello");
            // With eNextEmpty the next dialog exists but its only part is unavailable, so it has
            // nothing to offer.
            offered.SetValue(Fld::DialogPartAvailable, c.next == eNextOffered, eSendEventNever);
        }

        Control().StartDialog(shown);
        size_t index = 0;
        // The index depends on the dialog: the part is third in "top", after "stay" and "deeper",
        // and first in "sub". If it is not offered, the index ends up equal to the count and
        // Choose() fails.
        while (index < Box().GetParts().size() && Box().GetParts()[index] != part)
            ++index;
        Choose(index);
        // The choice closes the dialog at once, even where it is to be repeated; the continuation
        // is a part of the action, which has yet to run.
        EXPECT_TRUE(Control().GetDialog().IsEmpty());
        EXPECT_EQ(part.GetBool(Fld::DialogPartAvailable), !c.removes);
        EXPECT_EQ(DialogAction(), c.action);
        ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
        EXPECT_EQ(TGAction::GetRunningActions()[0]->GetDataObject(), game.Game().GetLink(Fld::GameDialogAction));
        // Otherwise this case's action would still be in the list when the next case expects
        // exactly one.
        TGAction::ClearActions();
    }
}

// A choice that brings its own action has that action's parts in place of a continuation, here the
// pause of "wave". The number of action records must stay at one more than before, however the two
// kinds of choice follow each other.
TEST_F(DialogTest, TheDialogActionIsEmptiedOrReplacedSoThatFiftyChoicesLeaveOne)
{
    TQuorvellanObject dialog = Dialog("talk");
    TQuorvellanObject plain = Part(dialog, "plain");
    TQuorvellanObject acting = Part(dialog, "acting");
    acting.SetValue(Fld::DialogPartReturn, 2, eSendEventNever);
    const TQuorvellanObject wave = build.Action("wave", {gamebuilder::Part(PAUSE).Int(10)});
    acting.SetLink(Fld::DialogPartAction, wave, false);
    // Taken after "wave" was built, so the one extra action expected later can only be the dialog
    // action.
    const int before = ActionCount();

    const std::vector<std::string> plainAction{"text plain@hero", "text answer@hero", "dialog talk"};
    const std::vector<std::string> actingAction{"text acting@hero", "text answer@hero", "pause "};
    for (int choice = 0; choice < 50; ++choice)
    {
        SCOPED_TRACE(choice);
        // True for choices 1, 4, 7 and so on. The order plain, acting, plain, plain covers a
        // change in both directions as well as two plain choices in a row.
        const bool withAction = choice % 3 == 1;
        // After a plain choice the action itself may already have started the dialog again during
        // the frame; it is started here only if none is open.
        if (Control().GetDialog().IsEmpty())
            Control().StartDialog(dialog);
        Choose(withAction ? 1 : 0);
        EXPECT_EQ(DialogAction(), withAction ? actingAction : plainAction);
        EXPECT_EQ(ActionCount(), before + 1);
        // Only the choice runs; an earlier one still running is finished.
        int unfinished = 0;
        // Finished actions can still be in the list, so its size would not tell how many are
        // really running.
        for (const THAction* action : TGAction::GetRunningActions())
            unfinished += !action->IsFinished();
        EXPECT_EQ(unfinished, 1);
        EXPECT_EQ(TGAction::GetRunningActions().back()->GetDataObject(), game.Game().GetLink(Fld::GameDialogAction));
        game.Frame();
    }
    EXPECT_EQ(ActionCount(), before + 1);
}

TEST_F(DialogTest, TheDialogsCharacterIsFoundUpItsParentsUnlessTheyLoop)
{
    TQuorvellanObject top = Dialog("top");
    TQuorvellanObject deeper = Part(top, "deeper");
    TQuorvellanObject sub = Dialog("sub", deeper, Fld::DialogPartNextDialog);
    TQuorvellanObject loose = Create(eDialogs, TQuorvellanObject(), -1, "loose");
    // A loop: the dialog's parent is its own part.
    TQuorvellanObject ring = Dialog("ring");
    TQuorvellanObject round = Part(ring, "round");
    // Only possible once the part exists. From here on the way up goes from "ring" to "round" and
    // back to "ring", and never reaches a character.
    ring.SetParent(round.GetId(), Fld::DialogPartNextDialog);
    // 1,001 dialogs, each the parent of the next, under the hero.
    TQuorvellanObject deep = Dialog("deep");
    // This chain does end at the hero, unlike the loop. The empty result expected for it shows
    // that the search gives up after a limited number of steps instead of recognizing loops.
    for (int i = 0; i < 1000; ++i)
    {
        TQuorvellanObject next = Create(eDialogs, TQuorvellanObject(), -1, "deep");
        next.SetParent(deep.GetId(), Fld::CharacterDialogs);
        deep = next;
    }
    const struct
    {
        const char* name;
        TQuorvellanObject dialog;
        TQuorvellanObject character;
    } cases[] = {
        {"a dialog of the character", top, *hero},
        {"a dialog two levels down", sub, *hero},
        {"a dialog of nobody", loose, {}},
        {"parents in a loop", ring, {}},
        {"more than 1,000 parents", deep, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A box of its own, apart from the control's: the search needs only the dialog to be set,
        // not started.
        TGDialog box;
        box.SetDialog(c.dialog);
        EXPECT_EQ(box.GetDialogCharacter(), c.character);
    }
}

} // namespace

// The dialog action is the game record's child, made while the game runs; a
// savegame stores the game record's link to it with its parent flag. A load
// in the same run finds that record still the game record's child there: the
// link keeps its flag (no other record changes its parent, so nothing is
// reported) and the next choice that replaces the action removes it. When
// the record is gone (replaced after the save), the link names nothing and
// the next choice builds a new dialog action.
TEST_F(DialogTest, ASavegameLoadKeepsTheDialogActionTheGameHolds)
{
    TMSavegame::SetSaveGamePath(dir.Name("game.qor"));
    TQuorvellanObject dialog = Dialog("talk");
    TQuorvellanObject plain = Part(dialog, "plain");
    plain.SetValue(Fld::DialogPartReturn, 2, eSendEventNever);
    TQuorvellanObject acting = Part(dialog, "acting");
    acting.SetValue(Fld::DialogPartReturn, 2, eSendEventNever);
    acting.SetLink(Fld::DialogPartAction, build.Action("wave", {gamebuilder::Part(PAUSE).Int(10)}), false);
    const int before = ActionCount();
    // Both parts end the talk, so the dialog has to be started anew for each choice. Index 0 is
    // "plain" and 1 is "acting"; the result is the action the game record links to afterwards.
    const auto choose = [&](size_t index) {
        Control().StartDialog(dialog);
        Choose(index);
        return game.Game().GetLink(Fld::GameDialogAction);
    };
    // GetLink() yields just the linked record. The parent flag belongs to the link itself, so the
    // raw value is read here.
    const auto heldAsChild = [&] {
        const TLink& link = *TData::GetRefLink(game.Game().GetValue(Fld::GameDialogAction, eTypeData::Link));
        return link.IsParentLink();
    };

    const struct
    {
        const char* what;
        bool replacedAfterTheSave;
    } cases[] = {{"the saved dialog action is still the game's", false},
                 {"the saved dialog action was replaced after the save", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TQuorvellanObject saved = choose(0);
        ASSERT_FALSE(saved.IsEmpty());
        ASSERT_TRUE(heldAsChild());
        ASSERT_TRUE(Control().SaveGame(3));
        if (c.replacedAfterTheSave)
        {
            ASSERT_NE(choose(1), saved);
            // The object refers to its record and does not keep it alive: once the choice has
            // removed the record, it reports itself as empty. The check after the load relies on
            // the same behaviour.
            ASSERT_TRUE(saved.IsEmpty());
        }
        // Limits the count of warnings below to those of the load.
        game.log.Clear();
        ASSERT_TRUE(Control().LoadGame(3));
        EXPECT_EQ(game.log.Count(eLogWarning, "a savegame does not change the parent"), 0);
        if (c.replacedAfterTheSave)
        {
            EXPECT_TRUE(game.Game().GetLink(Fld::GameDialogAction).IsEmpty());
        }
        else
        {
            // Not merely an equal action but the same record as before the save.
            EXPECT_EQ(game.Game().GetLink(Fld::GameDialogAction), saved);
            EXPECT_EQ(saved.GetParentId(), game.Game().GetId());
            EXPECT_TRUE(heldAsChild());
        }
        // The next choice replaces the dialog action: the saved one goes.
        const TQuorvellanObject next = choose(1);
        ASSERT_FALSE(next.IsEmpty());
        EXPECT_TRUE(heldAsChild());
        EXPECT_TRUE(saved.IsEmpty());
        EXPECT_EQ(DialogAction(), (std::vector<std::string>{"text acting@hero", "text answer@hero", "pause "}));
        EXPECT_EQ(TGAction::GetRunningActions().back()->GetDataObject(), next);
        if (!c.replacedAfterTheSave)
        {
            EXPECT_EQ(ActionCount(), before + 1);
        }
        TGAction::ClearActions();
        game.Frame();
    }
}

// An XML savegame is read by the same rule: a parent link to the game
// record's own dialog action stands; one that would make a record of the
// project (an action of a scene) the game record's child is read as a plain
// link, with the warning, and the record keeps its parent.
TEST_F(DialogTest, AnXmlSavegameReadsTheDialogActionLinkByTheSameRule)
{
    TQuorvellanObject dialog = Dialog("talk");
    // Return mode 2 leaves the action without a continuation, so no dialog is started by it.
    Part(dialog, "plain").SetValue(Fld::DialogPartReturn, 2, eSendEventNever);
    Control().StartDialog(dialog);
    Choose(0);
    const TQuorvellanObject own = game.Game().GetLink(Fld::GameDialogAction);
    ASSERT_FALSE(own.IsEmpty());
    const TQuorvellanObject project = build.Action("wave", {gamebuilder::Part(PAUSE).Int(10)});
    // Remembered before the loads, to show at the end that the refused parent link did not move
    // the record.
    const TId sceneOfProject = project.GetParentId();
    TGAction::ClearActions();

    const struct
    {
        const char* what;
        TQuorvellanObject target;
        bool kept;
    } cases[] = {{"the game's own dialog action", own, true}, {"an action of a scene", project, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Both documents claim a parent link; they differ only in the record they name. What the
        // load makes of the flag therefore depends on that record's present parent.
        const std::string document =
            "<SaveGame version=\"163\"><Game><GameDialogAction id=\"" + std::to_string(c.target.GetId().GetObjectId()) +
            "\" tableId=\"" + std::to_string(c.target.GetId().GetTableId()) + "\" parentLink=\"T\"/></Game></SaveGame>";
        // The temporary stream is destroyed at the end of this statement, which writes out and
        // closes the file before it is loaded.
        std::ofstream(dir.Path("savegame.xml"), std::ios::binary) << document;
        game.log.Clear();
        ASSERT_TRUE(game.Database().LoadSaveGame(dir.Name("savegame.xml"), wxString()));
        EXPECT_EQ(game.log.Count(eLogWarning, "a savegame does not change the parent"), c.kept ? 0 : 1);
        // The link is taken over in both cases. A refused parent link loses its flag but not its
        // target.
        EXPECT_EQ(game.Game().GetLink(Fld::GameDialogAction), c.target);
        const TLink& link = *TData::GetRefLink(game.Game().GetValue(Fld::GameDialogAction, eTypeData::Link));
        EXPECT_EQ(link.IsParentLink(), c.kept);
    }
    // By now the game record links to the project's action, yet its own former dialog action is
    // still its child: the plain link has neither removed nor moved it.
    EXPECT_EQ(own.GetParentId(), game.Game().GetId());
    EXPECT_EQ(project.GetParentId(), sceneOfProject);
}
