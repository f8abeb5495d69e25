// Dialogs, dialog parts, scripts and script variables: new-record defaults,
// the reset after loading and the generated names of dialog parts.
#include "recordTestSupport.h"

#include "qstables/dialogPart.h"
#include "qstables/script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
class DialogTablesTest : public GameRecordTest
{
protected:
    void SetUp() override
    {
        GameRecordTest::SetUp();
        language = MakeCurrentLanguage("English");
        character = Create(eCharacters, game->GetGame(), Fld::GameCharacterLinks);
    }

    // A dialog part at the end of `dialog`, its line in the current language.
    TQuorvellanObject AddPart(TQuorvellanObject& dialog, const wxString& line)
    {
        TQuorvellanObject part = Create(eDialogParts, dialog, Fld::DialogDialogParts);
        SetText(part.GetLink(Fld::DialogPartText), language, line);
        return part;
    }

    TQuorvellanObject language;
    TQuorvellanObject character;
};
} // namespace

TEST_F(DialogTablesTest, ANewPartReturnsToItsDialogAndOwnsThreeNewTexts)
{
    TQuorvellanObject dialog = Create(eDialogs, character, Fld::CharacterDialogs);
    const TQuorvellanObject part = Create(eDialogParts, dialog, Fld::DialogDialogParts);
    EXPECT_EQ(part.GetInt(Fld::DialogPartReturn), eDialogReturnToSame);
    std::set<int> texts;
    for (int field : {Fld::DialogPartText, Fld::DialogPartAnswerText, Fld::DialogPartAltText})
    {
        const TQuorvellanObject text = part.GetLink(field);
        ASSERT_FALSE(text.IsEmpty()) << field;
        EXPECT_EQ(text.GetId().GetTableId(), eTexts);
        EXPECT_EQ(text.GetParent(), part);
        EXPECT_EQ(text.GetParentField(), field);
        texts.insert(text.GetId().GetObjectId());
    }
    EXPECT_EQ(texts.size(), 3u);
    // Beside the character's name text.
    EXPECT_EQ(game->GetListSize(eTexts), 4);
    // They go with the part.
    TQuorvellanObject removed(part);
    ASSERT_TRUE(game->RemoveObject(removed));
    EXPECT_EQ(game->GetListSize(eTexts), 1);
}

TEST_F(DialogTablesTest, GeneratedNamesNumberThePathThroughTheDialogTree)
{
    TQuorvellanObject top = Create(eDialogs, character, Fld::CharacterDialogs);
    TQuorvellanObject first = AddPart(top, "Hello.");
    AddPart(top, "Who are you?");
    TQuorvellanObject third = AddPart(top, "Tell me about the ship.");
    TQuorvellanObject sub = Create(eDialogs, third, Fld::DialogPartNextDialog);
    AddPart(sub, "The hull?");
    TQuorvellanObject subSecond = AddPart(sub, "The crew?");
    TQuorvellanObject deepest = Create(eDialogs, subSecond, Fld::DialogPartNextDialog);
    TQuorvellanObject deep = AddPart(deepest, "Names, please.");

    EXPECT_EQ(TTDialogPart(third).GenerateName(), "3. Tell me about the ship.");
    EXPECT_EQ(TTDialogPart(subSecond).GenerateName(), "3.2. The crew?");
    EXPECT_EQ(TTDialogPart(deep).GenerateName(), "3.2.1. Names, please.");

    // The order value decides the number, not the order of creation.
    ASSERT_TRUE(third.ChangeOrder(eMoveOrderFirst));
    EXPECT_EQ(TTDialogPart(third).GenerateName(), "1. Tell me about the ship.");
    EXPECT_EQ(TTDialogPart(first).GenerateName(), "2. Hello.");
    EXPECT_EQ(TTDialogPart(deep).GenerateName(), "1.2.1. Names, please.");
}

TEST_F(DialogTablesTest, GeneratedNamesCutLinesLongerThanEightyCharacters)
{
    TQuorvellanObject dialog = Create(eDialogs, character, Fld::CharacterDialogs);
    const wxString eighty(wxUniChar(0xE9), 80); // not ASCII: characters, not bytes, count
    const wxString eightyOne = wxString('x', 77) + "abcd";
    const TQuorvellanObject whole = AddPart(dialog, eighty);
    const TQuorvellanObject cut = AddPart(dialog, eightyOne);
    EXPECT_EQ(TTDialogPart(whole).GenerateName(), "1. " + eighty);
    EXPECT_EQ(TTDialogPart(cut).GenerateName(), "2. " + wxString('x', 77) + "...");
}

TEST_F(DialogTablesTest, GeneratedNamesWithoutLineOrOutsideADialog)
{
    TQuorvellanObject dialog = Create(eDialogs, character, Fld::CharacterDialogs);
    const TQuorvellanObject silent = Create(eDialogParts, dialog, Fld::DialogDialogParts);
    EXPECT_EQ(TTDialogPart(silent).GenerateName(), "1. ");
    // A line only in another language reads as empty.
    TQuorvellanObject other = Create(eLanguages, game->GetGame(), Fld::GameLanguages);
    TQuorvellanObject foreign = Create(eDialogParts, dialog, Fld::DialogDialogParts);
    SetText(foreign.GetLink(Fld::DialogPartText), other, "Bonjour");
    EXPECT_EQ(TTDialogPart(foreign).GenerateName(), "2. ");
    // No text record at all.
    TQuorvellanObject bare = Create(eDialogParts, dialog, Fld::DialogDialogParts);
    ASSERT_TRUE(bare.ClearLink(Fld::DialogPartText, false));
    EXPECT_EQ(TTDialogPart(bare).GenerateName(), "3. ");

    // A part held by a record of another table gets no number.
    TQuorvellanObject loose = Create(eDialogParts, character, Fld::CharacterDialogs);
    SetText(loose.GetLink(Fld::DialogPartText), language, "Hm.");
    EXPECT_EQ(TTDialogPart(loose).GenerateName(), " Hm.");
    EXPECT_EQ(TTDialogPart().GenerateName(), "");
}

TEST_F(DialogTablesTest, AGeneratedNameEndsOnALoopOfParents)
{
    // Parent links read from a broken file can loop: dialog and part hold
    // each other. The walk stops and the name still comes out.
    TQuorvellanObject dialog = Create(eDialogs, character, Fld::CharacterDialogs);
    TQuorvellanObject part = AddPart(dialog, "Again?");
    dialog.SetParent(part.GetId(), Fld::DialogPartNextDialog);
    const wxString name = TTDialogPart(part).GenerateName();
    EXPECT_TRUE(name.EndsWith("1. Again?")) << name.utf8_string();
}

TEST_F(DialogTablesTest, LoadingTheDataFileOffersEveryPartAgain)
{
    TQuorvellanObject dialog = Create(eDialogs, character, Fld::CharacterDialogs);
    TQuorvellanObject chosen = AddPart(dialog, "Bye.");
    chosen.SetValue(Fld::DialogPartAvailable, false, eSendEventNever);
    EXPECT_TRUE(Reloaded(chosen).GetBool(Fld::DialogPartAvailable));
}

TEST_F(DialogTablesTest, ANewScriptRunsOnDemand)
{
    const TQuorvellanObject script = Create(eScripts, game->GetGame(), Fld::GameScriptLinks);
    EXPECT_EQ(script.GetInt(Fld::ScriptType), eScriptTypeExecution);
    EXPECT_EQ(script.GetStr(Fld::ScriptScript), "");

    // A script variable is a plain record: no defaults, a table's entries
    // as its children.
    TQuorvellanObject table = Create(eScriptVariables);
    table.SetValue(Fld::ScriptVariableValueType, 5, eSendEventNever);
    TQuorvellanObject entry = Create(eScriptVariables, table, Fld::ScriptVariableItems);
    EXPECT_EQ(table.GetLinksListSize(Fld::ScriptVariableItems), 1);
    EXPECT_EQ(entry.GetParent(), table);
}
