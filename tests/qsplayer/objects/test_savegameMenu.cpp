// The savegame menu of a menu scene: the page it opens on and its paging by
// the scroll step, the selection by the areas, slots made for a save, and
// the slots' names and pictures read from their files.
#include "support/headlessGame.h"
#include "support/monoFont.h"
#include "support/printedText.h"

#include "baselib/file_test_support.h"
#include "baselib/membuf.h"
#include "datastruct/tableids.h"
#include "qscommon/fontManager.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/sceneEvth.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// Three areas of 40 x 30 side by side (room on the left for a centred
// name wider than its slot).
const std::vector<wxRect> kAreas{wxRect(100, 10, 40, 30), wxRect(150, 10, 40, 30), wxRect(200, 10, 40, 30)};
// A point inside area k.
wxPoint InArea(size_t k)
{
    return wxPoint(kAreas[k].x + 5, kAreas[k].y + 5);
}

class SavegameMenu : public ::testing::Test
{
protected:
    SavegameMenu()
    {
        TMSavegame::SetSaveGamePath(dir.Name("game.qor"));
        menu = game.Database().CreateObject(eScenes, game.Game(), Fld::GameSceneLinks);
        menu.SetName(TCharHolder(wxString("Menu")));
        menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
        menu.SetValue(Fld::SceneSavegameAreas, kAreas, eSendEventNever);
    }

    // Savegame files numbered `numbers` (unreadable contents).
    void Files(const std::vector<long>& numbers)
    {
        std::filesystem::create_directories(dir.Path("Savegames"));
        for (long number : numbers)
            std::ofstream(TMSavegame(false, number, 0, 0).GetFileName().GetFullPath().utf8_string()) << "x";
    }
    void Open(int step)
    {
        menu.SetValue(Fld::SceneSavegameScrollStep, step, eSendEventNever);
        Scene().ShowScene(menu, false);
    }
    THScene& Scene() { return game.Control().GetScene(); }
    // The indices of the active slots.
    std::vector<int> Active()
    {
        std::vector<int> active;
        for (size_t i = 0; i < Scene().GetSavegames().size(); ++i)
            if (Scene().GetSavegames()[i]->IsActive())
                active.push_back(static_cast<int>(i));
        return active;
    }

    headless::THeadlessGame game;
    filetest::TempDir dir{"qvsavemenu"};
    TQuorvellanObject menu;
};

TEST_F(SavegameMenu, OpensOnTheLastPageAndPagesByTheScrollStep)
{
    constexpr int64_t kBig = 2147483648LL;
    struct Case
    {
        int files;
        int step;
        int64_t opens;
        int64_t forward;
        int64_t backward;
    };
    const std::vector<Case> cases{
        {7, 3, 6, 6, 3},
        {7, 2, 4, 6, 2},
        {7, 0, 0, 0, 0},
        {2, 3, 0, 0, 0},
        // A negative step opens on the same page and pages the other way.
        {7, -3, 6, 3, 6},
        // A page after the last slot is kept, one further is not.
        {6, 3, 3, 6, 0},
        {6, INT_MIN, kBig, 0, kBig},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.files << " files, step " << test.step);
        std::filesystem::remove_all(dir.Path("Savegames"));
        std::vector<long> numbers;
        for (int i = 0; i < test.files; ++i)
            numbers.push_back(i + 1);
        Files(numbers);
        for (int direction = 0; direction < 2; ++direction)
        {
            Open(test.step);
            ASSERT_EQ(Scene().GetSavegames().size(), static_cast<size_t>(test.files));
            EXPECT_EQ(Scene().GetFirstSavegameShown(), test.opens);
            Scene().ScrollSavegames(direction == 1);
            const int64_t first = direction == 1 ? test.backward : test.forward;
            EXPECT_EQ(Scene().GetFirstSavegameShown(), first);
            std::vector<int> expected;
            for (int64_t i = first; i < first + 3 && i < test.files; ++i)
                expected.push_back(static_cast<int>(i));
            EXPECT_EQ(Active(), expected);
        }
    }
    // From the page after the last slot, forward stays there.
    std::filesystem::remove_all(dir.Path("Savegames"));
    Files({1, 2, 3, 4, 5, 6});
    Open(3);
    Scene().ScrollSavegames(false);
    Scene().ScrollSavegames(false);
    EXPECT_EQ(Scene().GetFirstSavegameShown(), 6);
}

TEST_F(SavegameMenu, AClickSelectsTheSlotOfItsAreaAndASaveMakesTheSlotAfterTheLast)
{
    Files({0, 1, 2, 3, 4, 10});
    Open(2);
    ASSERT_EQ(Scene().GetFirstSavegameShown(), 4);
    TGameControl& control = game.Control();
    EXPECT_EQ(Scene().GetSelectedSavegame(true), nullptr);

    // Area 0 shows slot 4, the file numbered 4.
    Scene().SelectSavegame(InArea(0));
    ASSERT_NE(Scene().GetSelectedSavegame(false), nullptr);
    EXPECT_EQ(Scene().GetSelectedSavegame(false)->GetSavegameNr(), 4);
    EXPECT_TRUE(control.SavegameExists(-1));
    // Outside every area the selection stays.
    Scene().SelectSavegame(wxPoint(300, 300));
    EXPECT_EQ(Scene().GetSelectedSavegameIndex(), 4);
    EXPECT_EQ(Scene().GetSavegameAt(wxPoint(300, 300)), nullptr);
    EXPECT_EQ(Scene().GetSavegameAt(InArea(1)), Scene().GetSavegames()[5]);
    EXPECT_EQ(Scene().GetSavegameAt(InArea(2)), nullptr);

    // The third area lies past the last slot: nothing to load, a save makes
    // slot number 11 there, and the selection keeps its index.
    Scene().SelectSavegame(InArea(2));
    EXPECT_EQ(Scene().GetSelectedSavegameIndex(), 6);
    EXPECT_EQ(Scene().GetSelectedSavegame(false), nullptr);
    EXPECT_FALSE(control.SavegameExists(-1));
    EXPECT_FALSE(control.LoadGame(-1));
    Scene().DeleteSelectedSavegame();
    EXPECT_EQ(Scene().GetSavegames().size(), 6u);
    TMSavegame* made = Scene().GetSelectedSavegame(true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSavegameNr(), 11);
    EXPECT_EQ(made->GetSlotWidth(), 40);
    EXPECT_EQ(made->GetSlotHeight(), 30);
    EXPECT_EQ(Scene().GetSavegames().size(), 7u);
    EXPECT_EQ(Scene().GetSelectedSavegame(false), made);

    // Deleting the selected slot takes the object and leaves the index.
    Scene().SelectSavegame(InArea(0));
    Scene().DeleteSelectedSavegame();
    EXPECT_EQ(Scene().GetSavegames().size(), 6u);
    EXPECT_EQ(Scene().GetSelectedSavegame(false)->GetSavegameNr(), 10);
}

TEST_F(SavegameMenu, WithoutFilesTheFirstAreaSavesIntoSlotZero)
{
    Open(1);
    EXPECT_TRUE(Scene().GetSavegames().empty());
    EXPECT_EQ(Scene().GetSavegameAreas().size(), 3u);
    Scene().SelectSavegame(InArea(0));
    TMSavegame* made = Scene().GetSelectedSavegame(true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetSavegameNr(), 0);
    // A playable scene has no menu.
    TQuorvellanObject playable = game.Database().CreateObject(eScenes, game.Game(), Fld::GameSceneLinks);
    playable.SetValue(Fld::SceneSavegameAreas, kAreas, eSendEventNever);
    Scene().ShowScene(playable, false);
    EXPECT_TRUE(Scene().GetSavegameAreas().empty());
    EXPECT_TRUE(Scene().GetSavegames().empty());
}

TEST_F(SavegameMenu, ASlotShowsTheSavedNameAndPictureAndGivesUpOnAnUnreadableFile)
{
    TQuorvellanObject font = monofont::MakeFont(game.Database(), dir);
    TQList fonts;
    fonts.push_back(font);
    game.Control().GetFontManager()->Initialize(fonts);
    menu.SetLink(Fld::SceneSavegameFont, font, false);
    // A menu picture of the window's size, so that the scene has room to draw.
    game.Control().SetWindowSize(640, 480);
    ASSERT_TRUE(picturedata::WriteBytes(dir.Path("menu.png"),
                                        picturedata::EncodePngRgba(640, 480, picturedata::TestPattern(640, 480))));
    menu.SetValue(Fld::SceneSprite, TSprite(dir.Name("menu.png")), eSendEventNever);

    // An older savegame (version 120, the XML form) with a picture, and a
    // file that neither password nor an empty one opens.
    const std::string older = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                              "<SaveGame version=\"120\">\r\n"
                              "\t<Game name=\"Demo\" id=\"1\" order=\"1\" GameSaveGameName=\"Old harbour\"/>\r\n"
                              "</SaveGame>\r\n";
    TMemoryBuffer state;
    ASSERT_TRUE(state.AppendData(older.data(), static_cast<unsigned long>(older.size())));
    game.Renderer().MakeSnapshot(false);
    ASSERT_TRUE(TMSavegame(false, 1, 40, 30).SaveGame(state));
    Files({2});

    Open(1);
    ASSERT_EQ(Scene().GetSavegames().size(), 2u);
    const TMSavegame& readable = *Scene().GetSavegames()[0];
    const TMSavegame& unreadable = *Scene().GetSavegames()[1];
    EXPECT_EQ(readable.GetDisplayName(), "Old harbour");
    EXPECT_EQ(GetGameTypeGroup(eGame)->GetFileVersion(), 163);
    EXPECT_TRUE(unreadable.GetDisplayName().empty());

    game.Renderer().ClearCalls();
    Scene().Draw();
    EXPECT_NE(readable.GetPicture().GetSpriteHandle(), nullptr);
    EXPECT_EQ(readable.GetPicture().GetWidth(), 40);
    EXPECT_EQ(unreadable.GetPicture().GetSpriteHandle(), nullptr);
    EXPECT_TRUE(unreadable.HasPictureFailed());
    // The name, 88 pixels wide, centred on the first slot's lowest row.
    const std::vector<printedtext::TPrinted> printed = printedtext::Read(game.Renderer().Calls());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, "Old harbour");
    EXPECT_EQ(readable.GetNamePosition(), wxPoint(100 + 20 - 44, 10 + 30 - 1));

    // The unreadable file is not opened again.
    game.log.Clear();
    Scene().Draw();
    EXPECT_TRUE(game.log.Records().empty());
}

} // namespace
