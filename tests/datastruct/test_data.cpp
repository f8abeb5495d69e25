// Field values by type: created and cleared values, equality, text form,
// scratch values, attribute text.
#include "baselib/log.h"
#include "datastruct/data.h"
#include "datastruct/schema/testschema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// Raw storage holding one constructed value of a type, destroyed at the end.
class TStoredValue
{
public:
    // The storage is raw bytes until this call constructs a value in it, so text() and as() may
    // rely on a live object. The type given here decides which type as() may be used with.
    explicit TStoredValue(eTypeData type) : m_type(type)
    {
        TData::CreateDataInstance(m_type, m_storage);
    }
    // The value is destroyed with the type it was created with, so texts and lists give back their
    // heap memory. The null is the database argument, which these tests do not have.
    ~TStoredValue() { TData::DeleteDataInstance(m_type, m_storage, nullptr); }
    // A copied byte array would hold the same heap pointers as the original, and both destructors
    // would then free them.
    TStoredValue(const TStoredValue&) = delete;
    TStoredValue& operator=(const TStoredValue&) = delete;

    void* get() { return m_storage; }
    template <class T>
    T& as()
    {
        // Nothing checks T against m_type. The caller has to name the C++ type that belongs to the
        // field type, for example wxRect for Rect or std::vector<int> for VInt.
        return *static_cast<T*>(static_cast<void*>(m_storage));
    }
    // Without a database a link cannot be resolved to its target, so only empty links and
    // any-links give visible text here.
    wxString text() { return TData::ToString(m_type, m_storage, nullptr); }

private:
    eTypeData m_type;
    // Size and alignment are fixed for all types and not checked against GetDataSize. A type that
    // grows beyond 128 bytes or needs more than 16-byte alignment would overrun this buffer.
    alignas(16) unsigned char m_storage[128];
};

// The path is read as UTF-8 and y is fixed at 2, so two sprites made here differ only in path and
// x. Equal arguments give sprites that compare equal.
TSprite MakeSprite(const char* path, int x)
{
    TSprite sprite{wxFileName(wxString::FromUTF8(path))};
    sprite.SetPosition(wxPoint(x, 2), -1);
    return sprite;
}

class FieldValues : public ::testing::Test
{
protected:
    void SetUp() override { testschema::PrepareTestSchema(); }
};
} // namespace

TEST_F(FieldValues, StorageSizesCoverEveryType)
{
    // The range runs past both ends of the valid types, so negative and too large numbers are
    // tried as well as the gap at 5.
    for (int type = -3; type <= 20; ++type)
    {
        const eTypeData t = static_cast<eTypeData>(type);
        const bool stored = type >= 0 && type <= 17 && type != 5;
        EXPECT_EQ(TData::GetDataSize(t) > 0, stored) << type;
        EXPECT_EQ(TData::IsValidType(t), stored) << type;
        // For a number without storage the bound is 0 and GetDataAlignment is not called at all.
        // For the others a size below the alignment would be an error.
        EXPECT_GE(TData::GetDataSize(t), stored ? TData::GetDataAlignment(t) : 0u) << type;
    }
    EXPECT_EQ(TData::GetDataSize(eTypeData::Int), 4u);
    EXPECT_EQ(TData::GetDataSize(eTypeData::Bool), 1u);
    EXPECT_EQ(TData::GetDataSize(eTypeData::Point), 8u);
    EXPECT_EQ(TData::GetDataSize(eTypeData::Rect), 16u);
}

TEST_F(FieldValues, TextForms)
{
    struct Case
    {
        const char* what;
        eTypeData type;
        // An empty function leaves the value as CreateDataInstance made it, which is how the
        // "created" cases test the starting values.
        std::function<void(TStoredValue&)> fill;
        wxString expected;
    };
    // Rect text gives left, top and then the last covered pixel: x 10 with width 5 ends at 10 + 5
    // - 1 = 14, and a created rect of size 0 ends at -1. A single float has six decimals, a float
    // in a list two. The smallest int is written as -2147483647 - 1 because 2147483648 does not
    // fit an int. The UTF-8 literals are split before "e", which would otherwise be read as part
    // of the hex escape.
    const std::vector<Case> cases = {
        {"created bool", eTypeData::Bool, nullptr, "false"},
        {"bool", eTypeData::Bool, [](TStoredValue& v) { v.as<bool>() = true; }, "true"},
        {"created int", eTypeData::Int, nullptr, "-1"},
        {"int", eTypeData::Int, [](TStoredValue& v) { v.as<int>() = -2147483647 - 1; },
         "-2147483648"},
        {"created float", eTypeData::Float, nullptr, "-1.000000"},
        {"float", eTypeData::Float, [](TStoredValue& v) { v.as<float>() = 0.25f; }, "0.250000"},
        {"string", eTypeData::String,
         [](TStoredValue& v) { v.as<TCharHolder>() = "Gr\xC3\xBC\xC3\x9F" "e"; },
         wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e")},
        {"path", eTypeData::Path, [](TStoredValue& v) { v.as<TCharHolder>() = "a/b.png"; },
         "a/b.png"},
        {"rect", eTypeData::Rect, [](TStoredValue& v) { v.as<wxRect>() = wxRect(10, 20, 5, 5); },
         "10,20-14,24"},
        {"created rect", eTypeData::Rect, nullptr, "0,0--1,-1"},
        {"point", eTypeData::Point, [](TStoredValue& v) { v.as<wxPoint>() = wxPoint(3, -4); },
         "3,-4"},
        {"rect list", eTypeData::VRect,
         [](TStoredValue& v) {
             // Lists put each corner in brackets but count the same way: the second rect starts at
             // 2 with width 2 and ends at 2 + 2 - 1 = 3.
             v.as<std::vector<wxRect>>() = {wxRect(0, 0, 1, 1), wxRect(2, 2, 2, 2)};
         },
         "(0,0)-(0,0), (2,2)-(3,3)"},
        {"point list", eTypeData::VPoint,
         [](TStoredValue& v) { v.as<std::vector<wxPoint>>() = {wxPoint(1, 2), wxPoint(-3, 4)}; },
         "(1,2), (-3,4)"},
        {"float list", eTypeData::VFloat,
         [](TStoredValue& v) { v.as<std::vector<float>>() = {0.5f, 2.0f}; }, "0.50, 2.00"},
        {"int list", eTypeData::VInt,
         [](TStoredValue& v) { v.as<std::vector<int>>() = {1, -2, 3}; }, "1, -2, 3"},
        {"text list", eTypeData::VString,
         [](TStoredValue& v) { v.as<std::vector<TCharHolder>>() = {"a", TCharHolder(), "c"}; },
         "a, , c"},
        {"path list, UTF-8", eTypeData::VPath,
         [](TStoredValue& v) {
             v.as<std::vector<TCharHolder>>() = {"x/\xC3\xA4.ogg", "y.ogg"};
         },
         wxString::FromUTF8("x/\xC3\xA4.ogg, y.ogg")},
        {"empty list", eTypeData::VInt, nullptr, ""},
        {"created link", eTypeData::Link, nullptr, "[empty]"},
        {"any-link", eTypeData::Link, [](TStoredValue& v) { v.as<TLink>() = TLink(true); },
         "[any]"},
        {"link to an object nobody finds", eTypeData::Link,
         [](TStoredValue& v) { v.as<TLink>() = TLink(TId(3, 0), 127, false); }, ""},
        {"links with and without target", eTypeData::Links,
         [](TStoredValue& v) {
             // Links are separated by line feeds. The middle one names an object that cannot be
             // found and adds an empty text, which leaves two line feeds in a row, while an empty
             // link is spelled out.
             v.as<std::vector<TLink>>() = {TLink(), TLink(TId(3, 0), 128, false), TLink()};
         },
         "[empty]\n\n[empty]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets a newly constructed value, so nothing written by an earlier case can show
        // up in a later one.
        TStoredValue value(c.type);
        // Calling an empty std::function throws, so the created cases have to skip this call.
        if (c.fill)
            c.fill(value);
        EXPECT_EQ(value.text(), c.expected);
    }

    TStoredValue sprite(eTypeData::Sprite);
    sprite.as<TSprite>() = MakeSprite("pics/a.png", 7);
    // The expected text comes from a second sprite built from the same arguments, so the test
    // fixes that ToString passes on the Lua form and not what that form looks like.
    EXPECT_EQ(sprite.text(), MakeSprite("pics/a.png", 7).ToLuaString());
    TStoredValue sprites(eTypeData::VSprite);
    sprites.as<std::vector<TSprite>>() = {MakeSprite("a.png", 1), MakeSprite("b.png", 2)};
    EXPECT_EQ(sprites.text(), MakeSprite("a.png", 1).ToLuaString() + ", "
                                  + MakeSprite("b.png", 2).ToLuaString());

    // Types without values have no text.
    EXPECT_EQ(TData::ToString(eTypeData::VBool, nullptr, nullptr), "");
    // The storage pointer is null, so an unknown type has to be turned away before the value is
    // read.
    EXPECT_EQ(TData::ToString(static_cast<eTypeData>(42), nullptr, nullptr), "");
}

TEST_F(FieldValues, Equality)
{
    // The two links differ only in the record number, so a comparison that looks at the table or
    // the flags alone would take them for equal.
    const TLink a(TId(1, 0), 128, false);
    const TLink b(TId(2, 0), 128, false);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        eTypeData type;
        // Both values arrive freshly created, and a case may fill just one of them. With no
        // function at all, two created values are compared.
        std::function<void(TStoredValue&, TStoredValue&)> fill;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"two empty texts", eTypeData::String, nullptr, true},
        {"texts", eTypeData::String,
         [](TStoredValue& x, TStoredValue& y) {
             x.as<TCharHolder>() = "abc";
             y.as<TCharHolder>() = "abd";
         },
         false},
        {"text and empty text", eTypeData::Path,
         [](TStoredValue& x, TStoredValue&) { x.as<TCharHolder>() = "a"; }, false},
        {"two created floats", eTypeData::Float, nullptr, true},
        {"NaN", eTypeData::Float,
         [nan](TStoredValue& x, TStoredValue& y) {
             // NaN is unequal even to itself, so the same bits on both sides still count as a
             // difference. A bytewise comparison would fail here.
             x.as<float>() = nan;
             y.as<float>() = nan;
         },
         false},
        {"zero and minus zero", eTypeData::Float,
         [](TStoredValue& x, TStoredValue& y) {
             // The sign bits differ but the numbers are equal, the opposite of the NaN case and
             // another result a bytewise comparison would get wrong.
             x.as<float>() = 0.0f;
             y.as<float>() = -0.0f;
         },
         true},
        {"two empty lists", eTypeData::VRect, nullptr, true},
        {"int lists keep their order", eTypeData::VInt,
         [](TStoredValue& x, TStoredValue& y) {
             // Order counts for int lists, unlike for link lists further down.
             x.as<std::vector<int>>() = {1, 2};
             y.as<std::vector<int>>() = {2, 1};
         },
         false},
        {"float list with NaN", eTypeData::VFloat,
         [nan](TStoredValue& x, TStoredValue& y) {
             x.as<std::vector<float>>() = {nan};
             y.as<std::vector<float>>() = {nan};
         },
         false},
        {"rects differing in width", eTypeData::Rect,
         [](TStoredValue& x, TStoredValue& y) {
             x.as<wxRect>() = wxRect(1, 2, 3, 4);
             y.as<wxRect>() = wxRect(1, 2, 5, 4);
         },
         false},
        {"sprites with other paths", eTypeData::Sprite,
         [](TStoredValue& x, TStoredValue& y) {
             x.as<TSprite>() = MakeSprite("a.png", 1);
             y.as<TSprite>() = MakeSprite("b.png", 1);
         },
         false},
        {"equal sprite lists", eTypeData::VSprite,
         [](TStoredValue& x, TStoredValue& y) {
             x.as<std::vector<TSprite>>() = {MakeSprite("a.png", 1)};
             y.as<std::vector<TSprite>>() = {MakeSprite("a.png", 1)};
         },
         true},
        {"parent link and plain link", eTypeData::Link,
         [](TStoredValue& x, TStoredValue& y) {
             // Both links have the same target and field and differ only in the parent flag, which
             // therefore takes part in equality.
             x.as<TLink>() = TLink(TId(1, 0), 127, true);
             y.as<TLink>() = TLink(TId(1, 0), 127, false);
         },
         false},
        {"links [A,B] and [B,A]", eTypeData::Links,
         [a, b](TStoredValue& x, TStoredValue& y) {
             // Link lists are compared without regard to order, but the number of times each link
             // occurs still matters, as the next cases show.
             x.as<std::vector<TLink>>() = {a, b};
             y.as<std::vector<TLink>>() = {b, a};
         },
         true},
        {"links [A,A] and [A,B]", eTypeData::Links,
         [a, b](TStoredValue& x, TStoredValue& y) {
             // Each entry of x occurs somewhere in y, so a check in that direction alone would
             // call the lists equal.
             x.as<std::vector<TLink>>() = {a, a};
             y.as<std::vector<TLink>>() = {a, b};
         },
         false},
        {"links [A,B] and [A,A]", eTypeData::Links,
         [a, b](TStoredValue& x, TStoredValue& y) {
             // The mirror image: now each entry of y occurs in x. Together with the case before,
             // this catches a one-way check whichever side it starts from.
             x.as<std::vector<TLink>>() = {a, b};
             y.as<std::vector<TLink>>() = {a, a};
         },
         false},
        {"links [A] and [A,A]", eTypeData::Links,
         [a](TStoredValue& x, TStoredValue& y) {
             // Both lists name the same single target, so only the differing length tells them
             // apart.
             x.as<std::vector<TLink>>() = {a};
             y.as<std::vector<TLink>>() = {a, a};
         },
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TStoredValue x(c.type), y(c.type);
        if (c.fill)
            c.fill(x, y);
        // The result says equal or not equal and gives no order: a difference is -1 whichever side
        // is larger, so it cannot be used for sorting.
        const int expected = c.equal ? 0 : -1;
        EXPECT_EQ(TData::Compare(c.type, x.get(), y.get()), expected);
        // Both comparison functions have to agree on each case when the value has storage. Where
        // they meet a null value is tested with the scratch values.
        EXPECT_EQ(TData::CompareDataWithValue(c.type, x.get(), y.get()), expected);
    }
    // For types without values even two null pointers count as different, and neither may be read.
    EXPECT_EQ(TData::Compare(eTypeData::VBool, nullptr, nullptr), -1);
    EXPECT_EQ(TData::Compare(static_cast<eTypeData>(99), nullptr, nullptr), -1);
}

TEST_F(FieldValues, CreatedAndClearedValuesDiffer)
{
    TStoredValue point(eTypeData::Point);
    EXPECT_EQ(point.as<wxPoint>(), wxPoint(0, 0));
    // Clearing is not the same as creating anew: a created point is (0,0), a cleared one (-1,-1).
    // Code that tests for an unset point has to know which of the two it gets.
    TData::ClearDataInstance(eTypeData::Point, point.get());
    EXPECT_EQ(point.as<wxPoint>(), wxPoint(-1, -1));

    TStoredValue rect(eTypeData::Rect);
    EXPECT_EQ(rect.as<wxRect>(), wxRect(0, 0, 0, 0));
    TData::ClearDataInstance(eTypeData::Rect, rect.get());
    EXPECT_EQ(rect.as<wxRect>(), wxRect(-1, -1, -1, -1));

    TStoredValue number(eTypeData::Int);
    // A created int is already -1, so without this write the test could not tell whether clearing
    // did anything.
    number.as<int>() = 12;
    TData::ClearDataInstance(eTypeData::Int, number.get());
    EXPECT_EQ(number.as<int>(), -1);

    TStoredValue list(eTypeData::VString);
    list.as<std::vector<TCharHolder>>() = {"a", "b"};
    TData::ClearDataInstance(eTypeData::VString, list.get());
    EXPECT_TRUE(list.as<std::vector<TCharHolder>>().empty());

    TStoredValue link(eTypeData::Link);
    // All parts of the link are set to something other than their defaults, so a part that
    // clearing forgets would make the comparison with TLink() fail.
    link.as<TLink>() = TLink(TId(4, 1), 127, true);
    TData::ClearDataInstance(eTypeData::Link, link.get());
    EXPECT_EQ(link.as<TLink>(), TLink());

    TStoredValue sprite(eTypeData::Sprite);
    sprite.as<TSprite>() = MakeSprite("a.png", 3);
    TData::ClearDataInstance(eTypeData::Sprite, sprite.get());
    EXPECT_EQ(sprite.as<TSprite>(), TSprite());
}

TEST_F(FieldValues, AssignCopiesDeepAndLeavesLinksAlone)
{
    TStoredValue texts(eTypeData::VString);
    std::vector<TCharHolder> source = {"one", "two"};
    TData::Assign(eTypeData::VString, texts.get(), &source);
    // The source is changed after the copy. If the two lists shared their texts, the copy would
    // now read "changed" too.
    source[0] = "changed";
    EXPECT_STREQ(texts.as<std::vector<TCharHolder>>()[0].mb_str(), "one");

    TStoredValue link(eTypeData::Link);
    const TLink newLink(TId(1, 1), 127, false);
    // Assign receives only a type and two values, with no database or owning object, so it has no
    // means of keeping the link index in step. The field therefore stays as it was created.
    TData::Assign(eTypeData::Link, link.get(), &newLink);
    EXPECT_EQ(link.as<TLink>(), TLink());

    TStoredValue links(eTypeData::Links);
    const std::vector<TLink> newLinks = {newLink};
    // The same holds for a list of links: it stays empty although the source has an entry.
    TData::Assign(eTypeData::Links, links.get(), &newLinks);
    EXPECT_TRUE(links.as<std::vector<TLink>>().empty());
}

TEST_F(FieldValues, MissingValuesGiveResetScratchValues)
{
    TLogCapture capture;
    // A null value yields a usable object instead of a null pointer, so callers can write through
    // it. What they write is gone at the next null request, which hands out a reset value.
    TCharHolder* scratch = TData::GetRefString(nullptr);
    *scratch = "left over";
    EXPECT_FALSE(TData::GetRefString(nullptr)->IsOk());

    *TData::GetRefInt(nullptr) = 77;
    // The scratch int is reset to 0, not to the -1 of a created int.
    EXPECT_EQ(*TData::GetRefInt(nullptr), 0);
    TData::GetRefVInt(nullptr)->push_back(3);
    EXPECT_TRUE(TData::GetRefVInt(nullptr)->empty());
    *TData::GetRefRect(nullptr) = wxRect(1, 2, 3, 4);
    EXPECT_EQ(*TData::GetRefRect(nullptr), wxRect(0, 0, 0, 0));
    *TData::GetRefLink(nullptr) = TLink(true);
    EXPECT_EQ(*TData::GetRefLink(nullptr), TLink());

    // Each request with a null pointer logs one message, and each type above was asked for twice.
    EXPECT_EQ(capture.Count(eLogMessage, "value for string is NULL"), 2);
    EXPECT_EQ(capture.Count(eLogMessage, "value for int is NULL"), 2);
    EXPECT_EQ(capture.Count(eLogMessage, "value for list is NULL"), 2);
    EXPECT_EQ(capture.Count(eLogMessage, "value for rect is NULL"), 2);
    EXPECT_EQ(capture.Count(eLogMessage, "value for TLink is NULL"), 2);

    // A read of a value without storage compares with the scratch value.
    int zero = 0;
    // The missing int is read as the scratch 0, so it equals zero and the result is 0. The read
    // logs once more, which brings the count from 2 to 3.
    EXPECT_EQ(TData::CompareDataWithValue(eTypeData::Int, nullptr, &zero), 0);
    EXPECT_EQ(capture.Count(eLogMessage, "value for int is NULL"), 3);
    // Constructing on null storage touches only the scratch value of the
    // scalars and does nothing for the others.
    TData::CreateDataInstance(eTypeData::String, nullptr);
    TData::CreateDataInstance(eTypeData::Int, nullptr);
    // Creating an int on null storage goes through the scratch value and logs a fourth time. The
    // string count stays at 2, because creating a string there does not ask for its scratch value.
    EXPECT_EQ(capture.Count(eLogMessage, "value for int is NULL"), 4);
    EXPECT_EQ(capture.Count(eLogMessage, "value for string is NULL"), 2);
}

TEST_F(FieldValues, AttributeText)
{
    struct Case
    {
        eTypeData type;
        const char* text;
        wxString expected;
    };
    // A bool is true only for the single letter T or t, so "true" and "1" both read as false.
    // Backslashes become slashes in a path but stay in a string. The value 2147483648 is one more
    // than the largest int and wraps to the smallest.
    const std::vector<Case> cases = {
        {eTypeData::Bool, "T", "true"},
        {eTypeData::Bool, "t", "true"},
        {eTypeData::Bool, "true", "false"},
        {eTypeData::Bool, "1", "false"},
        {eTypeData::Int, "-12", "-12"},
        {eTypeData::Int, "", "0"},
        {eTypeData::Int, "2147483648", "-2147483648"}, // wraps in 32 bits
        {eTypeData::Int, "1x", "82"},                  // no digit check: 1 * 10 + ('x' - 48)
        {eTypeData::Float, "2.5", "2.500000"},
        {eTypeData::Float, "abc", "0.000000"},
        {eTypeData::String, "a\\b", "a\\b"},
        {eTypeData::Path, "a\\b.png", "a/b.png"},
        {eTypeData::Path, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TStoredValue value(c.type);
        // The end points one past the last character, so an empty text gives an empty range. An
        // int is still written then: the created -1 becomes 0.
        const char* end = c.text + std::strlen(c.text);
        TData::SerializeParam(c.text, end, c.type, value.get());
        EXPECT_EQ(value.text(), c.expected);
    }

    // Only the given range is read.
    TStoredValue number(eTypeData::Int);
    const char text[] = "123456";
    // Three more digits follow the range. Reading on to the terminating zero would give 123456
    // instead of 123.
    TData::SerializeParam(text, text + 3, eTypeData::Int, number.get());
    EXPECT_EQ(number.as<int>(), 123);

    // Element-valued types are not read from attributes.
    TStoredValue list(eTypeData::VInt);
    // The range holds digits an int could be read from, so the list stays empty because of its
    // type and not because of the text.
    TData::SerializeParam(text, text + 3, eTypeData::VInt, list.get());
    EXPECT_TRUE(list.as<std::vector<int>>().empty());
}

TEST_F(FieldValues, MemoryEstimates)
{
    TStoredValue text(eTypeData::String);
    text.as<TCharHolder>() = "abcd";
    // A text counts its characters without the terminating zero.
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::String, text.get(), false, nullptr), 4);

    TStoredValue numbers(eTypeData::VInt);
    numbers.as<std::vector<int>>() = {1, 2};
    // Lists carry overhead on top of their data: two ints take 8 bytes, but the estimate is 52.
    // Changing how the overhead is counted changes the figures for the other lists here as well.
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::VInt, numbers.get(), false, nullptr), 52);

    TStoredValue rects(eTypeData::VRect);
    rects.as<std::vector<wxRect>>() = {wxRect(), wxRect(), wxRect()};
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::VRect, rects.get(), false, nullptr), 78);

    TStoredValue texts(eTypeData::VString);
    texts.as<std::vector<TCharHolder>>() = {"ab", TCharHolder()};
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::VString, texts.get(), false, nullptr), 34);

    TStoredValue link(eTypeData::Link);
    link.as<TLink>() = TLink(TId(1, 1), 127, true);
    // The same parent link gives 30 or 0 depending on the third argument. With false the estimate
    // is that of the child, which needs a database to be found.
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::Link, link.get(), true, nullptr), 30);
    // Without a database the child is not found.
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::Link, link.get(), false, nullptr), 0);

    TStoredValue links(eTypeData::Links);
    // With false an empty link list still costs 24 for the list itself, with true it costs
    // nothing.
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::Links, links.get(), false, nullptr), 24);
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::Links, links.get(), true, nullptr), 0);
    EXPECT_EQ(TData::GetSizeMemory(eTypeData::Int, nullptr, false, nullptr), 0);
    EXPECT_EQ(TData::SizePath(TCharHolder("a/b")), 3);
}

#include "recordingwriter.h"

TEST_F(FieldValues, WritersGetAttributesAndElementsByType)
{
    using namespace testschema;
    TRecordingWriter attributes;
    // The scale is never filled, so the attribute shows the created value -1.000000. Created
    // values are written like any others and not left out.
    TStoredValue flag(eTypeData::Bool), count(eTypeData::Int), title(eTypeData::String),
        scale(eTypeData::Float), areas(eTypeData::VRect);
    flag.as<bool>() = true;
    count.as<int>() = 42;
    title.as<TCharHolder>() = "Hall";
    areas.as<std::vector<wxRect>>() = {wxRect(1, 2, 3, 4)};
    // A bool is written as the letter T, which is also what the reading overload of SerializeParam
    // accepts as true.
    TData::SerializeParam(attributes, eTypeData::Bool, kRoomFlag, flag.get());
    TData::SerializeParam(attributes, eTypeData::Int, kRoomCount, count.get());
    TData::SerializeParam(attributes, eTypeData::String, kRoomTitle, title.get());
    TData::SerializeParam(attributes, eTypeData::Float, kRoomScale, scale.get());
    // Element-valued types write no attribute.
    TData::SerializeParam(attributes, eTypeData::VRect, kRoomAreas, areas.get());
    EXPECT_EQ(attributes.text, " RoomFlag=T RoomCount=42 RoomTitle=\"Hall\" RoomScale=-1.000000");

    TRecordingWriter elements;
    TStoredValue numbers(eTypeData::VInt), entry(eTypeData::Point), focus(eTypeData::Link);
    numbers.as<std::vector<int>>() = {7};
    entry.as<wxPoint>() = wxPoint(5, 6);
    // A type that is written as an attribute has no content: the call succeeds and adds nothing,
    // so the expected text below has no RoomCount. The next call shows the same for a type without
    // values, even with null storage.
    EXPECT_TRUE(TData::SerializeContent(elements, eTypeData::Int, kRoomCount, count.get()));
    EXPECT_TRUE(TData::SerializeContent(elements, eTypeData::VBool, kRoomCount, nullptr));
    TData::SerializeContent(elements, eTypeData::VRect, kRoomAreas, areas.get());
    TData::SerializeContent(elements, eTypeData::VInt, kRoomNumbers, numbers.get());
    TData::SerializeContent(elements, eTypeData::Point, kRoomEntry, entry.get());
    TData::SerializeContent(elements, eTypeData::Link, kRoomFocus, focus.get());
    // Lists get an outer element with one child per entry, while a point or a link is a single
    // element with attributes. Right and bottom are again the last covered pixel: 1 + 3 - 1 = 3
    // and 2 + 4 - 1 = 5. The link was never set and shows -1 for both ids.
    EXPECT_EQ(elements.text,
              "<RoomAreas>\n"
              " <rect left=1 top=2 right=3 bottom=5/>\n"
              "</RoomAreas>\n"
              "<RoomNumbers>\n"
              " <int int=7/>\n"
              "</RoomNumbers>\n"
              "<RoomEntry x=5 y=6/>\n"
              "<RoomFocus parentLink=F id=-1 tableId=-1 LinkAny=F/>\n");
}
