// Field values as XML attribute text, the attribute readers, SameList and
// xmlReadFile.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "baselib/xmlnesting.h"
#include "support/hangGuard.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <limits>
#include <random>
#include <locale.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Makes a German numeric locale (decimal comma) current for this thread while
// it lives. The process locale stays untouched.
class TGermanNumericLocale
{
public:
    TGermanNumericLocale()
    {
        m_locale = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~TGermanNumericLocale()
    {
        if (m_locale)
        {
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    bool IsOk() const { return m_locale != nullptr; }

private:
    locale_t m_locale = nullptr;
    locale_t m_previous = nullptr;
};

// Range helpers: the attribute readers get ranges without a NUL.
struct TRange
{
    explicit TRange(const char* text) : bytes(text) {}
    const char* begin() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.size(); }
    std::string bytes;
};
} // namespace

TEST(FieldValue, RendersEachKind)
{
    struct Case
    {
        const char* what;
        TFieldValue value;
        int kind;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"none", TFieldValue(), 0, ""},
        {"false", TFieldValue(false), 3, "F"},
        {"true", TFieldValue(true), 3, "T"},
        {"long -12", TFieldValue(-12L), 1, "-12"},
        {"long beyond 32 bits", TFieldValue(5000000000L), 1, "5000000000"},
        {"float 0.5", TFieldValue(0.5f), 4, "0.500000"},
        {"float -2.25", TFieldValue(-2.25f), 4, "-2.250000"},
        {"float rounds to six decimals", TFieldValue(0.1f), 4, "0.100000"},
        {"float 1e7", TFieldValue(1e7f), 4, "10000000.000000"},
        {"string", TFieldValue(wxString("plain")), 2, "plain"},
        {"file name", TFieldValue(wxFileName("/games/a&b/pic.png")), 5, "/games/a&amp;b/pic.png"},
        {"invalid file name", TFieldValue(wxFileName()), 5, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.GetKind(), c.kind);
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

TEST(FieldValue, FloatTextIgnoresTheThreadLocale)
{
    TGermanNumericLocale german;
    ASSERT_TRUE(german.IsOk())
        << "The locale de_DE.UTF-8 is missing: enable it in /etc/locale.gen and run locale-gen "
           "(package locales); this test needs a locale with a decimal comma.";
    // The locale really is in force: the C library now writes a comma.
    char text[32];
    std::snprintf(text, sizeof(text), "%f", 0.5);
    ASSERT_STREQ(text, "0,500000");

    EXPECT_EQ(TFieldValue(0.5f).ToString(), "0.500000");
    const TRange range("1.5");
    EXPECT_EQ(ConvertToFloat(range.begin(), range.end()), 1.5f);
    double out = 0.0;
    EXPECT_TRUE(TCharHolder("2.5").ToDouble(&out));
    EXPECT_EQ(out, 2.5);
}

TEST(FieldValue, EscapesAmpersandFirst)
{
    EXPECT_EQ(TFieldValue(wxString("&<>\"'")).ToString(), "&amp;&lt;&gt;&quot;&apos;");
    EXPECT_EQ(TFieldValue(wxString("a < b & c")).ToString(), "a &lt; b &amp; c");
    // An entity in the source is escaped again.
    EXPECT_EQ(TFieldValue(wxString("&lt;")).ToString(), "&amp;lt;");
    EXPECT_EQ(TFieldValue(wxString("'quoted'")).ToString(), "&apos;quoted&apos;");
}

TEST(FieldValue, PathRelativeToReference)
{
    EXPECT_EQ(TFieldValue(wxFileName("/games/demo/pics/a.png"), wxFileName("/games/demo")).ToString(),
              "pics/a.png");
    EXPECT_EQ(TFieldValue(wxFileName("/games/other/a.png"), wxFileName("/games/demo")).ToString(),
              "../other/a.png");
    // An invalid reference leaves the path as it is.
    EXPECT_EQ(TFieldValue(wxFileName("/games/demo/a.png"), wxFileName()).ToString(),
              "/games/demo/a.png");
}

TEST(ConvertTo, Bool)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"t", true}, {"T", true}, {"F", false}, {"f", false}, {"true", false},
        {"1", false}, {"", false}, {"tt", false}, {" t", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const TRange range(c.text);
        EXPECT_EQ(ConvertToBool(range.begin(), range.end()), c.expected);
    }
    // Only the range counts, not what follows it.
    const char text[] = "true";
    EXPECT_TRUE(ConvertToBool(text, text + 1));
}

TEST(ConvertTo, Int)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const std::vector<Case> cases = {
        {"42", 42}, {"  -7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0},
        {"2147483647", 2147483647}, {"4294967297", 1}, // truncated to 32 bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const TRange range(c.text);
        EXPECT_EQ(ConvertToInt(range.begin(), range.end()), c.expected);
    }
    const char text[] = "123456";
    EXPECT_EQ(ConvertToInt(text, text + 3), 123);
}

namespace
{
// Whether ConvertToFloat reads `number` as the float of strtod's double, bit
// for bit.
testing::AssertionResult ReadsAsStrtod(const std::string& number)
{
    const float expected = static_cast<float>(StrtodC(number.c_str(), nullptr));
    const float got = ConvertToFloat(number.data(), number.data() + number.size());
    uint32_t expectedBits = 0;
    uint32_t gotBits = 0;
    std::memcpy(&expectedBits, &expected, sizeof expected);
    std::memcpy(&gotBits, &got, sizeof got);
    if (gotBits == expectedBits)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << number << " reads as " << got << ", strtod gives " << expected;
}
} // namespace

TEST(ConvertTo, Float)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    const std::vector<Case> cases = {
        {"1.5", 1.5f}, {"-0.25", -0.25f}, {"2.5e2", 250.0f}, {"  3", 3.0f},
        {"7.5kg", 7.5f}, {"1,5", 1.0f}, {"abc", 0.0f}, {"", 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const TRange range(c.text);
        EXPECT_EQ(ConvertToFloat(range.begin(), range.end()), c.expected);
    }
    // The range ends the number even when digits follow in memory.
    const char text[] = "1.25999";
    EXPECT_EQ(ConvertToFloat(text, text + 4), 1.25f);

    // Whatever path a text takes, the float is bit for bit the one strtod's
    // double gives: plain decimals of the writer's "%f" form, ties and
    // near-ties of double rounding, the length where the short path ends,
    // signed zeros, and forms only strtod reads (exponent, sign, spaces,
    // trailing characters, hexadecimal, inf and nan).
    const std::string digits63 = "1." + std::string(61, '3');
    const std::string digits64 = "1." + std::string(62, '3');
    const std::string digits65 = "1." + std::string(63, '3');
    const std::string tinyTie = "0." + std::string(44, '0') + "7006492321624085354618647916449580656401";
    const std::vector<std::string> sameAsStrtod = {
        "0.000000", "-0.000000", "0", "-0", "00", "007", "1.", "-1.", "12.345678", "-99999.999999", "0.1",
        "0.3", "16777216.000000", "16777217.000000", "16777218.000000", "16777219.000000",
        "9007199254740993.000000", "9007199254740995", "1.00000005960464477539062",
        "1.000000059604644775390625", "1.0000000596046447753906250001", "0.1000000000000000055511151231257827",
        "340282346638528859811704183484516925440.000000", "340282356779733661637539395458142568448.000000",
        "0.000000000000000000000000000000000000011754943508222875", "0.000000000000000000000000000000000000000000001401298464324817",
        tinyTie, digits63, digits64, digits65, "123456789012345678901234567890.123456789012345678901234567890",
        "3.4028235677973366e38", "2.5e2", "1E-3", "+1.5", " 1.5", "1.5 ", "1.5x", "1.5.5", ".5", "-.5", "-",
        "-.", ".", "", "0x1p3", "inf", "-infinity", "nan", "1,5", "--1", "1-",
        // Where the exact quotient of digits and power of ten ends: 15 digits
        // (with or without a sign), 16, and long zero runs.
        "999999999.999999", "-999999999.999999", "9999999999.999999", "123456789012345", "1234567890123456",
        "0.00000000000001", "0.000000000000001", "000000000000000.5", "0.333333333333333", "-0.000000000000000"};
    for (const std::string& number : sameAsStrtod)
        EXPECT_TRUE(ReadsAsStrtod(number));

    // Plain decimals of 1 to 17 digits, the point anywhere: bit for bit
    // strtod's float.
    std::mt19937 random(15);
    for (int i = 0; i < 20000; ++i)
    {
        const int count = 1 + static_cast<int>(random() % 17);
        std::string number = random() % 4 == 0 ? "-" : "";
        const int point = static_cast<int>(random() % static_cast<unsigned>(count + 1));
        for (int d = 0; d < count; ++d)
        {
            if (d == point && d > 0)
                number += '.';
            number += static_cast<char>('0' + random() % 10);
        }
        ASSERT_TRUE(ReadsAsStrtod(number));
    }
}

TEST(ConvertTo, StringAndFileName)
{
    const TRange utf8("Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(ConvertToString(utf8.begin(), utf8.end()), wxString(L"Gr\u00FC\u00DFe"));
    const TRange invalid("ab\xFF");
    EXPECT_TRUE(ConvertToString(invalid.begin(), invalid.end()).empty());
    const char text[] = "abcdef";
    EXPECT_EQ(ConvertToString(text, text + 2), "ab");

    const TRange path("pics\\sub\\a.png");
    const wxFileName name = ConvertToFileName(path.begin(), path.end());
    EXPECT_EQ(name.GetFullPath(), "pics/sub/a.png");
    EXPECT_EQ(name.GetFullName(), "a.png");
    EXPECT_TRUE(ConvertToFileName(invalid.begin(), invalid.end()).GetFullPath().empty());
}

TEST(SameList, ComparesElementsInOrder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SameList(std::vector<float>{}, std::vector<float>{}));
    EXPECT_TRUE(SameList(std::vector<float>{1.0f, 0.0f}, std::vector<float>{1.0f, -0.0f}));
    EXPECT_FALSE(SameList(std::vector<float>{1.0f, nan}, std::vector<float>{1.0f, nan}));
    EXPECT_FALSE(SameList(std::vector<float>{1.0f}, std::vector<float>{1.0f, 2.0f}));

    EXPECT_TRUE(SameList(std::vector<int>{1, 2}, std::vector<int>{1, 2}));
    EXPECT_FALSE(SameList(std::vector<int>{1, 2}, std::vector<int>{2, 1}));

    EXPECT_TRUE(SameList(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 4)}));
    EXPECT_FALSE(SameList(std::vector<wxRect>{wxRect(1, 2, 3, 4)}, std::vector<wxRect>{wxRect(1, 2, 3, 5)}));
    EXPECT_TRUE(SameList(std::vector<wxPoint>{wxPoint(1, 2)}, std::vector<wxPoint>{wxPoint(1, 2)}));
    EXPECT_FALSE(SameList(std::vector<wxPoint>{wxPoint(1, 2)}, std::vector<wxPoint>{wxPoint(2, 1)}));

    EXPECT_TRUE(SameList(std::vector<wxString>{"a", ""}, std::vector<wxString>{"a", ""}));
    EXPECT_FALSE(SameList(std::vector<wxString>{"a"}, std::vector<wxString>{"A"}));

    EXPECT_TRUE(SameList(std::vector<TCharHolder>{TCharHolder(), TCharHolder("x")},
                         std::vector<TCharHolder>{TCharHolder(""), TCharHolder("x")}));
    EXPECT_FALSE(SameList(std::vector<TCharHolder>{TCharHolder()}, std::vector<TCharHolder>{TCharHolder("x")}));

    TSprite a;
    a.SetPath(TCharHolder("a.png"));
    TSprite b(a);
    b.SetPosition(wxPoint(0, 0), 50); // size is not compared
    EXPECT_TRUE(SameList(std::vector<TSprite>{a}, std::vector<TSprite>{b}));
    b.SetPause(3);
    EXPECT_FALSE(SameList(std::vector<TSprite>{a}, std::vector<TSprite>{b}));
}

class XmlReadFile : public ::testing::Test
{
protected:
    std::string Write(const char* name, const std::string& content)
    {
        const std::string path = dir.Path(name);
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Goes with everything in it, the FIFO a test makes too.
    filetest::TempDir dir{"qvxml"};
};

TEST_F(XmlReadFile, ParsesAWholeFile)
{
    const std::string path = Write("ok.xml", "<root version=\"163\"><child name=\"a\"/></root>");
    const auto document = xmlReadFile(path.c_str());
    ASSERT_NE(document, nullptr);
    const rapidxml::xml_node<>* root = document->first_node();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name(), "root");
    ASSERT_NE(root->first_attribute("version"), nullptr);
    EXPECT_STREQ(root->first_attribute("version")->value(), "163");
    ASSERT_NE(root->first_node("child"), nullptr);
}

TEST_F(XmlReadFile, FailuresAreLoggedNullResults)
{
    TLogCapture capture;
    EXPECT_EQ(xmlReadFile(dir.Path("missing.xml").c_str()), nullptr);
    EXPECT_TRUE(capture.Has(eLogError, "Cannot open XML file"));
    EXPECT_TRUE(capture.Has(eLogError, "(No such file or directory)"));
    // A FIFO is refused at once, never read (a read that waits on it fails
    // the test at its bound).
    const std::string fifo = dir.Path("pipe.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    {
        hangguard::THangGuard guard("the read of the FIFO " + fifo, hangguard::FifoRelease(fifo));
        EXPECT_EQ(xmlReadFile(fifo.c_str()), nullptr);
    }
    EXPECT_TRUE(capture.Has(eLogError, wxString::FromUTF8("Cannot open XML file " + fifo +
                                                          " (Is a FIFO (named pipe), not a regular file)")));

    const std::string broken = Write("broken.xml", "<root><child></root>");
    EXPECT_EQ(xmlReadFile(broken.c_str()), nullptr);
    EXPECT_TRUE(capture.Has(eLogError, "does not parse"));

    EXPECT_EQ(xmlReadFile(dir.Root().c_str()), nullptr); // a directory
    EXPECT_EQ(xmlReadFile(nullptr), nullptr);
}

// A reference to character 0 is refused as a broken reference is, wherever
// it stands (element text, an attribute, the last node of a deep tree);
// other references and plain text parse.
TEST_F(XmlReadFile, AReferenceToCharacterZeroDoesNotParse)
{
    const std::string tree = "<a><b x=\"1\"><c/><d y=\"2\">t</d></b><e/></a><f z=\"3\"><g><h/></g><i/></f>";
    const struct
    {
        const char* what;
        std::string body;
        bool parses;
    } cases[] = {
        {"plain tree", tree, true},
        {"other references", tree + "<j k=\"&#65;&#x10FFFF;&amp;\">&#x41;</j>", true},
        {"element text", "<a>x&#0;y</a>", false},
        {"first attribute", "<a k=\"&#0;\"/>", false},
        {"hexadecimal", "<a k=\"&#x00;\"/>", false},
        {"no digits", "<a k=\"&#;\"/>", false},
        {"digits that overflow to 0", "<a k=\"&#x10000000000000000;\"/>", false},
        {"last node of a deep tree", tree + "<j><k><l/><m n=\"1\" o=\"a&#x0;\"/></k></j>", false},
        {"text after a deep tree", tree + "<j><k><l/></k>&#0;</j>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TLogCapture capture;
        const std::string path = Write("nul.xml", "<root>" + c.body + "</root>");
        EXPECT_EQ(xmlReadFile(path.c_str()) != nullptr, c.parses);
        EXPECT_EQ(capture.Has(eLogError, "does not parse: invalid numeric character entity"), !c.parses);
    }
}

// The parser recurses once per element level: 100,000 nested elements would
// overflow the stack. The file is refused at the nesting bound; a document
// exactly at the bound still parses.
TEST_F(XmlReadFile, RefusesDocumentsNestedBeyondTheBound)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    TLogCapture capture;
    EXPECT_EQ(xmlReadFile(Write("deep.xml", deep).c_str()), nullptr);
    EXPECT_TRUE(capture.Has(eLogError, "nested more than 32 levels deep"));

    std::string atBound;
    for (int i = 0; i < kXmlMaxNesting; ++i)
        atBound += "<a>";
    for (int i = 0; i < kXmlMaxNesting; ++i)
        atBound += "</a>";
    EXPECT_NE(xmlReadFile(Write("bound.xml", atBound).c_str()), nullptr);
}

// The nesting scan passes over runs of names, whitespace and attribute
// values: each byte value, placed at each offset of a long run (after its
// first byte), must end or continue the run where the parser's own character
// tables say. A run that goes on reaches the element below (depth 2), as
// does one ended by ">" where that closes the start tag; one that ends where
// the parser would fail stops the count at 0.
TEST(XmlNesting, RunsEndWhereTheParsersTablesSay)
{
    using Tables = rapidxml::internal::lookup_tables<0>;
    struct TRunCase
    {
        const char* what;
        std::string before;
        char filler;
        std::string after;
        std::function<bool(unsigned char)> continues;
    };
    const std::vector<TRunCase> cases = {
        {"element name", "<", 'x', "><c>",
         [](unsigned char b) { return Tables::lookup_node_name[b] || b == '>'; }},
        {"attribute name", "<a ", 'x', "='v'><c>",
         [](unsigned char b) { return Tables::lookup_attribute_name[b] != 0; }},
        {"whitespace", "<a", ' ', "x='v'><c>",
         [](unsigned char b) { return Tables::lookup_whitespace[b] || b == '>'; }},
        // Inside a value only its own quote (or the end of the text) ends it.
        {"attribute value", "<a x='", 'v', "'><c>", [](unsigned char b) { return b != '\'' && b != 0; }},
    };
    for (const TRunCase& c : cases)
        for (int byte = 0; byte < 256; ++byte)
            for (size_t at = 1; at < 18; ++at)
            {
                std::string text = c.before + std::string(20, c.filler) + c.after;
                text[c.before.size() + at] = static_cast<char>(byte);
                const int expected = c.continues(static_cast<unsigned char>(byte)) ? 2 : 0;
                ASSERT_EQ(XmlNestingDepth(text.c_str(), 100), expected) << c.what << ", byte " << byte << " at " << at;
            }
}
