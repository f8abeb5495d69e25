// Pictures: the cache key, formats and headers, loading in its three modes,
// failed loads, placement against the paint control, the hit-test mask,
// saving, the renderer's snapshot pictures and the lifetimes of shared
// sprites.
#include "pictureio_support.h"
#include "rect_print.h"

#include "graphicslib/paintControl.h"
#include "graphicslib/picture_format.h"

#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/log.h"

#include <sys/stat.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace pictureio_test;
using picturetest::PixelAt;

namespace
{
// --- the key -----------------------------------------------------------------

TEST_F(TPictureIOTest, CopiesAtOtherPlacesShareOneCacheEntry)
{
    const wxFileName path = WritePng("hall.png");
    TPictureIO first(Description(path), false);
    TSprite scaled = Description(path);
    // Mirroring, position and size percentage belong to one use of the picture and stay out of the
    // key, so both names end in _0_0_0_0 and the renderer keeps one sprite for the two.
    scaled.SetMirrored(true);
    scaled.SetPosition(wxPoint(30, 40), 50);
    TPictureIO second(scaled, false);
    EXPECT_EQ(first.GetSpriteName(), second.GetSpriteName());
    EXPECT_EQ(first.GetSpriteName(), path.GetFullPath() + "_0_0_0_0");

    ASSERT_TRUE(first.LoadPicture(path, TPictureIO::eLoadUseCache));
    ASSERT_TRUE(second.LoadPicture(path, TPictureIO::eLoadUseCache));
    EXPECT_EQ(first.GetSpriteHandle(), second.GetSpriteHandle());
    // The second load has to find the first sprite by its key. Without that lookup there would be
    // two created sprites, even with equal names.
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 1);
    EXPECT_EQ(Created(), 1);
}

TEST_F(TPictureIOTest, KeyFollowsTransparency)
{
    const wxFileName path = WritePng("hall.png");
    const wxString base = path.GetFullPath();
    struct Case
    {
        eTransparencyMode mode;
        int colour;
        const char* suffix;
    };
    // The second field is the transparency mode and the third is the key colour in decimal:
    // 0x00FF00 gives 65280 and 0x0000FF gives 255. Only the colour key mode uses the colour, so in
    // the other modes the field stays 0 and pictures that differ just in an unused colour share a
    // sprite.
    const Case cases[] = {
        {eTransparencyColorKey, 0x00FF00, "_0_1_65280_0"},
        {eTransparencyColorKey, 0x0000FF, "_0_1_255_0"},
        {eTransparencyAlpha, 0x00FF00, "_0_2_0_0"},
        {eTransparencyAlpha, 0x0000FF, "_0_2_0_0"},
        {eTransparencyNone, 0x00FF00, "_0_0_0_0"},
        {eTransparencyUndefined, 0, "_0_-1_0_0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TPictureIO(Description(path, c.mode, c.colour), false).GetSpriteName(), base + c.suffix)
            << "mode " << c.mode << " colour " << c.colour;

    // Colour key and alpha of the same file are two sprites.
    TPictureIO keyed(Description(path, eTransparencyColorKey, 0x00FF00), false);
    TPictureIO alpha(Description(path, eTransparencyAlpha), false);
    ASSERT_TRUE(keyed.LoadPicture(path, TPictureIO::eLoadUseCache));
    ASSERT_TRUE(alpha.LoadPicture(path, TPictureIO::eLoadUseCache));
    EXPECT_NE(keyed.GetSpriteHandle(), alpha.GetSpriteHandle());
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 2);

    // A particle texture is made untrimmed and has a key of its own.
    TPictureIO texture(Description(path, eTransparencyAlpha), false);
    texture.CreateSpriteTexture(path);
    // The last field is 1 for the texture where the trimmed alpha sprite has 0. With a common key,
    // one of them would be handed out with the geometry of the other.
    EXPECT_EQ(texture.GetSpriteName(), base + "_0_2_0_1");
    EXPECT_NE(texture.GetSpriteHandle(), alpha.GetSpriteHandle());
}

TEST_F(TPictureIOTest, FileTimeKey)
{
    const wxFileName path = WritePng("hall.png");
    struct stat info{};
    ASSERT_EQ(stat(path.GetFullPath().utf8_str(), &info), 0);

    // The switch is static, so it applies to both pictures below. Their names get a fifth field
    // with the modification time in seconds, so a file changed on disk gets a new key.
    TPictureIO::TestCacheFileTime(true);
    TPictureIO present(Description(path), false);
    EXPECT_EQ(present.GetSpriteName(), path.GetFullPath() + wxString::Format("_0_0_0_0_%lld",
                                                                          static_cast<long long>(info.st_mtime)));
    // A file that does not exist has no time to report. The field is then -1 and the key is still
    // complete.
    TPictureIO missing(Description(dir.Name("missing.png")), false);
    EXPECT_EQ(missing.GetSpriteName(), dir.Name("missing.png").GetFullPath() + "_0_0_0_0_-1");

    EXPECT_EQ(FileTimeToMilliseconds(wxDateTime()), -1);
    // 1700000000 seconds become 1700000000000 milliseconds, which does not fit in 32 bits, so the
    // result has to be a 64-bit number. An invalid wxDateTime gives -1, as checked above.
    EXPECT_EQ(FileTimeToMilliseconds(wxDateTime(static_cast<time_t>(1700000000))), 1700000000000LL);
}

// --- formats and headers -----------------------------------------------------

TEST_F(TPictureIOTest, FormatByExtension)
{
    struct Case
    {
        const char* extension;
        int format; // 0: refused
    };
    // Upper and lower case count as equal, and the text from the first # onwards is ignored, so
    // "jpeg#s#-01#00003#" is a JPG. What remains must match as a whole: "jpe" is refused although
    // it begins like "jpeg".
    const Case cases[] = {
        {"png", ePictureFormatPNG},  {"Png", ePictureFormatPNG},   {"WEBP", ePictureFormatWebP},
        {"webp", ePictureFormatWebP}, {"jpg", ePictureFormatJPG},  {"GIF", ePictureFormatGIF},
        {"pcx", ePictureFormatPCX},  {"JPEG", ePictureFormatJPG},  {"jpeg", ePictureFormatJPG},
        {"Jpeg", ePictureFormatJPG}, {"jpeg#s#-01#00003#", ePictureFormatJPG}, {"jpe", ePictureFormatNone},
        {"bmp", ePictureFormatNone}, {"", ePictureFormatNone},     {"png#s#-01#00003#", ePictureFormatPNG},
    };
    const TPictureIO picture;
    for (const Case& c : cases)
    {
        // The pointer starts with a junk value so that a refusal has to overwrite it with null. If
        // GetFormat left it alone, owned would take address 1 for an object, call GetFormat on it
        // and delete it.
        TPictureFormat* format = reinterpret_cast<TPictureFormat*>(1);
        EXPECT_EQ(picture.GetFormat(&format, c.extension), c.format != ePictureFormatNone) << c.extension;
        // The caller owns the format that GetFormat creates.
        std::unique_ptr<TPictureFormat> owned(format);
        EXPECT_EQ(owned ? owned->GetFormat() : 0, c.format) << c.extension;
    }
}

TEST_F(TPictureIOTest, HeaderSettlesTheTransparencyMode)
{
    const Bytes rgba = picturedata::TestPattern(12, 8);
    picturedata::PngImage rgbPng;
    rgbPng.width = 12;
    rgbPng.height = 8;
    // Colour type 2 is PNG truecolour without an alpha channel, so a row of 12 pixels takes 36
    // bytes where the RGBA pattern takes 48.
    rgbPng.colourType = 2;
    for (int y = 0; y < 8; ++y)
        rgbPng.rows.push_back(Bytes(rgba.begin() + y * 48, rgba.begin() + y * 48 + 36));
    for (Bytes& row : rgbPng.rows)
        for (int x = 0; x < 12; ++x)
            std::copy(rgba.begin() + x * 4, rgba.begin() + x * 4 + 3, row.begin() + x * 3);
    const wxFileName alphaPng = Write("alpha.png", picturedata::EncodePngRgba(12, 8, rgba));
    const wxFileName plainPng = Write("plain.png", picturedata::EncodePng(rgbPng));
    const wxFileName webp = Write("pic.webp", picturedata::EncodeWebPLossy(12, 8, rgba));
    const wxFileName jpeg = Write("pic.jpg", picturedata::EncodeJpeg(12, 8, 3, picturedata::RgbSamples(rgba)));

    struct Case
    {
        wxFileName path;
        eTransparencyMode before;
        eTransparencyMode after;
        bool alpha;
    };
    // An undefined mode is settled by the file: alpha if it has an alpha channel, none if not.
    // Alpha asked of a file without a channel falls back to none. Colour key and none are kept as
    // requested, and HasAlpha still reports what the file holds, so the last row has mode none
    // together with alpha true.
    const Case cases[] = {
        {alphaPng, eTransparencyUndefined, eTransparencyAlpha, true},
        {plainPng, eTransparencyUndefined, eTransparencyNone, false},
        {webp, eTransparencyUndefined, eTransparencyAlpha, true},
        {jpeg, eTransparencyUndefined, eTransparencyNone, false},
        {jpeg, eTransparencyAlpha, eTransparencyNone, false},
        {plainPng, eTransparencyColorKey, eTransparencyColorKey, false},
        {alphaPng, eTransparencyNone, eTransparencyNone, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.GetFullName() + wxString::Format(" mode %d", c.before));
        TPictureIO picture(Description(c.path, c.before, 0x10), false);
        TFile file;
        TPictureFormat* format = nullptr;
        ASSERT_TRUE(picture.LoadHeader(file, &format));
        // LoadHeader hands the format over to the caller. The owner is declared after the file, so
        // the format is destroyed before the TFile it was read through.
        std::unique_ptr<TPictureFormat> owned(format);
        owned->CleanUp();
        EXPECT_EQ(picture.GetTransparency(), c.after);
        EXPECT_EQ(picture.HasAlpha(), c.alpha);
        EXPECT_EQ(picture.GetWidth(), 12);
        EXPECT_EQ(picture.GetHeight(), 8);

        // LoadRect gives a sprite of undefined mode the file's mode and size.
        TSprite sprite = Description(c.path, eTransparencyUndefined);
        // The reader itself describes no picture; LoadRect works on the sprite passed in and
        // writes the result there. As this sprite starts undefined in every row, the expected mode
        // depends on c.alpha and not on c.after.
        TPictureIO reader;
        ASSERT_TRUE(reader.LoadRect(sprite));
        EXPECT_EQ(sprite.GetWidth(), 12);
        EXPECT_EQ(sprite.GetTransparency(), c.alpha ? eTransparencyAlpha : eTransparencyNone);
    }
}

// --- loading -----------------------------------------------------------------

TEST_F(TPictureIOTest, CachedPictureReadsNoFile)
{
    const wxFileName path = WritePng("hall.png", 24, 16);
    TPictureIO first(Description(path), false);
    ASSERT_TRUE(first.LoadPicture(path, TPictureIO::eLoadUseCache));
    EXPECT_EQ(first.GetMemoryData(), nullptr) << "pixels are dropped after the upload";
    EXPECT_EQ(first.GetMemoryBlock(), nullptr);
    // With the file gone, the second load can succeed only from the cache.
    ASSERT_EQ(std::remove(path.GetFullPath().utf8_str()), 0);

    TLogCapture capture;
    TPictureIO second(Description(path), false);
    ASSERT_TRUE(second.LoadPicture(path, TPictureIO::eLoadUseCache));
    EXPECT_EQ(second.GetSpriteHandle(), first.GetSpriteHandle());
    // The size also has to come from the cached sprite, since there is no header left to read.
    EXPECT_EQ(second.GetWidth(), 24);
    EXPECT_EQ(second.GetHeight(), 16);
    EXPECT_EQ(Created(), 1);
    EXPECT_EQ(capture.Count(-1), 0);
}

TEST_F(TPictureIOTest, ModesOneAndTwoKeepThePixels)
{
    const Bytes rgba = picturedata::TestPattern(24, 16);
    const wxFileName path = Write("hall.png", picturedata::EncodePngRgba(24, 16, rgba));

    TPictureIO decoded(Description(path, eTransparencyAlpha), false);
    // Decoding only stops before the upload: the pixels are there, but no sprite is created and
    // nothing enters the cache.
    ASSERT_TRUE(decoded.LoadPicture(path, TPictureIO::eLoadDecodeOnly));
    EXPECT_EQ(decoded.GetSpriteHandle(), nullptr);
    EXPECT_EQ(Created(), 0);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 0);
    // By default the pixels are placed in the renderer's main memory block, which belongs to the
    // renderer and not to the picture.
    EXPECT_EQ(decoded.GetMemoryBlock(), renderer.GetMainMemBlock());
    ASSERT_NE(decoded.GetMemoryData(), nullptr);
    // Pixel (5, 7) is number 7 * 24 + 5 = 173, so its four bytes start at offset 173 * 4 = 692 of
    // the pattern.
    EXPECT_EQ(PixelAt(decoded, 5, 7), (picturetest::Rgba{rgba[(7 * 24 + 5) * 4], rgba[(7 * 24 + 5) * 4 + 1],
                                                          rgba[(7 * 24 + 5) * 4 + 2], rgba[(7 * 24 + 5) * 4 + 3]}));

    // Mode 1 makes the sprite beside the cached one and keeps the pixels.
    TPictureIO cached(Description(path, eTransparencyAlpha), false);
    ASSERT_TRUE(cached.LoadPicture(path, TPictureIO::eLoadUseCache));
    TPictureIO fresh(Description(path, eTransparencyAlpha), false);
    // A null block detaches this picture from the renderer's main block, so its pixels do not
    // depend on later loads that decode there.
    fresh.SetMemoryBlock(nullptr);
    ASSERT_TRUE(fresh.LoadPicture(path, TPictureIO::eLoadBypassCache));
    EXPECT_NE(fresh.GetSpriteHandle(), nullptr);
    EXPECT_NE(fresh.GetSpriteHandle(), cached.GetSpriteHandle());
    EXPECT_NE(fresh.GetMemoryData(), nullptr);
    // One sprite comes from the cached load and one from the load past the cache. The cache count
    // stays at 1 because the second sprite is not entered, so later cached loads still get the
    // first.
    EXPECT_EQ(Created(), 2);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 1);
}

TEST_F(TPictureIOTest, FailedLoadStaysFailedUntilClear)
{
    const wxFileName path = dir.Name("late.png");
    TPictureIO picture(Description(path), false);
    {
        TLogCapture capture;
        EXPECT_FALSE(picture.LoadPicture(path, TPictureIO::eLoadUseCache));
        EXPECT_TRUE(picture.HasLoadFailed());
        EXPECT_TRUE(capture.Has(eLogError, "late.png"));
    }
    // The file is there now, so the calls below would succeed if they tried again. The remembered
    // failure has to stop them, or a missing picture would cost a file access and a log entry on
    // each draw.
    WritePng("late.png");

    TLogCapture capture;
    // Draw loads a picture that has no sprite yet, so it must respect the failure mark just as the
    // explicit load does.
    picture.Draw(1.0f, -1);
    EXPECT_FALSE(picture.RefreshSprite(false));
    EXPECT_FALSE(picture.LoadPicture(path, TPictureIO::eLoadUseCache));
    EXPECT_EQ(renderer.Count(TRenderCall::eDraw), 0);
    EXPECT_EQ(Created(), 0);
    EXPECT_EQ(capture.Count(-1), 0) << "no further attempt";

    // Clear removes the failure mark but keeps the description: RefreshSprite gets no path and
    // still finds the file.
    picture.Clear();
    EXPECT_TRUE(picture.RefreshSprite(false));
    picture.Draw(1.0f, -1);
    EXPECT_EQ(renderer.Count(TRenderCall::eDraw), 1);

    // Another path gets its own attempt at once.
    TLogCapture more;
    TPictureIO other(Description(dir.Name("nothing.png")), false);
    EXPECT_FALSE(other.LoadPicture(dir.Name("nothing.png"), TPictureIO::eLoadUseCache));
    // The failure belongs to the path and not to the object. The same picture has just failed on
    // nothing.png and loads late.png without a Clear in between.
    EXPECT_TRUE(other.LoadPicture(path, TPictureIO::eLoadUseCache));

    // Unknown formats, broken files and missing renderers fail cleanly.
    const wxFileName broken = Write("broken.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    const wxFileName bitmap = Write("pic.bmp", Bytes{'B', 'M', 0, 0});
    // The two files fail at different stages. The extension of broken.png is accepted, but its
    // content stops matching the PNG signature after four bytes; pic.bmp is already refused by its
    // extension.
    for (const wxFileName& bad : {broken, bitmap})
    {
        TPictureIO failing(Description(bad), false);
        EXPECT_FALSE(failing.LoadPicture(bad, TPictureIO::eLoadUseCache)) << bad.GetFullName();
        EXPECT_EQ(failing.GetMemoryData(), nullptr);
    }
    // The path is a good file that loaded above, so a failure from here on is due to the missing
    // renderer alone. Draw must then get by without both a renderer and a sprite.
    graphics = nullptr;
    TPictureIO orphan(Description(path), false);
    EXPECT_FALSE(orphan.LoadPicture(path, TPictureIO::eLoadUseCache));
    orphan.Draw(1.0f, -1);
    EXPECT_EQ(orphan.GetSpriteHandle(), nullptr);
}

TEST_F(TPictureIOTest, DecodingErrorIsReported)
{
    // A PNG whose image data ends in the middle: the header reads, the
    // rows do not.
    const Bytes bytes = picturedata::EncodePngRgba(64, 64, picturedata::TestPattern(64, 64));
    const wxFileName path = Write("cut.png", Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
    TLogCapture capture;
    TPictureIO picture(Description(path), false);
    EXPECT_FALSE(picture.LoadPicture(path, TPictureIO::eLoadUseCache));
    // The message carries the file name without its directory.
    EXPECT_TRUE(capture.Has(eLogWarning, "Error reading data from image cut.png"));
    EXPECT_TRUE(picture.HasLoadFailed());
    // Rows decoded before the error must not remain, or a caller that checks only for pixels would
    // take half a picture for a whole one.
    EXPECT_EQ(picture.GetMemoryData(), nullptr);
    EXPECT_EQ(Created(), 0);
}

TEST_F(TPictureIOTest, ContainerEntryAndPathInAnotherCase)
{
    const Bytes rgba = picturedata::TestPattern(20, 10);
    WritePng("Hall.PNG", 20, 10);
    // The container manager keeps static state. It is reset before the test for a known start and
    // again at the end so that the container does not stay registered for later tests.
    TComposedFileManager::ResetForTests();
    TComposedFile writer;
    writer.InitForWrite(-1, eContainerTypeMain, true);
    wxFileName pseudo;
    TStringStringMap packed;
    // AddFile fills in pseudo, the path under which the entry is addressed later. The loop below
    // loads the picture through it.
    ASSERT_TRUE(writer.AddFile(dir.Name("Hall.PNG"), pseudo, packed, eContentPNGHeaderEncrypted));
    ASSERT_TRUE(writer.WriteToDisk(dir.Name("game.qor"), "key", nullptr));
    // The key has to be the one the container was written with.
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(dir.Name("game.qor"), "key"));

    // The file was written as Hall.PNG, so on a case-sensitive file system this path matches no
    // file exactly and the load has to find it regardless of case.
    const wxFileName lower = dir.Name("hall.png");
    for (const wxFileName& path : {pseudo, lower})
    {
        SCOPED_TRACE(path.GetFullPath());
        TPictureIO picture(Description(path), false);
        ASSERT_TRUE(picture.LoadPicture(path, TPictureIO::eLoadDecodeOnly));
        EXPECT_EQ(picture.GetWidth(), 20);
        // (19, 9) is the last pixel of the 20 x 10 picture, at byte 199 * 4 = 796, so a decode
        // that stops early or mixes up the row length shows here.
        EXPECT_EQ(PixelAt(picture, 19, 9)[0], rgba[(9 * 20 + 19) * 4]);
    }
    TComposedFileManager::ResetForTests();
}

// --- placement ---------------------------------------------------------------

// A picture whose size percentage can be any value (SetPosition keeps the
// size for 0 and less; game data can still hold such a size).
struct TSizedPicture : TPictureIO
{
    void SetSizePercent(short size) { m_size = size; }
};

// PreparePaint leaves the place on the worktop in GetDestRect, and returns the visible part of the
// image and its place in the window through its two arguments. The worktop place is worked out
// even when nothing is visible.
TEST_F(TPictureIOTest, PreparePaint)
{
    struct Case
    {
        const char* name;
        bool control;
        int size;
        bool mirrored;
        int parallax;
        wxRect dest;
        wxRect source;
        wxRect destination;
    };
    // A picture that cannot be seen gives two empty rectangles, which tells the caller to draw
    // nothing.
    const wxRect none(0, 0, 0, 0);
    // At 50 % the 400 x 200 image is 200 x 100 at x 100. Scrolled by 150 it starts at -50 in the
    // window, so 50 pixels, or 100 image pixels, are cut off: source x 100, width 300, drawn 150
    // wide at 0. Mirrored, the hidden left edge shows the right end of the image, so the source
    // starts at 0 instead. Sizes of 0 and less show nothing.
    const Case cases[] = {
        {"50 %", true, 50, false, 0, {100, 0, 200, 100}, {100, 0, 300, 200}, {0, 0, 150, 100}},
        {"50 % mirrored", true, 50, true, 0, {100, 0, 200, 100}, {0, 0, 300, 200}, {0, 0, 150, 100}},
        {"fixed in the window", true, 50, false, -100, {250, 0, 200, 100}, {0, 0, 400, 200}, {100, 0, 200, 100}},
        {"twice as fast", true, 50, false, 100, {-50, 0, 200, 100}, none, none},
        {"no paint control", false, 50, false, 0, {100, 0, 200, 100}, {0, 0, 400, 200}, {100, 0, 200, 100}},
        {"size 0", true, 0, false, 0, {100, 0, 0, 0}, none, none},
        {"size -10", true, -10, false, 0, {100, 0, -39, -19}, none, none},
        // A parallax at the ends of the int range puts the picture at the
        // nearest end of it, far outside the view.
        {"the largest parallax", true, 50, false, INT_MAX, {100 - INT_MAX, 0, 200, 100}, none, none},
        {"the smallest parallax", true, 50, false, INT_MIN, {INT_MAX, 0, 200, 100}, none, none},
    };
    TPaintControl control;
    control.InitControl(640, 480);
    // The worktop is wider than the 640 pixels of the window, which leaves room to scroll to 150.
    control.SetWorktopSize(2000, 480);
    control.SetScrollPos(wxPoint(150, 0));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Parallax moves the picture by -scroll * parallax / 100. With -100 it goes from 100 to
        // 250, which is 100 in the window at any scroll. With 100 it goes to -50, which is -200 in
        // the window, so its right edge just touches 0 and nothing shows. For INT_MAX the product
        // 150 * INT_MAX / 100 exceeds an int and has to be limited, not wrapped round into the
        // view. Without a control there is no scroll to subtract.
        TPictureIO::s_pPaintControl = c.control ? &control : nullptr;
        TSizedPicture picture;
        // The image size is set by hand, so no file or sprite is involved and the rectangles
        // depend on the placement alone.
        picture.SetImageSize(400, 200);
        picture.SetPosition(wxPoint(100, 0), -1);
        picture.SetSizePercent(static_cast<short>(c.size));
        picture.SetMirrored(c.mirrored);
        picture.SetParallax(c.parallax, 0);
        // Both rectangles start out non-empty, so an early return that forgets to clear them fails
        // the cases with no visible part.
        wxRect source(1, 1, 1, 1);
        wxRect destination(1, 1, 1, 1);
        picture.PreparePaint(source, destination);
        EXPECT_EQ(picture.GetDestRect(), c.dest);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(destination, c.destination);
    }
}

TEST_F(TPictureIOTest, DrawsHandTheRectanglesToTheRenderer)
{
    const wxFileName path = WritePng("hall.png", 40, 20);
    TPaintControl control;
    control.InitControl(640, 480);
    control.SetCurrent();
    TSprite description = Description(path);
    description.SetPosition(wxPoint(10, 5), 100);
    description.SetMirrored(true);
    TPictureIO picture(description, false);

    // Nothing was loaded before this call; the first draw loads the picture itself.
    picture.Draw(0.5f, 0x123456);
    // A source rectangle picks part of the image and keeps the picture's own position, so 10 x 6
    // image pixels appear at (10, 5) with that size at 100 %.
    picture.DrawWithSrcRect(wxRect(8, 4, 10, 6), 1.0f, -1);
    // A destination rectangle replaces both position and size: the whole 40 x 20 image is
    // stretched to 80 x 40 at (1, 2).
    picture.DrawWithDestRect(wxRect(1, 2, 80, 40), 0.25f, -1);
    const auto draws = renderer.Calls(TRenderCall::eDraw);
    ASSERT_EQ(draws.size(), 3u);
    for (const TRenderCall& call : draws)
    {
        EXPECT_EQ(call.handle, picture.GetSpriteHandle());
        // Mirroring is passed on as a flag. The rectangles are not flipped, so the renderer has to
        // do it.
        EXPECT_TRUE(call.mirror);
        EXPECT_EQ(call.value, -1);
    }
    EXPECT_EQ(draws[0].source, wxRect(0, 0, 40, 20));
    EXPECT_EQ(draws[0].destination, wxRect(10, 5, 40, 20));
    EXPECT_EQ(draws[0].alpha, 0.5f);
    EXPECT_EQ(draws[0].colour, 0x123456);
    EXPECT_EQ(draws[1].source, wxRect(8, 4, 10, 6));
    EXPECT_EQ(draws[1].destination, wxRect(10, 5, 10, 6));
    EXPECT_EQ(draws[2].source, wxRect(0, 0, 40, 20));
    EXPECT_EQ(draws[2].destination, wxRect(1, 2, 80, 40));

    // A picture wholly outside the view draws nothing.
    picture.SetParallax(0, 0);
    TSprite away = description;
    // The window is 640 wide, so x 700 lies wholly to the right of it. No draw call may reach the
    // renderer, while GetDestRect still reports the place.
    away.SetPosition(wxPoint(700, 0), 100);
    TPictureIO hidden(away, false);
    hidden.Draw(1.0f, -1);
    EXPECT_EQ(renderer.Count(TRenderCall::eDraw), 3);
    EXPECT_EQ(hidden.GetDestRect(), wxRect(700, 0, 40, 20));

    picture.DrawWithLightMap(1.0f, 0, &control);
    // Drawing with a light map is recorded as a call of its own kind and carries the given control
    // along; the placement is the same as for Draw.
    const auto lit = renderer.Calls(TRenderCall::eDrawWithLightMap);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_EQ(lit[0].lightMap, &control);
    EXPECT_EQ(lit[0].destination, wxRect(10, 5, 40, 20));
}

// --- hit test ----------------------------------------------------------------

TEST_F(TPictureIOTest, HitTestMask)
{
    // 40 x 16: ten cells a row in two mask bytes; cells (1, 2) and (9, 2)
    // are transparent.
    const wxFileName path =
        Write("holes.png", picturedata::EncodePngRgba(40, 16, PatternWithHoles(40, 16, {{1, 2}, {9, 2}})));
    TPictureIO picture(Description(path, eTransparencyAlpha), true);
    ASSERT_TRUE(picture.LoadPicture(path, TPictureIO::eLoadUseCache));
    const TSpriteHandle* sprite = picture.GetSpriteHandle();
    // The mask is read directly below, so a missing one has to end the test here.
    ASSERT_NE(sprite->mask, nullptr);
    ASSERT_EQ(sprite->maskRowBytes, 2);
    // One bit stands for a cell of 4 x 4 pixels and is set when the cell is transparent, with the
    // leftmost cell in the lowest bit. Row 2 starts at byte 2 * 2 = 4. Cell 1 is bit 1 of that
    // byte, and cell 9 is bit 9 - 8 = 1 of the next one.
    EXPECT_EQ(sprite->mask[2 * 2 + 0], 1 << 1);
    EXPECT_EQ(sprite->mask[2 * 2 + 1], 1 << 1);

    struct Case
    {
        wxPoint point;
        bool transparent;
    };
    // Point (5, 9) falls in cell (5 / 4, 9 / 4) = (1, 2), a hole that spans x 4 to 7 and y 8 to
    // 11; (8, 9) and (5, 12) lie just beyond it. Points outside the image count as transparent, so
    // they never hit the picture. Negative coordinates need a check before the division, because
    // -1 / 4 is 0 and would land in the first cell.
    const Case cases[] = {
        {{5, 9}, true},   {{4, 8}, true},    {{7, 11}, true},  {{37, 10}, true}, {{1, 9}, false},
        {{5, 5}, false},  {{8, 9}, false},   {{5, 12}, false}, {{39, 15}, false}, {{40, 0}, true},
        {{0, 16}, true},  {{-1, 0}, true},   {{0, -1}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture.IsTransparent(c.point), c.transparent) << c.point.x << "," << c.point.y;

    // Without the mask nothing is transparent; an unloaded picture neither.
    TPictureIO plain(Description(path, eTransparencyNone), true);
    ASSERT_TRUE(plain.LoadPicture(path, TPictureIO::eLoadUseCache));
    // The same point is transparent in the alpha picture above. Here the mode is none, so the hole
    // in the file counts as solid.
    EXPECT_FALSE(plain.IsTransparent(wxPoint(5, 9)));
    EXPECT_FALSE(TPictureIO(Description(path), true).IsTransparent(wxPoint(5, 9)));
}

// --- saving ------------------------------------------------------------------

TEST_F(TPictureIOTest, SavedPicturesReadBack)
{
    const Bytes rgba = PatternWithHoles(32, 24, {{2, 2}});
    const wxFileName source = Write("source.png", picturedata::EncodePngRgba(32, 24, rgba));
    TPictureIO picture(Description(source, eTransparencyAlpha), false);
    // Both pictures have to hold their pixels at the same time to be compared. If both used the
    // renderer's main block, loading the saved file would replace the pixels it is checked
    // against.
    picture.SetMemoryBlock(nullptr);
    ASSERT_TRUE(picture.LoadPicture(source, TPictureIO::eLoadDecodeOnly));

    for (bool webp : {false, true})
    {
        SCOPED_TRACE(webp ? "WebP" : "PNG");
        const wxFileName target = dir.Name(webp ? "saved.webp" : "saved.png");
        ASSERT_TRUE(picture.SavePicture(target, webp));
        TPictureIO back(Description(target, eTransparencyAlpha), false);
        back.SetMemoryBlock(nullptr);
        ASSERT_TRUE(back.LoadPicture(target, TPictureIO::eLoadDecodeOnly));
        ASSERT_EQ(back.GetMemWidth(), 32);
        ASSERT_EQ(back.GetMemHeight(), 24);
        double total = 0;
        int worst = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                for (int channel = 0; channel < 4; ++channel)
                {
                    const int difference =
                        std::abs(PixelAt(back, x, y)[channel] - PixelAt(picture, x, y)[channel]);
                    total += difference;
                    worst = std::max(worst, difference);
                }
        // PNG is lossless, so even the worst channel must match exactly. WebP may change single
        // pixels, so only the mean difference over the 32 * 24 * 4 = 3072 channel values is
        // limited.
        if (webp)
            EXPECT_LT(total / (32 * 24 * 4), 6.0);
        else
            EXPECT_EQ(worst, 0);
        // Pixel (9, 9) lies in the cell (2, 2) left transparent in the source, and its alpha must
        // be exactly 0 in both formats.
        EXPECT_EQ(PixelAt(back, 9, 9)[3], 0) << "alpha survives";
    }

    // A picture without pixels writes nothing and the old file stays.
    const Bytes before = filetest::ReadFile(dir.Path("saved.png"));
    TLogCapture capture;
    TPictureIO empty(Description(source), false);
    // The description names a good file, but the pixels were never loaded, and saving does not
    // load them. The check has to come before the target is opened for writing, or the existing
    // file would be emptied.
    EXPECT_FALSE(empty.SavePicture(dir.Name("saved.png"), false));
    EXPECT_EQ(filetest::ReadFile(dir.Path("saved.png")), before);
}

// --- the renderer's snapshot pictures ----------------------------------------

TEST_F(TPictureIOTest, SnapshotPictures)
{
    renderer.SetRenderSize(16, 8);
    TPictureIO shot;
    ASSERT_TRUE(renderer.GetSnapshot(shot));
    EXPECT_EQ(shot.GetWidth(), 16);
    EXPECT_EQ(shot.GetBytesPerPixel(), 3);
    EXPECT_TRUE(shot.IsBottomUp());
    EXPECT_EQ(shot.GetMemoryBlock(), renderer.GetScreenshotMemBlock());
    // The test renderer puts x in the lowest byte and y in the next, so (3, 5) reads 3 + 1280 =
    // 1283. The rows are stored bottom-up, yet GetPixel counts y from the top: the reloaded PNG
    // below gives the same value for the same point.
    EXPECT_EQ(shot.GetPixel(wxPoint(3, 5), 1.0f), 3 + 5 * 256);
    // A screenshot saved as PNG reads back top-down with the same pixels.
    ASSERT_TRUE(shot.SavePicture(dir.Name("shot.png"), false));
    TPictureIO back(Description(dir.Name("shot.png")), false);
    ASSERT_TRUE(back.LoadPicture(dir.Name("shot.png"), TPictureIO::eLoadDecodeOnly));
    EXPECT_EQ(back.GetPixel(wxPoint(3, 5), 1.0f), 3 + 5 * 256);
    // And it can be drawn.
    EXPECT_TRUE(shot.CreateSprite(true));
    EXPECT_NE(shot.GetSpriteHandle(), nullptr);

    // True makes the snapshot a held one. Later calls with false neither replace nor clear it;
    // only ClearSnapshot(true) lets it go.
    renderer.MakeSnapshot(true);
    EXPECT_EQ(renderer.GetSnapshot().GetMemHeight(), 8);
    // The new height tells the snapshots apart: 8 means the held one is still there, 4 means a new
    // one was taken.
    renderer.SetRenderSize(16, 4);
    renderer.MakeSnapshot(false);
    EXPECT_EQ(renderer.GetSnapshot().GetMemHeight(), 8) << "a held snapshot stays";
    renderer.ClearSnapshot(false);
    EXPECT_NE(renderer.GetSnapshot().GetMemoryData(), nullptr);
    renderer.ClearSnapshot(true);
    EXPECT_EQ(renderer.GetSnapshot().GetMemoryData(), nullptr);
    renderer.MakeSnapshot(false);
    EXPECT_EQ(renderer.GetSnapshot().GetMemHeight(), 4);

    renderer.FailSnapshots(true);
    TPictureIO refused;
    EXPECT_FALSE(renderer.GetSnapshot(refused));
    EXPECT_EQ(refused.GetMemoryData(), nullptr);
}

// --- lifetimes ---------------------------------------------------------------

TEST_F(TPictureIOTest, CopiesShareOneSpriteAndGiveTheCountBack)
{
    const wxFileName path = WritePng("hall.png");
    TPictureIO original(Description(path), false);
    ASSERT_TRUE(original.LoadPicture(path, TPictureIO::eLoadUseCache));
    TSpriteHandle* sprite = original.GetSpriteHandle();
    // One count belongs to the cache and one to the picture.
    EXPECT_EQ(sprite->GetRefCount(), 2);
    {
        TPictureIO copy(original);
        TPictureIO assigned;
        assigned = original;
        copy.Draw(1.0f, -1);
        assigned.Draw(1.0f, -1);
        EXPECT_EQ(copy.GetSpriteHandle(), sprite);
        EXPECT_EQ(assigned.GetSpriteHandle(), sprite);
        // Copy construction and assignment add one count each to the two already there. Drawing
        // adds none.
        EXPECT_EQ(sprite->GetRefCount(), 4);
        // Loading again holds the sprite once.
        EXPECT_TRUE(copy.LoadPicture(path, TPictureIO::eLoadUseCache));
        // A repeated load must give back the old hold when it takes the new one. Otherwise the
        // count would grow with each load and the sprite would never be deleted.
        EXPECT_EQ(sprite->GetRefCount(), 4);
    }
    EXPECT_EQ(sprite->GetRefCount(), 2);
    original.RemoveSprite();
    // Only the cache's count is left, so the sprite survives without any picture and goes when the
    // cache is cleared.
    EXPECT_EQ(sprite->GetRefCount(), 1);
    EXPECT_EQ(renderer.Count(TRenderCall::eDeleteSprite), 0);
    renderer.ClearCache();
    EXPECT_EQ(renderer.Count(TRenderCall::eDeleteSprite), 1);
    EXPECT_EQ(Created(), 1);
}

TEST_F(TPictureIOTest, PicturesOutliveTheCacheAndTheRenderer)
{
    const wxFileName path = WritePng("hall.png");
    {
        TPictureIO picture(Description(path), false);
        ASSERT_TRUE(picture.LoadPicture(path, TPictureIO::eLoadUseCache));
        {
            TLogCapture capture;
            renderer.ClearCache();
            EXPECT_TRUE(capture.Has(eLogWarning, "still in use"));
        }
        // Clearing the cache gives back only its own count. The picture's count keeps the sprite
        // valid, so it can still be drawn.
        EXPECT_EQ(picture.GetSpriteHandle()->GetRefCount(), 1);
        picture.Draw(1.0f, -1);
        EXPECT_EQ(renderer.Count(TRenderCall::eDraw), 1);
        EXPECT_GT(picture.GetSpriteMemSize(), 0);
    }
    EXPECT_EQ(renderer.Count(TRenderCall::eDeleteSprite), 1) << "the last holder frees the page space";

    // Pictures destroyed after the renderer: ASan reports a leak or a use
    // after free if they get this wrong.
    auto own = std::make_unique<TRecordingRenderer>();
    graphics = own.get();
    auto picture = std::make_unique<TPictureIO>(Description(path), false);
    ASSERT_TRUE(picture->LoadPicture(path, TPictureIO::eLoadUseCache));
    // The two pictures depend on the renderer in different ways: the first holds a sprite, the
    // second has its pixels in the renderer's main memory block.
    auto decoded = std::make_unique<TPictureIO>(Description(path), false);
    ASSERT_TRUE(decoded->LoadPicture(path, TPictureIO::eLoadDecodeOnly));
    {
        TLogCapture capture;
        own.reset();
    }
    // The global pointer still refers to the destroyed renderer and has to be cleared before the
    // pictures are used or destroyed.
    graphics = nullptr;
    // The picture's count keeps the handle itself alive, so its size can be read without a
    // renderer.
    EXPECT_EQ(picture->GetSpriteMemSize(), picture->GetSpriteHandle()->GetMemorySize());
    picture.reset();
    decoded.reset();
}

// A render target: the empty sprite gets a page of its own, exactly its
// size, whose texture is its texture; the page takes no other sprite and
// gives its texture back with the sprite. Without a renderer there is none.
TEST_F(TPictureIOTest, EmptySpriteHasATextureOnAPageOfItsOwn)
{
    TPictureIO target;
    const int texture = target.CreateEmptySprite(64, 32, true);
    EXPECT_GE(texture, 0);
    EXPECT_EQ(target.GetWidth(), 64);
    TSpriteHandle* sprite = target.GetSpriteHandle();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->mask, nullptr);
    ASSERT_EQ(sprite->parts.size(), 1u);
    const TSpritePartHandle& part = *sprite->parts[0];
    EXPECT_EQ(part.source, TRect(0, 0, 64, 32));
    ASSERT_GE(part.pageIndex, 0);
    const TTextureHandle& page = *TGraphicsInterface::GetTextures()[static_cast<size_t>(part.pageIndex)];
    EXPECT_EQ(page.width, 64);
    EXPECT_EQ(page.height, 32);
    // The page is completely filled, so no space is left for another sprite to be placed on it.
    EXPECT_EQ(page.FillRatio(), 1.0f);
    EXPECT_EQ(renderer.GetTextureIndex(sprite), texture);
    EXPECT_EQ(renderer.Count(TRenderCall::eCreateTexture), 1);

    TPictureIO other(Description(WritePng("other.png")), false);
    // Loading past the cache makes a new sprite for certain, which then has to be placed on some
    // page other than the target's.
    ASSERT_TRUE(other.LoadPicture(other.GetPath(), TPictureIO::eLoadBypassCache));
    for (const TSpritePartHandle* placed : other.GetSpriteHandle()->parts)
        EXPECT_NE(placed->pageIndex, part.pageIndex);
    // part refers into the sprite, which Clear destroys, so the index is copied first.
    const int page0 = part.pageIndex;
    target.Clear();
    // The page keeps its slot in the table with a null texture.
    EXPECT_EQ(TGraphicsInterface::GetTextures()[static_cast<size_t>(page0)]->texture, nullptr);
    EXPECT_EQ(renderer.Count(TRenderCall::eReleaseTexture), 1);

    graphics = nullptr;
    TPictureIO orphan;
    // Texture indices start at 0, so -1 cannot be mistaken for one.
    EXPECT_EQ(orphan.CreateEmptySprite(64, 32, false), -1);
}
} // namespace
