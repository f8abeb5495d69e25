// Scene action areas: which characters an area reacts to, the map of every
// scene's areas and the warning for a border that is no polygon.
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include "baselib/log.h"
#include "datastruct/tableids.h"
#include "qsplayer/objects/sceneGame.h"
#include "qstables/fieldNumbers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using headless::THeadlessGame;

// Records of scenes, characters and areas are written to the database of a headless game,
// TGScene::InitActionAreas builds the areas from them, and the tests find a built area through its
// scene and ask it about characters or points. The built map is static to TGScene, so it is shared
// between tests and cleared when a fixture goes. Area records have to be complete before the
// build; a later change to an area's actions needs ClearActionAreas and a second InitActionAreas.
// The scene a character stands on may change without a rebuild.
const std::vector<wxPoint> kSquare{wxPoint(0, 0), wxPoint(100, 0), wxPoint(100, 100), wxPoint(0, 100)};

class SceneActionAreas : public ::testing::Test
{
protected:
    // build takes the database of game, so game has to stay declared before build: members are
    // constructed in that order.
    SceneActionAreas() : build(game.Database())
    {
        running = build.Holder();
        other = Make(eScenes, game.Game(), Fld::GameSceneLinks, "other scene");
        hero = Character("hero", running);
        friendly = Character("friend", running);
        stranger = Character("stranger", other);
    }
    // This body runs before the members are destroyed, so the static map is emptied while the game
    // and its records still exist.
    ~SceneActionAreas() override { TGScene::ClearActionAreas(); }

    TQuorvellanObject Make(int table, const TQuorvellanObject& parent, int field, const char* name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(wxString(name)));
        return record;
    }
    TQuorvellanObject Character(const char* name, const TQuorvellanObject& scene)
    {
        TQuorvellanObject record = Make(eCharacters, game.Game(), Fld::GameCharacterLinks, name);
        record.SetLink(Fld::CharacterScene, scene, false);
        return record;
    }
    // An area of the scene with one area action per (character, execute
    // always) pair; an empty character stands for "every character".
    struct TAreaAction
    {
        TQuorvellanObject character;
        bool always = false;
    };
    TQuorvellanObject Area(TQuorvellanObject scene, const char* name, const std::vector<TAreaAction>& actions,
                           const std::vector<wxPoint>& border = kSquare)
    {
        TQuorvellanObject area = Make(eActionAreas, scene, Fld::SceneActionAreas, name);
        area.SetValue(Fld::ActionAreaPolygon, border, eSendEventNever);
        for (const TAreaAction& row : actions)
        {
            TQuorvellanObject action = Make(eAreaActions, area, Fld::ActionAreaActions, "area action");
            // An empty character leaves the link unset instead of linking to an empty record.
            if (!row.character.IsEmpty())
                action.SetLink(Fld::AreaActionCharacter, row.character, false);
            action.SetValue(Fld::AreaActionExecuteAlways, row.always, eSendEventNever);
        }
        return area;
    }
    // The built area of a record, looked up through its scene's list.
    const TSceneActionArea* Built(const TQuorvellanObject& scene, const TQuorvellanObject& record)
    {
        const TSceneActionAreaList* list = TGScene::GetActionAreas(scene);
        if (!list)
            return nullptr;
        for (const TSceneActionArea* area : *list)
            if (*area == record)
                return area;
        return nullptr;
    }

    THeadlessGame game;
    gamebuilder::TGameBuilder build;
    TQuorvellanObject running, other, hero, friendly, stranger;
};

// Two conditions are checked: an action must name the character or name nobody, and the character
// must stand on the running scene unless an action of the area runs always. It is the character's
// scene that counts, not the area's: "everyone" lies on the other scene, yet the hero on the
// running scene triggers it and the stranger beside it does not.
TEST_F(SceneActionAreas, ReactOnlyToTheirCharactersOnTheRunningSceneUnlessOneActionRunsAlways)
{
    const TQuorvellanObject heroOnly = Area(running, "hero only", {{hero}});
    // The always flag sits on the friend's row alone, but it frees the whole area from the running
    // scene condition. It does not widen the set of characters: the stranger, whom neither row
    // names, is still refused.
    const TQuorvellanObject always = Area(other, "always", {{hero}, {friendly, true}});
    const TQuorvellanObject everyone = Area(other, "everyone", {{TQuorvellanObject()}});
    TGScene::InitActionAreas();

    struct TCase
    {
        const char* what;
        TQuorvellanObject area, areaScene, character;
        bool triggers;
    } cases[] = {
        {"the named character on the running scene", heroOnly, running, hero, true},
        {"another character on the running scene", heroOnly, running, friendly, false},
        {"always: a character it names, on another scene", always, other, stranger, false},
        {"always: the named character", always, other, hero, true},
        {"always: the other named character", always, other, friendly, true},
        {"every character, one standing on the running scene", everyone, other, hero, true},
        {"every character, one standing elsewhere", everyone, other, stranger, false},
    };
    for (const TCase& c : cases)
    {
        const TSceneActionArea* area = Built(c.areaScene, c.area);
        // The assertion ends the test before the next line would use a null area.
        ASSERT_NE(area, nullptr) << c.what;
        EXPECT_EQ(area->CanTrigger(c.character), c.triggers) << c.what;
    }

    // The always area reacts to the stranger once an always action names it
    // (the map is built once; a new build sees the change).
    TGScene::ClearActionAreas();
    // This action is given no ExecuteAlways value of its own. The stranger stands off the running
    // scene, so the expected trigger rests on the friend's row, which already makes the area run
    // always.
    Make(eAreaActions, always, Fld::ActionAreaActions, "late").SetLink(Fld::AreaActionCharacter, stranger, false);
    TGScene::InitActionAreas();
    EXPECT_TRUE(Built(other, always)->CanTrigger(stranger));

    // Moving the hero off the running scene silences its area.
    hero.SetLink(Fld::CharacterScene, other, false);
    // No rebuild comes between the move and this check, so the area built earlier must answer by
    // the hero's present scene.
    EXPECT_FALSE(Built(running, heroOnly)->CanTrigger(hero));
}

TEST_F(SceneActionAreas, MapHoldsEachScenesAreasInLinkOrderAndNothingForSceneWithout)
{
    const TQuorvellanObject first = Area(other, "first", {{hero}});
    const TQuorvellanObject second = Area(other, "second", {{hero}});
    TGScene::InitActionAreas();

    // A scene without areas has no entry at all, so callers get null and not an empty list.
    EXPECT_EQ(TGScene::GetActionAreas(running), nullptr);
    const TSceneActionAreaList* list = TGScene::GetActionAreas(other);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE(*(*list)[0] == first);
    EXPECT_TRUE(*(*list)[1] == second);
    // The square spans 0 to 100 on both axes: (50, 50) lies within it, while x = 150 is past its
    // right side.
    EXPECT_TRUE((*list)[0]->IsInside(wxPoint(50, 50)));
    EXPECT_FALSE((*list)[0]->IsInside(wxPoint(150, 50)));

    TGScene::ClearActionAreas();
    EXPECT_TRUE(TGScene::SceneActionAreas.empty());
    EXPECT_EQ(TGScene::GetActionAreas(other), nullptr);
}

TEST_F(SceneActionAreas, IllegalBorderIsWarnedAndLeavesTheLegalPolygons)
{
    // A square, the divider, then a two-point stroke: not a polygon.
    std::vector<wxPoint> border = kSquare;
    // This point separates two polygons within a single point list, so the square before it and
    // the stroke after it are judged separately.
    border.push_back(wxPoint(-10000, -10000));
    border.push_back(wxPoint(200, 200));
    border.push_back(wxPoint(300, 200));
    const TQuorvellanObject broken = Area(running, "broken", {{hero}}, border);
    TGScene::InitActionAreas();

    // The text stops before the area's name, so the count of 1 covers warnings about any area; the
    // next check ties the warning to this record by name and id.
    EXPECT_EQ(game.log.Count(eLogWarning, wxString::Format("Illegal polygon border for action area '") ), 1);
    EXPECT_TRUE(game.log.Has(eLogWarning, wxString::Format("broken' (id: %d)", broken.GetId().GetObjectId())));
    const TSceneActionArea* area = Built(running, broken);
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->IsInside(wxPoint(50, 50)));
    // (250, 200) is the middle of the rejected stroke from (200, 200) to (300, 200), so a hit here
    // would mean that the stroke was kept.
    EXPECT_FALSE(area->IsInside(wxPoint(250, 200)));
}

} // namespace
