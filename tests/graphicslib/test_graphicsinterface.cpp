// The renderer's own work: picture blocks and the preloader block at
// construction, pre-allocated pages, and the developer console's texture
// statistics and page view.
#include "atlas_support.h"
#include "rect_print.h"

#include "baselib/diagnostic.h"
#include "baselib/log.h"

#include <gtest/gtest.h>

#include <climits>
#include <list>
#include <ostream>

using namespace atlas_test;

namespace
{
// A preloader size as given to the constructor, and the block size in bytes expected from it.
struct TPreloaderCase
{
    int kilobytes;
    int64_t bytes;
};

void PrintTo(const TPreloaderCase& c, std::ostream* os)
{
    *os << c.kilobytes << " KiB";
}

class PreloaderBlock : public ::testing::TestWithParam<TPreloaderCase>
{
};
} // namespace

// Zero and negative sizes fall back to 16 * 1024 * 1024 = 16777216 bytes; a positive one is
// multiplied by 1024, so 2048 gives 2097152.
TEST_P(PreloaderBlock, SizeComesFromKilobytesOrSixteenMegabytes)
{
    TRecordingRenderer renderer(1024, 768, GetParam().kilobytes);
    EXPECT_EQ(renderer.GetPreloadedPicManager().GetBlockSize(), GetParam().bytes);
    EXPECT_EQ(renderer.GetPreloadedPicManager().GetWorkerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(GraphicsInterface, PreloaderBlock,
                         ::testing::Values(TPreloaderCase{0, 16777216}, TPreloaderCase{-5, 16777216},
                                           TPreloaderCase{1, 1024}, TPreloaderCase{2048, 2097152}));

TEST(GraphicsInterface, ConstructionReservesThePictureBlocks)
{
    // The diagnostics are shared by the whole process, so they are reset first; the open region
    // checked below then comes from this construction alone.
    TDiagnostic::ResetForTests();
    TRecordingRenderer renderer;
    ASSERT_NE(renderer.GetMainMemBlock(), nullptr);
    // 20480000 is 20000 * 1024, and the light map block's 12288000 is 12000 * 1024.
    EXPECT_EQ(renderer.GetMainMemBlock()->size, 20480000);
    EXPECT_NE(renderer.GetMainMemBlock()->data, nullptr);
    ASSERT_NE(renderer.GetLightMapMemBlock(), nullptr);
    EXPECT_EQ(renderer.GetLightMapMemBlock()->size, 12288000);
    // Unlike the other two, this block does not exist after construction.
    EXPECT_EQ(renderer.GetScreenshotMemBlock(), nullptr);
    // Every diagnostics region it opened is closed again.
    EXPECT_TRUE(TDiagnostic::GetOpenRegion().IsEmpty());
    EXPECT_FALSE(renderer.AreTexturesPreallocated());

    // Both start at the opposite of the expected value, so the checks pass only if the call writes
    // them.
    bool rgbOrder = false;
    bool bottomUp = true;
    renderer.GetPicsMemSettings(rgbOrder, bottomUp);
    EXPECT_TRUE(rgbOrder);
    EXPECT_FALSE(bottomUp);
    // Two different filters, so that swapped arguments or getters would be noticed.
    renderer.SetFilters(eInterpolationNearest, eInterpolationLinear);
    EXPECT_EQ(renderer.GetMinificationFilter(), eInterpolationNearest);
    EXPECT_EQ(renderer.GetMagnificationFilter(), eInterpolationLinear);
}

// Sizes of 0 or less take the default of 20480000 bytes, others are multiplied by 1024 and capped
// at 1 GiB. The cap is 1048576 KiB: exactly that passes silently, one more is cut down with a
// warning.
TEST(GraphicsInterface, TheMainPictureBlockTakesTheGamesPictureBufferSize)
{
    const struct
    {
        int kilobytes;
        // 64 bits wide, because INT_MAX kilobytes expressed in bytes would overflow an int.
        int64_t bytes;
        bool warned;
    } cases[] = {
        {0, 20480000, false},         {-7, 20480000, false},           {40000, 40960000, false},
        {1, 1024, false},             {1048576, int64_t{1} << 30, false}, {1048577, int64_t{1} << 30, true},
        {INT_MAX, int64_t{1} << 30, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kilobytes);
        // A new capture for each case, so a warning from one row is not counted in the next.
        TLogCapture log;
        EXPECT_EQ(TGraphicsInterface::MainBlockBytes(c.kilobytes), c.bytes);
        EXPECT_EQ(log.Count(eLogWarning, "The picture buffer size of"), c.warned ? 1 : 0);
    }
    // The fourth constructor argument sizes the main block by the same rule: 40000 * 1024 =
    // 40960000.
    TRecordingRenderer renderer(1024, 768, 0, 40000);
    ASSERT_NE(renderer.GetMainMemBlock(), nullptr);
    EXPECT_EQ(renderer.GetMainMemBlock()->size, 40960000);
    EXPECT_NE(renderer.GetMainMemBlock()->data, nullptr);
}

TEST_F(TAtlasTest, PreallocatingNoTexturesChangesNothing)
{
    // Neither zero nor a negative count may set the pre-allocated flag or add a page.
    renderer.PreallocateTextures(0);
    renderer.PreallocateTextures(-2);
    EXPECT_FALSE(renderer.AreTexturesPreallocated());
    EXPECT_EQ(TGraphicsInterface::GetTextureCount(), 0);
}

// A failed page texture still counts as pre-allocated; the page waits
// without texture and is the one the atlas takes when it needs a page,
// with the warning that the pre-allocation was too small.
TEST_F(TAtlasTest, PreallocatedPagesAndTheWarningWhenTheyRunOut)
{
    UsePages(64);
    // One creation succeeds and the second fails, which leaves page 1 registered but without a
    // texture.
    renderer.FailTexturesAfter(1);
    renderer.PreallocateTextures(2);
    EXPECT_TRUE(renderer.AreTexturesPreallocated());
    ASSERT_EQ(TGraphicsInterface::GetTextureCount(), 2);
    EXPECT_NE(Page(0).texture, nullptr);
    EXPECT_EQ(Page(1).texture, nullptr);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Page(i).width, 64.0f);
        EXPECT_EQ(Page(i).usedArea, 0);
        EXPECT_EQ(Page(i).bytesPerTexel, 4);
    }

    // -1 ends the forced failures, so textures can be created again from here on.
    renderer.FailTexturesAfter(-1);
    TLogCapture log;
    // In a 64 x 64 page a 61 x 61 picture leaves no room for a second one, so each placement below
    // needs a page of its own.
    TPicture picture = Opaque(61, 61);
    TSpriteHandle* first = Place(picture, true);
    EXPECT_EQ(first->parts[0]->pageIndex, 0);
    EXPECT_EQ(log.Count(-1), 0);
    TSpriteHandle* second = Place(picture, true);
    EXPECT_EQ(second->parts[0]->pageIndex, 1);
    TSpriteHandle* third = Place(picture, true);
    EXPECT_EQ(third->parts[0]->pageIndex, 2);
    // The first placement used page 0 without a warning. One warning belongs to page 1, which had
    // no texture yet, the other to page 2, which was never pre-allocated.
    EXPECT_EQ(log.Count(eLogWarning, "Preallocated textures are used but no free texture was found. You "
                                     "should increase the preallocated textures."),
              2);
}

TEST_F(TAtlasTest, TextureStatistics)
{
    std::list<wxString> lines;
    // Without any page the average must come out as 0 %, although there is no area to divide by.
    renderer.PrintTextures(lines);
    EXPECT_EQ(lines, (std::list<wxString>{"Total Number Of Used Textures: 0 (Unused: 0)",
                                          "Total Needed Texture Size: 0 KB", "Total Used Texture Size: 0 KB",
                                          "Average Fill Ratio: 0 %", ""}));

    // One page a quarter full, one freed.
    UsePages(64);
    // The 31 x 31 picture takes up 32 x 32 texels: at 4 bytes each that is 4 KB of the page's 64 *
    // 64 * 4 = 16 KB, hence 25 %.
    TPicture quarter = Opaque(31, 31);
    TPicture whole = Opaque(61, 61);
    Place(quarter, true);
    // The emptied page is listed as unused and adds nothing to the needed size, which stays at one
    // page's 16 KB.
    Free(Place(whole, true));
    // Removes the first report, so that the comparison sees only the second.
    lines.clear();
    renderer.PrintTextures(lines);
    EXPECT_EQ(lines, (std::list<wxString>{"Total Number Of Used Textures: 1 (Unused: 1)",
                                          "Total Needed Texture Size: 16 KB", "Total Used Texture Size: 4 KB",
                                          "Average Fill Ratio: 25 %", ""}));
}

TEST_F(TAtlasTest, PageViewRefusesMissingPagesAndBadScales)
{
    UsePages(64);
    // position and info are outputs as well, so they start with recognisable values that a refused
    // call must leave alone.
    wxPoint position(10, 20);
    wxString info = "unchanged";
    EXPECT_FALSE(renderer.DrawTexture(0, position, 0, 1.0f, info, 1.0f, wxPoint()));

    TPicture picture = Opaque(31, 31);
    TPicture big = Opaque(61, 61);
    Place(picture, true);     // page 0
    // Page 0 is already partly filled, so the big picture opens page 1. Freeing it drops the
    // texture but keeps the page's slot, so the count stays at 2 and index 1 remains in range.
    Free(Place(big, true));   // page 1, freed: no texture
    ASSERT_EQ(TGraphicsInterface::GetTextureCount(), 2);
    ASSERT_EQ(Page(1).texture, nullptr);
    // In turn: an index below the range, one past its end, a page without texture, a zero and a
    // negative scale. Only the first pair is spelled out, as the loop's element type is deduced
    // from it.
    for (const auto& [page, scale] : {std::pair{-1, 1.0f}, {2, 1.0f}, {1, 1.0f}, {0, 0.0f}, {0, -2.0f}})
    {
        EXPECT_FALSE(renderer.DrawTexture(page, position, 0, 1.0f, info, scale, wxPoint())) << page << " " << scale;
    }
    EXPECT_EQ(position, wxPoint(10, 20));
    EXPECT_EQ(info, "unchanged");
    EXPECT_EQ(renderer.Count(TRenderCall::eDraw) + renderer.Count(TRenderCall::eDrawBox) +
                  renderer.Count(TRenderCall::eDrawFrame),
              0);
}

TEST_F(TAtlasTest, PageViewDrawsThePageItsPartsAndItsFreeSpace)
{
    UsePages(64);
    TPicture picture = Opaque(31, 31);
    Place(picture, true);                       // (0, 0): only the cache holds it
    TSpriteHandle* held = Place(picture, true);   // (0, 32): a picture holds it too
    // This extra reference is what separates the second sprite from the first and makes the view
    // paint it as held.
    held->AddRef();
    ASSERT_EQ(held->parts[0]->page, TRect(0, 32, 31, 63));
    ASSERT_EQ(Page(0).packer.freeRectangles, std::vector<wxRect>{wxRect(32, 0, 32, 64)});

    renderer.ClearCalls();
    wxPoint position(100, 50);
    wxString info;
    // Sizes are divided by the scale, so at 2.0 the 64 x 64 page is drawn 32 x 32. The mouse at
    // (120, 60) lies over the free right half.
    ASSERT_TRUE(renderer.DrawTexture(0, position, 0x123456, 0.7f, info, 2.0f, wxPoint(120, 60)));
    // The call moves the position on for the next drawing, and the second view below starts from
    // it.
    EXPECT_EQ(position, wxPoint(400, 114));
    // Two parts of 32 x 32 texels at 4 bytes make 8 of the page's 16 KB.
    EXPECT_EQ(info, "Ratio: 50%, Memory Size: 8/16 KB, Byte/Texel: 4");

    const std::vector<TRenderCall>& calls = renderer.Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, TRenderCall::eDrawBox);
    // The background starts one pixel up and left of the page and is 32 + 1 pixels wide and high.
    EXPECT_EQ(calls[0].destination, wxRect(99, 49, 33, 33));
    EXPECT_EQ(calls[0].colour, 0x123456);
    EXPECT_FLOAT_EQ(calls[0].alpha, 0.7f);
    // The page itself, through a sprite that is gone again.
    EXPECT_EQ(calls[1].kind, TRenderCall::eDraw);
    EXPECT_EQ(calls[1].source, wxRect(0, 0, 64, 64));
    EXPECT_EQ(calls[1].destination, wxRect(100, 50, 32, 32));
    EXPECT_EQ(calls[1].colour, 0xFFFFFF);
    EXPECT_EQ(TSpriteHandle::s_all.size(), 2u);
    // The cached-only part grey; the held one red with a magenta frame.
    EXPECT_EQ(calls[2].kind, TRenderCall::eDrawBox);
    // 31 / 2 is cut to 15. The second part begins at row 32 of the page, so it is drawn at 50 + 16
    // = 66.
    EXPECT_EQ(calls[2].destination, wxRect(100, 50, 15, 15));
    EXPECT_EQ(calls[2].colour, 0xCCCCCC);
    EXPECT_EQ(calls[3].kind, TRenderCall::eDrawBox);
    EXPECT_EQ(calls[3].destination, wxRect(100, 66, 15, 15));
    // The lowest byte of a colour is red, so 0x0000FF is red and 0x00FFFF below is yellow.
    EXPECT_EQ(calls[3].colour, 0x0000FF);
    EXPECT_EQ(calls[4].kind, TRenderCall::eDrawFrame);
    EXPECT_EQ(calls[4].colour, 0xFF00FF);
    // The free rectangle under the mouse is filled yellow.
    EXPECT_EQ(calls[5].kind, TRenderCall::eDrawBox);
    // The free rectangle (32, 0, 32, 64) halved is (16, 0, 16, 32), moved by the page's position
    // (100, 50).
    EXPECT_EQ(calls[5].destination, wxRect(116, 50, 16, 32));
    EXPECT_EQ(calls[5].colour, 0x00FFFF);
    EXPECT_FLOAT_EQ(calls[5].alpha, 0.4f);

    // Elsewhere the mouse leaves it framed.
    renderer.ClearCalls();
    ASSERT_TRUE(renderer.DrawTexture(0, position, 0, 1.0f, info, 1.0f, wxPoint(0, 0)));
    EXPECT_EQ(renderer.Calls().back().kind, TRenderCall::eDrawFrame);
    // At scale 1 the free column starts 32 pixels right of the new position: 400 + 32 = 432.
    EXPECT_EQ(renderer.Calls().back().destination, wxRect(432, 114, 32, 64));
    EXPECT_FLOAT_EQ(renderer.Calls().back().alpha, 0.6f);
    // Pairs with the AddRef above, and comes last because both views need the part to be held.
    held->Release();
}
