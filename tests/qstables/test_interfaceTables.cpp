// Interfaces, buttons, cursors, fonts and models: new-record defaults, the
// resets after loading, the cycling of the active command and the button
// tests and names.
#include "recordTestSupport.h"

#include "qstables/button.h"
#include "qstables/interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Each test starts with one fresh interface record listed under the game's interfaces. The helpers
// hang buttons and conditions below that same interface, so whatever a test builds with them
// belongs to the interface whose methods it then calls.
class InterfaceTablesTest : public GameRecordTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the next line already creates a record in its game.
        GameRecordTest::SetUp();
        interface = TTInterface(Create(eInterfaces, game->GetGame(), Fld::GameInterfaces));
    }
    void TearDown() override
    {
        // The handle is let go before the base tears down, the reverse of the order in SetUp.
        interface.Clear();
        GameRecordTest::TearDown();
    }

    // A button of the interface of `type`, active or not through a condition
    // of its own (none for an active one).
    TTButton Button(int type, bool active)
    {
        TTButton button(Create(eButtons, interface, Fld::InterfaceButtons));
        button.SetValue(Fld::ButtonType, type, eSendEventNever);
        // An active button keeps its condition link unset, since a missing condition counts as
        // fulfilled. An inactive one gets a condition record of its own holding false, so no two
        // buttons share a condition.
        if (!active)
            button.SetLink(Fld::ButtonCondition, Condition(false), false);
        return button;
    }
    TQuorvellanObject Condition(bool value)
    {
        TQuorvellanObject condition = Create(eConditions, interface, Fld::InterfaceConditions);
        condition.SetValue(Fld::ConditionValue, value, eSendEventNever);
        return condition;
    }

    TTInterface interface;
};
} // namespace

TEST_F(InterfaceTablesTest, ANewInterfaceSitsAtTheBottomVisibleInTheFirstInterfaceClass)
{
    EXPECT_EQ(interface.GetInt(Fld::InterfaceDisplacement), eInterfaceDisplacementBottom);
    EXPECT_EQ(interface.GetInt(Fld::InterfaceScrollStepSize), 1);
    EXPECT_TRUE(interface.GetBool(Fld::InterfaceVisible));
    TQList classes;
    ASSERT_TRUE(game->GetGame().GetList(Fld::GameInterfaceClasses, classes));
    ASSERT_EQ(classes.size(), 5u);
    // A new interface links itself to a class without being told which one; with the untouched
    // default classes that is the front of the list.
    EXPECT_EQ(interface.GetLink(Fld::InterfaceInterfaceClass), *classes.front());

    // The first by order value, not by position in the list.
    classes.at(2)->SetOrder(-7);
    // With order -7 this class sorts ahead of the other four while it still stands third in the
    // fetched list, so an interface created now has to link to it.
    const TQuorvellanObject third = *classes.at(2);
    const TQuorvellanObject later = Create(eInterfaces, game->GetGame(), Fld::GameInterfaces);
    EXPECT_EQ(later.GetLink(Fld::InterfaceInterfaceClass), third);

    // A game without interface classes leaves the class unset.
    game->TQuorvellan::NewGame();
    // The qualified call above bypasses virtual dispatch and runs only the base class's NewGame,
    // so the five default interface classes are absent here. Creating the interface must still
    // succeed and set its other defaults.
    const TQuorvellanObject classless = Create(eInterfaces, game->GetGame(), Fld::GameInterfaces);
    EXPECT_TRUE(classless.GetLink(Fld::InterfaceInterfaceClass).IsEmpty());
    EXPECT_EQ(classless.GetInt(Fld::InterfaceDisplacement), eInterfaceDisplacementBottom);
}

TEST_F(InterfaceTablesTest, LoadingTheDataFileShowsEveryInterfaceWithItsItemsFromTheFirst)
{
    // Each stored value differs from the one expected after loading, so a field that was merely
    // read back would fail: a visibility saved as 30 in the middle of a fade comes back as 100,
    // with 0 time left to reach its target.
    const struct
    {
        int field;
        int stored;
        int loaded;
    } fields[] = {{Fld::InterfaceVisibility, 30, 100},
                  {Fld::InterfaceDestVisibility, 0, 100},
                  {Fld::InterfaceTimeToDestVisibility, 800, 0},
                  {Fld::InterfaceItemsScrollPosition, 12, 0}};
    for (const auto& field : fields)
        interface.SetValue(field.field, field.stored, eSendEventNever);
    interface.SetValue(Fld::InterfaceVisible, false, eSendEventNever);
    // The step size is a setting and not run-time state. The 3 differs from the default of 1, so
    // it shows that loading neither resets nor loses it.
    interface.SetValue(Fld::InterfaceScrollStepSize, 3, eSendEventNever);

    const TQuorvellanObject read = Reloaded(interface);
    for (const auto& field : fields)
        EXPECT_EQ(read.GetInt(field.field), field.loaded) << field.field;
    EXPECT_TRUE(read.GetBool(Fld::InterfaceVisible));
    EXPECT_EQ(read.GetInt(Fld::InterfaceScrollStepSize), 3);
}

TEST_F(InterfaceTablesTest, TheNextCommandIsTheNextActiveCommandCyclingThroughTheButtons)
{
    // A command, an inactive command, a group, a command in a group, an item
    // place and a scroll button; only A and D are usable commands.
    const TTButton a = Button(eButtonCommand, true);
    const TTButton b = Button(eButtonCommand, false);
    const TTButton c = Button(eButtonCommandGroup, true);
    const TTButton d = Button(eButtonCommandInGroup, true);
    Button(eButtonPlaceholder, true);
    Button(eButtonScrollDown, true);
    // Created without a parent, this button is of a command type and has no condition, yet it is
    // not among the interface's buttons.
    TTButton foreign(Create(eButtons));
    foreign.SetValue(Fld::ButtonType, static_cast<int>(eButtonCommand), eSendEventNever);

    // The search starts behind the current button, whatever its type or state, and takes the next
    // one that is both a command and active. From B it passes the group C and stops at D; from D
    // it passes the item place and the scroll button, then wraps to A. When the current command is
    // not one of the interface's buttons, or there is none, the link stays as it was.
    const struct
    {
        const char* name;
        TQuorvellanObject current;
        TQuorvellanObject next;
    } cases[] = {
        {"forward past the inactive command and the group", a, d},
        {"wraps to the start", d, a},
        {"from an inactive command", b, d},
        {"from a button that is no command", c, d},
        {"a command of another interface", foreign, foreign},
        {"no active command", TQuorvellanObject(), TQuorvellanObject()},
    };
    for (const auto& test : cases)
    {
        if (test.current.IsEmpty())
            interface.ClearLink(Fld::InterfaceActiveCommand, false);
        else
            interface.SetLink(Fld::InterfaceActiveCommand, test.current, false);
        // The counter is made after the starting command is linked, so it sees only the changes
        // that SetNextCommand causes.
        TChangeCounter counter(interface);
        interface.SetNextCommand();
        EXPECT_EQ(interface.GetLink(Fld::InterfaceActiveCommand), test.next) << test.name;
        EXPECT_EQ(counter.Count(Fld::InterfaceActiveCommand), test.next == test.current ? 0 : 1)
            << test.name;
    }
}

TEST_F(InterfaceTablesTest, TheButtonsAreTakenInOrderValueAndALoneCommandStays)
{
    TTButton first = Button(eButtonCommand, true);
    TTButton second = Button(eButtonCommand, true);
    TTButton third = Button(eButtonCommand, true);
    // Order value puts the third between the other two.
    first.SetOrder(0);
    // The buttons were created as first, second, third, but the order values 0, 2, 1 make the
    // sequence first, third, second. Going by creation order would choose the second button here.
    third.SetOrder(1);
    second.SetOrder(2);
    interface.SetLink(Fld::InterfaceActiveCommand, first, false);
    interface.SetNextCommand();
    EXPECT_EQ(interface.GetLink(Fld::InterfaceActiveCommand), third);

    // The only usable command is never chosen again: nothing changes.
    second.SetValue(Fld::ButtonType, static_cast<int>(eButtonActionArea), eSendEventNever);
    // The second button is no longer a command and the first is now inactive, which leaves the
    // third, the current one, as the only candidate.
    first.SetLink(Fld::ButtonCondition, Condition(false), false);
    TChangeCounter counter(interface);
    interface.SetNextCommand();
    EXPECT_EQ(interface.GetLink(Fld::InterfaceActiveCommand), third);
    // The total covers the changes to every field, so not even a link set again to the same button
    // may be reported.
    EXPECT_EQ(counter.Total(), 0);
}

TEST_F(InterfaceTablesTest, AButtonIsActiveByItsConditionInvertedByTheNegation)
{
    // The result is the condition's value, or true without a condition, flipped when the negation
    // is set. A false condition with negation gives true, and no condition with negation gives
    // false.
    const struct
    {
        int condition; // -1 none, else its value
        bool negate;
        bool active;
    } cases[] = {{-1, false, true}, {-1, true, false}, {1, false, true},
                 {1, true, false},  {0, false, false}, {0, true, true}};
    for (const auto& test : cases)
    {
        // A new button for each case keeps the condition of the previous case from carrying over.
        TTButton button = Button(eButtonCommand, true);
        if (test.condition != -1)
            button.SetLink(Fld::ButtonCondition, Condition(test.condition == 1), false);
        button.SetValue(Fld::ButtonConditionNegate, test.negate, eSendEventNever);
        EXPECT_EQ(button.IsActive(), test.active) << test.condition << " " << test.negate;
    }
}

TEST_F(InterfaceTablesTest, CommandsAndTheStandardCommandOfTheInterface)
{
    TTButton button = Button(eButtonPlaceholder, true);
    for (int type = -1; type <= 8; ++type)
    {
        // Only the type decides whether a button is a command; its condition plays no part. A
        // command group is itself no command.
        button.SetValue(Fld::ButtonType, type, eSendEventNever);
        EXPECT_EQ(button.IsCommand(), type == eButtonCommand || type == eButtonCommandInGroup) << type;
    }

    const TTButton other = Button(eButtonCommand, true);
    EXPECT_FALSE(button.IsStandardCommand());
    interface.SetLink(Fld::InterfaceStandardCommand, other, false);
    // Being a command is not enough: the interface's link has to point at this very button.
    EXPECT_FALSE(button.IsStandardCommand());
    EXPECT_TRUE(other.IsStandardCommand());
    // A command inside a group is held by the group, which has no standard
    // command; an orphan button and an empty handle are none either.
    TTButton inGroup(Create(eButtons, other, Fld::ButtonGroup));
    // The capture spans the three calls below, because asking a parent that has no standard
    // command, or no parent at all, must be answered quietly and not with a warning.
    TLogCapture log;
    EXPECT_FALSE(inGroup.IsStandardCommand());
    EXPECT_FALSE(TTButton(Create(eButtons)).IsStandardCommand());
    EXPECT_FALSE(TTButton().IsStandardCommand());
    EXPECT_EQ(log.Count(eLogWarning), 0);
}

TEST_F(InterfaceTablesTest, ANewButtonOwnsItsNameAndSpritesAndHasNoConjunction)
{
    const TQuorvellanObject english = MakeCurrentLanguage("English");
    TTButton button(Create(eButtons, interface, Fld::InterfaceButtons));
    // Each child must be both linked from its field and parented to the button; the removal at the
    // end of the test relies on that ownership.
    const struct
    {
        int field;
        int table;
    } children[] = {{Fld::ButtonName, eTexts},
                    {Fld::ButtonActiveSprite, eSprites},
                    {Fld::ButtonInactiveSprite, eSprites}};
    for (const auto& child : children)
    {
        const TQuorvellanObject record = button.GetLink(child.field);
        ASSERT_FALSE(record.IsEmpty()) << child.field;
        EXPECT_EQ(record.GetId().GetTableId(), child.table);
        EXPECT_EQ(record.GetParent(), button);
    }
    EXPECT_EQ(button.GetInt(Fld::ButtonType), eButtonPlaceholder);
    EXPECT_EQ(button.GetInt(Fld::ButtonCommandType), eButtonCommandNormal);
    EXPECT_EQ(button.GetInt(Fld::ButtonUse), eButtonUseObjects);
    EXPECT_FALSE(button.GetBool(Fld::ButtonDraggable));
    EXPECT_TRUE(button.GetLink(Fld::ButtonConjunction).IsEmpty());

    // Names in the current language, with no fallback to the record name.
    button.SetName(TCharHolder("cmd_use"));
    // The name record exists but has no English text yet, so the result is empty, not "cmd_use".
    EXPECT_EQ(button.GetLanguageName(), "");
    EXPECT_EQ(button.GetLanguageConjunctionName(), "");
    SetText(button.GetLink(Fld::ButtonName), english, "Use");
    // Unlike the name, the conjunction is not made along with the button. Creating it through this
    // field makes it the button's child as well.
    TQuorvellanObject with = Create(eTexts, button, Fld::ButtonConjunction);
    SetText(with, english, "with");
    EXPECT_EQ(button.GetLanguageName(), "Use");
    EXPECT_EQ(button.GetLanguageConjunctionName(), "with");
    EXPECT_EQ(TTButton().GetLanguageName(), "");
    EXPECT_EQ(TTButton().GetLanguageConjunctionName(), "");

    TQuorvellanObject removed(button);
    ASSERT_TRUE(game->RemoveObject(removed));
    // Two texts, the name and the conjunction, and two sprites hung below the button. Empty tables
    // show that removing it took them all along.
    EXPECT_EQ(game->GetListSize(eTexts), 0);
    EXPECT_EQ(game->GetListSize(eSprites), 0);
}

TEST_F(InterfaceTablesTest, NewCursorsOwnTwoAnimationsAndNewFontsHaveTheStandardLetters)
{
    const TQuorvellanObject cursor = Create(eCursors, game->GetGame(), Fld::GameCursors);
    for (int field : {Fld::CursorActiveAnimation, Fld::CursorInactiveAnimation})
    {
        const TQuorvellanObject animation = cursor.GetLink(field);
        ASSERT_FALSE(animation.IsEmpty()) << field;
        EXPECT_EQ(animation.GetId().GetTableId(), eAnimations);
        EXPECT_EQ(animation.GetParent(), cursor);
        // With the defaults of a new animation.
        EXPECT_EQ(animation.GetInt(Fld::AnimationPause), 20);
    }
    // The two fields must hold separate records, or editing one animation would change the other.
    EXPECT_NE(cursor.GetLink(Fld::CursorActiveAnimation), cursor.GetLink(Fld::CursorInactiveAnimation));

    const TQuorvellanObject font = Create(eFonts, game->GetGame(), Fld::GameFontLinks);
    EXPECT_EQ(font.GetStr(Fld::FontAlphabet),
              "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const struct
    {
        int field;
        int value;
    } ints[] = {{Fld::FontLetterSpacing, -4},
                {Fld::VerticalLetterSpacing, 3},
                {Fld::FontSpaceWidth, 10},
                {Fld::FontLineWidth, 100}};
    for (const auto& field : ints)
        EXPECT_EQ(font.GetInt(field.field), field.value) << field.field;
    // The line width of 100 is set even though automatic line breaks start switched off.
    EXPECT_FALSE(font.GetBool(Fld::FontAutoLineBreak));
}
