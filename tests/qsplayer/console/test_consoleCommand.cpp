// The console's command language: how lines parse (verb, keyword, names,
// value, keyword values, trace kind, surplus words), the language's own
// messages, what a parse leaves behind, and the help with and without the
// text wrap.
#include "consolePeer.h"

#include <algorithm>
#include <optional>

using namespace consoletest;

namespace
{

// A command line and the complete parse state it must leave. Names has three slots, with "" for an
// unused one. A command of -1 is an unknown verb; an argument of -1 is a missing or unknown
// keyword after a known verb, and 0 means no keyword was looked up.
struct ParseRow
{
    std::string line;
    int command;
    int argument;
    std::vector<std::string> names;
    std::string value;
    int valueKeyword;
    int traceKind;
    bool tooMany;
    // The output when the language itself answers; none when the verb's
    // operation runs.
    std::optional<std::string> message;
};

const std::string kTooMany = "Too Many Arguments";
const std::string kInvalid = "Invalid Command";
const std::string kInvalidArg = "Invalid Command Argument";
// The peer returns three names whatever was parsed, so a line without names compares against three
// empty strings, not an empty vector.
const std::vector<std::string> kNoNames = {"", "", ""};

// All rows run on the same console, one after another, so a field that a parse failed to reset
// would show up in a later row. Run bypasses the keys, so the console need not be open.
TEST_F(ConsoleTest, ParsingLines)
{
    // Only blanks part words: with a tab, PRINT and LOG are one unknown verb. A quote groups words
    // only at the start of a word, so a"b keeps its quote, and an unclosed one runs to the end of
    // the line. Surplus words win over an unknown verb or keyword. EXEC takes the rest of the line
    // untouched, trailing blanks included. A keyword value is 2 for false, 3 for on and 4 for off,
    // and -1 when it is missing or unknown; a trace kind left out is -1 too.
    const ParseRow rows[] = {
        {"", -1, 0, kNoNames, "", 0, 0, false, kInvalid},
        {"   ", -1, 0, kNoNames, "", 0, 0, false, kInvalid},
        {"PRINT\tLOG", -1, 0, kNoNames, "", 0, 0, false, kInvalid},
        {"FOO BAR", -1, 0, kNoNames, "", 0, 0, true, kTooMany},
        {"HELP X", 9, 0, kNoNames, "", 0, 0, true, kTooMany},
        {"PRINT FOO BAR", 3, -1, kNoNames, "", 0, 0, true, kTooMany},
        {"SET VALUE Score 5 6", 2, 7, {"Score", "", ""}, "5", 0, 0, true, kTooMany},
        {"SET CURRENTCHARACTER x", 2, -1, kNoNames, "", 0, 0, true, kTooMany},
        {"PRINT FOO", 3, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {"ADD FOO", 6, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {"remove thing x", 7, -1, kNoNames, "", 0, 0, true, kTooMany},
        {"REMOVE THING", 7, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {"SET CURRENTCHARACTER", 2, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {"CHANGE", 1, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {"CLEAR TRACES", 5, -1, kNoNames, "", 0, 0, false, kInvalidArg},
        {" print   Log ", 3, 22, kNoNames, "", 0, 0, false, std::nullopt},
        {"CHANGE SCENE \"Great Hall\" \"Front Door\"", 1, 12, {"Great Hall", "Front Door", ""}, "", 0, 0, false,
         std::nullopt},
        {"CHANGE SCENE \"Great Hall", 1, 12, {"Great Hall", "", ""}, "", 0, 0, false, std::nullopt},
        {"CHANGE SCENE Great Hall", 1, 12, {"Great", "Hall", ""}, "", 0, 0, false, std::nullopt},
        {"SET OUTFIT a\"b \"c d\"", 2, 20, {"a\"b", "c d", ""}, "", 0, 0, false, std::nullopt},
        {"SET CHARACTERTOSCENEOBJECT Ann \"Great Hall\"  Door", 2, 16, {"Ann", "Great Hall", "Door"}, "", 0, 0,
         false, std::nullopt},
        {"EXEC  a  =  1  ", 8, 0, kNoNames, "a  =  1  ", 0, 0, false, std::nullopt},
        {"exec", 8, 0, kNoNames, "", 0, 0, false, std::nullopt},
        {"SET CONDITION Door", 2, 5, {"Door", "", ""}, "", -1, 0, false, std::nullopt},
        {"Set Condition Door false", 2, 5, {"Door", "", ""}, "", 2, 0, false, std::nullopt},
        {"set trace action on", 2, 23, kNoNames, "", 3, 4, false, std::nullopt},
        {"SET TRACE picture maybe", 2, 23, kNoNames, "", -1, 2, false, std::nullopt},
        {"CLEAR TRACE all", 5, 23, kNoNames, "", 0, 1, false, std::nullopt},
        {"CLEAR TRACE", 5, 23, kNoNames, "", 0, -1, false, std::nullopt},
        {"SET CONSOLEBGCOLOR ff8000", 2, 26, kNoNames, "ff8000", 0, 0, false, std::nullopt},
        {"SET CONSOLETEXTWRAP OFF", 2, 30, kNoNames, "", 4, 0, false, std::nullopt},
        {"SHOW TEXTURES on", 4, 31, kNoNames, "", 3, 0, false, std::nullopt},
        {"SHOW OBJECTANIMATION Door Open", 4, 11, {"Door", "Open", ""}, "", 0, 0, false, std::nullopt},
        {"REMOVE ANIMATION 12", 7, 19, {"12", "", ""}, "", 0, 0, false, std::nullopt},
        {"ADD ITEM \"Old Key\"", 6, 17, {"Old Key", "", ""}, "", 0, 0, false, std::nullopt},
        {"PRINT TEXTURES", 3, 31, kNoNames, "", 0, 0, false, std::nullopt},
    };
    for (const ParseRow& row : rows)
    {
        SCOPED_TRACE("line: " + row.line);
        peer->Run(wxString::FromUTF8(row.line));
        // Running a command leaves the line as it was; emptying it belongs to the handling of
        // Return.
        EXPECT_EQ(peer->Line(), row.line);
        EXPECT_EQ(peer->Command(), row.command);
        EXPECT_EQ(peer->Argument(), row.argument);
        EXPECT_EQ(peer->Names(), row.names);
        EXPECT_EQ(peer->Value(), row.value);
        EXPECT_EQ(peer->ValueKeyword(), row.valueKeyword);
        EXPECT_EQ(peer->TraceKind(), row.traceKind);
        EXPECT_EQ(peer->TooManyArguments(), row.tooMany);
        // Without a message the verb's own operation has answered, and its output is not part of
        // the language, so only the parse state is compared.
        if (row.message)
        {
            EXPECT_EQ(peer->Output(), std::vector<std::string>{*row.message});
        }
    }
}

TEST_F(ConsoleTest, AParseLeavesNothingBehind)
{
    peer->Run("CHANGE SCENE A B");
    EXPECT_EQ(peer->Names(), (std::vector<std::string>{"A", "B", ""}));
    peer->Run("CHANGE SCENE A");
    EXPECT_EQ(peer->Names(), (std::vector<std::string>{"A", "", ""}));
    // Sets both the trace kind (1 for all) and the keyword value (3 for on). CLEAR LOG uses
    // neither, so both must be back at 0 afterwards.
    peer->Run("SET TRACE ALL ON");
    peer->Run("CLEAR LOG");
    EXPECT_EQ(peer->TraceKind(), 0);
    EXPECT_EQ(peer->ValueKeyword(), 0);

    // Every command first empties the previous output.
    peer->Run("HELP");
    // The size of kHelp, blank lines included. At 640 pixels less the margin of 10, 78 characters
    // fit and the longest entry has 49, so nothing wraps.
    EXPECT_EQ(peer->Output().size(), 49u);
    peer->Run("FOO");
    EXPECT_EQ(peer->Output(), std::vector<std::string>{kInvalid});
    peer->Run("EXEC x = 1");
    EXPECT_EQ(peer->Output(), std::vector<std::string>{"Success Executing Script"});
}

// The exact output of HELP, in order. The empty strings are printed lines that part the verb
// groups, the last one included. A new entry also changes the count of 49 expected above.
const std::vector<std::string> kHelp = {
    "ADD ITEM item",
    "",
    "CHANGE CHARACTER character",
    "CHANGE SCENE scene [object]",
    "",
    "CLEAR LOG",
    "CLEAR TRACE [ANIMATION|ACTION]",
    "",
    "EXEC <Scripting-Command>",
    "",
    "PRINT ACTIONS",
    "PRINT ANIMATIONS",
    "PRINT CACHE",
    "PRINT CHARACTERS",
    "PRINT CONDITIONS",
    "PRINT LOG",
    "PRINT PRELOADEDANIMATIONS",
    "PRINT SCENES",
    "PRINT SOUNDS",
    "PRINT TEXTURES",
    "PRINT VALUES",
    "",
    "REMOVE ITEM item",
    "REMOVE ACTION [action|actionId]",
    "REMOVE ANIMATION [animation|animationId]",
    "",
    "SET CONDITION condition [TRUE|FALSE]",
    "SET VALUE value number",
    "SET CURRENTCHARACTER character",
    "SET CHARACTERTOOBJECT character object",
    "SET CHARACTERTOSCENE character scene",
    "SET CHARACTERTOSCENEOBJECT character scene object",
    "SET OUTFIT character outfit",
    "SET TRACE [ANIMATION|ACTION] [ON|OFF]",
    "SET CONSOLEALPHA alpha",
    "SET CONSOLEFONT fontnr",
    "SET CONSOLEBGCOLOR color",
    "SET CONSOLEBGALPHA alpha",
    "SET CONSOLECOMMANDBGCOLOR color",
    "SET CONSOLECOMMANDBGALPHA alpha",
    "SET CONSOLETEXTWRAP [ON|OFF]",
    "",
    "SHOW ANIMATIONDETAILS [ON|OFF]",
    "SHOW OBJECTANIMATION object animation",
    "SHOW CHARACTERANIMATION character animation",
    "SHOW SCENE scene",
    "SHOW CHARACTER character",
    "SHOW TEXTURES [ON|OFF]",
    "",
};

TEST_F(ConsoleTest, HelpTypedOnTheLine)
{
    Open();
    // Neither case nor blanks around the verb matter to the parser.
    for (const char* keys : {"<Esc>help<Ret>", "<Esc>Help<Ret>", "<Esc>  HELP <Ret>"})
    {
        SCOPED_TRACE(keys);
        Enter(keys);
        EXPECT_EQ(peer->Output(), kHelp);
        EXPECT_EQ(peer->Line(), "");
        EXPECT_TRUE(peer->IsOpen());
    }
    // History keeps each line as typed, with its case and outer blanks.
    EXPECT_EQ(peer->History(), (std::vector<std::string>{"help", "Help", "  HELP "}));
    Enter("<Esc>help me<Ret>");
    EXPECT_EQ(peer->Output(), std::vector<std::string>{kTooMany});
}

TEST_F(ConsoleTest, HelpWrapsToTheWindowWidth)
{
    // 200 pixels less the margin of 10 leave 190: 23 characters.
    SetResolution(200, 480);
    // SetUp made the console at a width of 640, so this passes only if the width is read when the
    // text is printed. 23 characters take 184 pixels; a 24th would need 192.
    peer->Run("HELP");
    const std::vector<std::string> wrapped = peer->Output();
    EXPECT_GT(wrapped.size(), kHelp.size());
    std::string joined;
    for (const std::string& line : wrapped)
    {
        // Measured with the game's own font manager, so the limit is checked in pixels, not in
        // characters.
        wxPoint size(0, 0);
        game.Control().GetFontManager()->GetTextDimension(wxString::FromUTF8(line), size);
        EXPECT_LE(size.x, 190) << line;
        joined += line;
    }
    std::string golden;
    // Joined without separators, like the wrapped lines. A break swallows its blank, so the two
    // texts can only be compared once every blank is removed; equality then proves that no other
    // character was lost, added or moved.
    for (const std::string& line : kHelp)
        golden += line;
    // Only the blanks at the breaks are gone.
    auto withoutBlanks = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    EXPECT_EQ(withoutBlanks(joined), withoutBlanks(golden));
    EXPECT_EQ(wrapped.front(), "ADD ITEM item");
    // The empty last entry must survive the wrapping as a line of its own.
    EXPECT_EQ(wrapped.back(), "");

    // With the wrap off the width no longer counts: the 49 character entry stays on one line
    // although it needs 392 pixels.
    peer->TextWrap() = false;
    peer->Run("HELP");
    EXPECT_EQ(peer->Output(), kHelp);
}

TEST_F(ConsoleTest, NamesEnterMessagesAsText)
{
    // The name must not be read as a format string, so %d has to come out unchanged. The three
    // calls run no command in between, and therefore their lines add up instead of replacing each
    // other.
    console->PrintObjectNotFound("50%d");
    console->PrintObjectNotFound(wxString::FromUTF8("Gro\xC3\x9F"));
    console->PrintInvalidCommandValue();
    EXPECT_EQ(peer->Output(),
              (std::vector<std::string>{"Object 50%d Not Found", "Object Gro\xC3\x9F Not Found", "Invalid Command Value"}));
}

} // namespace
