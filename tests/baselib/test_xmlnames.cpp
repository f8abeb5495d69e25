// The numbered XML name table.
#include "baselib/xmlCommon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The name table is shared by the whole process, so each test rebuilds it and clears it again
// afterwards. The reset has to come before the init: an init fills the table once and then does
// nothing until the next reset, so without the reset a test would start with the names, or the
// emptied table, of the test before it.
class XMLNames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TXMLNames::ResetForTests();
        TXMLNames::InitXMLNamesIntern();
    }
    void TearDown() override { TXMLNames::ResetForTests(); }
};

TEST_F(XMLNames, FixedNamesBothWays)
{
    ASSERT_EQ(TXMLNames::GetCount(), 99);
    struct Case
    {
        int nr;
        const char* name;
    };
    // The fixed numbers run from 1 to 99. The numbers 0, -5 and 100 lie just or well outside that
    // range and must give the empty string instead of failing.
    const std::vector<Case> byNumber = {
        {1, "x"}, {7, "path"}, {15, "Link"}, {16, "Links"}, {50, "Transparency"},
        {57, "ClipboardParentField"}, {58, "DSunused"}, {99, "DSunused"},
        {0, ""}, {-5, ""}, {100, ""},
    };
    for (const Case& c : byNumber)
    {
        SCOPED_TRACE(c.nr);
        EXPECT_EQ(TXMLNames::GetString(c.nr), c.name);
        // Even a number outside the table must yield a usable pointer to an empty text, so callers
        // can pass the result on without a null check.
        ASSERT_NE(TXMLNames::GetStringUtf8(c.nr), nullptr);
        EXPECT_STREQ(TXMLNames::GetStringUtf8(c.nr), c.name);
    }

    // A lookup compares the whole name exactly: "link" in lower case and "Link " with a trailing
    // blank are both unknown and give -1.
    const std::vector<Case> byName = {
        {1, "x"}, {15, "Link"}, {-1, "link"}, {57, "ClipboardParentField"},
        // Registered under 58 to 99: a lookup gives the first number.
        {58, "DSunused"}, {-1, "NeverRegistered"}, {-1, ""}, {-1, "Link "},
    };
    for (const Case& c : byName)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TXMLNames::GetNr(c.name), c.nr);
        EXPECT_EQ(TXMLNames::GetNrByUtf8Name(c.name), c.nr);
    }
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(nullptr), -1);

    // Every fixed number maps back to itself, except the reserved ones.
    for (int nr = 1; nr <= 57; ++nr)
        EXPECT_EQ(TXMLNames::GetNrByUtf8Name(TXMLNames::GetStringUtf8(nr)), nr) << nr;
}

TEST_F(XMLNames, SecondInitAddsNothing)
{
    TXMLNames::InitXMLNamesIntern();
    EXPECT_EQ(TXMLNames::GetCount(), 99);
    EXPECT_TRUE(TXMLNames::GetString(100).empty());
}

TEST_F(XMLNames, SchemaNamesFollowAndKeepTheirNumbers)
{
    // The name has one letter outside ASCII, U+00E8, whose UTF-8 form is the two bytes C3 A8.
    // Lookup by wide string and lookup by bytes must reach the same number, 101.
    const wxString wide(L"Sz\u00E8ne");
    EXPECT_TRUE(TXMLNames::AddXMLName("QuorvellanAdventure", 100, true));
    EXPECT_TRUE(TXMLNames::AddXMLName(wide, 101));
    // A repeated name still takes up its number, so the count rises to 102. Number 102 reads back
    // as "x", while a lookup of "x" keeps giving 1.
    EXPECT_TRUE(TXMLNames::AddXMLName("x", 102)); // already known as 1
    EXPECT_EQ(TXMLNames::GetCount(), 102);

    EXPECT_EQ(TXMLNames::GetNr("QuorvellanAdventure"), 100);
    EXPECT_EQ(TXMLNames::GetNr(wide), 101);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name("Sz\xC3\xA8ne"), 101);
    EXPECT_STREQ(TXMLNames::GetStringUtf8(101), "Sz\xC3\xA8ne");
    EXPECT_EQ(TXMLNames::GetString(101), wide);
    EXPECT_EQ(TXMLNames::GetNr("x"), 1);
    EXPECT_EQ(TXMLNames::GetString(102), "x");
}

TEST_F(XMLNames, NamesStayValidWhileTheTableGrows)
{
    // Both are taken before 659 more names are added (100 to 758). The table may grow, but it must
    // not move or free names it has already handed out.
    const wxString& first = TXMLNames::GetString(1);
    const char* firstUtf8 = TXMLNames::GetStringUtf8(1);
    for (int nr = 100; nr <= 758; ++nr)
        TXMLNames::AddXMLName(wxString::Format("Field%d", nr), nr);
    EXPECT_EQ(first, "x");
    EXPECT_STREQ(firstUtf8, "x");
    EXPECT_EQ(TXMLNames::GetNr("Field758"), 758);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name("Field400"), 400);
    // After the index has grown several times every name is still found,
    // also by its bytes inside a longer text.
    for (int nr = 1; nr <= 758; ++nr)
    {
        // Numbers 58 to 99 share one name and look up as 58, so they cannot map back to
        // themselves.
        if (nr < 58 || nr >= 100)
        {
            EXPECT_EQ(TXMLNames::GetNrByUtf8Name(TXMLNames::GetStringUtf8(nr)), nr) << nr;
        }
    }
    // The length decides where the name ends. Eight bytes give "Field400" although a digit
    // follows, nine give the unregistered "Field4001", and the seven bytes from offset 10 give
    // "Field40", which is below the first added name, "Field100".
    const char text[] = "Field4001 Field40";
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text, 8), 400);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text, 9), -1);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text + 10, 7), -1);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text + 10, 0), -1);
}

TEST_F(XMLNames, ScrambledFlag)
{
    EXPECT_FALSE(TXMLNames::IsScrambled());
    TXMLNames::SetScrambled(true);
    EXPECT_TRUE(TXMLNames::IsScrambled());
    // A reset covers the flag as well as the names, so a test that sets it cannot affect the next
    // one.
    TXMLNames::ResetForTests();
    EXPECT_FALSE(TXMLNames::IsScrambled());
}

TEST_F(XMLNames, CleanUpEmptiesForGood)
{
    // After a clean-up the queries still work and answer as for an unknown number or name. Unlike
    // a reset, it does not allow a second init.
    TXMLNames::CleanUp();
    EXPECT_EQ(TXMLNames::GetCount(), 0);
    EXPECT_TRUE(TXMLNames::GetString(1).empty());
    EXPECT_STREQ(TXMLNames::GetStringUtf8(1), "");
    EXPECT_EQ(TXMLNames::GetNr("x"), -1);
    // The fixed names are registered once per process, not again after it.
    TXMLNames::InitXMLNamesIntern();
    EXPECT_EQ(TXMLNames::GetCount(), 0);
}

using XMLNamesDeathTest = XMLNames;

TEST_F(XMLNamesDeathTest, NumberOutOfSequenceIsFatal)
{
    // In this style the child process runs the test again from its start, so every death statement
    // meets a freshly set up table.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With 99 names present the next number has to be 100. The three calls try a gap (101), a
    // number already taken (99) and zero.
    EXPECT_DEATH(TXMLNames::AddXMLName("Skipping", 101), "AddXMLName failed: Skipping");
    EXPECT_DEATH(TXMLNames::AddXMLName("Repeat", 99), "AddXMLName failed: Repeat");
    EXPECT_DEATH(TXMLNames::AddXMLName("Zero", 0), "AddXMLName failed: Zero");
    // Nothing was appended in this process.
    EXPECT_EQ(TXMLNames::GetCount(), 99);
}
