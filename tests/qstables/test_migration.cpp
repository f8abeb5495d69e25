// The migration of older data files and savegames: each step on a small
// project of the version it applies to, the fix-ups of every load, the
// refusal of too old files and the final checks.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/sprite.h"
#include "qstables/actionCommand.h"
#include "qstables/dialogPart.h"
#include "oldProjectWriter.h"
#include "oldproject.h"
#include "tabletestsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{
using MigrationTest = GameTablesTest;

// Builds a picture entry whose position marks it, so a test can recognise one frame again after
// the migration. PictureAt(5, 6), used as the last frame of an animation below, is found again as
// the numbers 5 and 6 in an action part.
TSprite PictureAt(int x, int y)
{
    TSprite sprite;
    sprite.SetPath(TCharHolder("pics/a.png"));
    sprite.SetPosition(wxPoint(x, y), -1);
    return sprite;
}
} // namespace

// The search continues behind the text just inserted. In "aaa" the pair "aa" matches at the start
// and becomes "b", and the single "a" left over has no partner, which gives "ba". Replacing "x" by
// "xx" in "xx" gives four letters; a function that looked at its own output again would find a new
// "x" after each replacement and not finish.
TEST(ReplaceText, ReplacesLeftToRightWithoutOverlapsOrRescans)
{
    struct TCase
    {
        const char *text, *search, *replacement, *expected;
    } cases[] = {
        {"a<br>b<br>", "<br>", "<br/>", "a<br/>b<br/>"},
        {"aaa", "aa", "b", "ba"},
        {"xx", "x", "xx", "xxxx"},
        {"none", "<br>", "<br/>", "none"},
        {"", "<br>", "<br/>", ""},
        {"keep", "", "z", "keep"},
    };
    // The row with the empty search text expects the input back unchanged. An empty string matches
    // at each position, so the function has to treat this case before its search loop.
    for (const TCase& c : cases)
        EXPECT_EQ(TQuorvellanGame::replace(c.text, c.search, c.replacement), c.expected) << c.text;
}

// The two values are chosen so that a migration would visibly change them: other tests here show
// the tint 7 becoming -1 in step 114 and command 11 becoming 59 in a version 99 file. Finding 7
// and 11 afterwards therefore shows that the refusal comes before the first step, not after some
// of them have run.
TEST_F(MigrationTest, RefusesVersion98AndChangesNothing)
{
    // The capture has to exist before Migrate runs, because the refusal is reported through the
    // log as well as through the return value.
    TLogCapture capture;
    OldProject project(98);
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    character.SetValue(Fld::CharacterTint, 7, eSendEventNever);
    TQuorvellanObject part = project.Part(11);
    EXPECT_FALSE(project.Migrate());
    EXPECT_TRUE(capture.Has(eLogError, "only games in Version >= 99 are supported... (please convert your game "
                                       "from 2.x to 3.0 with the converter tool)"));
    EXPECT_EQ(character.GetInt(Fld::CharacterTint), 7);
    EXPECT_EQ(part.GetInt(Fld::ActionPartCommand), 11);
}

// Two kinds of values sit side by side. The tint 7 and the pause of 120000 are the kind that
// numbered steps rewrite in older files, so they must come through untouched. The object position,
// the empty sprite, the random value and the scroll distances belong to the fix-ups and must
// change although the version is current.
TEST_F(MigrationTest, CurrentVersionGetsOnlyTheFixUpsOfEveryLoad)
{
    OldProject project(kCurrentDataVersion);
    TQuorvellanObject game = project.game.GetGame();
    game.SetValue(Fld::GameWindowResolution, wxPoint(640, 480), eSendEventNever);
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    character.SetValue(Fld::CharacterTint, 7, eSendEventNever);
    TQuorvellanObject part = project.Part(30, 120000);

    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
    TQuorvellanObject ways = project.Add(eWaySystems, scene, Fld::SceneWaySystems, "Ways");
    TQuorvellanObject point = project.Add(ePoints, ways, Fld::WaySystemPoints, "P");
    point.SetValue(Fld::PointPosition, wxPoint(12, 34), eSendEventNever);
    // The object below gets its position through this link: (-1, -1) stands for a position not
    // set, and the fix-up fills in (12, 34), the position of the point in the scene's current way
    // system.
    scene.SetLink(Fld::SceneCurrentWaySystem, ways, false);
    TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "Chair");
    object.SetValue(Fld::ObjectPosition, wxPoint(-1, -1), eSendEventNever);
    // The sprite is held by the object but gets no picture. The load removes such a record
    // together with the link to it, which is why both the object's link and this handle are
    // expected to be empty at the end.
    TQuorvellanObject sprite = project.Add(eSprites, object, Fld::ObjectSprite);
    TQuorvellanObject value = project.Add(eValues, scene, Fld::SceneValues, "Dice");
    // The test writes no ValueInt, so a result from 1000 to 1005 shows that the load drew a
    // number. Both ends of the range count as valid results.
    value.SetValue(Fld::ValueRandom, true, eSendEventNever);
    value.SetValue(Fld::ValueRandomMin, 1000, eSendEventNever);
    value.SetValue(Fld::ValueRandomMax, 1005, eSendEventNever);

    // Called without a loading type, Migrate does not ask for a first character: this project has
    // a scene and no first character, and the call still succeeds. The tests of that check pass
    // eLoadingTypeFromPreload explicitly.
    EXPECT_TRUE(project.Migrate());
    EXPECT_EQ(character.GetInt(Fld::CharacterTint), 7);
    EXPECT_EQ(part.GetInt(Fld::ActionPartInt), 120000);
    EXPECT_EQ(object.GetPoint(Fld::ObjectPosition), wxPoint(12, 34));
    EXPECT_TRUE(object.GetLink(Fld::ObjectSprite).IsEmpty());
    EXPECT_TRUE(sprite.IsEmpty());
    EXPECT_GE(value.GetInt(Fld::ValueInt), 1000);
    EXPECT_LE(value.GetInt(Fld::ValueInt), 1005);
    EXPECT_EQ(game.GetInt(Fld::GameHorizontalScrollDistance), 106);
    EXPECT_EQ(game.GetInt(Fld::GameVerticalScrollDistance), 30);
}

// The expected numbers are a sixth of the width and a sixteenth of the height, both cut to whole
// numbers: 640 / 6 gives 106, 1080 / 16 gives 67. If one side is zero or negative, both distances
// take the fixed values 100 and 30. The row 800 by -1 shows this, since 800 / 6 alone would give
// 133.
TEST_F(MigrationTest, ScrollDistancesFollowTheResolution)
{
    struct TCase
    {
        wxPoint resolution;
        int horizontal, vertical;
    } cases[] = {{{640, 480}, 106, 30}, {{0, 480}, 100, 30}, {{800, -1}, 100, 30}, {{1920, 1080}, 320, 67}};
    for (const TCase& c : cases)
    {
        // The game data outlives a single project object, so each pass through the loop clears it
        // first. Without this the records of the previous case would still be there when the next
        // project is built. The other loops over cases in these tests need the same order: reset,
        // then project, then records.
        TQuorvellanGame::ResetForTests();
        OldProject project(kCurrentDataVersion);
        TQuorvellanObject game = project.game.GetGame();
        game.SetValue(Fld::GameWindowResolution, c.resolution, eSendEventNever);
        EXPECT_TRUE(project.Migrate());
        EXPECT_EQ(game.GetInt(Fld::GameHorizontalScrollDistance), c.horizontal) << c.resolution.x;
        EXPECT_EQ(game.GetInt(Fld::GameVerticalScrollDistance), c.vertical) << c.resolution.x;
    }
}

// The expected values are those after the whole chain of later steps, not those directly after the
// step a row is about. Command 104 with 5000 in a version 104 file first becomes 30 with 5000 and
// is then converted by the pause step of version 109 to 5 with unit 1. A new step that touches one
// of these commands changes the expectations of all older rows that pass through it.
TEST_F(MigrationTest, ActionPartsAreRenumberedFromTheirVersionOn)
{
    struct TCase
    {
        // For a pause the second number ends as the unit: 0 for milliseconds, 1 for seconds, 2 for
        // minutes. The largest unit that divides the time evenly is taken, so 120000 becomes 2
        // with unit 2, 3000 becomes 3 with unit 1, and 1500 stays with unit 0, replacing the 9
        // left in that field. A time of 0 divides evenly by everything and gets unit 2.
        int version, command, intValue, altInt, altInt2;
        // The unused fields matter too, since several steps move or clear them. Command 74 with 5,
        // 7, 9 ends as 147 with 0, 5, 7, so the values move up by one field and the 9 drops out.
        // Command 96 with 3, 4, 5 keeps the first two and loses the third.
        int newCommand, newInt, newAltInt, newAltInt2;
    } cases[] = {
        // PAUSE in minutes, seconds or milliseconds.
        {109, 30, 120000, 0, 0, 30, 2, 2, 0},
        {109, 30, 3000, 0, 0, 30, 3, 1, 0},
        {109, 30, 1500, 9, 0, 30, 1500, 0, 0},
        {109, 30, 0, 0, 0, 30, 0, 2, 0},
        // 41 becomes HIDE_CURSOR with 1, which the next step inverts.
        {104, 41, 0, 0, 0, 141, 0, 0, 0},
        {104, 104, 5000, 0, 0, 30, 5, 1, 0},
        // The old condition commands; the meaning of Int is inverted at 108.
        {100, 1, 0, 0, 0, 139, 0, 0, 0},
        {100, 4, 0, 0, 0, 140, 1, 0, 0},
        {101, 96, 3, 4, 5, 47, 3, 4, 0},
        {105, 74, 5, 7, 9, 147, 0, 5, 7},
        {105, 102, 5, 7, 9, 71, 5, 7, 1},
        {105, 20, 5, 7, 9, 19, 1, 0, 0},
        {106, 56, 1, 4, 6, 56, 0, 0, 0},
        {106, 112, 1, 2, 3, 112, 1, 2, 0},
        {108, 24, 3, 9, 0, 24, 9, 3, 0},
        {99, 11, 4, 6, 0, 59, 6, 4, 0},
        {121, 123, 1, 0, 0, 123, 3, 0, 0},
        {122, 123, 1, 0, 0, 123, 2, 0, 0},
        {122, 123, 0, 0, 0, 123, 0, 0, 0},
        {123, 103, 1, 3, 0, 103, 4, 0, 0},
        {123, 103, 0, 1, 0, 103, 2, 0, 0},
        {123, 103, 1, 7, 0, 103, 0, 0, 0},
        {123, 103, 2, 0, 0, 103, 1, 0, 0},
        {123, 103, 5, 2, 0, 103, 5, 0, 0},
        {158, 66, 1, 2, 3, 66, 1, 3, 3},
        {159, 66, 1, 2, 3, 66, 1, 2, 3},
    };
    // Neighbouring versions mark the ends of a step. Command 123 with 1 ends as 3 from version 121
    // but as 2 from version 122, because the older file passes one more change. Command 66 has its
    // second number raised from 2 to 3 at version 158 and left alone at 159.
    for (const TCase& c : cases)
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject part = project.Part(c.command, c.intValue, c.altInt, c.altInt2);
        EXPECT_TRUE(project.Migrate());
        // All four numbers are compared as one list, so a failure prints the complete part and
        // shows whether a value was wrong or merely landed in the neighbouring field.
        const std::vector<int> got = {part.GetInt(Fld::ActionPartCommand), part.GetInt(Fld::ActionPartInt),
                                      part.GetInt(Fld::ActionPartAltInt), part.GetInt(Fld::ActionPartAltInt2)};
        const std::vector<int> expected = {c.newCommand, c.newInt, c.newAltInt, c.newAltInt2};
        EXPECT_EQ(got, expected) << "version " << c.version << " command " << c.command << " int " << c.intValue;
    }
}

// The pair 2 and 2 has no counterpart in the new single number, unlike the pairs in the table of
// the previous test (1 and 3 become 4, for example). The step then stores -1 and logs a warning
// that leads the user to the part.
TEST_F(MigrationTest, InvalidCurrentObjectPartsAreReported)
{
    TLogCapture capture;
    OldProject project(123);
    // The part is built by hand below a named scene and a named action because the warning follows
    // the chain of parents upward: it names the action 'Look' and then 'Hall', the record that
    // holds it.
    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Hall");
    TQuorvellanObject action = project.Add(eActions, scene, Fld::SceneActions, "Look");
    TQuorvellanObject part = project.Add(eActionParts, action, Fld::ActionActionParts);
    part.SetValue(Fld::ActionPartCommand, 103, eSendEventNever);
    part.SetValue(Fld::ActionPartInt, 2, eSendEventNever);
    part.SetValue(Fld::ActionPartAltInt, 2, eSendEventNever);
    EXPECT_TRUE(project.Migrate());
    EXPECT_EQ(part.GetInt(Fld::ActionPartInt), -1);
    // The ids are read after the migration and still have to match the message, so the step must
    // report the records as they stay in the database and not replace them with others.
    const wxString expected = wxString::Format(
        "IF_CURRENT_OBJECT action part (id: %d) of action 'Look' (id: %d) contains invalid settings. Action is "
        "stored in 'Hall' (id %d, table: Scene). Please correct this settings.",
        part.GetId().GetObjectId(), action.GetId().GetObjectId(), scene.GetId().GetObjectId());
    EXPECT_TRUE(capture.Has(eLogWarning, expected));
}

// Two changes meet in one text: the old line break takes its new spelling, and blanks and line
// ends behind the last visible character go. "word<br>  \n" becomes "word<br/>", while the blanks
// inside "a <br> b" stay. A text made of nothing but blanks keeps a single one instead of becoming
// empty, so " \n" gives " ", and an empty text stays empty.
TEST_F(MigrationTest, TextsLoseOldLineBreaksAndTrailingBlanks)
{
    struct TCase
    {
        const char *text, *expected;
    } cases[] = {
        {"word<br>  \n", "word<br/>"}, {"   ", " "}, {"x", "x"}, {" \n", " "}, {"a <br> b", "a <br/> b"}, {"", ""},
    };
    OldProject project(99);
    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
    // All six language versions hang below one text record, so the step has to go through the
    // whole list of versions and not just the first entry.
    TQuorvellanObject text = project.Add(eTexts, scene, Fld::SceneName);
    std::vector<TQuorvellanObject> versions;
    for (const TCase& c : cases)
    {
        versions.push_back(project.Add(eTextLanguages, text, Fld::TextAll));
        versions.back().SetValue(Fld::TextLanguageText, c.text, eSendEventNever);
    }
    // The about text is a plain field of the game and not a text record, so the step has to treat
    // it separately. Its last line break stays; it is converted like the one in the middle.
    project.game.GetGame().SetValue(Fld::GameAbout, "by us<br>2026<br>", eSendEventNever);
    project.Migrate();
    for (size_t i = 0; i < versions.size(); ++i)
        EXPECT_EQ(versions[i].GetStr(Fld::TextLanguageText), cases[i].expected) << cases[i].text;
    EXPECT_EQ(project.game.GetGame().GetStr(Fld::GameAbout), "by us<br/>2026<br/>");
}

// The rectangles are matched to the alphabet by position. In "xyza" the letter a is the fourth, so
// the fourth rectangle gives the width 6. Without an a the first rectangle counts, which gives 3
// for "xyz". With no rectangles at all, or with an a whose position lies behind the last rectangle
// as in "xya", the width is 10.
TEST_F(MigrationTest, FontsTakeTheSpaceWidthOfTheirA)
{
    struct TCase
    {
        const char* alphabet;
        std::vector<wxRect> letters;
        int width;
    } cases[] = {
        {"xyza", {{0, 0, 3, 9}, {0, 0, 4, 9}, {0, 0, 5, 9}, {0, 0, 6, 9}}, 6},
        {"xyz", {{0, 0, 3, 9}, {0, 0, 4, 9}}, 3},
        {"abc", {}, 10},
        {"xya", {{0, 0, 3, 9}}, 10},
    };
    OldProject project(99);
    std::vector<TQuorvellanObject> fonts;
    for (const TCase& c : cases)
    {
        fonts.push_back(project.AddToGame(eFonts, Fld::GameFontLinks, c.alphabet));
        fonts.back().SetValue(Fld::FontAlphabet, c.alphabet, eSendEventNever);
        fonts.back().SetValue(Fld::FontLetters, c.letters, eSendEventNever);
    }
    project.Migrate();
    for (size_t i = 0; i < fonts.size(); ++i)
        EXPECT_EQ(fonts[i].GetInt(Fld::FontSpaceWidth), cases[i].width) << cases[i].alphabet;
}

// The new value is 100 minus the old one, so 30 becomes 70 and 0 becomes 100. Old values outside 0
// to 100, here 101 and -5, become -1 instead of a number beyond the range. A version 142 file ends
// at 100 whatever it held: its 30 would otherwise have given 70.
TEST_F(MigrationTest, ShadowVisibilityComesFromTheTranslucency)
{
    struct TCase
    {
        int version, translucency, visibility;
    } cases[] = {{150, 30, 70}, {150, 101, -1}, {150, -5, -1}, {150, 0, 100}, {142, 30, 100}};
    for (const TCase& c : cases)
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject outfit = project.Add(eOutfits, character, Fld::CharacterOutfits, "Coat");
        outfit.SetValue(Fld::OutfitModelShadowTranslucency, c.translucency, eSendEventNever);
        project.Migrate();
        EXPECT_EQ(outfit.GetInt(Fld::OutfitModelShadowVisibility), c.visibility)
            << c.version << " " << c.translucency;
        // These two values do not depend on the row. The time of 30000 comes from step 162, which
        // files of both versions used here still pass.
        EXPECT_EQ(outfit.GetInt(Fld::OutfitModelShadow), 2);
        EXPECT_EQ(outfit.GetInt(Fld::OutfitRandomMaxTime), 30000);
    }
}

// A number outside the known kinds, on either side of the range, is set to 0. The 2 is the
// control: a valid kind must pass through unchanged, so the step may not simply reset the field.
TEST_F(MigrationTest, UnknownActionTextKindFallsBackToNone)
{
    for (int kind : {5, -1, 2})
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(110);
        project.game.GetGame().SetValue(Fld::GameDrawActionText, kind, eSendEventNever);
        project.Migrate();
        EXPECT_EQ(project.game.GetGame().GetInt(Fld::GameDrawActionText), kind == 2 ? 2 : 0) << kind;
    }
}

// The class is given by the place in the character's list: the first interface becomes the main
// interface, the second the inventory, the third goes to the miscellaneous class. Five classes are
// created although three are used here. The interfaces themselves change owner from the character
// to the game, by copying and then removing the old records.
TEST_F(MigrationTest, CharacterInterfacesBecomeGameInterfacesWithClasses)
{
    OldProject project(113);
    TQuorvellanObject game = project.game.GetGame();
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    std::vector<TQuorvellanObject> owned;
    std::vector<TQuorvellanObject> secondButtons;
    for (const char* name : {"Main", "Bag", "Extra"})
    {
        owned.push_back(project.Add(eInterfaces, character, Fld::CharacterInterfaces, name));
        owned.back().SetOrder(static_cast<int>(owned.size()));
        // Both buttons of an interface have the same name, so their order value is what tells them
        // apart. The check on the command part below relies on this: a link moved to the wrong
        // button would not show in the names.
        for (int b = 0; b < 2; ++b)
        {
            TQuorvellanObject button = project.Add(eButtons, owned.back(), Fld::InterfaceButtons, "B");
            button.SetOrder(b);
            if (b == 1)
                secondButtons.push_back(button);
        }
    }
    TQuorvellanObject setCommand = project.Part(45);
    // The part points at the second button of the second interface. After the step it has to name
    // the second button of the second copy, since the old button disappears with its interface.
    setCommand.SetLink(Fld::ActionPartLink, secondButtons[1], false);

    EXPECT_TRUE(project.Migrate());
    TQList classes;
    game.GetLinks(Fld::GameInterfaceClasses, eTypeOrderUnsorted, classes);
    ASSERT_EQ(classes.size(), 5u);
    TQList interfaces;
    game.GetLinks(Fld::GameInterfaces, eTypeOrderUnsorted, interfaces);
    ASSERT_EQ(interfaces.size(), 3u);
    const char* expected[] = {"MainInterface", "Inventory", "Miscellaneous"};
    for (size_t i = 0; i < 3; ++i)
    {
        TQuorvellanObject copy = *interfaces.at(static_cast<int>(i));
        EXPECT_EQ(copy.GetParent(), game);
        EXPECT_EQ(copy.GetLink(Fld::InterfaceInterfaceClass).GetStr(Fld::InterfaceClassName), expected[i]);
        EXPECT_TRUE(owned[i].IsEmpty()) << i;
    }
    // Three is the number of copies alone. If the step left the old interfaces in the database,
    // the list would have six entries.
    EXPECT_EQ(project.game.GetListSize(eInterfaces), 3);
    TQList copyButtons;
    interfaces.at(1)->GetLinks(Fld::InterfaceButtons, eTypeOrderSorted, copyButtons);
    ASSERT_EQ(copyButtons.size(), 2u);
    EXPECT_EQ(setCommand.GetLink(Fld::ActionPartLink), *copyButtons.at(1));
    // The character lists the copies in its old order.
    TQList listed;
    character.GetLinks(Fld::CharacterInterfaces, eTypeOrderUnsorted, listed);
    ASSERT_EQ(listed.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(*listed.at(static_cast<int>(i)), *interfaces.at(static_cast<int>(i))) << i;
}

// A game with a scene but no first character is refused when the data is loaded for playing and
// accepted with eLoadingTypeComplete. The error text and the return value have to agree in both
// cases, so the log is checked for the absence of the message too.
TEST_F(MigrationTest, ScenesWithoutFirstCharacterFailOnlyTheDataLoad)
{
    for (TLoadingTypeEnum type : {eLoadingTypeFromPreload, eLoadingTypeComplete})
    {
        TQuorvellanGame::ResetForTests();
        TLogCapture capture;
        OldProject project(kCurrentDataVersion);
        project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
        const bool complete = type == eLoadingTypeComplete;
        EXPECT_EQ(project.Migrate(type), complete);
        EXPECT_EQ(capture.Has(eLogError, "The game must have one character activated as first character in the "
                                         "game settings"),
                  !complete);
    }
    // Without scenes the first character is not asked for, so an empty project passes even with
    // the stricter loading type.
    TQuorvellanGame::ResetForTests();
    OldProject empty(kCurrentDataVersion);
    EXPECT_TRUE(empty.Migrate(eLoadingTypeFromPreload));
}

// The left animation has no frames of its own and gets those of the right one, marked as mirrored.
// Direction and name are its own and must not be taken over with the frames: 180 and "left" stay.
// An animation whose mirror link names itself keeps its frames as they are and causes one warning.
TEST_F(MigrationTest, MirroredAnimationsTakeTheirMirrorsFramesAndAnimationsMirroringThemselvesStay)
{
    TLogCapture capture;
    OldProject project(kCurrentDataVersion);
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    project.game.GetGame().SetLink(Fld::GameFirstCharacter, character, false);
    TQuorvellanObject outfit = project.Add(eOutfits, character, Fld::CharacterOutfits, "Coat");
    TQuorvellanObject right = project.Add(eAnimations, outfit, Fld::OutfitWalkAnimations, "right");
    right.SetValue(Fld::AnimationDirection, 0, eSendEventNever);
    right.SetValue(Fld::AnimationSprites, std::vector<TSprite>{PictureAt(1, 2)}, eSendEventNever);
    TQuorvellanObject left = project.Add(eAnimations, outfit, Fld::OutfitWalkAnimations, "left");
    left.SetValue(Fld::AnimationDirection, 180, eSendEventNever);
    left.SetLink(Fld::AnimationMirror, right, false);
    TQuorvellanObject self = project.Add(eAnimations, outfit, Fld::OutfitTalkAnimations, "self");
    self.SetValue(Fld::AnimationSprites, std::vector<TSprite>{PictureAt(3, 4)}, eSendEventNever);
    // Following this link without a check would treat the animation as its own source. The frame
    // at (3, 4) must therefore come out once and not mirrored.
    self.SetLink(Fld::AnimationMirror, self, false);

    EXPECT_TRUE(project.Migrate(eLoadingTypeFromPreload));
    std::vector<TSprite> sprites;
    ASSERT_EQ(left.GetSprites(Fld::AnimationSprites, sprites), 1);
    EXPECT_TRUE(sprites[0].IsMirrored());
    EXPECT_EQ(left.GetInt(Fld::AnimationDirection), 180);
    EXPECT_EQ(left.GetName(), TCharHolder("left"));
    ASSERT_EQ(self.GetSprites(Fld::AnimationSprites, sprites), 1);
    EXPECT_FALSE(sprites[0].IsMirrored());
    EXPECT_EQ(capture.Count(eLogWarning, "mirrors itself."), 1);
}

// Each walk direction should end with one standing animation. Direction 2 has one already, which
// is kept and not doubled. Direction 0 gets a new one made from its standing sprite. Directions 4
// and 6 get one that mirrors the standing animation of direction 0 or 2. Together that is four.
// The walk of direction 7 has neither frames nor a mirror and is removed.
TEST_F(MigrationTest, WalkAnimationsGiveStandingAnimations)
{
    OldProject project(110);
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject outfit = project.Add(eOutfits, character, Fld::CharacterOutfits, "Coat");
    TQuorvellanObject kept = project.Add(eAnimations, outfit, Fld::OutfitStandingAnimations, "stand 2");
    kept.SetValue(Fld::AnimationDirection, 2, eSendEventNever);
    // Directions 0 and 2 with standing sprites, 4 and 6 mirroring them, 7
    // without sprites.
    std::vector<TQuorvellanObject> walks;
    for (int direction : {0, 2, 4, 6, 7})
    {
        walks.push_back(project.Add(eAnimations, outfit, Fld::OutfitWalkAnimations, "walk"));
        walks.back().SetValue(Fld::AnimationDirection, direction, eSendEventNever);
        // Directions 0 and 2 receive frames and a standing sprite. The walks of 4 and 6 stay
        // without frames on purpose; their mirror links, set below, are what keeps them from being
        // removed as empty like the one of direction 7.
        if (direction < 4)
        {
            walks.back().SetValue(Fld::AnimationStandingSprite, PictureAt(direction, 1), eSendEventNever);
            walks.back().SetValue(Fld::AnimationSprites, std::vector<TSprite>{PictureAt(0, 0)}, eSendEventNever);
        }
    }
    walks[2].SetLink(Fld::AnimationMirror, walks[0], false);
    walks[3].SetLink(Fld::AnimationMirror, walks[1], false);

    EXPECT_TRUE(project.Migrate());
    TQList standings;
    outfit.GetLinks(Fld::OutfitStandingAnimations, eTypeOrderUnsorted, standings);
    ASSERT_EQ(standings.size(), 4u);
    EXPECT_EQ(*standings.at(0), kept);
    const TQuorvellanObject& fromWalk = *standings.at(1);
    EXPECT_EQ(fromWalk.GetInt(Fld::AnimationDirection), 0);
    EXPECT_EQ(fromWalk.GetInt(Fld::AnimationNumberOfLoops), 0);
    ASSERT_EQ(fromWalk.GetLinksListSize(Fld::AnimationSprites), 1);
    // Each mirrored walk gets a standing animation of its direction that
    // mirrors the standing animation of its mirror's.
    for (int i : {2, 3})
    {
        const TQuorvellanObject& mirrored = *standings.at(i);
        // The index doubles as the direction: entry 2 of the list belongs to direction 4 and entry
        // 3 to direction 6. For direction 6 the mirror has to be the standing animation that
        // existed before, not a fresh one, because its walk mirrors direction 2.
        EXPECT_EQ(mirrored.GetInt(Fld::AnimationDirection), 2 * i) << i;
        EXPECT_EQ(mirrored.GetLink(Fld::AnimationMirror), i == 2 ? fromWalk : kept) << i;
    }
    EXPECT_TRUE(walks[4].IsEmpty());
    EXPECT_EQ(outfit.GetLinksListSize(Fld::OutfitWalkAnimations), 4);
}

// The position of the last sprite moves into an action on the last frame. With two sprites the
// frame index is 1, counted from 0, and the action's first part is command 152 with the
// coordinates 5 and 6 and a 1 behind them. It has to be the first part in sorted order.
TEST_F(MigrationTest, LastSpritePositionBecomesTheFirstPartOfTheLastFrame)
{
    OldProject project(110);
    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
    TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "Door");
    TQuorvellanObject animation = project.Add(eAnimations, object, Fld::ObjectAnimation, "Open");
    animation.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
    animation.SetValue(Fld::AnimationSprites, std::vector<TSprite>{PictureAt(0, 0), PictureAt(5, 6)},
                       eSendEventNever);
    EXPECT_TRUE(project.Migrate());
    TQList frames;
    animation.GetLinks(Fld::AnimationPropertyFrames, eTypeOrderUnsorted, frames);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front()->GetInt(Fld::AnimationFrameIndex), 1);
    TQList parts;
    frames.front()->GetLink(Fld::AnimationFrameAction).GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.front()->GetInt(Fld::ActionPartCommand), 152);
    EXPECT_EQ(parts.front()->GetInt(Fld::ActionPartInt), 5);
    EXPECT_EQ(parts.front()->GetInt(Fld::ActionPartAltInt), 6);
    EXPECT_EQ(parts.front()->GetInt(Fld::ActionPartAltInt2), 1);
}

// The action moves from the field that held it to the linked-action field without being
// duplicated, which the count of one action shows. It loses its name "Old" for the name of its
// dialog line and gets execution type 5.
TEST_F(MigrationTest, DialogPartActionsBecomeLinkedActions)
{
    OldProject project(103);
    TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject dialog = project.Add(eDialogs, character, Fld::CharacterDialogs, "Talk");
    TQuorvellanObject part = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hello");
    TQuorvellanObject action = project.Add(eActions, part, Fld::DialogPartAction, "Old");
    EXPECT_TRUE(project.Migrate());
    EXPECT_TRUE(part.GetLink(Fld::DialogPartAction).IsEmpty());
    TQuorvellanObject linked = part.GetLink(Fld::DialogPartLinkedAction);
    ASSERT_FALSE(linked.IsEmpty());
    // The name is compared with the literal text and not with the line's present name, because
    // step 107 generates new names for dialog lines later in the same migration.
    EXPECT_EQ(linked.GetName(), TCharHolder("Hello"));
    EXPECT_EQ(linked.GetInt(Fld::ActionExecutionType), 5);
    EXPECT_EQ(project.game.GetListSize(eActions), 1);
}

// Savegames pass their own chain of steps through MigrateSaveGame. The rows mark where each change
// ends: centred scrolling is switched on up to version 49, the speaker becomes the owner up to
// 124, and the alignment is reset to 0 up to 154. Version 155 keeps its values and is the control.
TEST_F(MigrationTest, SaveGamesGetWhatTheirVersionDidNotStore)
{
    struct TCase
    {
        int version;
        bool scrollCenter, ownerFromSpeaker, startedByUser;
    } cases[] = {{49, true, true, true}, {50, false, true, true}, {124, false, true, true},
                 {155, false, false, false}};
    for (const TCase& c : cases)
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject game = project.game.GetGame();
        TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject text = project.AddToGame(eActiveTexts, -1);
        // The row of version 155 sets no speaker, so its owner must stay different from the
        // character. The comparison further down expects false there and true in the other rows.
        if (c.version <= 124)
            text.SetLink(Fld::TextSpeaker, character, false);
        text.SetValue(Fld::TextAlignment, 2, eSendEventNever);
        TQuorvellanObject running = project.AddToGame(eActiveAnimations, -1);
        EXPECT_TRUE(project.MigrateSaveGame());
        EXPECT_EQ(game.GetBool(Fld::GameScrollCenterCharacter), c.scrollCenter) << c.version;
        EXPECT_EQ(text.GetLink(Fld::TextOwner) == character, c.ownerFromSpeaker) << c.version;
        EXPECT_EQ(text.GetInt(Fld::TextAlignment), c.version <= 154 ? 0 : 2) << c.version;
        EXPECT_EQ(running.GetBool(Fld::AnimationStartedByUser), c.startedByUser) << c.version;
    }
}

// The other tests migrate a project in memory; this one writes it to disk and reads it back
// through the loader. It therefore also covers the reading of fields that the present version no
// longer uses, and the removal of whatever the game held before the load.
TEST_F(MigrationTest, OldFileReadThroughTheLoaderIsMigrated)
{
    // A version-109 file: PAUSE still counts milliseconds, and animations
    // still carry the order flags that version 111 turned into one field.
    filetest::TempDir folder("qvoldfile");
    const wxFileName file = folder.Name("old.qpf");
    {
        // The inner block ends the life of the writing project before the data is reset. What the
        // second half finds can then come from the file alone.
        OldProject project(109);
        project.Part(30, 120000);
        project.Part(30, 3000);
        TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
        TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "fan");
        TQuorvellanObject animation = project.Add(eAnimations, object, Fld::ObjectAnimations, "spin");
        animation.SetValue(Fld::AnimationRandomOrder, true, eSendEventNever);
        ASSERT_TRUE(WriteProjectOfVersion(project.game, 109, file));
        // The writer refuses a version the migration does not accept, so a test cannot produce
        // such a file by mistake.
        EXPECT_FALSE(WriteProjectOfVersion(project.game, 98, folder.Name("older.qpf")));
    }

    TQuorvellanGame::ResetForTests();
    TQuorvellanGame game;
    // A value of the game held before, in a field version 109 does not
    // have: the load leaves nothing of it.
    game.GetGame().SetValue(Fld::GameCompanyName, wxString("Previous Company"), eSendEventNever);
    ASSERT_TRUE(game.LoadDataGame(file, wxString(), eLoadingTypeComplete, false, nullptr, nullptr));
    EXPECT_EQ(game.GetGame().GetStr(Fld::GameCompanyName), "");
    TQList parts;
    game.GetList(eActionParts, parts, true);
    // The parts come back in the order in which they were written: the first is the 120000 that
    // turns into 2 minutes, the second the 3000 that turns into 3 seconds.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.at(0)->GetInt(Fld::ActionPartInt), 2);
    EXPECT_EQ(parts.at(0)->GetInt(Fld::ActionPartAltInt), 2);
    EXPECT_EQ(parts.at(1)->GetInt(Fld::ActionPartInt), 3);
    EXPECT_EQ(parts.at(1)->GetInt(Fld::ActionPartAltInt), 1);
    TQuorvellanObject animation;
    ASSERT_TRUE(game.GetObjectByName("spin", eAnimations, animation));
    EXPECT_EQ(animation.GetInt(Fld::AnimationReplay), 2);
    // After the load the game counts as current. Saving or checking it again must not run the old
    // steps a second time; a pause converted twice would lose its time.
    EXPECT_EQ(GetGameTypeGroup(eGame)->GetFileVersion(), kCurrentDataVersion);
    // The five classes of step 113, none of the new game's left beside them.
    EXPECT_EQ(game.GetGame().GetLinksListSize(Fld::GameInterfaceClasses), 5);
}

// A row runs twice. With the version of its step the old value has to be replaced, and with the
// next version it has to survive, which catches a step whose limit is off by one in either
// direction. The second run works just for fields that no later step writes; a new step touching
// one of them needs its own row and makes the old one wrong.
TEST_F(MigrationTest, SettingsStepsRunUpToTheirVersion)
{
    // Each row: a value written at its step's version and kept one version
    // later.
    enum TKind
    {
        eGameInt,
        eGameBool,
        eCharacterInt,
        eOutfitInt,
        eOutfitBool
    };
    struct TCase
    {
        int version;
        TKind kind;
        int field;
        // The old value must differ from the new one and from the value a fresh record starts
        // with. Otherwise the second run could not tell a kept value from one that was reset.
        int before;
        int after;
    } cases[] = {
        {114, eCharacterInt, Fld::CharacterTint, 7, -1},
        {117, eGameInt, Fld::GamePictureCacheSize, 5, 40},
        {118, eGameInt, Fld::GameInterfaceComposedFiles, 3, 0},
        {120, eGameInt, Fld::GameGameComposedFiles, 3, 0},
        {133, eGameBool, Fld::GameVideosEncrypted, 0, 1},
        {136, eGameInt, Fld::GameObjectTextOutput, 2, 0},
        {139, eOutfitInt, Fld::OutfitCameraHeight, 5, 0},
        {139, eOutfitInt, Fld::OutfitLightColor, 1, 10066318},
        {141, eOutfitInt, Fld::OutfitModelScaleFactor, 5, 100},
        {141, eOutfitInt, Fld::OutfitModelToonNuances, 9, 3},
        {141, eOutfitBool, Fld::OutfitModelShowOutline, 0, 1},
        {141, eOutfitInt, Fld::OutfitModelOutlineWidth, 1, 20},
        {143, eOutfitInt, Fld::OutfitAmbientLightColor, 1, 8355686},
        {146, eGameInt, Fld::GamePreloadPicThreads, 1, 3},
        {146, eGameInt, Fld::GamePicBufferSize, 1, 40000},
        {162, eOutfitInt, Fld::OutfitRandomMinTime, 1, 10000},
        {162, eOutfitInt, Fld::OutfitRandomMaxTime, 1, 30000},
    };
    for (const TCase& c : cases)
    {
        for (int version : {c.version, c.version + 1})
        {
            TQuorvellanGame::ResetForTests();
            OldProject project(version);
            TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
            TQuorvellanObject outfit = project.Add(eOutfits, character, Fld::CharacterOutfits, "Coat");
            // The kind selects which of the three records holds the field: the character, the game
            // itself or the outfit. The two kinds not named in the condition are both outfit kinds
            // and fall to the last branch.
            TQuorvellanObject record = c.kind == eCharacterInt ? character
                                       : c.kind == eGameInt || c.kind == eGameBool ? project.game.GetGame()
                                                                                    : outfit;
            const bool isBool = c.kind == eGameBool || c.kind == eOutfitBool;
            if (isBool)
                record.SetValue(c.field, c.before != 0, eSendEventNever);
            else
                record.SetValue(c.field, c.before, eSendEventNever);
            EXPECT_TRUE(project.Migrate());
            const int expected = version == c.version ? c.after : c.before;
            // Truth values are read with their own accessor and turned into 0 or 1, so that one
            // comparison serves both sorts of rows.
            const int value = isBool ? static_cast<int>(record.GetBool(c.field)) : record.GetInt(c.field);
            EXPECT_EQ(value, expected) << "field " << c.field << " at version " << version;
        }
    }
}

// Three changes with different limits share one project. The character's destination is reset to
// (-1, -1) for version 148 and kept from 151 on. The particle positions are taken from the old
// decimal fields up to version 151. The two old texture counts are added up, 2 + 5 = 7, for the
// versions 151 to 153, while the rows 148 and 154 keep the 1 already in the new field.
TEST_F(MigrationTest, CharacterDestinationAndParticlePositionsAndTextures)
{
    struct TCase
    {
        int version;
        bool destination, particles, textures;
    } cases[] = {{148, true, true, false}, {151, false, true, true}, {152, false, false, true},
                 {153, false, false, true}, {154, false, false, false}};
    for (const TCase& c : cases)
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject game = project.game.GetGame();
        TQuorvellanObject character = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        character.SetValue(Fld::CharacterActionDestPosition, wxPoint(4, 5), eSendEventNever);
        TQuorvellanObject container = project.AddToGame(eParticleContainers, Fld::GameParticleContainerLinks, "Smoke");
        TQuorvellanObject particle = project.Add(eParticles, container, Fld::ParticleContainerParticles, "puff");
        particle.SetValue(Fld::ParticleXPos, -2.75f, eSendEventNever);
        particle.SetValue(Fld::ParticleYPos, 3.9f, eSendEventNever);
        // The new fields are filled beforehand with 11 and 12, numbers the old fields do not
        // contain. When these come out again, the step has left the particle alone; -2 and 3 mean
        // that it converted -2.75 and 3.9.
        particle.SetValue(Fld::ParticlePosX, 11, eSendEventNever);
        particle.SetValue(Fld::ParticlePosY, 12, eSendEventNever);
        game.SetValue(Fld::GamePreallocatedTextures3Bpt, 2, eSendEventNever);
        game.SetValue(Fld::GamePreallocatedTextures4Bpt, 5, eSendEventNever);
        game.SetValue(Fld::GamePreallocatedTextures, 1, eSendEventNever);

        EXPECT_TRUE(project.Migrate());
        EXPECT_EQ(character.GetPoint(Fld::CharacterActionDestPosition),
                  c.destination ? wxPoint(-1, -1) : wxPoint(4, 5))
            << c.version;
        // Cut toward zero.
        EXPECT_EQ(particle.GetInt(Fld::ParticlePosX), c.particles ? -2 : 11) << c.version;
        EXPECT_EQ(particle.GetInt(Fld::ParticlePosY), c.particles ? 3 : 12) << c.version;
        EXPECT_EQ(game.GetInt(Fld::GamePreallocatedTextures), c.textures ? 7 : 1) << c.version;
    }
}

// A former emitter position that no int holds: the nearest end of the int
// range, and 0 for one that is not a number.
TEST_F(MigrationTest, ParticlePositionsBeyondTheIntRangeAreKeptInside)
{
    // Converting a float to an int is undefined in C++ when the whole number does not fit, so the
    // step has to compare before it converts. The row 2147483648 is one more than the largest int
    // and must become that largest int. The float just below it is 2147483520, which fits and has
    // to stay exact.
    const float inf = std::numeric_limits<float>::infinity();
    struct TCase
    {
        float from;
        int to;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 0},
                 {inf, INT32_MAX},
                 {-inf, INT32_MIN},
                 {1e30f, INT32_MAX},
                 {-1e30f, INT32_MIN},
                 {2147483648.0f, INT32_MAX},
                 {-2147483648.0f, INT32_MIN},
                 {2147483520.0f, 2147483520},
                 {1e-30f, 0},
                 {-0.5f, 0}};
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.from);
        TQuorvellanGame::ResetForTests();
        OldProject project(150);
        TQuorvellanObject container = project.AddToGame(eParticleContainers, Fld::GameParticleContainerLinks, "Smoke");
        TQuorvellanObject particle = project.Add(eParticles, container, Fld::ParticleContainerParticles, "puff");
        particle.SetValue(Fld::ParticleXPos, c.from, eSendEventNever);
        // The second coordinate gets the same number with the opposite sign, so each row tests
        // both ends of the range in one run.
        particle.SetValue(Fld::ParticleYPos, -c.from, eSendEventNever);
        EXPECT_TRUE(project.Migrate());
        EXPECT_EQ(particle.GetInt(Fld::ParticlePosX), c.to);
        // The two ends need their own branches because the int range is not symmetric: the
        // negative of INT32_MIN does not fit into an int. For the remaining rows the plain
        // negative is right, 0 included.
        EXPECT_EQ(particle.GetInt(Fld::ParticlePosY), c.to == INT32_MAX   ? INT32_MIN
                                                      : c.to == INT32_MIN ? INT32_MAX
                                                                          : -c.to);
    }
}

// The same three execution types are given to an item and to an ordinary object. For the item 3
// becomes 20 and 6 becomes 17, while 1 has no immediate counterpart here and stays. The object's
// actions must keep all three numbers, so the step has to look at the owner of an action before it
// changes the type.
TEST_F(MigrationTest, ItemActionsBecomeImmediate)
{
    OldProject project(102);
    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
    TQuorvellanObject item = project.AddToGame(eObjects, Fld::GameItems, "key");
    // The mark has to be set explicitly; the test does not rely on the game's item list alone to
    // make the object an item.
    item.SetValue(Fld::ObjectIsItem, true, eSendEventNever);
    TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "door");
    std::vector<TQuorvellanObject> actions;
    for (const TQuorvellanObject& owner : {item, object})
    {
        for (int type : {3, 6, 1})
        {
            actions.push_back(project.Add(eActions, owner, Fld::ObjectActions));
            actions.back().SetValue(Fld::ActionExecutionType, type, eSendEventNever);
        }
    }
    project.game.GetGame().SetLink(Fld::GameFirstCharacter,
                                   project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero"), false);
    EXPECT_TRUE(project.Migrate());
    const int expected[] = {20, 17, 1, 3, 6, 1};
    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_EQ(actions[i].GetInt(Fld::ActionExecutionType), expected[i]) << i;
}

// The font is taken by order value and not by the sequence in which the interfaces were created or
// linked. The one named "second" is added and linked first but has order 2, so "small", the font
// of the interface with order 1, must win.
TEST_F(MigrationTest, Step106TakesTheFirstInterfacesFontAndCursorPauses)
{
    OldProject project(106);
    TQuorvellanObject game = project.game.GetGame();
    TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    game.SetLink(Fld::GameFirstCharacter, hero, false);
    TQuorvellanObject big = project.AddToGame(eFonts, Fld::GameFontLinks, "big");
    TQuorvellanObject small = project.AddToGame(eFonts, Fld::GameFontLinks, "small");
    // Interfaces of the game listed by the character (not copied by step
    // 113): the first by order value lends its font.
    TQuorvellanObject second = project.AddToGame(eInterfaces, Fld::GameInterfaces, "second");
    TQuorvellanObject first = project.AddToGame(eInterfaces, Fld::GameInterfaces, "first");
    second.SetOrder(2);
    first.SetOrder(1);
    second.SetLink(Fld::InterfaceActionTextFont, big, false);
    first.SetLink(Fld::InterfaceActionTextFont, small, false);
    hero.SetLink(Fld::CharacterInterfaces, second, false);
    hero.SetLink(Fld::CharacterInterfaces, first, false);
    TQuorvellanObject cursor = project.AddToGame(eCursors, Fld::GameCursors, "hand");
    TQuorvellanObject active = project.Add(eAnimations, cursor, Fld::CursorActiveAnimation, "on");
    TQuorvellanObject inactive = project.Add(eAnimations, cursor, Fld::CursorInactiveAnimation, "off");

    EXPECT_TRUE(project.Migrate());
    EXPECT_EQ(game.GetLink(Fld::GameActionTextFont), small);
    // Both animations of a cursor are switched to a pause of their own, the active and the
    // inactive one, although the test sets nothing on them.
    EXPECT_TRUE(active.GetBool(Fld::AnimationUseIndividualPause));
    EXPECT_TRUE(inactive.GetBool(Fld::AnimationUseIndividualPause));
}

// A dialog line loses its stored name for one generated from its text, and the dialog nested in
// that line takes the same name. The dialog on top belongs to the character and not to a line, so
// it keeps "talk". Lines therefore have to be named before the dialogs below them.
TEST_F(MigrationTest, Step107NamesDialogPartsAndTheDialogsTheyHold)
{
    OldProject project(107);
    TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject dialog = project.Add(eDialogs, hero, Fld::CharacterDialogs, "talk");
    TQuorvellanObject part = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "old name");
    TQuorvellanObject line = project.Add(eTexts, part, Fld::DialogPartText, "line");
    TQuorvellanObject language = project.AddToGame(eLanguages, Fld::GameLanguages, "English");
    TQuorvellanObject version = project.Add(eTextLanguages, line, Fld::TextAll);
    // The text version is tied to a language so that the name can be built from a text in a
    // language of the game.
    version.SetLink(Fld::TextLanguageLanguage, language, false);
    version.SetValue(Fld::TextLanguageText, "Who goes there?", eSendEventNever);
    TQuorvellanObject next = project.Add(eDialogs, part, Fld::DialogPartNextDialog, "nested");
    project.game.GetGame().SetLink(Fld::GameFirstCharacter, hero, false);

    EXPECT_TRUE(project.Migrate());
    // This check makes sure the name was replaced at all. The comparison on the next line would
    // also succeed if the generated name happened to equal the stored one.
    EXPECT_NE(part.GetName(), TCharHolder("old name"));
    EXPECT_EQ(wxString(part.GetName()), TTDialogPart(part).GenerateName());
    EXPECT_EQ(next.GetName(), part.GetName());
    EXPECT_EQ(dialog.GetName(), TCharHolder("talk"));
}

// One file of version 111 passes five independent clean-ups. For the replay mode the random flag
// outweighs the opposite direction: both set give 2, the direction alone 1, none 0. The centre (7,
// 8) is cleared on the object's animations and kept on the outfit's.
TEST_F(MigrationTest, AnimationAndPointCleanUps)
{
    // 111: the replay mode from the old flags; 112: centres outside outfits
    // and cursors; 126: relations to points only, each once; 130: temporary
    // mirrors removed; 134: frames beyond the sprites removed.
    OldProject project(111);
    TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
    TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "fan");
    TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    project.game.GetGame().SetLink(Fld::GameFirstCharacter, hero, false);
    TQuorvellanObject outfit = project.Add(eOutfits, hero, Fld::CharacterOutfits, "Coat");
    struct TAnimation
    {
        const char* name;
        bool onObject, random, opposite;
        int replay;
        wxPoint center;
    } animations[] = {
        {"random", true, true, true, 2, wxPoint(0, 0)},
        {"reverse", true, false, true, 1, wxPoint(0, 0)},
        {"plain", false, false, false, 0, wxPoint(7, 8)},
    };
    std::vector<TQuorvellanObject> made;
    for (const TAnimation& a : animations)
    {
        made.push_back(a.onObject ? project.Add(eAnimations, object, Fld::ObjectAnimations, a.name)
                                  : project.Add(eAnimations, outfit, Fld::OutfitCharacterAnimations, a.name));
        made.back().SetValue(Fld::AnimationRandomOrder, a.random, eSendEventNever);
        made.back().SetValue(Fld::AnimationOppositeDirection, a.opposite, eSendEventNever);
        made.back().SetValue(Fld::AnimationCenter, wxPoint(7, 8), eSendEventNever);
    }
    // The name alone marks this record as left over. It has no frames and no mirror link, and the
    // expectation further down is that it disappears from the object's list.
    TQuorvellanObject temporary =
        project.Add(eAnimations, object, Fld::ObjectAnimations, "<TempMirroredAnimation>");
    TQuorvellanObject framed = project.Add(eAnimations, object, Fld::ObjectAnimations, "framed");
    framed.SetValue(Fld::AnimationSprites, std::vector<TSprite>{PictureAt(0, 0), PictureAt(1, 1)}, eSendEventNever);
    std::vector<TQuorvellanObject> frames;
    // With two sprites the valid frame indexes are 0 and 1. The entries with -1 and 2 lie just
    // outside on either side and have to go.
    for (int index : {-1, 0, 1, 2})
    {
        frames.push_back(project.Add(eAnimationFrames, framed, Fld::AnimationPropertyFrames));
        frames.back().SetValue(Fld::AnimationFrameIndex, index, eSendEventNever);
    }
    TQuorvellanObject ways = project.Add(eWaySystems, scene, Fld::SceneWaySystems, "ways");
    TQuorvellanObject a = project.Add(ePoints, ways, Fld::WaySystemPoints, "a");
    TQuorvellanObject b = project.Add(ePoints, ways, Fld::WaySystemPoints, "b");
    // The list contains a repetition, a record that is not a point, and the point itself.
    // Afterwards b and a remain in their first order; a relation of a point to itself is not
    // filtered out.
    for (const TQuorvellanObject& target : {b, b, object, a})
        a.SetLink(Fld::PointRelations, target, false);

    EXPECT_TRUE(project.Migrate());
    for (size_t i = 0; i < made.size(); ++i)
    {
        EXPECT_EQ(made[i].GetInt(Fld::AnimationReplay), animations[i].replay) << animations[i].name;
        EXPECT_EQ(made[i].GetPoint(Fld::AnimationCenter), animations[i].center) << animations[i].name;
    }
    EXPECT_TRUE(temporary.IsEmpty());
    const bool kept[] = {false, true, true, false};
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].IsEmpty(), !kept[i]) << i;
    TQList relations;
    a.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_EQ(*relations.at(0), b);
    EXPECT_EQ(*relations.at(1), a);
}

// Two limits are tested with three versions. Up to 160 the walk curve is filled anew with a
// hundred values of 0.5, and the point markers are 1 at both ends and 0 at the neighbours checked.
// The stored single 0.25 is replaced, not extended. The video command's number rises from 2 to 3
// in version 158 alone.
TEST_F(MigrationTest, WalkCycleAndVideoSteps)
{
    for (int version : {158, 160, 161})
    {
        TQuorvellanGame::ResetForTests();
        OldProject project(version);
        TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject outfit = project.Add(eOutfits, hero, Fld::CharacterOutfits, "Coat");
        outfit.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>{0.25f}, eSendEventNever);
        TQuorvellanObject video = project.Part(66, 0, 2);
        EXPECT_TRUE(project.Migrate());
        std::vector<float> curve;
        std::vector<int> points;
        outfit.GetFloats(Fld::OutfitWalkCycleCurve, curve);
        outfit.GetInts(Fld::OutfitWalkCyclePoints, points);
        if (version <= 160)
        {
            ASSERT_EQ(curve.size(), 100u);
            EXPECT_EQ(curve.front(), 0.5f);
            EXPECT_EQ(curve.back(), 0.5f);
            ASSERT_EQ(points.size(), 100u);
            EXPECT_EQ(points[0], 1);
            EXPECT_EQ(points[1], 0);
            EXPECT_EQ(points[98], 0);
            EXPECT_EQ(points[99], 1);
        }
        else
        {
            EXPECT_EQ(curve, std::vector<float>{0.25f});
        }
        EXPECT_EQ(video.GetInt(Fld::ActionPartAltInt), version <= 158 ? 3 : 2) << version;
    }
}

// The four versions share one set-up, so each check names the version up to which its step
// applies. The direction flag is copied through the saved-object link up to 41, and the frame
// count 9 is cleared in the same step. The text output falls back to 0 up to version 58 and stays
// 2 at 59.
TEST_F(MigrationTest, OldSaveGameStepsWriteOnlyFieldsTheSchemaHolds)
{
    // Running animations of version 41 take the opposite-direction flag of
    // their animation and a frame count of 0. The alpha and brightness
    // fields of version 46 exist in no savegame that old nor in the current
    // one: nothing is written and no field warning logged. The text output
    // of version 58 is reset.
    for (int version : {41, 46, 58, 59})
    {
        TQuorvellanGame::ResetForTests();
        TLogCapture capture;
        OldProject project(version);
        TQuorvellanObject game = project.game.GetGame();
        TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
        TQuorvellanObject object = project.Add(eObjects, scene, Fld::SceneObjects, "fan");
        TQuorvellanObject animation = project.Add(eAnimations, object, Fld::ObjectAnimations, "spin");
        animation.SetValue(Fld::AnimationOppositeDirection, true, eSendEventNever);
        TQuorvellanObject running = project.AddToGame(eActiveAnimations, -1);
        running.SetLink(Fld::AnimationSavedObject, animation, false);
        running.SetValue(Fld::FrameCount, 9, eSendEventNever);
        game.SetValue(Fld::GameTextOutput, 2, eSendEventNever);
        // The log is emptied after the set-up. A warning found later can then come from the
        // migration itself and not from the field writes of the test.
        capture.Clear();
        EXPECT_TRUE(project.MigrateSaveGame());
        EXPECT_EQ(running.GetBool(Fld::PlayOppositeDirection), version <= 41) << version;
        EXPECT_EQ(running.GetInt(Fld::FrameCount), version <= 41 ? 0 : 9) << version;
        EXPECT_EQ(game.GetInt(Fld::GameTextOutput), version <= 58 ? 0 : 2) << version;
        EXPECT_FALSE(capture.Has(eLogWarning, "Tried to access invalid field")) << version;
    }
}

namespace
{
// The player runs without the index of plain links: a record's removal
// leaves the links to it where they are. On for the life of the guard.
class PlayerMode
{
public:
    // The old mode is read in the initializer list, which runs before the body switches the mode;
    // read afterwards, the new value would be restored. The guard has to be created before the
    // project, so that the records are built and linked in the mode under test.
    explicit PlayerMode(bool on) : m_before(TQuorvellan::GetQorPlayerMode()) { TQuorvellan::SetQorPlayerMode(on); }
    ~PlayerMode() { TQuorvellan::SetQorPlayerMode(m_before); }
    // A copy would restore the mode a second time at the end of its own life, possibly in the
    // middle of a test that has set it anew.
    PlayerMode(const PlayerMode&) = delete;
    PlayerMode& operator=(const PlayerMode&) = delete;

private:
    bool m_before;
};

// Copies the handles out by value, since the list they come from ends with this function. The
// order is that of the records' order values, so a test can address a button by the number it was
// given with SetOrder.
std::vector<TQuorvellanObject> Sorted(const TQuorvellanObject& record, int field)
{
    TQList list;
    record.GetLinks(field, eTypeOrderSorted, list);
    std::vector<TQuorvellanObject> out;
    for (TQuorvellanObject* entry : list)
        out.push_back(*entry);
    return out;
}
} // namespace

// The copy has to happen in two passes in effect: a link can only be redirected once the record it
// names has its counterpart, and the old records may go only after all links have moved. In the
// player's mode a forgotten link would keep the number of a removed record; in the editor's mode
// it would be empty.
TEST_F(MigrationTest, Step113MovesEveryLinkIntoTheCopiedInterface)
{
    // Links from anywhere to an interface a character owns, to its buttons,
    // to what its buttons hold and to its conditions: each must name the
    // matching record of the game's copy afterwards, in the editor's
    // database and in the player's (which keeps no link index).
    for (bool player : {false, true})
    {
        SCOPED_TRACE(player ? "player" : "editor");
        TQuorvellanGame::ResetForTests();
        // The mode is set after the reset and before the first record, because the link index is
        // kept, or not, from the moment links are made.
        PlayerMode mode(player);
        OldProject project(113);
        TQuorvellanObject game = project.game.GetGame();
        TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject bar = project.Add(eInterfaces, hero, Fld::CharacterInterfaces, "Verb bar");
        TQuorvellanObject walk = project.Add(eButtons, bar, Fld::InterfaceButtons, "Walk");
        walk.SetOrder(0);
        TQuorvellanObject look = project.Add(eButtons, bar, Fld::InterfaceButtons, "Look");
        look.SetOrder(1);
        TQuorvellanObject glow = project.Add(eAnimations, look, Fld::ButtonAnimations, "glow");
        // The button holds the animation and also names it through a second, plain link. Both must
        // lead to the same copy afterwards. The condition below and the group of the other button
        // are the same kind of link inside the interface.
        look.SetLink(Fld::ButtonAnimation, glow, false);
        TQuorvellanObject seen = project.Add(eConditions, bar, Fld::InterfaceConditions, "Seen");
        look.SetLink(Fld::ButtonCondition, seen, false);
        walk.SetLink(Fld::ButtonGroup, look, false);

        // From here on the links come from outside the interface: a comment set, a condition, a
        // dialog line and two action parts. None of these records is copied, so each keeps its
        // identity and has just its link changed.
        TQuorvellanObject remarks = project.Add(eCommentSets, hero, Fld::CharacterCommentSets, "Remarks");
        TQuorvellanObject entry = project.Add(eCommentSetEntries, remarks, Fld::CommentSetEntries);
        entry.SetLink(Fld::CommentSetEntryCommand, look, false);
        TQuorvellanObject both = project.Add(eConditions, hero, Fld::CharacterConditions, "Both");
        both.SetLink(Fld::ConditionCondition1, seen, false);
        TQuorvellanObject dialog = project.Add(eDialogs, hero, Fld::CharacterDialogs, "Talk");
        TQuorvellanObject line = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hello");
        line.SetLink(Fld::DialogPartCondition, seen, false);
        TQuorvellanObject showGlow = project.Part(19, 0, 1);
        showGlow.SetLink(Fld::ActionPartLink, glow, false);
        TQuorvellanObject setLook = project.Part(45);
        setLook.SetLink(Fld::ActionPartLink, look, false);

        EXPECT_TRUE(project.Migrate());
        const std::vector<TQuorvellanObject> interfaces = Sorted(game, Fld::GameInterfaces);
        ASSERT_EQ(interfaces.size(), 1u);
        const TQuorvellanObject copy = interfaces[0];
        const std::vector<TQuorvellanObject> buttons = Sorted(copy, Fld::InterfaceButtons);
        ASSERT_EQ(buttons.size(), 2u);
        const std::vector<TQuorvellanObject> animations = Sorted(buttons[1], Fld::ButtonAnimations);
        ASSERT_EQ(animations.size(), 1u);
        const std::vector<TQuorvellanObject> conditions = Sorted(copy, Fld::InterfaceConditions);
        ASSERT_EQ(conditions.size(), 1u);
        EXPECT_EQ(buttons[1].GetName(), TCharHolder("Look"));

        EXPECT_EQ(entry.GetLink(Fld::CommentSetEntryCommand), buttons[1]);
        EXPECT_EQ(both.GetLink(Fld::ConditionCondition1), conditions[0]);
        EXPECT_EQ(line.GetLink(Fld::DialogPartCondition), conditions[0]);
        EXPECT_EQ(showGlow.GetLink(Fld::ActionPartLink), animations[0]);
        EXPECT_EQ(setLook.GetLink(Fld::ActionPartLink), buttons[1]);
        // The copy's own links name its own records.
        EXPECT_EQ(buttons[1].GetLink(Fld::ButtonAnimation), animations[0]);
        EXPECT_EQ(buttons[1].GetLink(Fld::ButtonCondition), conditions[0]);
        // The first button's group named the second button. In the copy it must name the copied
        // second button and contain it once; a second entry would mean that the old link was kept
        // beside the new one.
        const std::vector<TQuorvellanObject> group = Sorted(buttons[0], Fld::ButtonGroup);
        ASSERT_EQ(group.size(), 1u);
        EXPECT_EQ(group[0], buttons[1]);
        // The old records are gone.
        EXPECT_EQ(project.game.GetListSize(eInterfaces), 1);
        EXPECT_EQ(project.game.GetListSize(eButtons), 2);
        EXPECT_EQ(project.game.GetListSize(eAnimations), 1);
        // Two conditions remain: the copied "Seen" and "Both", which belongs to the character and
        // was not part of the interface.
        EXPECT_EQ(project.game.GetListSize(eConditions), 2);
        const std::vector<TQuorvellanObject> listed = Sorted(hero, Fld::CharacterInterfaces);
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0], copy);
    }
}

// The step has to remember which interface it has already copied. If it made a copy for each of
// the twenty listings, ten buttons would grow to two hundred, and the links could name a different
// copy depending on the listing.
TEST_F(MigrationTest, Step113CopiesAnInterfaceOnceHoweverOftenItIsListed)
{
    // One owned interface listed many times by its owner and once more by
    // another character: one copy, which every listing names.
    constexpr int kButtons = 10;
    constexpr int kListings = 20;
    OldProject project(113);
    TQuorvellanObject game = project.game.GetGame();
    TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject guide = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Guide");
    TQuorvellanObject bar = project.Add(eInterfaces, hero, Fld::CharacterInterfaces, "Bar");
    for (int b = 0; b < kButtons; ++b)
        project.Add(eButtons, bar, Fld::InterfaceButtons, "B").SetOrder(b);
    // The loop starts at 1 because adding the interface has already made the first listing.
    // Nineteen more make the twenty that the assertion below confirms. These are further holding
    // links, made directly on the data group, whereas the second character gets a plain link.
    for (int i = 1; i < kListings; ++i)
        hero.GetDataGroup()->SetParentLink(Fld::CharacterInterfaces, bar.GetId(), false);
    guide.SetLink(Fld::CharacterInterfaces, bar, false);
    ASSERT_EQ(hero.GetLinksListSize(Fld::CharacterInterfaces), kListings);

    EXPECT_TRUE(project.Migrate());
    EXPECT_EQ(project.game.GetListSize(eInterfaces), 1);
    EXPECT_EQ(project.game.GetListSize(eButtons), kButtons);
    const std::vector<TQuorvellanObject> interfaces = Sorted(game, Fld::GameInterfaces);
    ASSERT_EQ(interfaces.size(), 1u);
    for (const TQuorvellanObject& character : {hero, guide})
    {
        const std::vector<TQuorvellanObject> listed = Sorted(character, Fld::CharacterInterfaces);
        // The number of entries left is not fixed by this test. It asks for at least one per
        // character and that no entry names anything but the single copy.
        ASSERT_FALSE(listed.empty()) << character.GetName().c_str();
        for (const TQuorvellanObject& entry : listed)
            EXPECT_EQ(entry, interfaces[0]) << character.GetName().c_str();
    }
}

// Moving instead of copying matters because other records find the action by its number. The test
// runs the three situations of a second line in both database modes and compares number, parent
// and parts of the action afterwards.
TEST_F(MigrationTest, Step103MovesDialogLineActionsKeepingTheirNumbers)
{
    // A line's own action changes field and keeps its number: CALL_ACTION
    // parts (command 15 before version 105) and a second line that points
    // at it still find it. Only a second line that also claims to hold it
    // gets a copy of its own.
    enum TSecond
    {
        eNone,
        ePointsAtIt,
        eHoldsItToo
    };
    for (TSecond second : {eNone, ePointsAtIt, eHoldsItToo})
    {
        SCOPED_TRACE(second);
        for (bool player : {false, true})
        {
            SCOPED_TRACE(player ? "player" : "editor");
            TQuorvellanGame::ResetForTests();
            PlayerMode mode(player);
            OldProject project(99);
            TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
            TQuorvellanObject dialog = project.Add(eDialogs, hero, Fld::CharacterDialogs, "Talk");
            TQuorvellanObject first = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hello");
            TQuorvellanObject action = project.Add(eActions, first, Fld::DialogPartAction, "Greet");
            // The action gets one part so that its contents can be followed. The count of one
            // further down shows that the part came along with the move, and in the third
            // situation that the copy has a part as well.
            project.Add(eActionParts, action, Fld::ActionActionParts)
                .SetValue(Fld::ActionPartCommand, 23, eSendEventNever);
            const TId number = action.GetId();
            TQuorvellanObject other = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hi again");
            if (second == ePointsAtIt)
                other.SetLink(Fld::DialogPartAction, action, false);
            else if (second == eHoldsItToo)
                other.GetDataGroup()->SetParentLink(Fld::DialogPartAction, action.GetId(), false);
            TQuorvellanObject call = project.Part(15);
            call.SetLink(Fld::ActionPartLink, action, false);
            // Counted before the migration, since the helper that creates the calling part may add
            // an action of its own. The checks compare with this number and not with a fixed one.
            const int actionsBefore = project.game.GetListSize(eActions);

            EXPECT_TRUE(project.Migrate());
            ASSERT_FALSE(action.IsEmpty());
            EXPECT_EQ(action.GetId(), number);
            EXPECT_EQ(call.GetInt(Fld::ActionPartCommand), 148);
            EXPECT_EQ(call.GetLink(Fld::ActionPartLink), action);
            EXPECT_TRUE(first.GetLink(Fld::DialogPartAction).IsEmpty());
            EXPECT_EQ(first.GetLink(Fld::DialogPartLinkedAction), action);
            // The first line remains the parent, also when the second one claimed the action too.
            // The copy goes to the later line.
            EXPECT_EQ(action.GetParent(), first);
            EXPECT_EQ(action.GetInt(Fld::ActionExecutionType), 5);
            EXPECT_EQ(action.GetLinksListSize(Fld::ActionActionParts), 1);
            TQuorvellanObject otherAction = other.GetLink(Fld::DialogPartLinkedAction);
            EXPECT_TRUE(other.GetLink(Fld::DialogPartAction).IsEmpty());
            switch (second)
            {
            case eNone:
                EXPECT_TRUE(otherAction.IsEmpty());
                EXPECT_EQ(project.game.GetListSize(eActions), actionsBefore);
                break;
            case ePointsAtIt:
                EXPECT_EQ(otherAction, action);
                EXPECT_EQ(project.game.GetListSize(eActions), actionsBefore);
                break;
            // The second line's copy must be complete: its own parent, its one part and execution
            // type 5 like the original. The total rises by exactly one.
            case eHoldsItToo:
                ASSERT_FALSE(otherAction.IsEmpty());
                EXPECT_NE(otherAction, action);
                EXPECT_EQ(otherAction.GetParent(), other);
                EXPECT_EQ(otherAction.GetLinksListSize(Fld::ActionActionParts), 1);
                EXPECT_EQ(otherAction.GetInt(Fld::ActionExecutionType), 5);
                EXPECT_EQ(project.game.GetListSize(eActions), actionsBefore + 1);
                break;
            }
        }
    }
}

// The order of the field moves matters. ButtonType holds the command type first and the kind
// afterwards, so its old value must be saved to the new field before it is overwritten. With 3 and
// 5 the result is 3 and 5; done the other way round, both fields would read 5. The dialog
// condition is turned around: true becomes a negation of false.
TEST_F(MigrationTest, Version99ButtonsAndDialogConditionsTakeTheirNewFields)
{
    // Version 99 kept the command type in ButtonType, the button's kind in
    // ButtonAction, and a dialog line's condition value where 100 keeps its
    // negation; a version-100 file has the new fields already.
    struct TCase
    {
        int version;
        int oldType, oldAction;
        // In the version 100 row these two values and the old action are not written to any
        // record. They stand there so that the rows have the same shape; what counts for it are
        // the values set in the other branch.
        bool ownCharacter, conditionValue;
        int commandType, type;
        bool currentCharacter, negate;
    } cases[] = {
        {99, 3, 5, true, true, 3, 5, true, false},
        {99, 1, 0, false, false, 1, 0, false, true},
        {100, 3, 5, true, true, 7, 3, false, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.version);
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject bar = project.AddToGame(eInterfaces, Fld::GameInterfaces, "Bar");
        TQuorvellanObject button = project.Add(eButtons, bar, Fld::InterfaceButtons, "Look");
        button.SetValue(Fld::ButtonType, c.oldType, eSendEventNever);
        TQuorvellanObject dialog = project.Add(eDialogs, hero, Fld::CharacterDialogs, "Talk");
        TQuorvellanObject line = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hello");
        if (c.version == 99)
        {
            button.SetValue(Fld::ButtonAction, c.oldAction, eSendEventNever);
            button.SetValue(Fld::ButtonUseOnOwnCharacter, c.ownCharacter, eSendEventNever);
            line.SetValue(Fld::DialogPartConditionValue, c.conditionValue, eSendEventNever);
        }
        else
        {
            // The 7 is unlike both old numbers. If the version 99 step also ran for this file, it
            // would be replaced by the 3 from ButtonType.
            button.SetValue(Fld::ButtonCommandType, 7, eSendEventNever);
            line.SetValue(Fld::DialogPartConditionNegate, true, eSendEventNever);
        }
        EXPECT_TRUE(project.Migrate());
        EXPECT_EQ(button.GetInt(Fld::ButtonCommandType), c.commandType);
        EXPECT_EQ(button.GetInt(Fld::ButtonType), c.type);
        EXPECT_EQ(button.GetBool(Fld::ButtonUseOnCurrentCharacter), c.currentCharacter);
        EXPECT_EQ(line.GetBool(Fld::DialogPartConditionNegate), c.negate);
    }
}

// The links are exchanged for five commands, and for command 80 the second link moves to the first
// place and leaves its own empty. Command 23 shows that other commands are left alone, and the
// rows with version 100 show that nothing is exchanged twice.
TEST_F(MigrationTest, Version99PartsExchangeTheirLinks)
{
    // Commands whose two links changed places at version 100 (97 and 119
    // are renumbered later, which leaves the links as they are now), and
    // the one whose second link became its first.
    struct TCase
    {
        int version, command;
        bool swapped, movedUp;
    } cases[] = {
        {99, 31, true, false},   {99, 50, true, false},   {99, 81, true, false},  {99, 97, true, false},
        {99, 119, true, false},  {99, 80, false, true},   {99, 23, false, false}, {100, 31, false, false},
        {100, 80, false, false},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.command);
        TQuorvellanGame::ResetForTests();
        OldProject project(c.version);
        TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
        TQuorvellanObject first = project.Add(eObjects, scene, Fld::SceneObjects, "first");
        TQuorvellanObject second = project.Add(eObjects, scene, Fld::SceneObjects, "second");
        TQuorvellanObject part = project.Part(c.command);
        // The two links name different objects, so an exchange, a move and no change can be told
        // apart by comparing with the two handles.
        part.SetLink(Fld::ActionPartLink, first, false);
        part.SetLink(Fld::ActionPartAltLink, second, false);
        EXPECT_TRUE(project.Migrate());
        const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
        const TQuorvellanObject altLink = part.GetLink(Fld::ActionPartAltLink);
        if (c.swapped)
        {
            EXPECT_EQ(link, second);
            EXPECT_EQ(altLink, first);
        }
        else if (c.movedUp)
        {
            EXPECT_EQ(link, second);
            EXPECT_TRUE(altLink.IsEmpty());
        }
        else
        {
            EXPECT_EQ(link, first);
            EXPECT_EQ(altLink, second);
        }
    }
}

// The hot spot was one value of the cursor and becomes the centre of both of its animations,
// replacing the (1, 1) set here. The number of loops goes from 4 to 0 in the same step. In a
// version 100 file the centre (1, 1) survives step 112 too, because that one spares the animations
// of cursors.
TEST_F(MigrationTest, Version99CursorHotSpotsBecomeTheirAnimationsCenters)
{
    for (int version : {99, 100})
    {
        SCOPED_TRACE(version);
        TQuorvellanGame::ResetForTests();
        OldProject project(version);
        TQuorvellanObject cursor = project.AddToGame(eCursors, Fld::GameCursors, "Pointer");
        TQuorvellanObject active = project.Add(eAnimations, cursor, Fld::CursorActiveAnimation, "hand");
        TQuorvellanObject inactive = project.Add(eAnimations, cursor, Fld::CursorInactiveAnimation, "arrow");
        for (TQuorvellanObject* animation : {&active, &inactive})
        {
            animation->SetValue(Fld::AnimationCenter, wxPoint(1, 1), eSendEventNever);
            animation->SetValue(Fld::AnimationNumberOfLoops, 4, eSendEventNever);
        }
        if (version == 99)
            cursor.SetValue(Fld::CursorHotspot, wxPoint(5, 7), eSendEventNever);
        EXPECT_TRUE(project.Migrate());
        for (const TQuorvellanObject& animation : {active, inactive})
        {
            EXPECT_EQ(animation.GetPoint(Fld::AnimationCenter), version == 99 ? wxPoint(5, 7) : wxPoint(1, 1));
            EXPECT_EQ(animation.GetInt(Fld::AnimationNumberOfLoops), version == 99 ? 0 : 4);
            // Expected for both versions, since the step that switches this on belongs to version
            // 106 and both files pass it.
            EXPECT_TRUE(animation.GetBool(Fld::AnimationUseIndividualPause));
        }
    }
}

// Copied are the first 999 buttons, B0 to B998, and the fourth button from the end, B999, is the
// first one left out. The result is deliberately mixed: links to copied records move, links below
// the limit keep their old target, and those old records therefore may not be removed.
TEST_F(MigrationTest, Step113KeepsLinksIntoRecordsNestedBelowTheCopyDepth)
{
    // File data can nest parent links deeper than any game: here a chain of
    // buttons, each held in the previous one's group, below a character's
    // interface. The copy stops 1000 levels down and says so; a link to a
    // record it reached names the copy, a link to one below it still names
    // the old record, which stays (nothing points at a missing record).
    constexpr int kDepthLimit = 1000;
    // Three more than the limit makes the chain reach B1002, so that four buttons lie beyond the
    // copy and the test can look at both the first and the last of them.
    constexpr int kChain = kDepthLimit + 3;
    TLogCapture capture;
    OldProject project(113);
    TQuorvellanObject game = project.game.GetGame();
    TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
    TQuorvellanObject bar = project.Add(eInterfaces, hero, Fld::CharacterInterfaces, "Bar");
    // chain[k] lies k + 1 levels below the interface.
    std::vector<TQuorvellanObject> chain;
    chain.push_back(project.Add(eButtons, bar, Fld::InterfaceButtons, "B0"));
    for (int k = 1; k < kChain; ++k)
        chain.push_back(
            project.Add(eButtons, chain.back(), Fld::ButtonGroup, ("B" + std::to_string(k)).c_str()));
    TQuorvellanObject remarks = project.Add(eCommentSets, hero, Fld::CharacterCommentSets, "Remarks");
    // Links to the deepest record copied, the first one not copied, and
    // the last of the chain.
    const int targets[] = {kDepthLimit - 2, kDepthLimit - 1, kChain - 1};
    std::vector<TQuorvellanObject> entries;
    for (int k : targets)
    {
        entries.push_back(project.Add(eCommentSetEntries, remarks, Fld::CommentSetEntries));
        entries.back().SetLink(Fld::CommentSetEntryCommand, chain[static_cast<size_t>(k)], false);
    }

    const std::string warning = "The interface 'Bar' (id: " + std::to_string(bar.GetId().GetObjectId()) +
                                ") of the character 'Hero' holds records nested more than 1000 levels deep";
    EXPECT_TRUE(project.Migrate());
    EXPECT_TRUE(capture.Has(eLogWarning, warning));
    const std::vector<TQuorvellanObject> interfaces = Sorted(game, Fld::GameInterfaces);
    ASSERT_EQ(interfaces.size(), 1u);
    // The copy's chain, level by level.
    std::vector<TQuorvellanObject> copied = Sorted(interfaces[0], Fld::InterfaceButtons);
    // The bound on the size ends the loop even if a faulty copy had linked its last button back to
    // an earlier one. Otherwise the walk down stops at the first button with an empty group.
    while (!copied.empty() && copied.size() < static_cast<size_t>(kChain))
    {
        const std::vector<TQuorvellanObject> next = Sorted(copied.back(), Fld::ButtonGroup);
        if (next.empty())
            break;
        copied.push_back(next[0]);
    }
    ASSERT_EQ(copied.size(), static_cast<size_t>(kDepthLimit - 1));
    for (size_t i = 0; i < 3; ++i)
    {
        const int k = targets[i];
        SCOPED_TRACE(k);
        const TQuorvellanObject target = entries[i].GetLink(Fld::CommentSetEntryCommand);
        ASSERT_FALSE(target.IsEmpty());
        EXPECT_EQ(target.GetName(), TCharHolder(("B" + std::to_string(k)).c_str()));
        // Above the limit the link must name the record at the same depth of the copied chain.
        // Below it the id must still be that of the old button, and the name check before this
        // confirms that the record can still be read.
        if (k < kDepthLimit - 1)
            EXPECT_EQ(target, copied[static_cast<size_t>(k)]);
        else
            EXPECT_EQ(target.GetId(), chain[static_cast<size_t>(k)].GetId());
    }
}

// The step walks through a list that it changes at the same time, and the first entry needs no
// copy. The game's interface must stay in first place and the two copies must follow in their old
// order, with no entry skipped or written to a neighbour's place.
TEST_F(MigrationTest, Step113KeepsEveryLinkWhenACharacterListsAGameInterfaceBeforeItsOwn)
{
    // The hero lists a game interface first, then two of his own: the list
    // mixes a plain link with the links that hold his interfaces. Whatever
    // pointed into his interfaces names the copies afterwards, in the
    // editor's database (which drops the links to a removed record at once)
    // as in the player's.
    for (bool player : {false, true})
    {
        SCOPED_TRACE(player ? "player" : "editor");
        TQuorvellanGame::ResetForTests();
        PlayerMode mode(player);
        OldProject project(113);
        TQuorvellanObject game = project.game.GetGame();
        // Builds the records and keeps handles to them, among them the outside records whose links
        // are checked below. Their own identity does not change in the step, so the handles can be
        // used after the migration.
        const TMixedInterfaceList old(project);

        EXPECT_TRUE(project.Migrate());
        const std::vector<TQuorvellanObject> listed = Sorted(old.hero, Fld::CharacterInterfaces);
        ASSERT_EQ(listed.size(), 3u);
        // The game's interface is compared with the old handle and not by name: it must be the
        // same record as before, since it already belongs to the game.
        EXPECT_EQ(listed[0], old.options);
        EXPECT_EQ(listed[1].GetName(), TCharHolder("Verbs"));
        EXPECT_EQ(listed[2].GetName(), TCharHolder("Bag"));
        for (const TQuorvellanObject& copy : {listed[1], listed[2]})
            EXPECT_EQ(copy.GetParent(), game) << copy.GetName().c_str();
        const std::vector<TQuorvellanObject> buttons = Sorted(listed[1], Fld::InterfaceButtons);
        ASSERT_EQ(buttons.size(), 2u);
        const std::vector<TQuorvellanObject> conditions = Sorted(listed[1], Fld::InterfaceConditions);
        ASSERT_EQ(conditions.size(), 1u);
        const std::vector<TQuorvellanObject> values = Sorted(listed[2], Fld::InterfaceValues);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(listed[1].GetLink(Fld::InterfaceStandardCommand), buttons[0]);
        EXPECT_EQ(Sorted(buttons[1], Fld::ButtonGroup), std::vector<TQuorvellanObject>{buttons[0]});
        EXPECT_EQ(old.door.GetLink(Fld::ObjectCondition), conditions[0]);
        EXPECT_EQ(old.both.GetLink(Fld::ConditionCondition1), conditions[0]);
        EXPECT_EQ(old.setBag.GetLink(Fld::ActionPartLink), listed[2]);
        EXPECT_EQ(old.ifLook.GetLink(Fld::ActionPartLink), buttons[1]);
        EXPECT_EQ(old.setCount.GetLink(Fld::ActionPartLink), values[0]);
        // One interface the game had already and two copies. The old interfaces of the hero and
        // their buttons must not be counted any more.
        EXPECT_EQ(project.game.GetListSize(eInterfaces), 3);
        EXPECT_EQ(project.game.GetListSize(eButtons), 2);
    }
}

// Two different removals are tested with the same questions: is the record gone, and are the links
// of those who named it empty. One namer may hold the record while another merely points at it, so
// cleaning up the parent's list alone is not enough.
TEST_F(MigrationTest, RemovalsOfMigrationsAndLoadsLeaveNoLinkToWhatTheyRemoved)
{
    // Step 110 removes an empty walk animation that an action part and
    // another walk's mirror name; every load removes an empty object sprite
    // that two objects name. The player keeps no index of plain links, so
    // the links must go with the records there as well (Migrate checks that
    // every link of the database resolves).
    struct TCase
    {
        const char* name;
        int version;
    } cases[] = {{"an empty walk animation of step 110", 110}, {"an empty sprite of two objects", kCurrentDataVersion}};
    for (const TCase& c : cases)
    {
        for (bool player : {false, true})
        {
            SCOPED_TRACE(std::string(c.name) + (player ? ", player" : ", editor"));
            TQuorvellanGame::ResetForTests();
            PlayerMode mode(player);
            OldProject project(c.version);
            TQuorvellanObject removed;
            // Pairs a record with the field through which it names the one to be removed, so that
            // both set-ups can share the checks at the end.
            std::vector<std::pair<TQuorvellanObject, int>> namers;
            if (c.version == 110)
            {
                TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
                TQuorvellanObject outfit = project.Add(eOutfits, hero, Fld::CharacterOutfits, "Coat");
                removed = project.Add(eAnimations, outfit, Fld::OutfitWalkAnimations, "walk west");
                TQuorvellanObject east = project.Add(eAnimations, outfit, Fld::OutfitWalkAnimations, "walk east");
                east.SetLink(Fld::AnimationMirror, removed, false);
                TQuorvellanObject show = project.Part(SHOW_HIDE_ANIMATION);
                show.SetLink(Fld::ActionPartLink, removed, false);
                namers = {{east, Fld::AnimationMirror}, {show, Fld::ActionPartLink}};
            }
            else
            {
                TQuorvellanObject scene = project.AddToGame(eScenes, Fld::GameSceneLinks, "Room");
                TQuorvellanObject chair = project.Add(eObjects, scene, Fld::SceneObjects, "Chair");
                TQuorvellanObject stool = project.Add(eObjects, scene, Fld::SceneObjects, "Stool");
                // The sprite gets no picture, which is what makes the load remove it. The chair
                // holds it and the stool has a plain link to it; both links must be empty
                // afterwards.
                removed = project.Add(eSprites, chair, Fld::ObjectSprite);
                stool.SetLink(Fld::ObjectSprite, removed, false);
                namers = {{chair, Fld::ObjectSprite}, {stool, Fld::ObjectSprite}};
            }
            // The id is kept before the migration because the handle can no longer give it once
            // the record is gone. The search by id then shows that the record was removed and not
            // just detached.
            const TId gone = removed.GetId();
            EXPECT_TRUE(project.Migrate());
            TQuorvellanObject found;
            EXPECT_FALSE(project.game.GetObjectById(gone, found, false));
            for (const auto& [namer, field] : namers)
                EXPECT_TRUE(namer.GetLink(field).IsEmpty()) << namer.GetName().c_str();
        }
    }
}

// The name must come from the line that is the action's parent, "Hello", and not from "Hi again",
// which has a plain link to it. A step that named the action after whichever line it handled first
// or last would fail in one of the two passes.
TEST_F(MigrationTest, Step103NamesADialogLineActionAfterItsOwnerWhateverLinePointsAtIt)
{
    // A line holds the action, another only points at it; which line the
    // step meets first must not matter.
    for (bool ownerFirst : {true, false})
    {
        SCOPED_TRACE(ownerFirst ? "the owner first" : "the pointing line first");
        TQuorvellanGame::ResetForTests();
        OldProject project(99);
        TQuorvellanObject hero = project.AddToGame(eCharacters, Fld::GameCharacterLinks, "Hero");
        TQuorvellanObject dialog = project.Add(eDialogs, hero, Fld::CharacterDialogs, "Talk");
        TQuorvellanObject pointing;
        // Creating the pointing line before or after the owner decides the sequence in which the
        // step meets them. Its link can be set only later, when the action exists, so that line
        // stands apart below.
        if (!ownerFirst)
            pointing = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hi again");
        TQuorvellanObject owner = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hello");
        TQuorvellanObject action = project.Add(eActions, owner, Fld::DialogPartAction, "Greet");
        if (ownerFirst)
            pointing = project.Add(eDialogParts, dialog, Fld::DialogDialogParts, "Hi again");
        pointing.SetLink(Fld::DialogPartAction, action, false);

        EXPECT_TRUE(project.Migrate());
        EXPECT_EQ(owner.GetLink(Fld::DialogPartLinkedAction), action);
        EXPECT_EQ(pointing.GetLink(Fld::DialogPartLinkedAction), action);
        EXPECT_EQ(action.GetName(), TCharHolder("Hello"));
        EXPECT_EQ(action.GetInt(Fld::ActionExecutionType), 5);
    }
}
