// The console object: start values, reset, sizing and the keyboard.
#include "qsplayer/console/console.h"

#include "baselib/composedfileManager.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/graphicsGlobals.h"
#include "qscommon/fontManager.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <SDL_keycode.h>

namespace
{
// Lines kept in the history.
constexpr size_t kHistorySize = 25;
// Steps of the keypad keys that steer the texture viewer.
constexpr int32_t kViewOffsetStep = 30;
constexpr float kViewScaleStep = 0.1f;
// The keypad never brings the scale below this: the offsets are rescaled by
// dividing by it.
constexpr float kMinViewScale = 0.05f;

// Null until the game control exists, so callers test the result before asking for line heights.
TFontManager* FontManager()
{
    return g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
}

// The game's window size from the game record; (0, 0) without a game.
wxPoint GameResolution()
{
    if (!g_pGameControl || !g_pGameControl->GetQuorvellan())
        return wxPoint(0, 0);
    return GameWindowResolution(g_pGameControl->GetQuorvellan()->GetGame());
}

int32_t TextureCount()
{
    return graphics ? graphics->GetTextureCount() : 0;
}
} // namespace

TConsole::TConsole()
{
    historyPosition = history.size();
    Clear();
}

// Resets the command line, the parse state and the option selection. The history, `outputLines`,
// `isOpen` and the texture viewer's scale and offsets are left alone, so a console being opened
// empties `outputLines` separately.
void TConsole::Clear()
{
    outputPage = 0;
    commandLine.clear();
    ResetParseState();
    cursorPosition = 0;
    commandLineScroll = 0;
    blinkTimer.SetTime();
    cursorVisible = true;
    optionsWordIndex = 0;
    sceneNameSlot = -1;
    // The stack never starts empty: its one base entry expects a command verb.
    stateStack.assign(1, eConsoleStateCommand);
    optionsX = 0;
    optionsXPending = true;
    selectedOption = 0;
}

// The margins must be set before SetMaxOptionsVisible, which subtracts `marginY`. Below a width of
// 800, or without a game, they keep their initial values.
bool TConsole::Init()
{
    const int width = GameResolution().x;
    if (width >= 1024)
        marginX = marginY = 30;
    else if (width >= 800)
        marginX = marginY = 20;
    SetMaxOptionsVisible();
    return true;
}

void TConsole::SetMaxOptionsVisible()
{
    int lineHeight = 0;
    if (TFontManager* fonts = FontManager())
    {
        // GetLineHeight takes no font argument and measures the current one, so the console font
        // has to be selected first.
        fonts->SetCurrentFont(consoleFont);
        lineHeight = fonts->GetLineHeight();
    }
    const int height = GameResolution().y;
    // Three text lines and one margin are kept free of options. With a height of 600, a line
    // height of 20 and a margin of 20 that gives (600 - 60 - 20) / 20 = 26 rows. Without a font
    // the line height is 0, and the test avoids the division.
    const int rows = lineHeight > 0 ? (height - 3 * lineHeight - marginY) / lineHeight : 1;
    // A window too low for one row still shows one (and a negative count
    // must not become a huge unsigned one).
    maxOptionsVisible = rows < 1 ? 1 : static_cast<uint64_t>(rows);
}

// Answers whether the console consumed the key. A closed console takes only the Tab that opens it;
// an open one consumes every key, even one that changes nothing. The key switch edits the line and
// sets flags, and CompleteAfterKey then acts on them.
bool TConsole::HandleKeyHit(const wxString& text, int key, unsigned short modifiers)
{
    const bool packed = TComposedFileManager::IsGameCompiled();
    // Tested before the open check, so the diagram toggles with the console closed too. In an open
    // console the same key press goes on to the Home case below.
    if (key == SDLK_HOME && !packed)
        showDiagram = !showDiagram;

    if (!isOpen)
    {
        if (key != SDLK_TAB || packed)
            return false;
        isOpen = true;
        Clear();
        outputLines.clear();
        FillOptions(eConsoleStateCommand);
        return true;
    }

    // The keypad steers the texture viewer in every view mode.
    const float oldScale = viewScale;
    switch (key)
    {
    case SDLK_KP_4: viewOffsetX += kViewOffsetStep; break;
    case SDLK_KP_6: viewOffsetX -= kViewOffsetStep; break;
    case SDLK_KP_8: viewOffsetY += kViewOffsetStep; break;
    case SDLK_KP_2: viewOffsetY -= kViewOffsetStep; break;
    case SDLK_KP_7: viewScale += kViewScaleStep; break;
    case SDLK_KP_9:
        // The reduced scale is tested before it is stored: at 0.1 the key does nothing, because
        // the result would be about 0.
        if (viewScale - kViewScaleStep >= kMinViewScale)
            viewScale -= kViewScaleStep;
        break;
    default: break;
    }
    if (viewScale != oldScale)
    {
        // Keeps offset times scale constant: an offset of 60 becomes 54 when the scale goes from
        // 1.0 to 1.1 (60 / 1.1, cut to an integer).
        viewOffsetY = static_cast<int32_t>(static_cast<float>(viewOffsetY) * oldScale / viewScale);
        viewOffsetX = static_cast<int32_t>(static_cast<float>(viewOffsetX) / viewScale * oldScale);
    }

    const bool ctrl = (modifiers & KMOD_CTRL) != 0;
    const bool alt = (modifiers & KMOD_LALT) != 0;
    const int32_t length = static_cast<int32_t>(commandLine.length());
    bool refill = false;
    bool filter = false;
    bool apply = false;
    bool typedSpace = false;
    // After a character was removed: narrow the options, or offer the verbs
    // again once the line is empty.
    auto afterRemoval = [&] {
        // Looks at the line as it is after the erase, so call this only once the character is
        // gone.
        if (commandLine.empty())
        {
            optionsXPending = true;
            refill = true;
        }
        else
            filter = true;
    };

    switch (key)
    {
    case SDLK_BACKSPACE:
        if (cursorPosition > 0)
        {
            commandLine.erase(static_cast<size_t>(cursorPosition - 1), 1);
            --cursorPosition;
            afterRemoval();
        }
        break;
    case SDLK_DELETE:
        if (cursorPosition < length)
        {
            commandLine.erase(static_cast<size_t>(cursorPosition), 1);
            afterRemoval();
        }
        break;
    case SDLK_TAB:
        // Tab takes the selected option while a list is shown and closes the console otherwise.
        if (shownOptionCount > 0)
            apply = true;
        else
            isOpen = false;
        break;
    case SDLK_RETURN:
        // A shown list captures Return as well: the line runs only when no options are shown.
        if (shownOptionCount > 0)
            apply = true;
        else
            RunCommandLine();
        break;
    case SDLK_ESCAPE:
        // The first Escape removes the list, the next one empties the line; neither closes the
        // console.
        if (shownOptionCount > 0)
            HideOptions();
        else
            Clear();
        break;
    case SDLK_HOME:
        if (!ctrl)
            cursorPosition = 0;
        else if (viewMode == 0)
            outputPage = 0;
        else
            viewIndex = 0;
        break;
    case SDLK_END:
        if (!ctrl)
            cursorPosition = length;
        else if (viewMode == 0)
            outputPage = 65535; // the drawing shows the last page
        else if (viewMode == 1)
            viewIndex = TextureCount() - 1;
        else if (viewMode == 2)
            viewIndex = TGAnimation::GetAnimationCount() - 1;
        break;
    case SDLK_PAGEUP:
        if (viewMode == 0)
        {
            if (outputPage > 0)
                --outputPage;
        }
        else if (viewIndex > 0)
            --viewIndex;
        break;
    case SDLK_PAGEDOWN:
        if (viewMode == 0)
            ++outputPage; // the drawing clamps it to the last page
        else if (viewMode == 1 && viewIndex < TextureCount() - 1)
            ++viewIndex;
        else if (viewMode == 2 && viewIndex < TGAnimation::GetAnimationCount() - 1)
            ++viewIndex;
        break;
    case SDLK_RIGHT:
        if (cursorPosition < length)
        {
            ++cursorPosition;
            HideOptions();
        }
        break;
    case SDLK_LEFT:
        if (cursorPosition > 0)
        {
            --cursorPosition;
            HideOptions();
        }
        break;
    case SDLK_DOWN:
        if (alt)
            BrowseHistory(false);
        else if (selectedOption + 1 < shownOptionCount && selectedOption + 1 < maxOptionsVisible)
            ++selectedOption;
        break;
    case SDLK_UP:
        if (alt)
            BrowseHistory(true);
        else if (selectedOption > 0)
            --selectedOption;
        break;
    default:
        if (!text.empty())
        {
            commandLine.insert(static_cast<size_t>(cursorPosition), text);
            // The text may hold several characters, so the cursor moves by its whole length.
            cursorPosition += static_cast<int32_t>(text.length());
            filter = true;
            typedSpace = text == " ";
        }
        break;
    }

    CompleteAfterKey(refill, filter, apply, typedSpace);
    return true;
}

// Parses and runs the line, then records it, even when empty or a repeat. The history entry and
// the test of `command` and `argument` must come before Clear, which wipes the line and the parse
// state.
void TConsole::RunCommandLine()
{
    ParseCommand();
    ExecuteCommand();
    history.push_back(commandLine);
    if (history.size() > kHistorySize)
        history.pop_front();
    // From 0 the next step back wraps to the last entry, which is the line just run.
    historyPosition = 0;
    const bool keepsOutputInView = command == eConsoleCommandPrint || command == eConsoleCommandHelp ||
                                   (command == eConsoleCommandShow && argument == eConsoleArgumentTextures);
    Clear();
    if (!keepsOutputInView)
        FillOptions(eConsoleStateCommand);
}

// With three entries and the position at 0, stepping back visits 2, 1, 0 and then 2 again. The
// recalled entry replaces whatever was typed.
void TConsole::BrowseHistory(bool back)
{
    if (history.empty())
        return;
    // A ring in which the end of the list stands between the newest and the
    // oldest entry.
    if (back)
        historyPosition = historyPosition == 0 ? history.size() - 1 : historyPosition - 1;
    else
        historyPosition = historyPosition + 1 >= history.size() ? 0 : historyPosition + 1;
    commandLine = history[historyPosition];
    cursorPosition = static_cast<int32_t>(commandLine.length());
    HideOptions();
}

// A count of 0 is also what gives Tab, Return and Escape their other meaning in HandleKeyHit.
void TConsole::HideOptions()
{
    options.clear();
    shownOptionCount = 0;
}
