// Argument syntaxes: arguments, flags, their mistakes, and the rendered call
// signature.
#include "qscommon/scripting/argumentSyntax.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <wx/file.h>
#include <wx/filename.h>

namespace
{
// The late mandatory argument is still accepted: AddArg returns true and logs one error. Three
// arguments are stored, but the mandatory count stays at 1, covering just the leading string.
TEST(ArgSyntax, MandatoryAfterOptionalIsDemotedOnce)
{
    TLogCapture log;
    TArgSyntax syntax;
    EXPECT_TRUE(syntax.AddArg(eArgString, true));
    EXPECT_TRUE(syntax.AddArg(eArgBool, false));
    EXPECT_TRUE(syntax.AddArg(eArgInt, true));
    EXPECT_EQ(syntax.GetArgCount(), 3);
    EXPECT_EQ(syntax.GetMandatoryCount(), 1);
    EXPECT_EQ(log.Count(eLogError, "Can't add mandatory argument after optional argument "
                                   "(argument added as optional)."),
              1);
}

TEST(ArgSyntax, FlagsRefusedWithTheirMessages)
{
    TLogCapture log;
    TArgSyntax syntax;
    EXPECT_TRUE(syntax.AddFlag("r", "reset", eArgBool, false));
    struct Case
    {
        const char* shortName;
        const char* longName;
        const char* message;
    };
    // Either name alone is enough for a clash, and the message quotes the long name even when the
    // short one is taken, as in r/restart. For the lengths, "rset" has one character too many for
    // a short name and "res" one too few for a long name.
    const Case refused[] = {
        {"r", "restart", "The flag \"restart\" already exists."},
        {"res", "reset", "The flag \"reset\" already exists."},
        {"rset", "restart", "Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen "
                            "lang sein."},
        {"x", "res", "Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang "
                     "sein."},
        {"", "restart", "You must specify both short and long name for the flag."},
        {"x", "", "You must specify both short and long name for the flag."},
    };
    for (const Case& c : refused)
    {
        // Each case must log its own message exactly once, so records of the case before have to
        // go.
        log.Clear();
        EXPECT_FALSE(syntax.AddFlag(c.shortName, c.longName, eArgInt, false)) << c.shortName;
        EXPECT_EQ(log.Count(eLogError, c.message), 1) << c.shortName << "/" << c.longName;
    }
    ASSERT_EQ(syntax.GetFlags().size(), 1u);
    EXPECT_TRUE(syntax.AddFlag("sec", "seconds", eArgInt, true));
    // Indexes follow the accepted flags: the six refused calls used none up, so the second flag
    // gets 1.
    EXPECT_EQ(syntax.GetFlags()[1]->index, 1);

    // The name is both input and output. Either form may be passed in, a hit overwrites it with
    // the form asked for, and a miss leaves it as it was.
    wxString name = "r";
    EXPECT_TRUE(syntax.GetLongFlagName(name));
    EXPECT_EQ(name, "reset");
    EXPECT_TRUE(syntax.GetShortFlagName(name));
    EXPECT_EQ(name, "r");
    name = "x";
    EXPECT_FALSE(syntax.GetLongFlagName(name));
    EXPECT_EQ(name, "x");
}

TEST(ArgSyntax, DocumentationOfArgumentsAndFlags)
{
    TLogCapture log;
    TArgSyntax syntax;
    syntax.AddArg(eArgInt, true);
    syntax.AddArg(eArgInt, false);
    // Docs attach to arguments by order of the calls, not by name. With two arguments the third
    // doc has no place, which gives a warning and leaves the list at two.
    syntax.AddArgDoc(L"a", L"first");
    syntax.AddArgDoc(L"b", nullptr);
    syntax.AddArgDoc(L"c", L"one too many");
    EXPECT_EQ(log.Count(eLogWarning, "Can't add doc, no undocumented arguments present"), 1);
    ASSERT_EQ(syntax.GetArgDocs().size(), 2u);
    EXPECT_EQ(syntax.GetArgDocs()[1].name, "b");
    EXPECT_TRUE(syntax.GetArgDocs()[1].description.empty());

    syntax.AddFlag("vol", "volume", eArgInt, false);
    // The third text replaces the value syntax that would come from the type, which is why the
    // signature below reads volume = 0..100.
    syntax.AddFlagDoc("volume", L"loudness", L"0..100");
    EXPECT_EQ(syntax.GetFlags()[0]->displayName, "vol/volume");
    EXPECT_EQ(syntax.GetFlags()[0]->valueSyntax, "0..100");
    syntax.AddFlagDoc("xyz", L"no such flag");
    EXPECT_EQ(log.Count(eLogError, "Invalid flag \"xyz\"."), 1);

    // One call adds two return docs, first for true and then for false.
    syntax.AddBoolRetDoc(L"done", L"failed");
    ASSERT_EQ(syntax.GetReturnDocs().size(), 2u);
    EXPECT_EQ(syntax.GetReturnDocs()[0].name, "true");
    EXPECT_EQ(syntax.GetReturnDocs()[1].description, "failed");

    // A copy is complete and independent.
    syntax.SetMinVersion("3.8");
    TArgSyntax copy(syntax);
    // Clearing the source before the checks shows that the copy shares no arguments, flags or docs
    // with it.
    syntax.Clear();
    EXPECT_EQ(copy.GetMandatoryCount(), 1);
    EXPECT_EQ(copy.GetMinVersion(), "3.8");
    ASSERT_NE(copy.FindFlagByLongName("volume"), nullptr);
    // Both lookups in the copy must reach one flag object, so its short and long names stay tied
    // together.
    EXPECT_EQ(copy.FindFlagByShortName("vol"), copy.FindFlagByLongName("volume"));
    EXPECT_EQ(copy.GetLuaSyntax("cmd"), "<pre class=\"command-syntax\">cmd(a [, b], {flags=1, \n"
                                        "    volume = 0..100})</pre>\n");
}

TEST(ArgSyntax, CallSignatures)
{
    TArgSyntax getTime;
    getTime.AddFlag("r", "reset", eArgBool, false);
    TArgSyntax optional;
    optional.AddArg(eArgInt, true);
    optional.AddArg(eArgInt, false);
    optional.AddArgDoc(L"a", L"");
    optional.AddArgDoc(L"b", L"");
    // With no mandatory argument the bracket opens before the first name and needs no leading
    // comma: "( [a, b])" against "(a [, b])".
    TArgSyntax noneMandatory;
    noneMandatory.AddArg(eArgInt, false);
    noneMandatory.AddArg(eArgPoint, false);
    noneMandatory.AddArgDoc(L"a", L"");
    noneMandatory.AddArgDoc(L"b", L"");
    // Arguments without docs are not shown; the flags follow the docs.
    TArgSyntax undocumented;
    undocumented.AddArg(eArgPath, true);
    undocumented.AddFlag("sp", "sprite", eArgSprite, false);
    const TArgSyntax empty;

    struct Case
    {
        // Held by reference, so the syntaxes above must outlive the table.
        const TArgSyntax& syntax;
        const char* name;
        const char* html;
    };
    const Case cases[] = {
        {getTime, "getTime",
         "<pre class=\"command-syntax\">getTime({flags=1, \n    reset = true|false})</pre>\n"},
        {optional, "cmd", "<pre class=\"command-syntax\">cmd(a [, b])</pre>\n"},
        {noneMandatory, "cmd", "<pre class=\"command-syntax\">cmd( [a, b])</pre>\n"},
        {undocumented, "show",
         "<pre class=\"command-syntax\">show({flags=1, \n    sprite = {x=int,y=int,path=\"string\","
         "cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}}})</pre>\n"},
        {empty, "cmd", "<pre class=\"command-syntax\">cmd()</pre>\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.syntax.GetLuaSyntax(c.name).utf8_string(), c.html) << c.name;

    // Written to a file in UTF-8, appended.
    const wxString path = wxFileName::CreateTempFileName("qv-syntax");
    {
        // Appending lets both dumps follow each other, and the inner block closes the file before
        // it is read back.
        wxFile file(path, wxFile::write_append);
        ASSERT_TRUE(file.IsOpened());
        // The name has a non-ASCII letter, so a dump in another encoding would fail the comparison
        // after reading as UTF-8.
        getTime.DumpLuaSyntax(wxString::FromUTF8("zeit\xc3\xa4"), file);
        empty.DumpLuaSyntax("cmd", file);
    }
    wxFile file(path);
    wxString written;
    ASSERT_TRUE(file.ReadAll(&written, wxConvUTF8));
    EXPECT_EQ(written.utf8_string(), "<pre class=\"command-syntax\">zeit\xc3\xa4({flags=1, \n"
                                     "    reset = true|false})</pre>\n"
                                     "<pre class=\"command-syntax\">cmd()</pre>\n");
    wxRemoveFile(path);
}

// Dump writes to the log rather than returning text; flags are shown with both names and their
// type, arguments with their index from 0.
TEST(ArgSyntax, DumpWritesFlagsAndArguments)
{
    TLogCapture log;
    TArgSyntax syntax;
    syntax.AddArg(eArgObjectList, true);
    syntax.AddFlag("r", "reset", eArgBool, false);
    syntax.Dump();
    EXPECT_TRUE(log.Has(eLogMessage, "command-syntax:"));
    EXPECT_TRUE(log.Has(eLogMessage, " Flag: r\treset\ttype: bool"));
    EXPECT_TRUE(log.Has(eLogMessage, " Arg[0]: qorobjectlist"));
    EXPECT_EQ(syntax.GetArgTypeAsLuaSyntax(eArgVariant), "VARIANT");
    // A path is shown as a string with a note on the prefix, since Lua has no path type of its
    // own.
    EXPECT_EQ(syntax.GetArgTypeAsLuaSyntax(eArgPath),
              "\"string\" (string should contain 'qorpath:' prefix)");
}
} // namespace
