/*
 * Draws three diagnostic graphs straight onto the frame through the global renderer: two memory
 * columns and a strip of recorded frames. DrawDiagram selects the paint area and the font first,
 * then passes one line height to the helpers that stack labels. The amounts that set bar sizes and
 * line ends go through Pixels, and text goes through Print, so a missing font manager costs only
 * the labels. The two replaceable sources sit in function-local statics and are asked again at
 * each drawing, with a built-in count used while they are empty.
 */
#include "qsplayer/control/diagnosticDiagram.h"

#include "baselib/diagnostic.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"
#include "qscommon/fontManager.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/masterControl.h"
#include "qsplayer/objects/actionGame.h"

#include <wx/string.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
constexpr int64_t kMiB = 1048576;

// Colours of the fixed-memory entries by index; entry i past the tenth
// takes colour i mod 10.
constexpr int kEntryColours[10] = {0xFF0000, 0xFFFF00, 0x00FF00, 0x0000FF, 0x00FFFF,
                                   0xFFFF00, 0x000000, 0x000000, 0x000000, 0x000000};
constexpr int kColumnBackground = 0xCCCCCC;

// The collector reports its count in whole KiB, hence the factor 1024; what lies below one KiB is
// lost. The cast comes before the multiplication, so it is done in 64 bits.
int64_t LuaStateBytes()
{
    if (!L)
        return 0;
    return static_cast<int64_t>(lua_gc(L, LUA_GCCOUNT, 0)) * 1024;
}

// Returned by reference so that the setter replaces the stored function in place. It is built on
// first use, empty, and an empty function selects the default.
TDiagnosticDiagram::TLuaMemorySource& LuaMemorySource()
{
    static TDiagnosticDiagram::TLuaMemorySource source;
    return source;
}

// The actions the player runs at the moment.
int RunningActionCount()
{
    return static_cast<int>(std::min<size_t>(TGAction::GetRunningActions().size(), INT_MAX));
}

TDiagnosticDiagram::TActionCountSource& ActionCountSource()
{
    static TDiagnosticDiagram::TActionCountSource source;
    return source;
}

// A pixel length or position from a computed value: truncated toward zero
// and kept far inside int, so absurd amounts draw off screen instead of
// overflowing.
int Pixels(double value)
{
    constexpr double kLimit = 1 << 28;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// Limits a 64-bit value to plus or minus 268435456 before it is narrowed, which leaves room in an
// int for the small offsets added around it.
int Pixels(int64_t value)
{
    constexpr int64_t kLimit = 1 << 28;
    return static_cast<int>(std::clamp(value, -kLimit, kLimit));
}

// The division drops the fraction: 1.9 MiB prints as 1MB, and anything under one MiB as 0MB.
wxString Megabytes(const wxString& label, int64_t bytes)
{
    return label + wxString::Format(" %lldMB", static_cast<long long>(bytes / kMiB));
}

void Print(TFontManager* fonts, const wxString& text, int x, int y)
{
    if (fonts)
        fonts->PrintText(text, eAlignLeft, wxPoint(x, y), 1.0f);
}

// Memory column: steps 2 to 6 of the drawing.
void DrawMemoryColumn(TFontManager* fonts, int lh)
{
    graphics->DrawBox(wxRect(10, 40, 30, 500), kColumnBackground, 0.5f);

    const int64_t resident = TDiagnostic::GetProcessMem();
    TDiagnostic::ClampNegativeFixedMemory();
    // A copy, so the Lua entry appended below stays out of the diagnostic's own list.
    std::vector<TDiagnostic::TFixedMemory> entries = TDiagnostic::GetFixedMemory();
    entries.push_back(TDiagnostic::TFixedMemory{LuaMemorySource() ? LuaMemorySource()() : LuaStateBytes(), "LUA"});

    int offset = 0;
    int label = 0;
    int64_t unknown = resident;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        TDiagnostic::TFixedMemory& entry = entries[i];
        // The clamp above ran before the Lua entry was added, so a replaced source that returns a
        // negative amount is caught only here.
        if (entry.bytes < 0)
            entry.bytes = 1;
        const int colour = kEntryColours[i % 10];
        const int top = offset + 40;
        // Labels follow their bars but stay at least one line apart. With a line height of 20, a
        // first bar at 40 puts its label at 40; a second bar at 45 would be too close, so its
        // label goes to 60.
        label = (top - label >= lh) ? top : label + lh;
        graphics->DrawBox(wxRect(45, label + 15, 15, 20), colour, 1.0f);
        Print(fonts, Megabytes(entry.name, entry.bytes), 60, label);
        // Without a resident size the bars have no scale: height 0, and
        // the offset stays.
        const double share = resident > 0 ? static_cast<double>(entry.bytes) / static_cast<double>(resident) : 0.0;
        // The bar is scaled to 500 pixels but the offset advances by only 490, so neighbouring
        // bars overlap a little. An entry holding a fifth of the resident memory is 100 pixels
        // high, and the next bar starts 98 below its top.
        graphics->DrawBox(wxRect(10, top, 30, Pixels(share * 500)), colour, 0.8f);
        offset = Pixels(offset + share * 490);
        // May end below zero when the entries add up to more than the resident size; the label
        // then shows a negative amount.
        unknown -= entry.bytes;
    }

    const int actions = ActionCountSource() ? ActionCountSource()() : RunningActionCount();
    Print(fonts, Megabytes("Private Bytes ", resident), 40, 540 - 2 * lh);
    Print(fonts, Megabytes("Unknown Space ", unknown), 40, 540 - lh);
    Print(fonts, wxString::Format("%d Actions", actions), 40, 540);
}

// Texture column: steps 7 to 9.
void DrawTextureColumn(TFontManager* fonts, int lh)
{
    double used = 0;
    int64_t total = 0;
    for (const TTextureHandle* page : TGraphicsInterface::GetTextures())
    {
        // Pages without size or content count neither as used nor in the total, so the scale below
        // covers only pages that hold something.
        if (!page || page->width <= 0 || page->height <= 0 || page->usedArea == 0)
            continue;
        const double fraction = page->FillRatio();
        // Multiplied as double, so large page dimensions cannot overflow int. A page of 2048 by
        // 2048 with 4 bytes per texel gives 16777216 bytes, or 16MB.
        const int64_t bytes = static_cast<int64_t>(static_cast<double>(page->height) * page->width *
                                                   page->bytesPerTexel);
        used += fraction * static_cast<double>(bytes);
        total += bytes;
    }
    const int64_t cached = graphics->GetSpriteCache().GetUnusedSize();
    const int64_t inUse = graphics->GetSpriteCache().GetUsedSize();

    graphics->DrawBox(wxRect(460, 40, 30, 500), kColumnBackground, 0.5f);
    // No page in use: nothing to scale the bars by, only the background.
    if (total > 0)
    {
        const double scale = 500.0 / static_cast<double>(total);
        graphics->DrawBox(wxRect(460, 40, 30, Pixels(used * scale)), 0xFF0000, 0.5f);
        graphics->DrawBox(wxRect(460, 40, 30, Pixels(static_cast<double>(cached) * scale)), 0x0000FF, 0.5f);
        // Stacked under the cached bar. With a total of 64 MiB, 16 cached and 32 in use, the
        // cached bar is 125 pixels high and this one starts at 165 and is 250 high.
        graphics->DrawBox(wxRect(460, Pixels(static_cast<double>(cached) * scale + 40), 30,
                                 Pixels(static_cast<double>(inUse) * scale)),
                          0x00FFFF, 0.5f);
    }

    Print(fonts, Megabytes("VRAM Bytes ", total), 490, 40);
    Print(fonts, Megabytes("Wasted Space ", static_cast<int64_t>(static_cast<double>(total) - used)), 490, 40 + lh);
    graphics->DrawBox(wxRect(495, 2 * lh + 55, 10, 20), 0x662DB0, 0.8f);
    Print(fonts, Megabytes("Cached ", cached), 510, 2 * lh + 40);
    graphics->DrawBox(wxRect(495, 3 * lh + 55, 10, 20), 0x65ACB1, 0.8f);
    Print(fonts, Megabytes("Used ", inUse), 510, 3 * lh + 40);
}

// Frame graph: step 10. Counters past int are clamped.
void DrawFrameGraph(TFontManager* fonts)
{
    const auto& frames = TDiagnostic::GetFrames();
    const auto counter = [](uint64_t value) {
        return static_cast<int64_t>(std::min<uint64_t>(value, static_cast<uint64_t>(INT_MAX)));
    };
    // Stops one entry short of the frame position: at position 5 the entries 0 to 3 are drawn, and
    // at 0 or 1 none.
    for (int k = 0; k + 1 < TDiagnostic::GetFramePosition(); ++k)
    {
        const int x = 10 + k;
        const int64_t t = counter(frames[k][3]);
        // The colour steps at 21, 51 and 401. A time of 35 takes the second colour and draws a
        // line from 925 down to the baseline at 960.
        int colour = 0x00FF00;
        if (t >= 401)
            colour = 0x7F00FF;
        else if (t >= 51)
            colour = 0x0000FF;
        else if (t >= 21)
            colour = 0x00FFFF;
        graphics->DrawLine(wxPoint(x, Pixels(960 - t)), wxPoint(x, 960), colour, 1.0f);
        if (t >= 401)
            Print(fonts, wxString::Format("%lld", static_cast<long long>(t)), x, 560);
        const int64_t up = counter(frames[k][2]);
        const int64_t down = counter(frames[k][0]);
        graphics->DrawLine(wxPoint(x, Pixels(960 - up)), wxPoint(x, 960), 0xFF0000, 1.0f);
        graphics->DrawLine(wxPoint(x, Pixels(960 + down)), wxPoint(x, 960), 0xFF0000, 1.0f);
        if (down > 30)
            Print(fonts, wxString::Format("%lld", static_cast<long long>(down)), x, 980);
    }
}
} // namespace

void TDiagnosticDiagram::SetLuaMemorySource(TLuaMemorySource source)
{
    LuaMemorySource() = std::move(source);
}

void TDiagnosticDiagram::SetActionCountSource(TActionCountSource source)
{
    ActionCountSource() = std::move(source);
}

void TDiagnosticDiagram::DrawDiagram(TMasterControl& master)
{
    // The drawing helpers use the renderer without testing it, so this check has to come before
    // them.
    if (!graphics)
        return;
    master.SetCurrent();
    TFontManager* fonts = master.GetFontManager();
    // Stays 0 without a font manager; the legend boxes then lie level with their bars.
    int lh = 0;
    if (fonts)
    {
        int first = 0;
        fonts->SetCurrentFont(first);
        lh = fonts->GetLineHeight();
    }
    DrawMemoryColumn(fonts, lh);
    DrawTextureColumn(fonts, lh);
    DrawFrameGraph(fonts);
}
