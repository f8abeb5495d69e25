// Scenes: new-record defaults, the reset after loading, the name in the
// current language, the sound files a scene uses, its console listing and
// the loading-screen getters.
#include "recordTestSupport.h"

#include "qstables/actionCommand.h"
#include "qstables/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <list>
#include <utility>
#include <vector>

namespace
{
// Fixture for scene records. The helpers build real records through the game and link each to its
// owner by a field, so the tests see the same parent and child structure that the scene code
// walks. Records appear under an owner in the order of the helper calls, which the sound test
// depends on.
class SceneTablesTest : public GameRecordTest
{
protected:
    // The name set here is the record name. It is separate from the text linked in SceneName,
    // which stays empty until a test fills it with SetText.
    TTScene NewScene(const char* name)
    {
        TTScene scene(Create(eScenes, game->GetGame(), Fld::GameSceneLinks));
        scene.SetName(TCharHolder(name));
        return scene;
    }
    // An action of `owner` (in `field`) with one part per command and path.
    void Action(const TQuorvellanObject& owner, int field,
                std::initializer_list<std::pair<int, const char*>> parts)
    {
        // Each call makes a new action, so two calls for one owner give it two actions rather than
        // one longer one.
        TQuorvellanObject action = Create(eActions, owner, field);
        for (const auto& part : parts)
        {
            TQuorvellanObject record = Create(eActionParts, action, Fld::ActionActionParts);
            record.SetValue(Fld::ActionPartCommand, part.first, eSendEventNever);
            record.SetValue(Fld::ActionPartPath, wxFileName(part.second), eSendEventNever);
        }
    }
    static std::vector<wxString> Sounds(const TTScene& scene)
    {
        // The list starts with a stale entry to show that GetSoundsOnScene replaces the contents
        // instead of appending: a scene without sounds must still give an empty list.
        std::vector<TCharHolder> sounds{TCharHolder("left over")};
        scene.GetSoundsOnScene(sounds);
        std::vector<wxString> paths;
        for (const TCharHolder& sound : sounds)
            paths.push_back(sound.GetFullPath());
        return paths;
    }
};
} // namespace

TEST_F(SceneTablesTest, ANewSceneHasANameTextInEveryLanguageAndPlaysItsMusicInTheCentre)
{
    // The language has to exist before the scene is created, because the name text gets its
    // language versions at creation. That is why two are counted below.
    MakeCurrentLanguage("English");
    const TTScene scene = NewScene("Hall");
    EXPECT_FALSE(scene.GetBool(Fld::SceneScrollOnEdges));
    EXPECT_EQ(scene.GetInt(Fld::SceneMusicVolume), 100);
    EXPECT_EQ(scene.GetInt(Fld::SceneMusicBalance), 0);
    EXPECT_EQ(scene.GetInt(Fld::SceneSavegameScrollStep), 1);
    const TQuorvellanObject name = scene.GetLink(Fld::SceneName);
    ASSERT_FALSE(name.IsEmpty());
    EXPECT_EQ(name.GetParent(), scene);
    // The new game's language and English.
    EXPECT_EQ(name.GetLinksListSize(Fld::TextAll), 2);

    // Removing the scene must take its name text and both language versions with it, so both
    // tables end up empty. The copy is a second handle to the same record, as the scene itself is
    // const.
    TQuorvellanObject removed(scene);
    ASSERT_TRUE(game->RemoveObject(removed));
    EXPECT_EQ(game->GetListSize(eTexts), 0);
    EXPECT_EQ(game->GetListSize(eTextLanguages), 0);
}

TEST_F(SceneTablesTest, LoadingTheDataFileBringsEverySceneToFullBrightness)
{
    TTScene scene = NewScene("Cellar");
    scene.SetValue(Fld::SceneBrightness, 40, eSendEventNever);
    scene.SetValue(Fld::SceneMusicVolume, 70, eSendEventNever);
    // Only the brightness is reset, 40 becoming 100. The volume of 70 survives, so the reset does
    // not put the whole record back to its defaults.
    const TQuorvellanObject read = Reloaded(scene);
    EXPECT_EQ(read.GetInt(Fld::SceneBrightness), 100);
    EXPECT_EQ(read.GetInt(Fld::SceneMusicVolume), 70);
}

TEST_F(SceneTablesTest, TheNameIsTheNameTextInTheCurrentLanguageOnly)
{
    const TQuorvellanObject english = MakeCurrentLanguage("English");
    const TTScene scene = NewScene("hall_01");
    // The text exists but is still empty, and the record name "hall_01" does not stand in for it.
    EXPECT_EQ(scene.GetNameLanguage(), "");
    SetText(scene.GetLink(Fld::SceneName), english, "Great Hall");
    EXPECT_EQ(scene.GetNameLanguage(), "Great Hall");
    // A language the text has no version for gives nothing, not the record
    // name.
    TQuorvellanObject german = Create(eLanguages, game->GetGame(), Fld::GameLanguages);
    TTText::SetLanguage(german);
    EXPECT_EQ(scene.GetNameLanguage(), "");
    // A handle without a record gives an empty name too.
    EXPECT_EQ(TTScene().GetNameLanguage(), "");
}

TEST_F(SceneTablesTest, TheSoundsOfASceneComeFromItsActionsThenItsObjectsThenItsMusic)
{
    TTScene scene = NewScene("Street");
    EXPECT_EQ(Sounds(scene), std::vector<wxString>());
    scene.SetValue(Fld::SceneBackgroundMusic, wxFileName("music/street.ogg"), eSendEventNever);
    EXPECT_EQ(Sounds(scene), std::vector<wxString>{"music/street.ogg"});

    // The car and its horn are created before the scene's own actions, yet the horn is expected
    // after them: the order follows the kind of owner, not the time of creation.
    TQuorvellanObject car = Create(eObjects, scene, Fld::SceneObjects);
    Action(car, Fld::ObjectActions, {{PLAY_SOUND, "sfx/horn.wav"}});
    // Of these five parts three count. The path of the text command is not a sound, and the sound
    // command with an empty path is skipped.
    Action(scene, Fld::SceneActions,
           {{PLAY_SOUND, "sfx/bell.wav"},
            {DISPLAY_TEXT, "speech/not-a-sound.ogg"},
            {PLAY_SOUND, ""},
            {11, "music/old.ogg"},
            {SET_SCENE_MUSIC, "music/night.ogg"}});
    // The second bell is listed again, since duplicates are kept, while the video path is left
    // out.
    Action(scene, Fld::SceneActions,
           {{PLAY_SOUND_LOOP, "sfx/rain.wav"},
            {SET_WALKING_SOUND, "sfx/steps.wav"},
            {PLAY_SOUND, "sfx/bell.wav"},
            {PLAY_VIDEO, "video/intro.ogv"}});
    TQuorvellanObject lamp = Create(eObjects, scene, Fld::SceneObjects);
    Action(lamp, Fld::ObjectActions, {{PLAY_SOUND, "sfx/click.wav"}});

    // Three paths from each scene action, then one from each object in link order, and the
    // background music last: 3 + 3 + 2 + 1 = 9.
    const std::vector<wxString> expected = {"sfx/bell.wav",  "music/old.ogg", "music/night.ogg",
                                            "sfx/rain.wav",  "sfx/steps.wav", "sfx/bell.wav",
                                            "sfx/horn.wav",  "sfx/click.wav", "music/street.ogg"};
    EXPECT_EQ(Sounds(scene), expected);
}

TEST_F(SceneTablesTest, TheSceneListingIsSortedByName)
{
    std::list<wxString> lines;
    TTScene::PrintScenes(lines, *game);
    // Without scenes the message stands alone, with no heading before it.
    EXPECT_EQ(lines, std::list<wxString>{"This Game Has No Scenes"});

    // Created as B, A, c, so creation order would fail the comparison below.
    TTScene b = NewScene("B");
    b.SetValue(Fld::SceneBackgroundMusic, wxFileName("music/b.ogg"), eSendEventNever);
    b.SetValue(Fld::SceneBrightness, 100, eSendEventNever);
    b.SetValue(Fld::SceneMusicBalance, -30, eSendEventNever);
    TTScene a = NewScene("A");
    a.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
    // Continuing the music takes precedence in the listing: music/a.ogg is set but not printed,
    // while volume and balance still are.
    a.SetValue(Fld::SceneContinueMusic, true, eSendEventNever);
    a.SetValue(Fld::SceneBackgroundMusic, wxFileName("music/a.ogg"), eSendEventNever);
    a.SetValue(Fld::SceneBrightness, 55, eSendEventNever);
    a.SetValue(Fld::SceneMusicVolume, 80, eSendEventNever);
    TTScene c = NewScene("c");
    c.SetValue(Fld::SceneBrightness, 0, eSendEventNever);

    lines.clear();
    TTScene::PrintScenes(lines, *game);
    // Each scene takes three lines, the last one empty. A scene without music keeps its music line
    // with nothing before the comma.
    const std::list<wxString> expected = {
        "All Scenes:",
        wxString::Format("Scene: \"A\" (Id: %d), Menu, Brightness: 55%%", a.GetId().GetObjectId()),
        "Background Music: Continue From Last Scene, Volume: 80, Balance: 0",
        "",
        wxString::Format("Scene: \"B\" (Id: %d), Playable Scene, Brightness: 100%%", b.GetId().GetObjectId()),
        "Background Music: music/b.ogg, Volume: 100, Balance: -30",
        "",
        wxString::Format("Scene: \"c\" (Id: %d), Playable Scene, Brightness: 0%%", c.GetId().GetObjectId()),
        "Background Music: , Volume: 100, Balance: 0",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(SceneTablesTest, TheLoadingScreenGettersFindNothingAndSayNothing)
{
    TTScene scene = NewScene("Loading");
    // Even a scene whose first object has a sprite shows none.
    TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects);
    TQuorvellanObject(object.GetLink(Fld::ObjectSprite))
        .SetValue(Fld::SpriteSprite, TSprite(wxFileName("pictures/bar.png")), eSendEventNever);
    // Capturing starts after the setup, so only messages from the getters are counted.
    TLogCapture log;
    // Repeated calls must give the same answer and stay silent: four times -1 for the rectangle
    // and a default sprite, even though bar.png is set.
    for (int call = 0; call < 3; ++call)
    {
        EXPECT_EQ(scene.GetLoadingRect(), (std::array<int, 4>{-1, -1, -1, -1}));
        EXPECT_TRUE(scene.GetLoadingProgressSprite() == TSprite());
    }
    EXPECT_EQ(log.Count(-1), 0);
}
