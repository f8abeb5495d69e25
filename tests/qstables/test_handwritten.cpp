// A version-163 project document written by hand from the grammar of the
// XML project form (data/handwritten-163.qpf, not made by our writer): it
// pins the element names, both attribute forms, the escapes and character
// references, paths with backslashes, links and parent links, sprites, and
// rectangles of every extent for a few records of several tables. It loads
// into the game database with these values, and our writer's text of it
// reads back to the same database.
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/dump.h"
#include "datastruct/link.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
class HandWrittenProject : public ::testing::Test
{
protected:
    void SetUp() override { TQuorvellanGame::ResetForTests(); }
    void TearDown() override { TQuorvellanGame::ResetForTests(); }

    static wxFileName Fixture()
    {
        const char* root = std::getenv("QV_TEST_DATA");
        return wxFileName(wxString::FromUTF8(root ? root : ".") + "/qstables/data/handwritten-163.qpf");
    }

    static TQuorvellanObject Get(TQuorvellanGame& db, int table, int number)
    {
        TQuorvellanObject object;
        EXPECT_TRUE(db.GetObjectById(TId(number, table), object, false)) << table << " " << number;
        return object;
    }

    static std::string Text(const TCharHolder& text)
    {
        return text.IsOk() ? std::string(text.mb_str()) : std::string();
    }

    static std::string Rect(const wxRect& r)
    {
        return wxString::Format("%d,%d,%d,%d", r.x, r.y, r.width, r.height).utf8_string();
    }

    static std::string Dump(const TQuorvellan& db)
    {
        wxString text;
        DumpDatabase(db, text);
        return text.utf8_string();
    }
};

TEST_F(HandWrittenProject, LoadsWithTheValuesItSpells)
{
    TQuorvellanGame db;
    ASSERT_TRUE(db.LoadDataGame(Fixture(), wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
        << Fixture().GetFullPath();
    EXPECT_EQ(db.GetProjectType(), 0);
    EXPECT_EQ(db.GetRevision(), 3);

    // The game record: the five entities, a line break and UTF-8 kept as
    // bytes, a path's backslash turned into a slash, both attribute forms.
    TQuorvellanObject game = db.GetGame();
    EXPECT_EQ(Text(game.GetName()), "Tom & Jerry's \"Quest\" <1>");
    EXPECT_EQ(game.GetStr(Fld::GameDescription).utf8_string(),
              "First line\r\nSecond line, \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(game.GetPath(Fld::GameIntro).GetFullPath(wxPATH_UNIX), "videos/intro.ogv");
    EXPECT_EQ(game.GetInt(Fld::GameScrollSpeed), 12);
    EXPECT_TRUE(game.GetBool(Fld::GameFullScreenIntro));
    EXPECT_EQ(game.GetPoint(Fld::GameWindowResolution), wxPoint(1024, 768));

    // Links: parent links make children, plain links point.
    TQuorvellanObject hall = Get(db, eScenes, 0);
    TQuorvellanObject english = Get(db, eLanguages, 0);
    TQuorvellanObject loading = Get(db, eLoadings, 0);
    EXPECT_EQ(hall.GetParentId(), game.GetId());
    EXPECT_EQ(english.GetParentId(), game.GetId());
    EXPECT_EQ(game.GetLink(Fld::GameFirstScene), hall);
    EXPECT_EQ(game.GetLink(Fld::GameLoading), loading);

    // A loading screen with a colour-keyed sprite.
    EXPECT_EQ(Text(loading.GetName()), "Start screen");
    EXPECT_EQ(loading.GetPath(Fld::LoadingMusic).GetFullPath(wxPATH_UNIX), "music/loading.ogg");
    EXPECT_FALSE(loading.GetBool(Fld::LoadingStatusCover));
    TSprite bar = loading.GetSprite(Fld::LoadingSprite);
    EXPECT_EQ(Text(bar.GetNameNonConst()), "bar");
    EXPECT_EQ(Text(bar.GetPathNonConst()), "gfx/load.png");
    EXPECT_EQ(bar.GetPause(), 100);
    EXPECT_EQ(bar.GetTransparency(), eTransparencyColorKey);
    EXPECT_EQ(bar.GetTransparentColor(), static_cast<int>(0xFF00FF00u));
    EXPECT_EQ(bar.GetPosition(), wxPoint(10, -5));

    // A scene: rectangles of width 1 and of width and height 0.
    EXPECT_EQ(Text(hall.GetName()), "Hall & Stairs");
    EXPECT_EQ(hall.GetInt(Fld::SceneMusicVolume), 80);
    EXPECT_FALSE(hall.GetBool(Fld::SceneIsMenu));
    std::vector<wxRect> areas;
    hall.GetRects(Fld::SceneSavegameAreas, areas);
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(Rect(areas[0]), "10,20,1,10");
    EXPECT_EQ(Rect(areas[1]), "0,0,0,0");
    EXPECT_EQ(Rect(hall.GetRect(Fld::SceneScrollableArea)), "0,0,0,0");

    // A value below its scene, "t" as true: a random value draws a fresh
    // number in its range when the game loads, whatever the file held (here
    // the lowest integer).
    TQuorvellanObject counter = Get(db, eValues, 0);
    EXPECT_EQ(counter.GetParentId(), hall.GetId());
    EXPECT_GE(counter.GetInt(Fld::ValueInt), 0);
    EXPECT_LE(counter.GetInt(Fld::ValueInt), 9);
    EXPECT_TRUE(counter.GetBool(Fld::ValueRandom));
    EXPECT_EQ(counter.GetInt(Fld::ValueRandomMax), 9);
    EXPECT_EQ(counter.GetStr(Fld::ValueString).utf8_string(), "x < y");

    // A text with its English version: character references become UTF-8.
    TQuorvellanObject greeting = Get(db, eTexts, 0);
    TQuorvellanObject version = Get(db, eTextLanguages, 0);
    EXPECT_EQ(version.GetParentId(), greeting.GetId());
    EXPECT_EQ(version.GetStr(Fld::TextLanguageText).utf8_string(),
              "Gr\xC3\xBC\xC3\x9F dich, \"friend\" & you");
    EXPECT_EQ(version.GetLink(Fld::TextLanguageLanguage), english);

    // Our writer's text of it reads back to the same database.
    const wxString written = db.SaveDataGameToString();
    ASSERT_FALSE(written.empty());
    const std::string path = wxFileName::CreateTempFileName("qvhandwritten").utf8_string();
    {
        std::ofstream out(path, std::ios::binary);
        const std::string bytes = written.utf8_string();
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    TQuorvellanGame copy;
    ASSERT_TRUE(copy.LoadDataGame(wxFileName(wxString::FromUTF8(path)), wxString(), eLoadingTypeComplete,
                                  false, nullptr, nullptr));
    std::remove(path.c_str());
    // The random value draws afresh at this load too, from a generator each
    // new game seeds with the clock's second: the copy takes the original's
    // draw, so only what the text holds is compared.
    TQuorvellanObject copiedCounter = Get(copy, eValues, 0);
    copiedCounter.SetValue(Fld::ValueInt, counter.GetInt(Fld::ValueInt), eSendEventNever);
    EXPECT_EQ(Dump(copy), Dump(db));
}
} // namespace
