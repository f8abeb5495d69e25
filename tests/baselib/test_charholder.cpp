// TCharHolder: empty forms, sizes, conversions, comparisons, ownership; the
// strict UTF-8 conversions of text from outside, and that they are the only
// ones the sources use.
#include "baselib/charholder.h"
#include "support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/debug.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace
{
// A wide text that the strict UTF-8 converter refuses (beyond U+10FFFF).
// wxWidgets reports the refusal through its assert handler as well, which is
// switched off while the text is converted.
struct TRefusedWide
{
    TRefusedWide() : previous(wxSetAssertHandler(nullptr)) {}
    ~TRefusedWide() { wxSetAssertHandler(previous); }
    const wchar_t text[4] = {L'a', static_cast<wchar_t>(0x110000), L'b', 0};
    wxAssertHandler_t previous;
};

const char kGruesse[] = "Gr\xC3\xBC\xC3\x9F" "e"; // "Grüße" in UTF-8, 7 bytes
const wchar_t kGruesseWide[] = L"Gr\u00FC\u00DFe";
} // namespace

TEST(CharHolder, EveryEmptyInputGivesTheEmptyHolder)
{
    struct Case
    {
        const char* what;
        std::function<TCharHolder()> make;
    };
    const char empty[] = "";
    const char nulFirst[] = "\0abc";
    const std::vector<Case> cases = {
        {"default", [] { return TCharHolder(); }},
        {"empty C string", [] { return TCharHolder(""); }},
        {"null C string", [] { return TCharHolder(static_cast<const char*>(nullptr)); }},
        {"C string starting with NUL", [&] { return TCharHolder(nulFirst); }},
        {"empty wxString", [] { return TCharHolder(wxString()); }},
        {"null wide string", [] { return TCharHolder(static_cast<const wchar_t*>(nullptr)); }},
        {"empty wide string", [] { return TCharHolder(L""); }},
        {"refused wide string", [] { TRefusedWide w; return TCharHolder(w.text); }},
        {"refused wxString", [] { TRefusedWide w; return TCharHolder(wxString(w.text)); }},
        {"empty range", [&] { return TCharHolder(empty, empty); }},
        {"reversed range", [&] { return TCharHolder(empty + 1, empty); }},
        {"null range", [] { return TCharHolder(nullptr, nullptr); }},
        {"default wxFileName", [] { return TCharHolder(wxFileName()); }},
        {"copy of empty", [] { TCharHolder e; return TCharHolder(e); }},
        {"copy of a lone NUL", [] { const char nul[1] = {0}; TCharHolder n(nul, nul + 1); return TCharHolder(n); }},
        {"copy(src, 0)", [] { TCharHolder h("abc"); h.copy("abc", 0); return h; }},
        {"copy(null, 5)", [] { TCharHolder h("abc"); h.copy(nullptr, 5); return h; }},
        {"copy of NUL-first bytes", [&] { TCharHolder h("abc"); h.copy(nulFirst, 4); return h; }},
        {"copy(null)", [] { TCharHolder h("abc"); h.copy(nullptr); return h; }},
        {"assign empty wxString", [] { TCharHolder h("abc"); h.Assign(wxString()); return h; }},
        {"assign empty range", [&] { TCharHolder h("abc"); h.Assign(empty, empty); return h; }},
        {"resize(0) of text", [] { TCharHolder h("abc"); h.resize(0); return h; }},
        {"Clear", [] { TCharHolder h("abc"); h.Clear(); return h; }},
        {"dealloc", [] { TCharHolder h("abc"); h.dealloc(); return h; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TCharHolder h = c.make();
        EXPECT_EQ(h.size(), 0u);
        EXPECT_FALSE(h.IsOk());
        EXPECT_EQ(h.data(), nullptr);
        EXPECT_TRUE(h.c_str().empty());
        EXPECT_TRUE(wxString(h).empty());
        ASSERT_NE(h.mb_str(), nullptr);
        EXPECT_STREQ(h.mb_str(), "");
        EXPECT_TRUE(static_cast<wxFileName>(h).GetFullPath().empty());
        EXPECT_TRUE(h.Lower().empty());
        double out = 7.0;
        EXPECT_FALSE(h.ToDouble(&out));
        EXPECT_EQ(out, 7.0);
        // Empty equals empty and nothing else, not even the empty string.
        EXPECT_TRUE(h == TCharHolder());
        EXPECT_FALSE(h != TCharHolder());
        EXPECT_FALSE(h == wxString());
        EXPECT_FALSE(h == L"");
        EXPECT_FALSE(h == TCharHolder("a"));
    }
}

TEST(CharHolder, SizesCountTheTerminatingNul)
{
    struct Case
    {
        const char* what;
        TCharHolder holder;
        size_t size;
        const char* text;
    };
    const char abNul[] = {'a', 'b', '\0'};
    const char ab[] = {'a', 'b'};
    const char nul[] = {'\0'};
    const char aNulB[] = {'a', '\0', 'b'};
    const std::vector<Case> cases = {
        {"range a b NUL", TCharHolder(abNul, abNul + 3), 3, "ab"},
        {"range a b: NUL appended", TCharHolder(ab, ab + 2), 3, "ab"},
        {"range with embedded NUL kept", TCharHolder(aNulB, aNulB + 3), 4, "a"},
        {"C string", TCharHolder("abc"), 4, "abc"},
        {"UTF-8 C string", TCharHolder(kGruesse), 8, kGruesse},
        {"wxString, non-ASCII", TCharHolder(wxString(kGruesseWide)), 8, kGruesse},
        {"wide string, non-ASCII", TCharHolder(kGruesseWide), 8, kGruesse},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.holder.size(), c.size);
        EXPECT_TRUE(c.holder.IsOk());
        EXPECT_STREQ(c.holder.mb_str(), c.text);
    }
    // A range of one NUL keeps it (size 1, empty text); its copy, like any
    // copy of a text starting with NUL, is the empty holder.
    const TCharHolder lone(nul, nul + 1);
    EXPECT_EQ(lone.size(), 1u);
    EXPECT_TRUE(lone.IsOk());
    EXPECT_STREQ(lone.mb_str(), "");
    EXPECT_FALSE(TCharHolder(lone).IsOk());

    // Assign(range) behaves like the range constructor.
    TCharHolder h("old text");
    h.Assign(ab, ab + 2);
    EXPECT_EQ(h.size(), 3u);
    EXPECT_STREQ(h.mb_str(), "ab");
}

TEST(CharHolder, WideTextsConvertThroughUtf8NotTheCLocale)
{
    // The process runs in the "C" locale, where the C library's converter
    // would refuse the umlauts; the UTF-8 converter keeps them.
    const TCharHolder h(kGruesseWide);
    EXPECT_STREQ(h.mb_str(), kGruesse);
    EXPECT_EQ(h.c_str(), wxString(kGruesseWide));
    EXPECT_TRUE(TCharHolder(kGruesse) == kGruesseWide);
    EXPECT_TRUE(TCharHolder(kGruesse) == wxString(kGruesseWide));
    EXPECT_FALSE(TCharHolder("Gruesse") == kGruesseWide);
    EXPECT_FALSE(TCharHolder(kGruesse) == L"Gr");
}

TEST(CharHolder, InvalidUtf8DecodesToEmpty)
{
    const char invalid[] = "ab\xFF\xFE";
    const TCharHolder h(invalid);
    EXPECT_EQ(h.size(), 5u); // the bytes are kept as they are
    EXPECT_TRUE(h.c_str().empty());
    EXPECT_TRUE(h.GetFullPath().empty());
    EXPECT_TRUE(h.GetFullPath(wxPATH_UNIX).empty());
    EXPECT_TRUE(static_cast<wxFileName>(h).GetFullPath().empty());
    EXPECT_TRUE(h.Lower().empty());
    double out = 3.0;
    EXPECT_FALSE(TCharHolder("1.5\xFF").ToDouble(&out));
    EXPECT_EQ(out, 3.0);
}

TEST(CharHolder, CmpUsesSignedByteOrder)
{
    struct Case
    {
        TCharHolder a;
        TCharHolder b;
        int cmp;
        int cmpNoCase;
    };
    const TCharHolder empty;
    const std::vector<Case> cases = {
        {empty, TCharHolder("a"), -1, -1},
        {TCharHolder("a"), empty, 1, 1},
        {empty, empty, 0, 0},
        {TCharHolder("ab"), TCharHolder("abc"), -1, -1},
        {TCharHolder("abc"), TCharHolder("ab"), 1, 1},
        {TCharHolder("abc"), TCharHolder("abc"), 0, 0},
        {TCharHolder("b"), TCharHolder("a"), 1, 1},
        // Non-ASCII bytes are negative: they sort before every ASCII byte.
        {TCharHolder("\xC3\xA4pfel"), TCharHolder("A"), -1, -1},
        {TCharHolder("z"), TCharHolder("\xC3\xA4"), 1, 1},
        // A prefix sorts first even when the longer text goes on with a
        // negative byte.
        {TCharHolder("ab"), TCharHolder("ab\xC3\xA4"), -1, -1},
        {TCharHolder("ab\xC3\xA4"), TCharHolder("ab"), 1, 1},
        // Case: upper case before lower case, equal when folded.
        {TCharHolder("ABC"), TCharHolder("abc"), -1, 0},
        {TCharHolder("abc"), TCharHolder("ABD"), 1, -1},
        {TCharHolder("Zeta"), TCharHolder("alpha"), -1, 1},
        // Folding leaves everything but A-Z alone ('[' lies between Z and a).
        {TCharHolder("["), TCharHolder("a"), -1, -1},
        {TCharHolder("["), TCharHolder("A"), 1, -1},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE("case " + std::to_string(i) + ": '" + cases[i].a.mb_str() + "' vs '" +
                     cases[i].b.mb_str() + "'");
        EXPECT_EQ(cases[i].a.Cmp(cases[i].b), cases[i].cmp);
        EXPECT_EQ(cases[i].a.CmpNoCase(cases[i].b), cases[i].cmpNoCase);
    }
}

TEST(CharHolder, EqualityNeedsSameSizeAndText)
{
    EXPECT_TRUE(TCharHolder("abc").SameAs(TCharHolder("abc")));
    EXPECT_TRUE(TCharHolder("abc") == TCharHolder("abc"));
    EXPECT_TRUE(TCharHolder("abc") != TCharHolder("abd"));
    EXPECT_TRUE(TCharHolder("abc") != TCharHolder("ab"));
    EXPECT_FALSE(TCharHolder("abc") == TCharHolder("ABC"));
    // Same text, different size (an embedded NUL) is not the same holder.
    const char aNulB[] = {'a', '\0', 'b'};
    EXPECT_FALSE(TCharHolder(aNulB, aNulB + 3) == TCharHolder("a"));

    EXPECT_TRUE(TCharHolder("abc") == wxString("abc"));
    EXPECT_FALSE(TCharHolder("abc") == wxString("ab"));
    EXPECT_FALSE(TCharHolder("ab") == wxString("abc"));
    EXPECT_TRUE(TCharHolder("abc") == L"abc");
    EXPECT_FALSE(TCharHolder("abc") == static_cast<const wchar_t*>(nullptr));
}

TEST(CharHolder, CopiesAreDeep)
{
    TCharHolder original("first");
    TCharHolder copy(original);
    TCharHolder assigned;
    assigned = original;
    ASSERT_NE(copy.data(), original.data());
    ASSERT_NE(assigned.data(), original.data());
    original.data()[0] = 'F';
    EXPECT_STREQ(copy.mb_str(), "first");
    EXPECT_STREQ(assigned.mb_str(), "first");

    TCharHolder& self = assigned;
    assigned = self;
    EXPECT_STREQ(assigned.mb_str(), "first");
    EXPECT_EQ(assigned.size(), 6u);

    assigned = "other";
    EXPECT_STREQ(assigned.mb_str(), "other");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_FALSE(assigned.IsOk());

    // A verbatim copy keeps exactly `count` bytes and adds no NUL.
    TCharHolder verbatim;
    verbatim.copy("abcdef", 3);
    EXPECT_EQ(verbatim.size(), 3u);
    EXPECT_EQ(verbatim.c_str(), "abc");
}

TEST(CharHolder, ExchangeMovesAndLeavesTheSourceEmpty)
{
    TCharHolder target("old");
    TCharHolder source("new text");
    const char* buffer = source.data();
    target.exchange(source);
    EXPECT_FALSE(source.IsOk());
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(target.data(), buffer);
    EXPECT_EQ(target.size(), 9u);
    EXPECT_STREQ(target.mb_str(), "new text");

    target.exchange(target);
    EXPECT_STREQ(target.mb_str(), "new text");

    // Exchanging with an empty holder empties the target.
    TCharHolder empty;
    target.exchange(empty);
    EXPECT_FALSE(target.IsOk());
}

TEST(CharHolder, ResizeGivesABufferToFillVerbatim)
{
    TCharHolder h("text");
    h.resize(6);
    EXPECT_EQ(h.size(), 6u);
    ASSERT_NE(h.data(), nullptr);
    std::memcpy(h.data(), "hello", 6);
    EXPECT_EQ(h.c_str(), "hello");
    EXPECT_TRUE(h == TCharHolder("hello"));

    // Filled without a NUL of its own (a broken file): still read safely up
    // to the counted bytes.
    h.resize(3);
    std::memcpy(h.data(), "xyz", 3);
    EXPECT_EQ(h.size(), 3u);
    EXPECT_EQ(h.c_str(), "xyz");
    EXPECT_STREQ(h.mb_str(), "xyz");
    const TCharHolder copy(h);
    EXPECT_EQ(copy.size(), 3u);
    EXPECT_STREQ(copy.mb_str(), "xyz");

    TCharHolder empty;
    empty.resize(0);
    EXPECT_FALSE(empty.IsOk());
}

TEST(CharHolder, FullPathFormats)
{
    struct Case
    {
        wxPathFormat format;
        const char* expected;
    };
    const TCharHolder h("C:\\Games\\My Game\\pic.png");
    const std::vector<Case> cases = {
        {wxPATH_UNIX, "C:/Games/My Game/pic.png"},
        {wxPATH_NATIVE, "C:\\Games\\My Game\\pic.png"},
        {wxPATH_DOS, "C:\\Games\\My Game\\pic.png"},
        {wxPATH_MAC, "C:\\Games\\My Game\\pic.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(h.GetFullPath(c.format), c.expected);
    }
    EXPECT_EQ(h.GetFullPath(), "C:\\Games\\My Game\\pic.png");
}

TEST(CharHolder, FileNamesConvertBothWays)
{
    const wxString path = wxString("/tmp/") + wxString(kGruesseWide) + "/pic.png";
    const TCharHolder fromName{wxFileName(path)};
    EXPECT_EQ(std::string(fromName.mb_str()), std::string("/tmp/") + kGruesse + "/pic.png");
    TCharHolder assigned;
    assigned = wxFileName(path);
    EXPECT_TRUE(assigned == fromName);
    const wxFileName back = fromName;
    EXPECT_EQ(back.GetFullPath(), path);
    EXPECT_EQ(back.GetFullName(), "pic.png");
}

TEST(CharHolder, AssignWxStringStopsAtEmbeddedNul)
{
    const wxString withNul(L"ab\0cd", 5);
    TCharHolder h;
    h.Assign(withNul);
    EXPECT_EQ(h.size(), 3u);
    EXPECT_STREQ(h.mb_str(), "ab");
}

TEST(CharHolder, LowerAndToDouble)
{
    EXPECT_EQ(TCharHolder("MiXeD 12").Lower(), "mixed 12");

    struct Case
    {
        const char* text;
        bool ok;
        bool written;
        double value;
    };
    const std::vector<Case> cases = {
        {"1.5", true, true, 1.5},
        {"-0.25", true, true, -0.25},
        {"  2", true, true, 2.0},
        {"1e3", true, true, 1000.0},
        {"1.5abc", false, true, 1.5}, // a leading number is written
        {"1,5", false, true, 1.0},    // the decimal separator is the point
        {"abc", false, false, 0.0},
        {"1e999", false, false, 0.0}, // out of range
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        double out = -99.0;
        EXPECT_EQ(TCharHolder(c.text).ToDouble(&out), c.ok);
        EXPECT_EQ(out, c.written ? c.value : -99.0);
    }
}

// Bytes from outside made into text: well-formed UTF-8 decodes (NULs kept);
// every other form gives the empty text, as a stray byte does, and reads
// with one U+FFFD for each byte that starts no character when replaced. The
// forms that wxString::FromUTF8 of wxWidgets 3.2 takes as characters are
// among them: codes beyond U+10FFFF (F4 90 to F4 BF), surrogates and the
// overlong three- and four-byte forms.
TEST(CharHolder, TextFromUtf8TakesWellFormedCharactersOnly)
{
    struct TCase
    {
        const char* what;
        std::string bytes;
        std::vector<wxUint32> codes; // empty: refused
        std::vector<wxUint32> replaced;
    };
    const wxUint32 R = 0xFFFD;
    const std::vector<TCase> cases = {
        {"ASCII", "Ab", {'A', 'b'}, {'A', 'b'}},
        {"two bytes", "\xC3\xBC", {0xFC}, {0xFC}},
        {"three bytes", "\xE2\x82\xAC", {0x20AC}, {0x20AC}},
        {"last before the surrogates", "\xED\x9F\xBF", {0xD7FF}, {0xD7FF}},
        {"first after the surrogates", "\xEE\x80\x80", {0xE000}, {0xE000}},
        {"U+FFFF", "\xEF\xBF\xBF", {0xFFFF}, {0xFFFF}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}, {0x1F600}},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", {0x10FFFF}, {0x10FFFF}},
        {"embedded NUL", std::string("a\0b", 3), {'a', 0, 'b'}, {'a', 0, 'b'}},
        {"U+110000", "\xF4\x90\x80\x80", {}, {R, R, R, R}},
        {"U+13EA7E", "\xF4\xBE\xA9\xBE", {}, {R, R, R, R}},
        {"U+13FFFF", "\xF4\xBF\xBF\xBF", {}, {R, R, R, R}},
        {"beyond Unicode among text", "a\xF4\xBE\xA9\xBE" "b", {}, {'a', R, R, R, R, 'b'}},
        {"lead F5", "\xF5\x80\x80\x80", {}, {R, R, R, R}},
        {"lead F7", "\xF7\xBF\xBF\xBF", {}, {R, R, R, R}},
        {"high surrogate", "\xED\xA0\x80", {}, {R, R, R}},
        {"low surrogate", "\xED\xBF\xBF", {}, {R, R, R}},
        {"surrogate pair", "\xED\xA0\xBD\xED\xB8\x80", {}, {R, R, R, R, R, R}},
        {"overlong two bytes", "\xC0\x80", {}, {R, R}},
        {"overlong two bytes (C1)", "\xC1\xBF", {}, {R, R}},
        {"overlong three bytes (NUL)", "\xE0\x80\x80", {}, {R, R, R}},
        {"overlong three bytes (U+07FF)", "\xE0\x9F\xBF", {}, {R, R, R}},
        {"overlong four bytes (NUL)", "\xF0\x80\x80\x80", {}, {R, R, R, R}},
        {"overlong four bytes (U+FFFF)", "\xF0\x8F\xBF\xBF", {}, {R, R, R, R}},
        {"five bytes", "\xF8\x88\x80\x80\x80", {}, {R, R, R, R, R}},
        {"six bytes", "\xFC\x84\x80\x80\x80\x80", {}, {R, R, R, R, R, R}},
        {"FE", "\xFE", {}, {R}},
        {"FF", "\xFF", {}, {R}},
        {"stray continuation byte", "a\x80", {}, {'a', R}},
        {"cut two bytes", "\xC3", {}, {R}},
        {"cut three bytes", "\xE2\x82", {}, {R, R}},
        {"cut four bytes", "\xF0\x9F\x98", {}, {R, R, R}},
        {"cut by ASCII", "\xC3" "A\xC3\xBC", {}, {R, 'A', 0xFC}},
    };
    const auto codesOf = [](const wxString& text) {
        std::vector<wxUint32> codes;
        for (const wxUniChar c : text)
            codes.push_back(c.GetValue());
        return codes;
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const bool valid = !c.codes.empty();
        const wxString text = TextFromUtf8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(codesOf(text), c.codes);
        EXPECT_EQ(codesOf(TextFromUtf8(c.bytes)), c.codes);
        EXPECT_EQ(IsUtf8Text(c.bytes.data(), c.bytes.size()), valid);
        EXPECT_EQ(codesOf(TextFromUtf8Replacing(c.bytes.data(), c.bytes.size())), c.replaced);
        // A holder keeps the bytes, and its text is the same.
        const TCharHolder holder(c.bytes.data(), c.bytes.data() + c.bytes.size());
        EXPECT_EQ(holder.size(), c.bytes.size() + 1);
        if (c.bytes.find('\0') == std::string::npos)
        {
            EXPECT_EQ(codesOf(holder.c_str()), c.codes);
            EXPECT_EQ(codesOf(TextFromUtf8(c.bytes.c_str())), c.codes);
            EXPECT_EQ(codesOf(TextFromUtf8(c.bytes.c_str(), wxString::npos)), c.codes);
        }
        // A decoded text converts back to its bytes.
        if (valid)
        {
            EXPECT_EQ(ToUtf8Bytes(text), c.bytes);
        }
    }
    // Empty input and the forms that read up to a NUL.
    EXPECT_TRUE(TextFromUtf8(nullptr).empty());
    EXPECT_TRUE(TextFromUtf8(nullptr, 3).empty());
    EXPECT_TRUE(TextFromUtf8Replacing(nullptr, 3).empty());
    EXPECT_TRUE(TextFromUtf8("abc", 0).empty());
    EXPECT_TRUE(IsUtf8Text("", 0));
    EXPECT_EQ(TextFromUtf8("ab\0cd"), "ab");
    EXPECT_EQ(TextFromUtf8(kGruesse), wxString(kGruesseWide));
}

// Text made into UTF-8: a character that UTF-8 cannot carry (a code beyond
// U+10FFFF or a surrogate, which only a number made into a character gives)
// refuses the whole text, or is written as U+FFFD when replaced; no
// assertion of wxWidgets' converter is raised for it.
TEST(CharHolder, ToUtf8BytesRefusesOrReplacesWhatUtf8CannotCarry)
{
    static int s_assertions = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++s_assertions; });
    struct TCase
    {
        wxUint32 code;
        std::string bytes; // empty: refused
    };
    const TCase cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, ""},
        {0xDBFF, ""},
        {0xDC00, ""},
        {0xDFFF, ""},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, ""},
        {0x13EA7E, ""},
        {0x7FFFFFFF, ""},
        {0xFFFFFFFF, ""},
    };
    s_assertions = 0;
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.code);
        const wchar_t wide[] = {L'a', static_cast<wchar_t>(c.code), L'b', 0};
        const wxString text(wide, 3);
        const std::string inner = c.bytes.empty() ? std::string("\xEF\xBF\xBD") : c.bytes;
        EXPECT_EQ(ToUtf8Bytes(text), c.bytes.empty() ? std::string() : "a" + c.bytes + "b");
        EXPECT_EQ(ToUtf8BytesReplacing(text), "a" + inner + "b");
        EXPECT_EQ(TCharHolder(text).IsOk(), !c.bytes.empty());
        EXPECT_EQ(TCharHolder(wide).IsOk(), !c.bytes.empty());
        if (!c.bytes.empty())
        {
            EXPECT_STREQ(TCharHolder(wide).mb_str(), ("a" + c.bytes + "b").c_str());
            EXPECT_TRUE(TCharHolder(("a" + c.bytes + "b").c_str()) == wide);
        }
    }
    EXPECT_EQ(s_assertions, 0);
    wxSetAssertHandler(previous);
}

// Bytes become text through TextFromUtf8 alone: no source of the player or
// its tools decodes UTF-8 through wxWidgets (FromUTF8 and the converters
// behind it take a code beyond U+10FFFF, a surrogate or an overlong form as
// a character).
TEST(CharHolder, NoSourceDecodesUtf8ThroughWxWidgets)
{
    const std::regex lax(R"(\bFromUTF8|wxConvUTF8\s*\.\s*(cMB2WC|ToWChar|MB2WC)|wxMBConv(Strict)?UTF8|)"
                         R"(wxString\s*\w*\s*[({][^;]*wxConvUTF8)");
    std::vector<std::string> found;
    for (const char* folder : {"src", "tools"})
    {
        const std::filesystem::path root = std::filesystem::path(QV_SOURCE_DIR) / folder;
        ASSERT_TRUE(std::filesystem::is_directory(root)) << root;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        {
            const std::string extension = entry.path().extension().string();
            if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".inc"))
                continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
            {
                // What a comment says is no call; every form names UTF8.
                const std::string code = line.substr(0, line.find("//"));
                if (code.find("UTF8") != std::string::npos && std::regex_search(code, lax))
                    found.push_back(entry.path().lexically_relative(QV_SOURCE_DIR).string() + ":" +
                                    std::to_string(number) + ": " + line);
            }
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Text cut to a byte limit keeps whole characters: the cut moves back to the
// start of the character the limit falls in.
TEST(CharHolder, Utf8CutLengthEndsAtAWholeCharacter)
{
    const std::string smile = "a\xF0\x9F\x98\x80" "b"; // "a", U+1F600 (4 bytes), "b"
    struct TCase
    {
        std::string text;
        size_t limit;
        size_t cut;
    };
    const TCase cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abcdef", 4, 4},
        {"abc", 0, 0},
        {"", 0, 0},
        {kGruesse, 3, 2}, // inside "ü"
        {kGruesse, 4, 4}, // after "ü"
        {kGruesse, 5, 4}, // inside "ß"
        {kGruesse, 6, 6},
        {smile, 1, 1},
        {smile, 2, 1},
        {smile, 4, 1},
        {smile, 5, 5},
        {"\x80\x80\x80", 2, 0}, // no character starts before the limit
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Utf8CutLength(c.text.data(), c.text.size(), c.limit), c.cut)
            << "'" << c.text << "' at " << c.limit;
}

// Bytes shown in UTF-8 text: well-formed characters stay, every other byte
// (a stray continuation byte, a cut, overlong or surrogate form, a byte no
// character starts with) and every control character becomes "\xHH".
TEST(CharHolder, ShownAsUtf8EscapesWhatIsNoUtf8Text)
{
    struct TCase
    {
        const char* text;
        const char* shown;
    };
    const TCase cases[] = {
        {"", ""},
        {":0", ":0"},
        {"gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},        // "grüß" stays
        {"a\xF0\x9F\x98\x80" "b", "a\xF0\x9F\x98\x80" "b"}, // U+1F600 stays
        {"\xFF:0", "\\xFF:0"},
        {"a\x80" "b", "a\\x80b"},
        {"\xC3", "\\xC3"},                 // cut at the end
        {"\xC3" "a", "\\xC3a"},            // cut by an ASCII byte
        {"\xC0\xAF", "\\xC0\\xAF"},         // overlong "/"
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // beyond U+10FFFF
        {"a\nb\x7F", "a\\x0Ab\\x7F"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ShownAsUtf8(c.text), c.shown) << c.text;
}

// A value a message quotes: whole up to the limit, control characters as
// "\xHH"; beyond the limit its first characters (whole characters, not
// bytes), "..." and its length, so that a value of a MiB makes a message of
// one short line.
TEST(CharHolder, QuotedValueShortensWhatIsLong)
{
    struct TCase
    {
        wxString value;
        size_t limit;
        wxString quoted;
    };
    const wxString eighty(wxUniChar('x'), 80);
    const wxString umlauts(wxUniChar(0xFC), 81);
    const TCase cases[] = {
        {"", kQuotedValueCharacters, "''"},
        {"Klingon", kQuotedValueCharacters, "'Klingon'"},
        {eighty, kQuotedValueCharacters, "'" + eighty + "'"},
        {eighty + "y", kQuotedValueCharacters, "'" + eighty + "...' (81 characters)"},
        {wxString(wxUniChar('z'), 1 << 20), 5, "'zzzzz...' (1048576 characters)"},
        {umlauts, 80, "'" + umlauts.Left(80) + "...' (81 characters)"},
        {"a\nb\tc\x7F", kQuotedValueCharacters, "'a\\x0Ab\\x09c\\x7F'"},
        {"1234\n6", 5, "'1234\\x0A...' (6 characters)"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QuotedValue(c.value, c.limit), c.quoted) << c.value.Left(100);
    EXPECT_EQ(kQuotedValueCharacters, 80u);
    // Bytes that are no UTF-8 text are shown, then quoted.
    EXPECT_EQ(QuotedValue("g\xE4me.qor"), "'g\\xE4me.qor'");
    EXPECT_EQ(QuotedValue(std::string(200, 'q').c_str(), 3), "'qqq...' (200 characters)");
}
