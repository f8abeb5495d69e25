// TSprite: defaults, setters' rules, copying, equality, Lua text.
#include "baselib/sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// The picture layer sets the alpha flag; so does this stand-in.
class TPictureStandIn : public TSprite
{
public:
    using TSprite::TSprite;
    // Writing m_alpha straight from a derived class lets the tests make HasAlpha true without
    // loading a picture.
    void SetAlpha(bool alpha) { m_alpha = alpha; }
};

// Gives each field that takes part in equality a non-default value, so a copy that loses one of
// them compares unequal. The mode must be colour key, because the colour counts in a comparison
// only there. The size of 80 is not compared and has to be checked on its own.
TSprite MakeSprite()
{
    TSprite s;
    s.SetPath(TCharHolder("pics/door.png"));
    s.SetName(TCharHolder("door"));
    s.SetPosition(wxPoint(10, -20), 80);
    s.SetTransparency(eTransparencyColorKey, 0xFF00FF);
    s.SetPause(120);
    s.SetMirrored(true);
    return s;
}
} // namespace

TEST(Sprite, Defaults)
{
    const TSprite s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetSize(), 100);
    EXPECT_EQ(s.GetPause(), -1);
    EXPECT_EQ(s.GetTransparency(), eTransparencyUndefined);
    EXPECT_EQ(s.GetTransparentColor(), 0);
    EXPECT_EQ(s.GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(s.GetWidth(), 0);
    EXPECT_EQ(s.GetHeight(), 0);
    EXPECT_FALSE(s.IsMirrored());
    EXPECT_FALSE(s.HasAlpha());
    EXPECT_TRUE(s.GetName().empty());
    EXPECT_TRUE(s.GetPath().GetFullPath().empty());
    // Name, size and the mirrored flag have no place in the Lua text, so a sprite rebuilt from it
    // would not get them back.
    EXPECT_EQ(s.ToLuaString(),
              "{path='',position={x=0,y=0},transparency=eTransparencyUndefined,transpcolor=0,pause=-1}");
}

TEST(Sprite, LuaTextOfEachMode)
{
    struct Case
    {
        int mode;
        const char* text;
    };
    // Mode 5 matches none of the named modes and is written as eTransparencyUndefined, so the text
    // still holds a valid constant name.
    const std::vector<Case> cases = {
        {0, "{path='a/b.png',position={x=3,y=-4},transparency=eTransparencyNone,transpcolor=7,pause=50}"},
        {1, "{path='a/b.png',position={x=3,y=-4},transparency=eTransparencyColorKey,transpcolor=7,pause=50}"},
        {2, "{path='a/b.png',position={x=3,y=-4},transparency=eTransparencyAlpha,transpcolor=7,pause=50}"},
        {5, "{path='a/b.png',position={x=3,y=-4},transparency=eTransparencyUndefined,transpcolor=7,pause=50}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TSprite s;
        s.SetPath(TCharHolder("a\\b.png")); // backslashes are written as slashes
        s.SetPosition(wxPoint(3, -4), 250);
        s.SetPause(50);
        // This has to come before SetTransparency. It switches the sprite to colour-key mode,
        // which the next call replaces with the mode under test, and outside colour-key mode that
        // next call would not store the 7 itself.
        s.SetTransparentColor(7); // the colour is written whatever the mode
        s.SetTransparency(static_cast<eTransparencyMode>(c.mode), 7);
        s.SetName(TCharHolder("not written"));
        s.SetMirrored(true);
        EXPECT_EQ(s.ToLuaString(), c.text);
    }
}

TEST(Sprite, LuaTextEscapesHostilePaths)
{
    struct Case
    {
        const char* what;
        wxString path;
        const char* text;
    };
    // Control bytes become a backslash and exactly three decimal digits, so a digit that follows
    // is not read as part of the escape: byte 1 followed by the character 1 gives \0011, and byte
    // 127 followed by 9 gives \1279. The C++ literals are split for the same reason, since a
    // hexadecimal escape would swallow the next digit. Backslashes in the path turn into slashes
    // before quotes are escaped; in the other order the escaping backslash would become a slash
    // too.
    const std::vector<Case> cases = {
        {"quote and code", "a'..os.execute('rm -rf x')..'",
         "{path='a\\'..os.execute(\\'rm -rf x\\')..\\'',"},
        {"double quote", "say \"hi\".png", "{path='say \\\"hi\\\".png',"},
        {"line breaks", "a\nb\rc", "{path='a\\nb\\rc',"},
        {"control bytes, digits after", "a\x01" "1\x1f\x7f" "9", "{path='a\\0011\\031\\1279',"},
        {"tab", "a\tb", "{path='a\\009b',"},
        {"backslashes become slashes", "C:\\x\\'y", "{path='C:/x/\\'y',"},
        {"non-ASCII kept", wxString(L"b\u00E4r.png"), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TSprite s;
        s.SetPath(TCharHolder(c.path));
        const wxString text = s.ToLuaString();
        // A null text marks the non-ASCII case, whose expected prefix is built from a wide literal
        // instead.
        if (c.text)
            EXPECT_TRUE(text.StartsWith(c.text)) << text.utf8_string();
        else
            EXPECT_TRUE(text.StartsWith(wxString(L"{path='b\u00E4r.png',")));
        // The rest of the constructor is untouched.
        EXPECT_TRUE(text.EndsWith("',position={x=0,y=0},transparency=eTransparencyUndefined,"
                                  "transpcolor=0,pause=-1}"))
            << text.utf8_string();
    }
}

TEST(Sprite, ColourIsStoredOnlyInColourKeyMode)
{
    TSprite a;
    a.SetTransparency(eTransparencyColorKey, 7);
    EXPECT_EQ(a.GetTransparentColor(), 7);
    // The 255 is dropped because the new mode is not colour key, so the 7 stored before stays.
    a.SetTransparency(eTransparencyNone, 255);
    EXPECT_EQ(a.GetTransparency(), eTransparencyNone);
    EXPECT_EQ(a.GetTransparentColor(), 7);

    // Equal: the colour does not count outside colour-key mode.
    TSprite b;
    b.SetTransparency(eTransparencyNone, 0);
    EXPECT_NE(a.GetTransparentColor(), b.GetTransparentColor());
    EXPECT_TRUE(a == b);

    // In colour-key mode it does.
    a.SetTransparentColor(1);
    // Setting the colour alone moves both sprites from eTransparencyNone to colour-key mode, which
    // is why 1 against 2 now makes them differ.
    b.SetTransparentColor(2);
    EXPECT_EQ(a.GetTransparency(), eTransparencyColorKey);
    EXPECT_FALSE(a == b);
}

TEST(Sprite, PositionChangesSizeOnlyWhenPositive)
{
    struct Case
    {
        short size;
        short expected;
    };
    // Zero and negative sizes keep the current size, here the default 100, while the position is
    // still taken. Callers can therefore pass -1 to move a sprite without resizing it.
    const std::vector<Case> cases = {{-1, 100}, {0, 100}, {50, 50}, {1, 1}, {300, 300}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        TSprite s;
        s.SetPosition(wxPoint(4, 5), c.size);
        EXPECT_EQ(s.GetPosition(), wxPoint(4, 5));
        EXPECT_EQ(s.GetSize(), c.expected);
    }
}

TEST(Sprite, SizedExtentsRoundHalvesUp)
{
    struct Case
    {
        short size;
        int extent;
        int sized;
    };
    // The sized extent is (size * extent + 50) / 100 in whole numbers. 50% of 101 gives 5100 / 100
    // = 51, while 49% of 1 gives 99 / 100 = 0, so a small picture can shrink to nothing.
    const std::vector<Case> cases = {
        {50, 101, 51}, {100, 101, 101}, {50, 1, 1}, {49, 1, 0}, {33, 10, 3}, {150, 3, 5}, {200, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << "% of " << c.extent);
        TSprite s;
        s.SetPosition(wxPoint(0, 0), c.size);
        s.SetImageSize(c.extent, c.extent * 2);
        EXPECT_EQ(s.GetSizedWidth(), c.sized);
        // The height is rounded from its own extent, not doubled from the width: 50% of 202 is
        // 101, whereas twice the rounded width would be 102.
        EXPECT_EQ(s.GetSizedHeight(), (c.size * c.extent * 2 + 50) / 100);
    }
}

TEST(Sprite, ImageRectangleIsNotCopied)
{
    TPictureStandIn source;
    source.Set(MakeSprite());
    source.SetImageSize(640, 480);
    source.SetAlpha(true);

    // A copy-constructed sprite starts with an empty image rectangle, whereas Set and assignment
    // leave the target's own rectangle alone. The alpha flag, size and name are carried over,
    // although equality would not notice a lost alpha flag or size.
    const TSprite copy(source);
    EXPECT_EQ(copy.GetWidth(), 0);
    EXPECT_EQ(copy.GetHeight(), 0);
    EXPECT_TRUE(copy == source);
    EXPECT_TRUE(copy.HasAlpha());
    EXPECT_EQ(copy.GetSize(), 80);
    EXPECT_EQ(copy.GetName(), "door");

    TSprite target;
    // The target gets a rectangle unlike both the source's 640 by 480 and the empty default, so
    // copying it and resetting it would each be caught.
    target.SetImageSize(32, 16);
    target.Set(source);
    EXPECT_EQ(target.GetWidth(), 32);
    EXPECT_EQ(target.GetHeight(), 16);
    EXPECT_TRUE(target == source);
    EXPECT_TRUE(target.IsMirrored());

    TSprite assigned;
    assigned.SetImageSize(8, 8);
    assigned = source;
    EXPECT_EQ(assigned.GetWidth(), 8);
    EXPECT_TRUE(assigned == source);

    // Clear restores the defaults but keeps the image rectangle too.
    target.Clear();
    EXPECT_EQ(target.GetWidth(), 32);
    EXPECT_TRUE(target == TSprite());
    EXPECT_EQ(target.GetSize(), 100);
    EXPECT_FALSE(target.HasAlpha());
    EXPECT_TRUE(target.GetName().empty());
}

TEST(Sprite, EqualityIgnoresSizeRectangleAndAlpha)
{
    const TSprite base = MakeSprite();
    {
        TPictureStandIn other;
        other.Set(base);
        // Only the size changes here, from 80 to 33, because the sprite's own position is passed
        // back in.
        other.SetPosition(other.GetPosition(), 33);
        other.SetImageSize(100, 100);
        other.SetAlpha(true);
        EXPECT_TRUE(base == other);
        EXPECT_TRUE(other == base);
    }

    struct Case
    {
        const char* what;
        std::function<void(TSprite&)> change;
    };
    // Each entry changes one thing on a fresh copy of the base, so no difference can hide behind
    // another. The position entries pass -1 to keep the size, and the path entry differs only in
    // letter case.
    const std::vector<Case> differences = {
        {"pause", [](TSprite& s) { s.SetPause(1); }},
        {"path", [](TSprite& s) { s.SetPath(TCharHolder("pics/Door.png")); }},
        {"no path", [](TSprite& s) { s.SetPath(TCharHolder()); }},
        {"x", [](TSprite& s) { s.SetPosition(wxPoint(11, -20), -1); }},
        {"y", [](TSprite& s) { s.SetPosition(wxPoint(10, 20), -1); }},
        {"mirrored", [](TSprite& s) { s.SetMirrored(false); }},
        {"name", [](TSprite& s) { s.SetName(TCharHolder()); }},
        {"mode", [](TSprite& s) { s.SetTransparency(eTransparencyAlpha, 0); }},
        {"colour in colour-key mode", [](TSprite& s) { s.SetTransparentColor(1); }},
    };
    for (const Case& c : differences)
    {
        SCOPED_TRACE(c.what);
        TSprite other(base);
        c.change(other);
        EXPECT_FALSE(base == other);
        EXPECT_TRUE(base != other);
    }
}

TEST(Sprite, ReloadAndTransparencyMatching)
{
    TSprite a;
    a.SetPath(TCharHolder("pics\\a.png"));
    a.SetTransparency(eTransparencyNone, 0);
    TSprite b(a);
    EXPECT_FALSE(a.CmpReloadNeeded(b));
    b.SetPause(9); // does not affect the picture
    b.SetName(TCharHolder("x"));
    EXPECT_FALSE(a.CmpReloadNeeded(b));
    b.SetTransparency(eTransparencyAlpha, 0);
    EXPECT_TRUE(a.CmpReloadNeeded(b));
    // Assigning again undoes the mode change, so the path is the only difference left.
    b = a;
    b.SetPath(TCharHolder("pics\\b.png"));
    EXPECT_TRUE(a.CmpReloadNeeded(b));
    // This also puts the sprite in colour-key mode, where two different colours need a reload.
    a.SetTransparentColor(1);
    b = a;
    b.SetTransparentColor(2);
    EXPECT_TRUE(a.CmpReloadNeeded(b));

    struct Case
    {
        int mode;
        int colour;
        int otherMode;
        int otherColour;
        bool equal;
    };
    const std::vector<Case> cases = {
        {0, 0, -1, 0, true},  // undefined matches anything
        {2, 0, -1, 5, true},
        {0, 5, 1, 5, true},   // colour key: only the colours count
        {1, 5, 1, 6, false},
        {0, 0, 0, 0, true},
        {0, 0, 2, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.colour << " vs " << c.otherMode << "/"
                                        << c.otherColour);
        TSprite self;
        // The colour is set first because SetTransparency stores it only in colour-key mode.
        // Without this line the case 0/5 against 1/5 would compare colour 0 with 5 and fail. The
        // mode must come second, since setting the colour forces colour-key mode.
        self.SetTransparentColor(c.colour);
        self.SetTransparency(static_cast<eTransparencyMode>(c.mode), c.colour);
        TSprite other;
        other.SetTransparentColor(c.otherColour);
        other.SetTransparency(static_cast<eTransparencyMode>(c.otherMode), c.otherColour);
        EXPECT_EQ(self.IsTransparencyEqual(other), c.equal);
    }
}

TEST(Sprite, PathFromFileName)
{
    // A path alone makes the sprite non-empty; no image size has been set.
    const TSprite s(wxFileName("/games/demo/pics", "door.png"));
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(s.GetPath().GetFullPath(), "/games/demo/pics/door.png");
    EXPECT_EQ(s.GetPath().GetFullName(), "door.png");
}
