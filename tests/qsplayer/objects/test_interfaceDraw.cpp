// Drawing an interface on the recording renderer, and a hidden interface.
#include "interfaceTestSupport.h"

#include "qscommon/cfont.h"
#include "qscommon/fontManager.h"
#include "qstables/text.h"
#include "support/monoFont.h"
#include "support/printedText.h"

#include <string>
#include <vector>

namespace
{
using interfacetest::TInterfaceWorld;

// "width x,y" of every recorded sprite draw.
std::vector<std::string> Draws(const TRecordingRenderer& renderer)
{
    // The strings stay in the order in which the renderer received the draws, so comparing the
    // list checks the drawing order as well as the places. A sprite 300 wide drawn at (100, 400)
    // becomes "300 100,400".
    std::vector<std::string> draws;
    for (const TRenderCall& call : renderer.Calls(TRenderCall::eDraw))
        draws.push_back(std::to_string(call.destination.width) + " " + std::to_string(call.destination.x) + "," +
                        std::to_string(call.destination.y));
    return draws;
}

TEST(InterfaceDraw, ButtonsFromTheLastWithEachItemRightAfterItsPlaceHolder)
{
    TInterfaceWorld w;
    // Four items against three place holders: the window starts at item 0 and one item is left
    // over, which is why scroll-down is drawn and scroll-up is not.
    w.Inventory(4, 1);
    THInterface& panel = w.Build(4);
    panel.SetOrigin(100, 400);
    // Drops whatever was recorded so far, because the list below must match the calls of this one
    // Draw exactly.
    w.game.Renderer().ClearCalls();
    // The item 15 wide lands at x = 200 + 20 - 15 / 2 = 213, the half rounded down to 7; the one
    // 13 wide at 150 + 20 - 6 = 164.
    panel.Draw();
    // Background; scroll-down (inactive sprite, 39 wide); scroll-up is off
    // at position 0; then each place holder and the item centred on it
    // (integer halves: the holder's centre is x + 20, y + 30 of its 40 x 40).
    EXPECT_EQ(Draws(w.game.Renderer()), (std::vector<std::string>{"300 100,400", "39 350,410", "39 200,410",
                                                                   "15 213,427", "39 150,410", "13 164,427",
                                                                   "39 100,410", "11 115,427"}));
}

TEST(InterfaceDraw, TheActionTextIsCentredInItsRectangle)
{
    const struct
    {
        // The width of the text's rectangle. -3 is there for the rounding: shifted right by one it
        // gives -2, where a division would give -1.
        int width;
        const char* text;
        // Relative to the interface; the origin's 100 is added in the final comparison. "Walk to"
        // with its blank is 64 wide, hence the 32.
        int x;
    } cases[] = {
        // x = rect x + rect width / 2 - text width / 2, each half an
        // arithmetic shift (the text ends in a blank: "Look " is 40 wide).
        {101, "Look", 30 + 50 - 20}, {100, "Look", 30 + 50 - 20}, {7, "Look", 30 + 3 - 20},
        {-3, "Look", 30 - 2 - 20},   {101, "Walk to", 30 + 50 - 32}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.text);
        TInterfaceWorld w;
        TQuorvellanObject english = w.build.Language("English");
        // The language is set through a static call but belongs to the world of this round, so
        // each round has to set it again.
        TTText::SetLanguage(english);
        const TQuorvellanObject font = monofont::MakeFont(w.game.Database(), w.dir);
        TQList fonts;
        fonts.push_back(font);
        w.Control().GetFontManager()->Initialize(fonts);
        TQuorvellanObject command = w.Button(3, "command", wxRect(0, 0, 20, 20));
        TQuorvellanObject text = TQuorvellanObject(command).GetLink(Fld::ButtonName);
        TQuorvellanObject version = TTText(text).GetTextLanguage(english.GetId().GetObjectId());
        // Without an English version of the name there would be no record to take the text of the
        // case, so the test stops here.
        ASSERT_FALSE(version.IsEmpty());
        version.SetValue(Fld::TextLanguageText, wxString(c.text), eSendEventNever);
        w.record.SetValue(Fld::InterfaceDrawActionText, true, eSendEventNever);
        w.record.SetLink(Fld::InterfaceActionTextFont, font, false);
        w.record.SetValue(Fld::InterfaceActionTextRect, wxRect(30, 30, c.width, 16), eSendEventNever);
        w.Game().SetLink(Fld::GameActiveCommand, command, false);
        THInterface& panel = w.Build();
        panel.SetOrigin(100, 400);
        // A time of 0 makes the opacity jump to 50 percent, so the alpha of 0.5 can be expected
        // without advancing the clock.
        panel.SetDestAlpha(50, 0);
        w.game.Renderer().ClearCalls();
        panel.Draw();
        // The command's name (no object is under the mouse), with the
        // interface's opacity.
        EXPECT_EQ(printedtext::Read(w.game.Renderer().Calls()),
                  (std::vector<printedtext::TPrinted>{{c.text, 100 + c.x, 430, 0.5f}}));
    }
}

// The action text is laid out when it changes, not every frame.
TEST(InterfaceDraw, TheActionTextIsLaidOutWhenItChangesNotEveryFrame)
{
    TInterfaceWorld w;
    TQuorvellanObject english = w.build.Language("English");
    TTText::SetLanguage(english);
    const TQuorvellanObject font = monofont::MakeFont(w.game.Database(), w.dir);
    TQList fonts;
    fonts.push_back(font);
    w.Control().GetFontManager()->Initialize(fonts);
    TQuorvellanObject command = w.Button(3, "command", wxRect(0, 0, 20, 20));
    TQuorvellanObject version = TTText(TQuorvellanObject(command).GetLink(Fld::ButtonName))
                                    .GetTextLanguage(english.GetId().GetObjectId());
    ASSERT_FALSE(version.IsEmpty());
    w.record.SetValue(Fld::InterfaceDrawActionText, true, eSendEventNever);
    w.record.SetLink(Fld::InterfaceActionTextFont, font, false);
    // Wide enough for the longer name: at 8 per character "Walk to the door" and its blank take
    // 136 of the 300, so one printed line is expected.
    w.record.SetValue(Fld::InterfaceActionTextRect, wxRect(30, 30, 300, 16), eSendEventNever);
    w.Game().SetLink(Fld::GameActiveCommand, command, false);
    THInterface& panel = w.Build();
    // Both names go through the same panel, so the second round starts with the layout of the
    // first name and has to replace it.
    for (const char* name : {"Look at", "Walk to the door"})
    {
        SCOPED_TRACE(name);
        // The name changes without an event, so Draw itself has to notice that the text is a
        // different one.
        version.SetValue(Fld::TextLanguageText, wxString(name), eSendEventNever);
        // The counter is static and runs on across draws and rounds, so the test compares its
        // values before and after instead of expecting a fixed number.
        const unsigned long long before = TCFont::GetCharactersLaidOut();
        w.game.Renderer().ClearCalls();
        panel.Draw();
        const std::vector<printedtext::TPrinted> first = printedtext::Read(w.game.Renderer().Calls());
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].text, name);
        const unsigned long long laidOut = TCFont::GetCharactersLaidOut();
        // Shows that the counter does move when a text is laid out; otherwise the equality after
        // the thirty frames would prove nothing.
        EXPECT_GT(laidOut, before);
        for (int frame = 0; frame < 30; ++frame)
        {
            w.game.Renderer().ClearCalls();
            panel.Draw();
            // The text must still be printed in each frame, at the same place and opacity,
            // although nothing is laid out for it.
            EXPECT_EQ(printedtext::Read(w.game.Renderer().Calls()), first);
        }
        EXPECT_EQ(TCFont::GetCharactersLaidOut(), laidOut);
    }
}

TEST(InterfaceVisibility, AHiddenInterfaceIsNeitherDrawnNorHit)
{
    TInterfaceWorld w;
    w.Inventory(4, 1);
    TQuorvellanObject command = w.Button(3, "Walk", wxRect(150, 10, 40, 40));
    THInterface& panel = w.Build(4);
    panel.SetOrigin(0, 400);
    // (20, 420) lies in the first place holder. It has to be hit while the interface is visible,
    // or the misses after hiding would say nothing about visibility.
    ASSERT_TRUE(panel.IsInside(wxPoint(20, 420)));
    ASSERT_NE(panel.GetObject(wxPoint(20, 420)), nullptr);

    // Hides first and shows again on the same panel, so the second round also checks that buttons,
    // items and scroll button come back.
    for (const bool visible : {false, true})
    {
        SCOPED_TRACE(visible);
        w.record.SetValue(Fld::InterfaceVisible, visible, eSendEventOnChange);
        EXPECT_EQ(panel.IsActive(), visible);
        EXPECT_EQ(panel.IsInside(wxPoint(20, 420)), visible);
        EXPECT_EQ(panel.GetObject(wxPoint(20, 420)) != nullptr, visible);
        EXPECT_EQ(w.ButtonOf(command)->IsActive(), visible);
        EXPECT_EQ(w.ShownItems(), visible ? "0 1 2" : "");
        EXPECT_EQ(panel.GetScrollDownButton()->IsActive(), visible);
        w.game.Renderer().ClearCalls();
        // Draws through the control instead of panel.Draw(), so leaving out the hidden interface
        // is tested on the call that covers all interfaces.
        w.Control().DrawInterfaces();
        EXPECT_EQ(w.game.Renderer().Count(TRenderCall::eDraw) > 0, visible);
    }

    // Built hidden: its buttons stay off until it is shown.
    w.Destroy();
    // Written before the interface is built and without an event, so Build has to read the field
    // itself.
    w.record.SetValue(Fld::InterfaceVisible, false, eSendEventNever);
    THInterface& hidden = w.Build(4);
    EXPECT_FALSE(hidden.IsActive());
    EXPECT_FALSE(w.ButtonOf(command)->IsActive());
    EXPECT_EQ(w.ShownItems(), "");
    w.record.SetValue(Fld::InterfaceVisible, true, eSendEventOnChange);
    EXPECT_TRUE(w.ButtonOf(command)->IsActive());
    EXPECT_EQ(w.ShownItems(), "0 1 2");
}

} // namespace
