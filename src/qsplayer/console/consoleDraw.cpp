// The console's drawing over the finished frame: the memory and frame
// diagram while it is switched on, open or closed; while the console is
// open the command line with its prompt and blinking cursor, the view below
// it (paged output lines, texture viewer or animation viewer) and over them
// the completion options. Everything is drawn in game-window pixels with
// the font manager and the renderer's boxes and frames.
#include "qsplayer/console/console.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/diagnosticDiagram.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"

#include <algorithm>
#include <list>

namespace
{
// The cursor changes its blink phase at the first frame after this time.
constexpr int64_t kBlinkMilliseconds = 400;
// Options texts and the "..." row are drawn opaque.
constexpr float kOptionsAlpha = 1.0f;

// Width in pixels as measured by the font manager, which is why the console font must be set
// before this is called.
int TextWidth(TFontManager& fonts, const wxString& text)
{
    wxPoint size;
    fonts.GetTextDimension(text, size);
    return size.x;
}

// Puts the master control's current font back when the console's drawing
// ends: the action text and the game's own prints keep their font.
class TKeepCurrentFont
{
public:
    // Accepts a null font manager, in which case both the constructor and the destructor do
    // nothing with fonts.
    explicit TKeepCurrentFont(TFontManager* fonts) : m_fonts(fonts), m_index(fonts ? fonts->GetCurrentIndex() : -1)
    {
    }
    // Runs on each way out of Draw, including the early returns, so no path has to restore the
    // font itself.
    ~TKeepCurrentFont()
    {
        if (m_fonts)
            m_fonts->RestoreCurrentIndex(m_index);
    }
    // A copy would restore the font a second time, at the end of its own lifetime.
    TKeepCurrentFont(const TKeepCurrentFont&) = delete;
    TKeepCurrentFont& operator=(const TKeepCurrentFont&) = delete;

private:
    TFontManager* m_fonts;
    int m_index;
};
} // namespace

// Draws back to front: diagram, command line, view, then options, so that the option list covers
// the view. Drawing also updates state, namely the line's scroll, the blink phase and the pending
// x position of the options.
void TConsole::Draw()
{
    if (!g_pGameControl)
        return;
    // Created before the diagram is drawn, so that a font change made there is undone too.
    const TKeepCurrentFont keep(g_pGameControl->GetFontManager());
    if (showDiagram)
        TDiagnosticDiagram::DrawDiagram(*g_pGameControl);
    if (!isOpen)
        return;
    TFontManager* fonts = g_pGameControl->GetFontManager();
    // The drawing methods called below use the font manager and `graphics` without testing them
    // again, so they depend on this check.
    if (!fonts || !graphics)
        return;

    g_pGameControl->SetCurrent();
    fonts->SetCurrentFont(consoleFont);
    const int lineHeight = fonts->GetLineHeight();
    int width = 0;
    int height = 0;
    g_pGameControl->GetWindowSize(&width, &height);

    // Scroll the line so that the cursor stays between 20 % and 80 % of the
    // window's width.
    const int beforeCursor =
        TextWidth(*fonts, commandLine.substr(0, static_cast<size_t>(std::max(cursorPosition, 0))));
    const int shown = beforeCursor - commandLineScroll;
    // Scrolling goes in steps of half a window, at most one per frame. With a width of 1000 and
    // 850 pixels before the cursor, 850 exceeds 800, the scroll becomes 500 and the cursor text
    // offset is 350. A cursor much further away is reached over several frames.
    if (shown > static_cast<int>(0.8f * static_cast<float>(width)))
        commandLineScroll += width / 2;
    else if (shown < static_cast<int>(static_cast<float>(width) * 0.2f) && commandLineScroll > 0)
        commandLineScroll = std::max(commandLineScroll - width / 2, 0);

    graphics->DrawBox(wxRect(0, marginY, width, lineHeight), commandBackgroundColor, commandBackgroundAlpha);
    const int promptX = marginX - commandLineScroll;
    fonts->PrintText(">", eAlignLeft, wxPoint(promptX, marginY), consoleAlpha);
    // Measured with the blank, although only ">" is printed, which leaves a gap before the command
    // text.
    const int lineX = promptX + TextWidth(*fonts, "> ");
    fonts->PrintText(commandLine, eAlignLeft, wxPoint(lineX, marginY), consoleAlpha);
    const int cursorX = lineX + beforeCursor;

    if (blinkTimer.GetTime() > kBlinkMilliseconds)
    {
        blinkTimer.SetTime();
        cursorVisible = !cursorVisible;
    }
    if (cursorVisible)
        fonts->PrintText("_", eAlignLeft, wxPoint(cursorX, marginY), consoleAlpha);

    // Taken over once per list, so the options stay in place while further typing moves the
    // cursor.
    if (optionsXPending)
    {
        optionsX = cursorX;
        optionsXPending = false;
    }

    switch (viewMode)
    {
    case 0: DrawOutput(width, height, lineHeight); break;
    case 1: DrawTextureViewer(lineHeight); break;
    case 2: DrawAnimationViewer(lineHeight); break;
    default: break;
    }

    if (shownOptionCount > 0)
        DrawOptions(lineHeight);
}

void TConsole::DrawOutput(int width, int height, int lineHeight)
{
    // Without a line height, or in a window too low for one output row,
    // there is no output view (and no page to count).
    if (lineHeight <= 0)
        return;
    const int64_t rows = (height - (marginY + lineHeight)) / lineHeight;
    if (rows <= 0)
        return;
    TFontManager& fonts = *g_pGameControl->GetFontManager();
    const int64_t count = static_cast<int64_t>(outputLines.size());
    // The page can lie past the end when there are fewer lines or more rows than before. The
    // corrected value is stored, so `first` below is less than `count`.
    if (static_cast<int64_t>(outputPage) * rows >= count)
        outputPage = count > 0 ? static_cast<int32_t>((count - 1) / rows) : 0;
    if (count == 0)
        return;

    // Division rounded up, so a partly filled last page counts as well.
    const int64_t pages = (count + rows - 1) / rows;
    const wxString label = wxString::Format("Page %d/%lld", outputPage + 1, static_cast<long long>(pages));
    fonts.PrintText(label, eAlignLeft, wxPoint(width - TextWidth(fonts, label) - marginX, marginY), consoleAlpha);

    const int64_t first = static_cast<int64_t>(outputPage) * rows;
    const int64_t onPage = std::min(rows, count - first);
    // Only as high as the lines on this page, so a short last page leaves the rest of the game
    // visible.
    graphics->DrawBox(wxRect(0, marginY + lineHeight, width, static_cast<int>(onPage * lineHeight)), backgroundColor,
                      backgroundAlpha);
    auto line = outputLines.begin();
    std::advance(line, first);
    int y = marginY + lineHeight;
    for (int64_t i = 0; i < onPage; ++i, ++line, y += lineHeight)
        fonts.PrintText(*line, eAlignLeft, wxPoint(marginX, y), consoleAlpha);
}

// Heading and texture share one position that includes the view offsets, so they move together.
void TConsole::DrawTextureViewer(int lineHeight)
{
    TFontManager& fonts = *g_pGameControl->GetFontManager();
    wxPoint position(marginX + viewOffsetX, marginY + lineHeight + viewOffsetY);
    fonts.PrintText(wxString::Format("Texture Index: %d/%d", viewIndex + 1, TGraphicsInterface::GetTextureCount()),
                    eAlignLeft, position, consoleAlpha);
    position.y += lineHeight;
    int mouseX = 0;
    int mouseY = 0;
    g_pGameControl->GetMousePos(&mouseX, &mouseY);
    wxString info;
    // `info` is printed only if the call reports success; otherwise a fixed message takes the
    // place of the texture.
    if (graphics->DrawTexture(viewIndex, position, backgroundColor, backgroundAlpha, info, viewScale,
                              wxPoint(mouseX, mouseY)))
    {
        position.y += lineHeight;
        fonts.PrintText(info, eAlignLeft, position, consoleAlpha);
    }
    else
        fonts.PrintText("Texture Is Empty", eAlignLeft, position, consoleAlpha);
}

void TConsole::DrawAnimationViewer(int lineHeight)
{
    TFontManager& fonts = *g_pGameControl->GetFontManager();
    const int count = TGAnimation::GetAnimationCount();
    // Animations can end while the viewer is open, so the index is pulled back to the last one.
    // With none left it becomes -1 and the heading reads 0/0.
    if (viewIndex >= count)
        viewIndex = count - 1;
    wxPoint position(marginX, marginY + lineHeight);
    fonts.PrintText(wxString::Format("Animation: %d/%d", viewIndex + 1, count), eAlignLeft, position, consoleAlpha);
    position.y += lineHeight;
    std::list<wxString> lines;
    TGAnimation::DrawAnimation(viewIndex, position, backgroundColor, backgroundAlpha, lines, true);
    // An empty line separates the details of the shown animation from the total over all
    // animations.
    lines.emplace_back();
    lines.push_back(GetTotalAnimationsSize());
    for (const wxString& line : lines)
    {
        position.y += lineHeight;
        fonts.PrintText(line, eAlignLeft, position, consoleAlpha);
    }
}

// Draws the visible part of the option list below the command line, with an extra "..." row if
// entries are left over. For 13 options, a maximum of 10 and a line height of 20, the list is 10 *
// 20 + 20 = 220 pixels high.
void TConsole::DrawOptions(int lineHeight)
{
    TFontManager& fonts = *g_pGameControl->GetFontManager();
    const uint64_t rows = std::min(shownOptionCount, maxOptionsVisible);
    const bool more = shownOptionCount > maxOptionsVisible;
    const int listHeight = static_cast<int>(rows) * lineHeight + (more ? lineHeight : 0);
    int widest = 0;
    for (uint64_t k = 0; k < rows && firstOption + k < options.size(); ++k)
        widest = std::max(widest, TextWidth(fonts, options[firstOption + k]));

    // The frame lies one pixel outside the list on every side, hence the -1 offset and the +2 in
    // both sizes.
    graphics->DrawFrame(wxRect(optionsX - 1, marginY + lineHeight + 1, widest + 2, listHeight + 2), optionsFrameColor,
                        kOptionsAlpha);
    const int x0 = optionsX;
    const int y0 = marginY + lineHeight + 2;
    auto rowY = [&](uint64_t k) { return y0 + static_cast<int>(k) * lineHeight; };
    // The background is drawn in two parts, above and below the selected row, so that row shows
    // the selection colour without the background blended beneath it. With row 3 of 10 selected,
    // the parts cover rows 0 to 2 and 4 to 9.
    if (selectedOption > 0)
        graphics->DrawBox(wxRect(x0, y0, widest, static_cast<int>(selectedOption) * lineHeight),
                          optionsBackgroundColor, optionsBackgroundAlpha);
    // The values are unsigned, and this test keeps the subtraction in the height from wrapping
    // around.
    if (selectedOption + 1 < rows)
        graphics->DrawBox(
            wxRect(x0, rowY(selectedOption + 1), widest, static_cast<int>(rows - 1 - selectedOption) * lineHeight),
            optionsBackgroundColor, optionsBackgroundAlpha);
    if (more)
    {
        graphics->DrawBox(wxRect(x0, rowY(rows), widest, lineHeight), optionsFrameColor, optionsBackgroundAlpha);
        fonts.PrintText("...", eAlignLeft, wxPoint(x0, rowY(rows)), kOptionsAlpha);
    }
    for (uint64_t k = 0; k < rows && firstOption + k < options.size(); ++k)
    {
        // The selection box goes down before the text, or it would cover the name.
        if (k == selectedOption)
            graphics->DrawBox(wxRect(x0, rowY(k), widest, lineHeight), selectionColor, selectionAlpha);
        fonts.PrintText(options[firstOption + k], eAlignLeft, wxPoint(x0, rowY(k)), kOptionsAlpha);
    }
}

wxString TConsole::GetTotalAnimationsSize()
{
    return FormatAnimationsSize(TGAnimation::GetSizeOfAllAnimations());
}

// The limits are decimal but the units are binary, and the division drops the remainder: 9999
// gives "9999 Bytes", 10000 gives "9 KB" and 10000000 gives "9 MB". The unit changes late enough
// that a larger unit does not show 0.
wxString TConsole::FormatAnimationsSize(int64_t bytes)
{
    wxString size;
    if (bytes <= 9999)
        size = wxString::Format("%lld Bytes", static_cast<long long>(bytes));
    else if (bytes <= 9999999)
        size = wxString::Format("%lld KB", static_cast<long long>(bytes / 1024));
    else
        size = wxString::Format("%lld MB", static_cast<long long>(bytes / 1048576));
    return "Total size of all active animations in graphics memory: " + size;
}
