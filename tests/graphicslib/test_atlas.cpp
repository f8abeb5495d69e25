// Placing sprites on atlas pages: trimming, uniform bands, cutting into
// parts, page choice, freeing and page reuse.
#include "atlas_support.h"
#include "rect_print.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>

using namespace atlas_test;

namespace
{
// One part a case expects, compared by position with the sprite's parts, so the order of placement
// matters as well as the rectangles.
struct TExpectedPart
{
    // In picture pixels, right and bottom exclusive, with the border columns or rows shared with
    // neighbours included. Two parts on either side of a cut therefore overlap by two pixels: one
    // ends at 2046 and the next starts at 2044.
    TRect source;
    int pageWidth; // inclusive page rectangle: right - left + 1
    // Flags of the sides where the picture was cut; 0 for a part that holds its whole region.
    int cutSides;
};

// The rows of the table are positional initialisers, so a member added or moved here shifts the
// meaning of every row.
struct TAtlasCase
{
    const char* name;
    int side;
    // A function rather than a picture, so the pixels are made only when the case runs.
    std::function<TPicture()> picture;
    bool noTrim;
    // The pixels left to place after trimming and uniform bands.
    wxRect region;
    // Height and width of the one-colour bands at the top and left. A picture of one colour is all
    // band: 40 x 30 gives 30 rows and 40 columns, and no part.
    int uniformRows;
    int uniformColumns;
    // Exact parts when given; else only their number.
    std::vector<TExpectedPart> parts;
    // Checked for every case, also where exact parts are listed. It must not be smaller than the
    // length of that list, because the test indexes the sprite's parts by it.
    int partCount;
    // Four bytes for each pixel of the source rectangles: shared borders count in both parts, the
    // gap column and row do not. A 2046 x 10 picture cut once gives 4 * (2045 + 2) * 10 = 81880.
    int memory;
};

// GoogleTest finds this overload by argument type and shows the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const TAtlasCase& c, std::ostream* os)
{
    *os << c.name;
}

// A picture of one colour with a transparent border (top, left, bottom,
// right) around opaque content.
TPicture Bordered(int w, int h, int top, int left, int bottom, int right)
{
    // Content takes a position and a size, not edges: a 50 x 40 picture with borders 2, 4, 6, 8
    // gets content at (4, 2) of 38 x 32.
    return TPicture(w, h).Content(left, top, w - left - right, h - top - bottom);
}

// T is the side of a page. A part draws at most T - 3 pixels each way: 61 on a 64 page, 2045 on a
// 2048 page. One pixel more forces a cut, which the pairs of T - 3 and T - 2 cases pin down. An
// inner part of 2045 pixels adds two borders and the gap and so fills the 2048 exactly.
const TAtlasCase kAtlasCases[] = {
    {"5000x100 on 2048 pages", 2048, [] { return Opaque(5000, 100); }, false, wxRect(0, 0, 5000, 100), 0, 0,
     {{TRect(0, 0, 2046, 100), 2047, eCutRight},
      {TRect(2044, 0, 4091, 100), 2048, eCutLeft | eCutRight},
      {TRect(4089, 0, 5000, 100), 912, eCutLeft}},
     3, 4 * (2046 + 2047 + 911) * 100},
    // 82 columns of at most 61 and 2 rows: every inner cut carries a border
    // on both sides.
    {"5000x100 on 64 pages", 64, [] { return Opaque(5000, 100); }, false, wxRect(0, 0, 5000, 100), 0, 0, {}, 164,
     4 * (5000 + 2 * 81) * (100 + 2)},
    {"T - 3 wide on 2048 pages", 2048, [] { return Opaque(2045, 10); }, false, wxRect(0, 0, 2045, 10), 0, 0,
     {{TRect(0, 0, 2045, 10), 2046, 0}}, 1, 4 * 2045 * 10},
    {"T - 2 wide on 2048 pages", 2048, [] { return Opaque(2046, 10); }, false, wxRect(0, 0, 2046, 10), 0, 0,
     {{TRect(0, 0, 2045, 10), 2046, 0}, {TRect(2044, 0, 2046, 10), 3, eCutLeft}}, 2, 4 * 2047 * 10},
    {"T - 3 wide on 64 pages", 64, [] { return Opaque(61, 61); }, false, wxRect(0, 0, 61, 61), 0, 0,
     {{TRect(0, 0, 61, 61), 62, 0}}, 1, 4 * 61 * 61},
    {"T - 2 wide on 64 pages", 64, [] { return Opaque(62, 10); }, false, wxRect(0, 0, 62, 10), 0, 0,
     {{TRect(0, 0, 61, 10), 62, 0}, {TRect(60, 0, 62, 10), 3, eCutLeft}}, 2, 4 * 63 * 10},
    {"transparent picture", 64, [] { return TPicture(40, 30); }, false, wxRect(0, 30, 40, 0), 0, 0, {}, 0, 0},
    {"one-colour picture", 64, [] { return TPicture(40, 30).Fill(0, 0, 40, 30, 0xFF3366CCu); }, false,
     wxRect(40, 30, 0, 0), 30, 40, {}, 0, 0},
    {"no width", 64, [] { return TPicture(0, 30); }, false, wxRect(0, 0, 0, 30), 0, 0, {}, 0, 0},
    {"no height", 64, [] { return TPicture(40, 0); }, false, wxRect(0, 0, 40, 0), 0, 0, {}, 0, 0},
    {"3 rows and 5 columns of border", 64, [] { return Bordered(50, 40, 3, 5, 0, 0); }, false,
     wxRect(5, 3, 45, 37), 0, 0, {{TRect(5, 3, 50, 40), 46, 0}}, 1, 4 * 45 * 37},
    {"border on all sides", 64, [] { return Bordered(50, 40, 2, 4, 6, 8); }, false, wxRect(4, 2, 38, 32), 0, 0,
     {{TRect(4, 2, 42, 34), 39, 0}}, 1, 4 * 38 * 32},
    {"opaque first pixel keeps the bottom and right trim", 64,
     [] { return Bordered(50, 40, 0, 0, 6, 8); }, false, wxRect(0, 0, 42, 34), 0, 0,
     {{TRect(0, 0, 42, 34), 43, 0}}, 1, 4 * 42 * 34},
    {"uniform top rows and left columns", 64,
     [] { return TPicture(40, 30).Fill(0, 0, 40, 30, 0xFF0000FFu).Content(6, 4, 34, 26); }, false,
     wxRect(6, 4, 34, 26), 4, 6, {{TRect(6, 4, 40, 30), 35, 0}}, 1, 4 * 34 * 26},
    {"no trim: the border stays", 64, [] { return Bordered(50, 40, 3, 5, 0, 0); }, true, wxRect(0, 0, 50, 40), 0,
     0, {{TRect(0, 0, 50, 40), 51, 0}}, 1, 4 * 50 * 40},
    {"no trim: one colour is placed", 64, [] { return TPicture(20, 10).Fill(0, 0, 20, 10, 0xFF3366CCu); }, true,
     wxRect(0, 0, 20, 10), 0, 0, {{TRect(0, 0, 20, 10), 21, 0}}, 1, 4 * 20 * 10},
};

// The pixels a part draws: its source without the borders it carries of
// its neighbours.
wxRect OwnArea(const TSpritePartHandle& part)
{
    // Each cut side gives up one pixel. The part from 2044 to 4091, cut left and right, owns 2045
    // to 4090, which starts exactly where its left neighbour's own area ends.
    const TRect& s = part.source;
    const int left = s.left + ((part.cutSides & eCutLeft) ? 1 : 0);
    const int top = s.top + ((part.cutSides & eCutTop) ? 1 : 0);
    const int right = s.right - ((part.cutSides & eCutRight) ? 1 : 0);
    const int bottom = s.bottom - ((part.cutSides & eCutBottom) ? 1 : 0);
    return wxRect(left, top, right - left, bottom - top);
}

// Every pixel of the picture is drawn by as many parts as it lies in the
// region: once inside, never outside.
void ExpectPartsTile(const TSpriteHandle& sprite, int width, int height, const wxRect& region)
{
    // One counter for each picture pixel. The parts raise the counters first and the region is
    // compared afterwards, so a gap shows as 0 and an overlap as 2.
    std::vector<int> drawn(static_cast<size_t>(width) * height, 0);
    for (const TSpritePartHandle* part : sprite.parts)
    {
        const wxRect own = OwnArea(*part);
        // Must come before the counting, which would otherwise write outside the vector. GetRight
        // and GetBottom are inclusive, hence the strict comparison. A failing assertion leaves
        // only this helper; the calling test goes on.
        ASSERT_TRUE(own.x >= 0 && own.y >= 0 && own.GetRight() < width && own.GetBottom() < height);
        for (int y = own.y; y < own.y + own.height; ++y)
            for (int x = own.x; x < own.x + own.width; ++x)
                ++drawn[static_cast<size_t>(y) * width + x];
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Half-open on both axes, so a region without width or height contains no pixel and
            // the whole picture must stay undrawn.
            const bool inside = x >= region.x && x < region.x + region.width && y >= region.y &&
                                y < region.y + region.height;
            ASSERT_EQ(drawn[static_cast<size_t>(y) * width + x], inside ? 1 : 0) << "pixel " << x << ", " << y;
        }
}

// TAtlasTest is already a test fixture, so only the parameter interface is added to it.
class AtlasTable : public TAtlasTest, public ::testing::WithParamInterface<TAtlasCase>
{
};
} // namespace

TEST_P(AtlasTable, TrimsCutsAndPlaces)
{
    const TAtlasCase& c = GetParam();
    // Comes before placing, since the page side decides where the picture is cut.
    UsePages(c.side);
    TPicture picture = c.picture();
    // Starts as false so that only a success reported by Place passes.
    bool placed = false;
    TSpriteHandle* sprite = Place(picture, c.noTrim, &placed);
    ASSERT_TRUE(placed);

    EXPECT_EQ(sprite->uniformRows, c.uniformRows);
    EXPECT_EQ(sprite->uniformColumns, c.uniformColumns);
    EXPECT_EQ(sprite->GetMemorySize(), c.memory);
    EXPECT_EQ(renderer.GetSpriteMemSize(sprite), c.memory);
    // Fatal, because the loop below indexes the sprite's parts and must not run past their end.
    ASSERT_EQ(static_cast<int>(sprite->parts.size()), c.partCount);
    for (size_t i = 0; i < c.parts.size(); ++i)
    {
        const TSpritePartHandle& part = *sprite->parts[i];
        EXPECT_EQ(part.source, c.parts[i].source) << "part " << i;
        EXPECT_EQ(part.page.right - part.page.left + 1, c.parts[i].pageWidth) << "part " << i;
        EXPECT_EQ(part.cutSides, c.parts[i].cutSides) << "part " << i;
    }
    for (const TSpritePartHandle* part : sprite->parts)
    {
        // The page rectangle is the source plus the gap column and row, at
        // the texture position, inside the page.
        EXPECT_EQ(part->page.right - part->page.left, part->source.Width());
        // Page edges are inclusive while the source's right and bottom are exclusive, so equal
        // differences mean one texel more on the page: a source 45 wide spans 46 texels.
        EXPECT_EQ(part->page.bottom - part->page.top, part->source.Height());
        EXPECT_EQ(part->page.left, static_cast<int>(part->textureX));
        EXPECT_EQ(part->page.top, static_cast<int>(part->textureY));
        EXPECT_GE(part->page.left, 0);
        EXPECT_LT(part->page.right, c.side);
        EXPECT_LT(part->page.bottom, c.side);
    }
    // A picture without width or height has no pixel to compare.
    if (picture.width > 0 && picture.height > 0)
        ExpectPartsTile(*sprite, picture.width, picture.height, c.region);
}

// The cases are numbered by their place in the table, so a row inserted in the middle renumbers
// the tests after it.
INSTANTIATE_TEST_SUITE_P(Atlas, AtlasTable, ::testing::ValuesIn(kAtlasCases));

TEST_F(TAtlasTest, PageAtNinetyNinePercentIsSkippedEvenWhenTheSpriteFits)
{
    UsePages(64);
    // Three 32 x 32 page rectangles, one of 30 x 32 and one of 2 x 16 leave
    // a 2 x 16 hole on a page that is 99.2 % full.
    for (int i = 0; i < 3; ++i)
    {
        // With the gap column and row, 31 x 31 pixels take 32 x 32 texels, a quarter of the page.
        TPicture quarter = Opaque(31, 31);
        Place(quarter, true);
    }
    TPicture a = Opaque(29, 31);
    TPicture b = Opaque(1, 15);
    Place(a, true);
    TSpriteHandle* small = Place(b, true);
    ASSERT_EQ(small->parts[0]->pageIndex, 0);
    // Used area counts page rectangles with their gaps: 3 * 1024 + 30 * 32 + 2 * 16 = 4064 of 4096
    // texels.
    ASSERT_EQ(Page(0).usedArea, 4064);
    ASSERT_EQ(Page(0).packer.freeRectangles.size(), 1u);
    EXPECT_EQ(Page(0).packer.freeRectangles[0], wxRect(62, 48, 2, 16));

    // Needs 2 x 16 texels, exactly the hole that is left, so landing on page 1 can only come from
    // the page being passed over and not from a lack of room.
    TPicture c = Opaque(1, 15);
    TSpriteHandle* skipped = Place(c, true);
    EXPECT_EQ(skipped->parts[0]->pageIndex, 1);
    EXPECT_EQ(TGraphicsInterface::GetTextureCount(), 2);
}

TEST_F(TAtlasTest, LargeRemnantTakesPartOfASpritePartAndTheRestGoesOn)
{
    UsePages(256);
    TPicture wide = Opaque(253, 129);
    Place(wide, true); // page rectangle 254 x 130 at the top of page 0

    TPicture picture = Opaque(200, 200);
    // Trimming is on here, and that is what allows a part to be split over a remnant; the same
    // size placed with noTrim at the end of the test stays whole.
    TSpriteHandle* sprite = Place(picture, false);
    ASSERT_EQ(sprite->parts.size(), 2u);
    // The 256 x 126 remnant below takes 201 x 126: 124 rows and the border.
    const TSpritePartHandle& first = *sprite->parts[0];
    EXPECT_EQ(first.pageIndex, 0);
    EXPECT_EQ(first.page, TRect(0, 130, 200, 255));
    EXPECT_EQ(first.source, TRect(0, 0, 200, 125));
    EXPECT_EQ(first.cutSides, eCutBottom);
    // The remaining 76 rows go to a new page.
    const TSpritePartHandle& second = *sprite->parts[1];
    EXPECT_EQ(second.pageIndex, 1);
    EXPECT_EQ(second.page, TRect(0, 0, 200, 77));
    // Starts one row above its own first row, 124, to carry the border; the 76 remaining rows and
    // that border make the 77 rows on the page.
    EXPECT_EQ(second.source, TRect(0, 123, 200, 200));
    EXPECT_EQ(second.cutSides, eCutTop);
    EXPECT_EQ(sprite->GetMemorySize(), 4 * 200 * (125 + 77));
    ExpectPartsTile(*sprite, 200, 200, wxRect(0, 0, 200, 200));

    // Without trimming nothing is placed partially: the part takes a page.
    TPicture again = Opaque(200, 200);
    // Needs 201 x 201 texels. Page 1 has only 178 full rows left below the 78 in use, and page 0
    // has less, so a third page is opened.
    TSpriteHandle* whole = Place(again, true);
    ASSERT_EQ(whole->parts.size(), 1u);
    EXPECT_EQ(whole->parts[0]->pageIndex, 2);
}

TEST_F(TAtlasTest, FreedPageLosesItsTextureAndIsReusedFirst)
{
    UsePages(64);
    // Takes 62 x 62 texels of a 64 page, leaving strips too narrow for a second one: each sprite
    // gets a page of its own.
    TPicture picture = Opaque(61, 61);
    TSpriteHandle* a = Place(picture, true);
    TSpriteHandle* b = Place(picture, true);
    ASSERT_EQ(a->parts[0]->pageIndex, 0);
    ASSERT_EQ(b->parts[0]->pageIndex, 1);
    // Read before the sprite is freed, because the page's pointer is null afterwards.
    void* firstTexture = Page(0).texture;

    Free(a);
    EXPECT_EQ(Page(0).texture, nullptr);
    EXPECT_EQ(Page(0).usedArea, 0);
    ASSERT_EQ(renderer.Count(TRenderCall::eReleaseTexture), 1);
    EXPECT_EQ(renderer.Calls(TRenderCall::eReleaseTexture)[0].handle, firstTexture);
    // The page is whole again.
    ASSERT_EQ(Page(0).packer.freeRectangles.size(), 1u);
    EXPECT_EQ(Page(0).packer.freeRectangles[0], wxRect(0, 0, 64, 64));

    TSpriteHandle* c = Place(picture, true);
    EXPECT_EQ(c->parts[0]->pageIndex, 0);
    EXPECT_NE(Page(0).texture, nullptr);
    // The count covers pages, with or without a texture, so 2 here means that the emptied page was
    // refilled and none was added.
    EXPECT_EQ(TGraphicsInterface::GetTextureCount(), 2);
    EXPECT_EQ(renderer.LiveTextures(), 2);
}

TEST_F(TAtlasTest, FailingPageTextureLeavesNoPartAndFreesWhatWasPlaced)
{
    UsePages(64);
    // One texture can still be created and the next one fails; 0 fails from the first, and -1
    // lifts the limit.
    renderer.FailTexturesAfter(1);
    // Two parts that need a page each: the first is placed, the second's
    // page cannot get a texture.
    TPicture picture = Opaque(100, 60);
    // Starts as true so that the test sees Place report the failure.
    bool placed = true;
    TSpriteHandle* sprite = Place(picture, true, &placed);
    EXPECT_FALSE(placed);
    EXPECT_TRUE(sprite->parts.empty());
    EXPECT_EQ(sprite->GetMemorySize(), 0);
    // The second page is counted although it never got a texture.
    ASSERT_EQ(TGraphicsInterface::GetTextureCount(), 2);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Page(i).texture, nullptr) << "page " << i;
        EXPECT_EQ(Page(i).usedArea, 0) << "page " << i;
    }
    EXPECT_EQ(renderer.LiveTextures(), 0);
}

TEST_F(TAtlasTest, FailedCreateSpriteLeavesNothingBehind)
{
    UsePages(64);
    renderer.FailTexturesAfter(0);
    // Three bytes a pixel: two top rows of one colour, then varied pixels.
    std::vector<char> rgb(30 * 20 * 3);
    // The first 180 bytes, two rows of 30 pixels, repeat 10, 20, 30. From there the value follows
    // the index (180, 181, 182 and so on), so the third row is not of one colour and the band ends
    // at 2.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<char>(i < 2 * 30 * 3 ? 10 * (i % 3 + 1) : i % 251);
    // Not null, so that the null check after the failing call proves the output was written. It is
    // never dereferenced.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(renderer.CreateSprite(&out, rgb.data(), 30, 20, 3, 90, false));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(TSpriteHandle::s_all.empty());

    renderer.FailTexturesAfter(-1);
    // The 90 is the length of a row in bytes: 30 pixels of 3 bytes.
    ASSERT_TRUE(renderer.CreateSprite(&out, rgb.data(), 30, 20, 3, 90, false));
    auto* sprite = static_cast<TSpriteHandle*>(out);
    EXPECT_EQ(sprite->imageWidth, 30);
    EXPECT_EQ(sprite->imageHeight, 20);
    EXPECT_EQ(sprite->GetRefCount(), 1);
    // Widened with opaque alpha: nothing is trimmed, the band's colour
    // carries alpha 255.
    EXPECT_EQ(sprite->uniformRows, 2);
    // The first byte of a pixel is the lowest: 10, 20, 30 become 0x0A, 0x14, 0x1E, with the added
    // alpha 0xFF on top.
    EXPECT_EQ(static_cast<uint32_t>(sprite->uniformColour), 0xFF1E140Au);
    ASSERT_EQ(sprite->parts.size(), 1u);
    // The two band rows are kept only as a colour, so the placed source starts at row 2.
    EXPECT_EQ(sprite->parts[0]->source, TRect(0, 2, 30, 20));
    renderer.DeleteSprite(out);
    EXPECT_TRUE(TSpriteHandle::s_all.empty());
}

TEST_F(TAtlasTest, CreateSpriteWithoutPixelsGivesAHandleWithoutParts)
{
    void* out = nullptr;
    ASSERT_TRUE(renderer.CreateSprite(&out, nullptr, 64, 32, 4, 256, true));
    auto* sprite = static_cast<TSpriteHandle*>(out);
    EXPECT_TRUE(sprite->parts.empty());
    EXPECT_EQ(sprite->imageWidth, 64);
    // -1 stands for a sprite that lies on no page.
    EXPECT_EQ(renderer.GetTextureIndex(sprite), -1);
    EXPECT_EQ(TGraphicsInterface::GetTextureCount(), 0);
    // The handle only: no page space is touched.
    EXPECT_TRUE(renderer.DeleteSprite(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(TSpriteHandle::s_all.empty());

    TLogCapture log;
    // A negative width and two bytes a pixel are both refused, each with one error in the log. The
    // capture has to exist before these calls to count them.
    EXPECT_FALSE(renderer.CreateSprite(&out, nullptr, -1, 32, 4, 0, true));
    EXPECT_FALSE(renderer.CreateSprite(&out, nullptr, 4, 4, 2, 8, true));
    EXPECT_EQ(log.Count(eLogError), 2);
    EXPECT_EQ(out, nullptr);
}

// Random sprites placed and freed: parts never share a texel, lie inside
// their page and outside its free rectangles, and every page's used area is
// the area of the parts on it.
TEST_F(TAtlasTest, RandomPlacementsNeverOverlapAndPagesAccountForTheirParts)
{
    UsePages(64);
    // A fixed seed, with the generator's numbers reduced by % instead of a library distribution,
    // gives the same sequence on every platform. Adding or reordering a call of random() changes
    // all the steps after it.
    std::mt19937 random(23);
    std::vector<TSpriteHandle*> live;
    // Plain comparisons inside the texel loops; the first fault is reported.
    std::vector<int> texels; // page p's texel (x, y) at p * 4096 + y * 64 + x
    // Returns a result instead of asserting inside, since fatal assertions need a function
    // returning void. It rebuilds its whole picture of the pages at each call and keeps nothing
    // from the step before.
    auto check = [&](int step) -> ::testing::AssertionResult {
        const int pages = TGraphicsInterface::GetTextureCount();
        texels.assign(static_cast<size_t>(pages) * 64 * 64, -1);
        // The return type is spelled out as a reference because the caller marks texels through
        // it.
        const auto owner = [&](int page, int x, int y) -> int& { return texels[(page * 64 + y) * 64 + x]; };
        std::vector<int> area(pages, 0);
        for (size_t s = 0; s < live.size(); ++s)
            for (const TSpritePartHandle* part : live[s]->parts)
            {
                const TRect& r = part->page;
                // Has to precede the marking: a texel beyond the edge would index the next row or
                // page, or leave the vector.
                if (part->pageIndex < 0 || part->pageIndex >= pages || r.left < 0 || r.top < 0 || r.right >= 64 ||
                    r.bottom >= 64)
                    return ::testing::AssertionFailure() << "step " << step << ": a part lies outside its page";
                // The edges are inclusive, hence + 1; the gap texels count, as they do in the
                // page's used area.
                area[part->pageIndex] += (r.right - r.left + 1) * (r.bottom - r.top + 1);
                for (int y = r.top; y <= r.bottom; ++y)
                    for (int x = r.left; x <= r.right; ++x)
                    {
                        int& texel = owner(part->pageIndex, x, y);
                        if (texel != -1)
                            return ::testing::AssertionFailure() << "step " << step << ": texel " << x << ", " << y
                                                                 << " of page " << part->pageIndex
                                                                 << " is taken twice";
                        texel = static_cast<int>(s);
                    }
            }
        for (int p = 0; p < pages; ++p)
        {
            if (Page(p).usedArea != area[p])
                return ::testing::AssertionFailure() << "step " << step << ": page " << p << " counts "
                                                     << Page(p).usedArea << " texels, its parts " << area[p];
            // Holds both ways: a page with parts has a texture, and a page without parts has given
            // its texture back.
            if ((Page(p).texture != nullptr) != (area[p] > 0))
                return ::testing::AssertionFailure() << "step " << step << ": page " << p
                                                     << (area[p] ? " has no texture" : " keeps its texture");
            if (area[p] == 0)
                continue;
            // Free rectangles are tested against the parts only, not against each other.
            for (const wxRect& free : Page(p).packer.freeRectangles)
                for (int y = free.y; y < free.y + free.height; ++y)
                    for (int x = free.x; x < free.x + free.width; ++x)
                        if (owner(p, x, y) != -1)
                            return ::testing::AssertionFailure() << "step " << step << ": free texel " << x << ", "
                                                                 << y << " of page " << p << " is used";
        }
        return ::testing::AssertionSuccess();
    };

    for (int step = 0; step < 600; ++step)
    {
        // With no live sprite the first condition short-circuits and no number is drawn. Otherwise
        // two steps in five free a sprite, so the pages fill up over the run.
        if (!live.empty() && random() % 5 < 2)
        {
            const size_t index = random() % live.size();
            Free(live[index]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
        }
        else
        {
            // Sizes from 1 to 150 cover whole parts as well as cuts: 150 pixels need three parts
            // on a 64 page (61 + 61 + 28).
            const int w = 1 + static_cast<int>(random() % 150);
            const int h = 1 + static_cast<int>(random() % 150);
            // Multiplied before dividing, so the border is 0 to 3 eighths of the height, rounded
            // down, and at least one row of content is left.
            const int top = static_cast<int>(random() % 4) * h / 8;
            const int left = static_cast<int>(random() % 4) * w / 8;
            TPicture picture = Bordered(w, h, top, left, 0, 0);
            // Painted after the content, so the band also covers a transparent border at the top.
            // A picture of up to 3 rows becomes one colour and, when trimmed, has no part to
            // place.
            if (random() % 8 == 0)
                picture.Fill(0, 0, w, std::min(h, 3), 0xFF112233u);
            bool placed = false;
            live.push_back(Place(picture, random() % 4 == 0, &placed));
            ASSERT_TRUE(placed);
        }
        // Run after every step, so a failure names the step that broke the pages.
        ASSERT_TRUE(check(step));
    }
}
