// Passes of one frame of the game control over the running game: no
// character steps while a menu scene is shown, the renderer's sprite cache is
// trimmed only when the number of cached sprites changed, and the walking
// sounds that play follow their walkers' places in the view.
#include "../objects/characterTestSupport.h"

#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

class GameFramePasses : public chartest::CharacterTest
{
protected:
    void SetUp() override
    {
        CharacterTest::SetUp();
        // A floor wider than the view on both sides.
        const wayfixture::TBuiltWaySystem floor = wayfixture::MakeWaySystem(
            game.Database(), {wxPoint(-100, 0), wxPoint(700, 0), wxPoint(700, 400), wxPoint(-100, 400)}, {});
        scene.SetLink(Fld::SceneCurrentWaySystem, floor.record, false);
        Control().SetWindowSize(600, 400);
    }
    TGameControl& Control() { return game.Control(); }
    THScene& Scene() { return game.Control().GetScene(); }
    THCharacter* Current(THCharacter* character)
    {
        game.SetCurrentCharacter(character);
        game.Game().SetLink(Fld::GameCurrentCharacter, *character, false);
        return character;
    }
    static void Send(THCharacter& character, const wxPoint& destination)
    {
        character.SetValue(Fld::CharacterDestination, destination, eSendEventAlways);
    }
};

TEST_F(GameFramePasses, NoCharacterStepsWhileAMenuSceneIsShown)
{
    THCharacter* hero = Current(Hero(wxPoint(100, 100)));
    THCharacter* guide = Load(CharacterRecord("guide", wxPoint(100, 300)));
    Scene().ShowScene(scene, false);
    TQuorvellanObject menu = Create(eScenes, game.Game(), Fld::GameSceneLinks, "Menu");
    menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);

    Send(*hero, wxPoint(500, 100));
    Send(*guide, wxPoint(500, 300));
    game.Frames(2, 100);
    const wxPoint heroAt = hero->GetPosition();
    const wxPoint guideAt = guide->GetPosition();
    ASSERT_GT(heroAt.x, 100);
    ASSERT_GT(guideAt.x, 100);

    Scene().ShowScene(menu, false);
    ASSERT_TRUE(Scene().IsMenu());
    game.Frames(20, 100);
    EXPECT_EQ(hero->GetPosition(), heroAt);
    EXPECT_EQ(guide->GetPosition(), guideAt);

    // Back on the playable scene both walk on.
    Scene().ShowScene(scene, false);
    game.Frames(2, 100);
    EXPECT_GT(hero->GetPosition().x, heroAt.x);
    EXPECT_GT(guide->GetPosition().x, guideAt.x);
}

// A sprite that counts `mebibytes` MiB; the caller holds the creator's
// reference.
TSpriteHandle* Sprite(int mebibytes)
{
    auto* sprite = new TSpriteHandle;
    sprite->memorySize = mebibytes * static_cast<int>(TSpriteCache::kMiB);
    return sprite;
}

TEST_F(GameFramePasses, TheSpriteCacheIsTrimmedOnlyWhenItsCountChanged)
{
    THCharacter* hero = Current(Hero(wxPoint(100, 100)));
    (void)hero;
    Scene().ShowScene(scene, false);
    // Limit 20 MiB, trimmed down to 18 MiB of unused sprites.
    graphics->SetCacheSize(20);
    game.Frames(1, 10);
    auto cached = [](const char* key) { return graphics->GetSpriteFromCache(key) != nullptr; };

    // A sprite held elsewhere is never trimmed.
    TSpriteHandle* big = Sprite(30);
    graphics->AddToCache("big", big);
    game.Frames(1, 10);
    EXPECT_TRUE(cached("big"));
    // Now only the cache holds it, but the count is the same: no trim.
    big->Release();
    game.Frames(3, 10);
    EXPECT_TRUE(cached("big"));
    // One more sprite: the oldest unused one goes.
    TSpriteHandle* small = Sprite(1);
    graphics->AddToCache("small", small);
    small->Release();
    game.Frames(1, 10);
    EXPECT_FALSE(cached("big"));
    EXPECT_TRUE(cached("small"));
    // The count the frame saw was that before the trim: the next frame
    // trims once more (nothing is over the limit).
    game.Frames(1, 10);
    EXPECT_TRUE(cached("small"));

    // One sprite out and another in within a frame: the same count again.
    ASSERT_TRUE(graphics->RemoveFromCache("small"));
    TSpriteHandle* other = Sprite(30);
    graphics->AddToCache("other", other);
    other->Release();
    game.Frames(2, 10);
    EXPECT_TRUE(cached("other"));
    // A smaller count also counts as a change.
    TSpriteHandle* held = Sprite(1);
    graphics->AddToCache("held", held);
    game.Frames(1, 10);
    EXPECT_FALSE(cached("other"));
    ASSERT_TRUE(graphics->RemoveFromCache("held"));
    graphics->ReleaseSprite(held);
}

TEST_F(GameFramePasses, PlayingWalkingSoundsFollowTheirWalkersEveryHalfSecond)
{
    // Three walkers going straight down at the left edge, in the middle and
    // at the right edge of the view; one stands; one walks on another
    // scene.
    const struct
    {
        const char* name;
        int x;
        int size;
        bool walks;
    } people[] = {
        {"left", 0, 150, true}, {"middle", 300, 40, true}, {"right", 600, 100, true}, {"standing", 200, 100, false},
    };
    std::vector<THCharacter*> loaded;
    for (const auto& person : people)
    {
        TQuorvellanObject record = CharacterRecord(person.name, wxPoint(person.x, 20));
        // Scaled by the factor alone: the floor has no scaling points.
        record.SetValue(Fld::CharacterScale, true, eSendEventNever);
        record.SetValue(Fld::CharacterScaleFactor, person.size, eSendEventNever);
        record.SetValue(Fld::CharacterWalkingSound, wxFileName(wxString(person.name) + ".ogg"), eSendEventNever);
        loaded.push_back(Load(record));
    }
    Current(loaded.front());
    TQuorvellanObject cellar = Create(eScenes, game.Game(), Fld::GameSceneLinks, "cellar");
    TQuorvellanObject away = CharacterRecord("away", wxPoint(300, 20));
    away.SetValue(Fld::CharacterWalkingSound, wxFileName("away.ogg"), eSendEventNever);
    THCharacter* elsewhere = Load(away);
    elsewhere->AssignToScene(cellar, wxPoint(300, 20), 0);
    Scene().ShowScene(scene, false);
    ASSERT_EQ(Scene().GetVisibleSize().x, 600);
    ASSERT_EQ(Scene().GetScrollPos().x, 0);

    for (size_t i = 0; i < loaded.size(); ++i)
    {
        if (people[i].walks)
            Send(*loaded[i], wxPoint(people[i].x, 380));
    }
    Send(*elsewhere, wxPoint(300, 380));
    game.Frames(1, 10);
    game.sound->TakeCalls();

    // Frames of 100 ms for 1.5 s: the pass runs at 500, 1000 and 1500 ms.
    std::vector<int> passAt;
    std::map<std::string, int> stats;
    for (int ms = 100; ms <= 1500; ms += 100)
    {
        game.Frames(1, 100);
        bool passed = false;
        for (const std::string& call : game.sound->TakeCalls())
        {
            if (call.rfind("SetStats(", 0) != 0)
                continue;
            passed = true;
            ++stats[call];
        }
        if (passed)
            passAt.push_back(ms);
    }
    EXPECT_EQ(passAt, (std::vector<int>{500, 1000, 1500}));
    // Balance -100, 0, 100 by the place; the size as volume, at most 100.
    EXPECT_EQ(stats, (std::map<std::string, int>{{"SetStats(left.ogg,100,-100)", 3},
                                                 {"SetStats(middle.ogg,40,0)", 3},
                                                 {"SetStats(right.ogg,100,100)", 3}}));
}

} // namespace
