/*
 * Holds the pixel helpers and the fixture that the renderer tests share. Colours travel as
 * 0x00BBGGRR ints, and read-backs, which arrive bottom-up, are flipped once in FromBottomUp so
 * that tests compare top-down images. The fixture's SetUp must run before MakeRenderer, which must
 * run before Sprite or Snapshot. The globals graphics, QSPlayerWindow and max_tex_size are set
 * here and put back in TearDown.
 */
#include "glTestWindow.h"

#include "graphicslib/graphicsGlobals.h"
#include "support/graphics/glWindow.h"

#include "baselib/diagnostic.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>

// SDL's event start-up connects to D-Bus, and libdbus keeps blocks SDL never
// releases: not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace gltest
{

SDL_Window* Window(std::string& error)
{
    return glwindow::Open(kWindowWidth, kWindowHeight, error);
}

// The test suites also use these strings as parameter names, so each must consist of letters,
// digits or underscores and differ from the others.
const char* PathName(TPath path)
{
    switch (path)
    {
    case eDirect: return "Direct";
    case eTexture: return "FramebufferTexture";
    case eRenderbuffer: return "Renderbuffer";
    }
    return "?";
}

// --- pictures ---

TImage::TImage(int w, int h, int colour) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3)
{
    Fill(wxRect(0, 0, w, h), colour);
}

int TImage::At(int x, int y) const
{
    // No bounds check here, unlike Set: the caller keeps x and y inside. In a 320-wide image, (2,
    // 1) starts at byte (320 + 2) * 3 = 966.
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

void TImage::Set(int x, int y, int colour)
{
    // Clipping here lets Fill and the tests' painting run past the edges without checks of their
    // own.
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = colour & 0xFF;
    p[1] = (colour >> 8) & 0xFF;
    p[2] = (colour >> 16) & 0xFF;
}

void TImage::Fill(const wxRect& rect, int colour)
{
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        for (int x = rect.x; x < rect.x + rect.width; ++x)
            Set(x, y, colour);
}

TImage TImage::FromBottomUp(const unsigned char* data, int w, int h)
{
    TImage image(w, h);
    // Rows must be packed without padding. With h = 240, image row 0 copies data row 239.
    const size_t row = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y)
        std::memcpy(&image.rgb[row * y], data + row * (h - 1 - y), row);
    return image;
}

TImage TImage::FromPicture(const TPictureIO& picture)
{
    // FromBottomUp can't detect another layout and would give wrong pixels, so anything else fails
    // the test and yields a 0x0 image.
    if (!picture.GetMemoryData() || picture.GetBytesPerPixel() != 3 || !picture.IsBottomUp() ||
        !picture.IsRGBOrder())
    {
        ADD_FAILURE() << "the picture holds no RGB rows bottom-up";
        return TImage();
    }
    return FromBottomUp(picture.GetMemoryData(), picture.GetMemWidth(), picture.GetMemHeight());
}

void TRgba::Set(int x, int y, int colour, int alpha)
{
    // Doesn't clip: coordinates outside the picture would write out of bounds.
    char* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = static_cast<char>(colour & 0xFF);
    p[1] = static_cast<char>((colour >> 8) & 0xFF);
    p[2] = static_cast<char>((colour >> 16) & 0xFF);
    p[3] = static_cast<char>(alpha);
}

int TRgba::ColourAt(int x, int y) const
{
    // Plain char may be signed; without the cast a 0xFF byte would become -1 and set all the upper
    // bits.
    const auto* p = reinterpret_cast<const unsigned char*>(&bytes[(static_cast<size_t>(y) * width + x) * 4]);
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

int TRgba::AlphaAt(int x, int y) const
{
    return static_cast<unsigned char>(bytes[(static_cast<size_t>(y) * width + x) * 4 + 3]);
}

void TRgba::FillNoise(unsigned seed)
{
    std::mt19937 random(seed);
    // With a minimum of 64 no noise pixel is 0, so tests can tell drawn pixels from a black
    // ground.
    std::uniform_int_distribution<int> channel(64, 255);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            Set(x, y, channel(random) | (channel(random) << 8) | (channel(random) << 16));
}

std::string Compare(const TImage& expected, const TImage& actual)
{
    std::ostringstream text;
    // Sizes come first because the loops below index both images by the expected size.
    if (expected.width != actual.width || expected.height != actual.height)
    {
        text << "size " << actual.width << "x" << actual.height << ", expected " << expected.width << "x"
             << expected.height;
        return text.str();
    }
    // Counts every mismatch, but only the first, while the count is still 0, is written out.
    int differences = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (expected.At(x, y) != actual.At(x, y) && differences++ == 0)
                text << "first difference at (" << x << ", " << y << "): 0x" << std::hex << actual.At(x, y)
                     << ", expected 0x" << expected.At(x, y) << std::dec;
    if (differences)
        text << "; " << differences << " pixels differ";
    return text.str();
}

// --- the fixture ---

void GlTest::SetUp()
{
    std::string error;
    m_window = Window(error);
    ASSERT_NE(m_window, nullptr) << error;
    max_tex_size = glwindow::ShellMaxTextureSize();
    QSPlayerWindow = m_window;
}

void GlTest::TearDown()
{
    // Sprites go first, since deleting them needs the renderer. If SetUp failed, the list is empty
    // and the null renderer isn't touched.
    for (TSpriteHandle* sprite : m_sprites)
        m_renderer->DeleteSprite(static_cast<void*>(sprite));
    m_sprites.clear();
    m_renderer.reset();
    graphics = nullptr;
    QSPlayerWindow = nullptr;
    max_tex_size = 256;
}

wxSize GlTest::RenderSize(TPath path) const
{
    // 200x100 fits the 320x240 window at 1.6 times, giving 320x160 with bars of 40 rows above and
    // below.
    return path == eDirect ? wxSize(kWindowWidth, kWindowHeight) : wxSize(200, 100);
}

TGraphicsOGL& GlTest::MakeRenderer(TPath path, bool nearestFilter)
{
    EXPECT_TRUE(m_sprites.empty()) << "a renderer is replaced while its sprites live";
    // The new renderer is constructed before the assignment destroys the old one; tests that need
    // the old one gone first reset m_renderer themselves.
    m_renderer = std::make_unique<TGraphicsOGL>(nullptr, path != eRenderbuffer, nearestFilter, 0, 0, 0, false);
    graphics = m_renderer.get();
    wxRect letterbox;
    EXPECT_TRUE(m_renderer->Init(wxSize(kWindowWidth, kWindowHeight), RenderSize(path), letterbox));
    TDiagnostic::EndFixedRegion();
    EXPECT_EQ(m_renderer->UsesFramebuffer(), path != eDirect) << PathName(path);
    // The tests read their frames after the swap, so the renderer keeps
    // them, as the player does for a frame a test hook saves; the tests of
    // keeping itself turn it off.
    m_renderer->KeepFrames(true);
    return *m_renderer;
}

TImage GlTest::Snapshot()
{
    int width = 0, height = 0;
    const unsigned char* data = m_renderer->GetSnapshot(width, height);
    if (!data)
    {
        ADD_FAILURE() << "no read-back";
        return TImage();
    }
    return TImage::FromBottomUp(data, width, height);
}

TImage GlTest::WindowBackBuffer()
{
    std::vector<unsigned char> data(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
    // Reads the window itself, so the frame must not have been swapped away; tests clear
    // QSPlayerWindow first.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, data.data());
    // Puts back GL's default pack alignment.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return TImage::FromBottomUp(data.data(), kWindowWidth, kWindowHeight);
}

TSpriteHandle* GlTest::Sprite(TRgba& picture, bool noTrim)
{
    void* sprite = nullptr;
    EXPECT_TRUE(m_renderer->CreateSprite(&sprite, picture.bytes.data(), picture.width, picture.height, 4,
                                         picture.width * 4, noTrim));
    EXPECT_NE(sprite, nullptr);
    return Keep(sprite);
}

TSpriteHandle* GlTest::Keep(void* sprite)
{
    // Null is returned but not stored, so TearDown deletes only real sprites.
    if (sprite)
        m_sprites.push_back(static_cast<TSpriteHandle*>(sprite));
    return static_cast<TSpriteHandle*>(sprite);
}

} // namespace gltest
