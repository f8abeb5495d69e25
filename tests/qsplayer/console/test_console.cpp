// The console object and its keys: opening only over an unpacked game, the
// diagram switch, editing the line, the history ring, paging, the keypad
// viewer keys, sizing after load, and what closing and opening keep.
#include "consolePeer.h"

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"

using namespace consoletest;

namespace
{

// One key script played into a console of its own that starts closed. The packed flag decides
// whether the game's data comes from a container, and the last three fields are what must hold
// after the whole script; only the last key's result is compared, so a script of two keys says
// nothing about the first.
struct OpeningRow
{
    const char* what;
    bool packed;
    std::string keys; // entered while closed
    bool taken;       // result of the last key
    bool open;
    bool diagram;
};

TEST_F(ConsoleTest, OpensOnlyOverAnUnpackedGame)
{
    // Tab is the one key here that is taken while closed. Home flips the diagram yet still returns
    // false, so the caller sees it as unhandled, and two presses cancel out. Over a packed game
    // both keys do nothing.
    const OpeningRow rows[] = {
        {"Tab opens", false, "<Tab>", true, true, false},
        {"Home flips the diagram", false, "<Home>", false, false, true},
        {"Home twice", false, "<Home><Home>", false, false, false},
        {"Ctrl+Home", false, "<^Home>", false, false, true},
        {"text", false, "x", false, false, false},
        {"Return", false, "<Ret>", false, false, false},
        {"Escape", false, "<Esc>", false, false, false},
        {"packed Tab", true, "<Tab>", false, false, false},
        {"packed Home", true, "<Home>", false, false, false},
    };
    for (const OpeningRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The container manager is shared by all consoles, so without this reset a container set
        // up for one row would still count in the next and make its game look packed.
        TComposedFileManager::ResetForTests();
        if (row.packed)
            MakePacked();
        TConsole fresh;
        TConsoleTestPeer freshPeer(fresh);
        bool taken = false;
        for (const TKeyInput& input : Keys(row.keys))
            taken = fresh.HandleKeyHit(input.text, input.key, input.modifiers);
        EXPECT_EQ(taken, row.taken);
        EXPECT_EQ(freshPeer.IsOpen(), row.open);
        EXPECT_EQ(freshPeer.ShowDiagram(), row.diagram);
        // Text entered while closed must not wait on the line for a later opening.
        EXPECT_EQ(freshPeer.Line(), "");
    }
}

// Release sends the key code plus 10000, so letting go of Tab (9) arrives as 10009. The closed
// console has to hand such codes back, while the open one takes them without acting on them.
TEST_F(ConsoleTest, ReleasesPassWhileClosedAndAreSwallowedWhileOpen)
{
    EXPECT_FALSE(Release(SDLK_TAB));
    EXPECT_FALSE(Release(SDLK_HOME));
    EXPECT_FALSE(peer->IsOpen());
    EXPECT_FALSE(peer->ShowDiagram());

    Open();
    // Leaves the cursor between x and y, so that a release mistaken for a press would show:
    // Backspace would eat the x, Home would move the cursor, Return would file the line and keypad
    // 4 would shift the view.
    Enter("xy<Left>");
    for (int key : {int(SDLK_TAB), int(SDLK_HOME), int(SDLK_BACKSPACE), int(SDLK_RETURN), int(SDLK_ESCAPE),
                    int(SDLK_KP_4), int(SDLK_a)})
        EXPECT_TRUE(Release(key)) << key;
    EXPECT_TRUE(peer->IsOpen());
    EXPECT_FALSE(peer->ShowDiagram());
    EXPECT_EQ(peer->Line(), "xy");
    EXPECT_EQ(peer->Cursor(), 1);
    EXPECT_EQ(peer->ViewOffset(), wxPoint(0, 0));
    EXPECT_TRUE(peer->History().empty());
    // An unhandled key press and a text-less key are taken as well.
    EXPECT_TRUE(Press(SDLK_F1));
    EXPECT_EQ(peer->Line(), "xy");
}

// The keys follow the Tab that opens the console. Line, cursor and output are compared after the
// last key, and the cursor counts characters, not bytes.
struct EditRow
{
    const char* what;
    std::string keys; // entered after opening
    std::string line;
    int cursor;
    std::vector<std::string> output;
};

TEST_F(ConsoleTest, EditingTheLine)
{
    // In the first row bdf leaves the cursor at 3, two Lefts bring it to 1, and c goes in there,
    // giving bcdf with the cursor at 2. The last row moves the cursor Home before Return and still
    // gets the message for two words, so the whole line is parsed wherever the cursor stands.
    const EditRow rows[] = {
        {"insert in the middle", "<Esc>bdf<Left><Left>c", "bcdf", 2, {}},
        {"Backspace at 0", "<Esc>xy<Home><BS>", "xy", 0, {}},
        {"Backspace", "<Esc>xyz<Left><BS>", "xz", 1, {}},
        {"Delete at the end", "<Esc>xy<Del>", "xy", 2, {}},
        {"Delete", "<Esc>xyz<Home><Del>", "yz", 0, {}},
        {"Left at 0, Right at the end", "<Esc>x<Right><Home><Left>", "x", 0, {}},
        {"End", "<Esc>xyz<Home><End>w", "xyzw", 4, {}},
        {"Escape empties the line", "<Esc>xyz<Left><Esc>", "", 0, {}},
        {"é is one character", "<Esc>x\xC3\xA9<Left>y", "xy\xC3\xA9", 2, {}},
        {"Backspace over é", "<Esc>x\xC3\xA9<BS>", "x", 1, {}},
        {"Return on an empty line", "<Esc><Ret>", "", 0, {"Invalid Command"}},
        {"Return on an unknown verb", "<Esc>ufo<Ret>", "", 0, {"Invalid Command"}},
        {"Return on two words", "<Esc>ufo  lands <Home><Ret>", "", 0, {"Too Many Arguments"}},
    };
    for (const EditRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        TConsole fresh;
        TConsoleTestPeer freshPeer(fresh);
        ASSERT_TRUE(fresh.HandleKeyHit(wxString(), SDLK_TAB, 0));
        // Keys without effect, such as Backspace at 0 or Delete at the end, must be taken too.
        for (const TKeyInput& input : Keys(row.keys))
            EXPECT_TRUE(fresh.HandleKeyHit(input.text, input.key, input.modifiers));
        EXPECT_TRUE(freshPeer.IsOpen());
        EXPECT_EQ(freshPeer.Line(), row.line);
        EXPECT_EQ(freshPeer.Cursor(), row.cursor);
        EXPECT_EQ(freshPeer.Output(), row.output);
    }
}

TEST_F(ConsoleTest, ReturnFilesEveryLineAndKeepsTheLastTwentyFive)
{
    Open();
    Enter("<Ret>");
    EXPECT_EQ(peer->History(), std::vector<std::string>{""});
    // With the empty line filed above this makes 26 entries for 25 places, so the oldest, the
    // empty one, drops out and L1 becomes the front.
    for (int i = 1; i <= 25; ++i)
        Enter("<Esc>L" + std::to_string(i) + "<Ret>");
    const std::vector<std::string> history = peer->History();
    ASSERT_EQ(history.size(), 25u);
    EXPECT_EQ(history.front(), "L1");
    EXPECT_EQ(history.back(), "L25");
    EXPECT_EQ(peer->Line(), "");
    EXPECT_EQ(peer->Cursor(), 0);
}

TEST_F(ConsoleTest, HistoryIsARing)
{
    Open();
    // Nothing to browse yet.
    Enter("<Esc>q<@Up><@Down>");
    EXPECT_EQ(peer->Line(), "q");
    // The Escapes must clear the q first, or the first entry would be filed as qX1.
    Enter("<Esc><Esc>X1<Ret><Esc>X2<Ret><Esc>X3<Ret><Esc>");

    std::vector<std::string> up;
    // Four steps over three entries: the fourth wraps from the oldest, X1, back to the newest, X3.
    // The cursor lands behind the recalled text, at 2.
    for (int i = 0; i < 4; ++i)
    {
        Enter("<@Up>");
        up.push_back(peer->Line());
        EXPECT_EQ(peer->Cursor(), 2);
    }
    EXPECT_EQ(up, (std::vector<std::string>{"X3", "X2", "X1", "X3"}));

    // Running X4 ends the earlier browsing. Alt+Down then shows X2, the second oldest of four, as
    // if stepping on from X1.
    Enter("<Esc><Esc>X4<Ret><Esc><@Down>");
    EXPECT_EQ(peer->Line(), "X2");
    // Up and Down without Alt leave the line alone.
    Enter("<Up><Down>");
    EXPECT_EQ(peer->Line(), "X2");
}

TEST_F(ConsoleTest, PagingTheOutputAndTheViewers)
{
    Open();
    Enter("<PgUp>");
    EXPECT_EQ(peer->OutputPage(), 0);
    // No command has printed anything, yet the page still counts up to 3: the output's length does
    // not limit it.
    Enter("<PgDn><PgDn><PgDn>");
    EXPECT_EQ(peer->OutputPage(), 3);
    Enter("<PgUp>");
    EXPECT_EQ(peer->OutputPage(), 2);
    Enter("<^End>");
    EXPECT_EQ(peer->OutputPage(), 65535);
    // Ctrl+Home returns to page 0 and flips the diagram as well, but leaves the cursor at 2, where
    // plain Home would move it to 0. The second Ctrl+Home further down flips the diagram off
    // again.
    Enter("xy<^Home>");
    EXPECT_EQ(peer->OutputPage(), 0);
    EXPECT_TRUE(peer->ShowDiagram());
    EXPECT_EQ(peer->Cursor(), 2);

    // The texture viewer over three atlas pages.
    std::vector<TTextureHandle*> realPages;
    realPages.swap(TGraphicsInterface::textures);
    for (int i = 0; i < 3; ++i)
        TGraphicsInterface::textures.push_back(new TTextureHandle(TRect(), 0, 0));
    peer->ViewMode() = 1;
    // In this mode the same keys move the view index, held within 0 to 2, and leave the output
    // page at 0.
    Enter("<PgDn><PgDn><PgDn><PgDn>");
    EXPECT_EQ(peer->ViewIndex(), 2);
    Enter("<PgUp><PgUp><PgUp>");
    EXPECT_EQ(peer->ViewIndex(), 0);
    Enter("<^End>");
    EXPECT_EQ(peer->ViewIndex(), 2);
    Enter("<^Home>");
    EXPECT_EQ(peer->ViewIndex(), 0);
    EXPECT_FALSE(peer->ShowDiagram());
    for (TTextureHandle* page : TGraphicsInterface::textures)
        delete page;
    TGraphicsInterface::textures.swap(realPages);

    // The animation viewer without running animations.
    peer->ViewMode() = 2;
    Enter("<PgDn>");
    EXPECT_EQ(peer->ViewIndex(), 0);
    Enter("<^End>");
    // The end is the count less one: 2 for the three pages above, and -1 when nothing is running.
    EXPECT_EQ(peer->ViewIndex(), -1);
    EXPECT_EQ(peer->OutputPage(), 0);
}

TEST_F(ConsoleTest, KeypadMovesAndScalesTheTextureViewer)
{
    Open();
    Enter("<Esc>q<KP4><KP4><KP8><KP7><KP7><KP7>");
    // The scale starts at 2.5 and is compared exactly, so the expected value has to be built by
    // the same three float additions; the literal 2.8f is a different float.
    float expected = 2.5f;
    for (int i = 0; i < 3; ++i)
        expected += 0.1f;
    EXPECT_EQ(peer->ViewScale(), expected);
    EXPECT_EQ(peer->ViewScale(), 2.7999997f);
    // Each scale change rescales both offsets, truncated: 60, 30 become
    // 57, 28, then 54, 26, then 52, 25.
    EXPECT_EQ(peer->ViewOffset(), wxPoint(52, 25));
    // A keypad step is 30 pixels whatever the scale: 52 - 30 = 22 and 25 - 30 = -5, so offsets may
    // go negative.
    Enter("<KP6><KP2>");
    EXPECT_EQ(peer->ViewOffset(), wxPoint(22, -5));
    // The keys type nothing.
    EXPECT_EQ(peer->Line(), "q");

    // Keypad 9 stops before the scale reaches zero.
    for (int i = 0; i < 30; ++i)
        Enter("<KP9>");
    // From about 2.8, 27 steps of 0.1 lead to about 0.1 and the remaining presses change nothing.
    // The bounds leave room for the rounding of repeated subtraction.
    EXPECT_GT(peer->ViewScale(), 0.05f);
    EXPECT_LT(peer->ViewScale(), 0.15f);
    EXPECT_GT(peer->ViewOffset().x, 0);
}

TEST_F(ConsoleTest, ClosingAndOpeningKeepsHistoryAndViewerButNotTheOutput)
{
    Open();
    // Moves history, offset, scale and diagram off their starting values, so that a reset on
    // closing or opening would be noticed.
    Enter("<Esc>zz<Ret><Esc><KP4><KP7><Home>");
    peer->ViewMode() = 1;
    peer->ViewIndex() = 4;
    const wxPoint offset = peer->ViewOffset();
    const float scale = peer->ViewScale();
    EXPECT_EQ(peer->Output(), std::vector<std::string>{"Invalid Command"});
    Enter("qq<Tab>");
    EXPECT_FALSE(peer->IsOpen());
    // Closing keeps the line and the output.
    EXPECT_EQ(peer->Line(), "qq");
    EXPECT_EQ(peer->Output(), std::vector<std::string>{"Invalid Command"});

    // Opening, not closing, is what empties the line and the output.
    EXPECT_TRUE(Press(SDLK_TAB));
    EXPECT_TRUE(peer->IsOpen());
    EXPECT_EQ(peer->Line(), "");
    EXPECT_TRUE(peer->Output().empty());
    EXPECT_EQ(peer->History(), std::vector<std::string>{"zz"});
    EXPECT_EQ(peer->ViewMode(), 1);
    EXPECT_EQ(peer->ViewIndex(), 4);
    EXPECT_EQ(peer->ViewOffset(), offset);
    EXPECT_EQ(peer->ViewScale(), scale);
    EXPECT_TRUE(peer->ShowDiagram());
}

// The console font is the number set before Init, and the corrected font is what Init must leave
// in its place.
struct InitRow
{
    int width;
    int height;
    int fontCount;
    int consoleFont;
    int margin;
    uint64_t options;
    int correctedFont;
};

// One headless game per row: the game record's resolution and the fonts
// are the row's.
TEST(ConsoleInit, SizesTheMarginsAndTheOptionRows)
{
    // The margin is 10 below a width of 800, 20 from 800 and 30 from 1024. The option rows never
    // fall below 1, even at a height of 40 or without a font. Font 7 of three becomes 1, the
    // remainder of 7 by 3, not the first or the last font.
    const InitRow rows[] = {
        {799, 600, 1, 0, 10, 33, 0},  {800, 600, 1, 0, 20, 33, 0}, {1023, 600, 1, 0, 20, 33, 0},
        {1024, 600, 1, 0, 30, 32, 0}, {640, 120, 1, 0, 10, 3, 0},  {640, 40, 1, 0, 10, 1, 0},
        {640, 600, 0, 0, 10, 1, 0},   {640, 600, 3, 7, 10, 33, 1},
    };
    filetest::TempDir dir("qvconsole");
    for (const InitRow& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + " fonts " +
                     std::to_string(row.fontCount));
        headless::THeadlessGame game;
        TQuorvellanObject record = game.Game();
        record.SetValue(Fld::GameWindowResolution, wxPoint(row.width, row.height), eSendEventNever);
        TQList list;
        for (int i = 0; i < row.fontCount; ++i)
            list.push_back(monofont::MakeFont(game.Database(), dir, "init" + std::to_string(i) + ".png"));
        // The fonts must be in place before Init, which corrects the font number and sizes the
        // option rows from them.
        game.Control().GetFontManager()->Initialize(list);
        TConsole console;
        TConsoleTestPeer peer(console);
        peer.ConsoleFont() = row.consoleFont;
        EXPECT_TRUE(console.Init());
        EXPECT_EQ(peer.Margins(), wxPoint(row.margin, row.margin));
        EXPECT_EQ(peer.MaxOptionsVisible(), row.options);
        EXPECT_EQ(peer.ConsoleFont(), row.correctedFont);
    }
}

} // namespace
