// The characters' tests: a headless game whose holder scene is the current
// scene, a way system around the scene floor, characters with an outfit of
// their own (walk, talk and standing animations of pictures written at test
// time) loaded as the game control loads them.
#pragma once

#include "baselib/file_test_support.h"
#include "datastruct/tableids.h"
#include "pictureWriters.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/sceneActionArea.h"
#include "qstables/fieldNumbers.h"
#include "support/animationRecord.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"
#include "wayfixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace chartest
{

// The directions of the test outfit's animations.
const std::vector<int> kFourDirections{0, 90, 180, 270};

class CharacterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srand(5);
        // Opaque 16 x 16 frames, and one whose left half is transparent.
        for (int i = 0; i < 4; ++i)
        {
            const std::string name = "frame" + std::to_string(i) + ".png";
            ASSERT_TRUE(picturedata::WriteBytes(dir.Path(name),
                                                picturedata::EncodePngRgba(16, 16, picturedata::TestPattern(16, 16))));
            files.push_back(dir.Name(name));
        }
        picturedata::Bytes half = picturedata::TestPattern(16, 16);
        for (int y = 0; y < 16; ++y)
        {
            for (int x = 0; x < 16; ++x)
                half[static_cast<size_t>((y * 16 + x) * 4 + 3)] = x < 8 ? 0 : 255;
        }
        ASSERT_TRUE(picturedata::WriteBytes(dir.Path("half.png"), picturedata::EncodePngRgba(16, 16, half)));
        halfFile = dir.Name("half.png");
        scene = build.Holder();
        game.Game().SetValue(Fld::GameWindowResolution, wxPoint(640, 480), eSendEventNever);
    }

    TQuorvellanObject Create(int table, const TQuorvellanObject& parent, int field, const wxString& name)
    {
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(name));
        return record;
    }

    // An animation of the outfit in the list `field`, facing `direction`,
    // with `frames` pictures (none: an animation that cannot start).
    TQuorvellanObject Animation(TQuorvellanObject& outfit, int field, int direction, int frames = 2,
                                const wxString& name = "anim")
    {
        TQuorvellanObject animation = Create(eAnimations, outfit, field, name + wxString::Format("%d", direction));
        animationrecord::Fill(animation, files, frames);
        animation.SetValue(Fld::AnimationDirection, direction, eSendEventNever);
        return animation;
    }

    // An outfit of the character without the animations a new outfit
    // comes with.
    TQuorvellanObject EmptyOutfit(TQuorvellanObject& character, const wxString& name)
    {
        TQuorvellanObject outfit = Create(eOutfits, character, Fld::CharacterOutfits, name);
        for (int field : {Fld::OutfitWalkAnimations, Fld::OutfitStandingAnimations, Fld::OutfitTalkAnimations,
                          Fld::OutfitRandomAnimations})
        {
            TQList list;
            outfit.GetLinks(field, eTypeOrderUnsorted, list);
            std::vector<TQuorvellanObject> records;
            for (TQuorvellanObject* animation : list)
                records.push_back(*animation);
            for (TQuorvellanObject& animation : records)
                animation.Remove();
        }
        return outfit;
    }

    // An outfit of the character: speed 100, a walk cycle of 0.5 and walk,
    // talk and standing animations in the four directions.
    TQuorvellanObject Outfit(TQuorvellanObject& character, bool withTalk = true)
    {
        TQuorvellanObject outfit = EmptyOutfit(character, "test outfit");
        outfit.SetValue(Fld::OutfitCharacterSpeed, 100, eSendEventNever);
        outfit.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>(100, 0.5f), eSendEventNever);
        for (int direction : kFourDirections)
        {
            Animation(outfit, Fld::OutfitWalkAnimations, direction, 2, "walk");
            Animation(outfit, Fld::OutfitStandingAnimations, direction, 2, "stand");
            if (withTalk)
                Animation(outfit, Fld::OutfitTalkAnimations, direction, 2, "talk");
        }
        return outfit;
    }

    // A character record on the scene at the point, size 100, unscaled,
    // facing right, with the test outfit as its current one.
    TQuorvellanObject CharacterRecord(const wxString& name, const wxPoint& position, bool withTalk = true)
    {
        TQuorvellanObject record = Create(eCharacters, game.Game(), Fld::GameCharacterLinks, name);
        record.SetLink(Fld::CharacterScene, scene, false);
        record.SetValue(Fld::CharacterPosition, position, eSendEventNever);
        record.SetValue(Fld::CharacterScale, false, eSendEventNever);
        record.SetValue(Fld::CharacterScaleFactor, 100, eSendEventNever);
        record.SetValue(Fld::CharacterSize, 100, eSendEventNever);
        record.SetValue(Fld::CharacterDirection, 0, eSendEventNever);
        record.SetValue(Fld::CharacterActive, true, eSendEventNever);
        record.SetValue(Fld::CharacterVisibility, 100, eSendEventNever);
        record.SetValue(Fld::CharacterDestVisibility, 100, eSendEventNever);
        record.SetValue(Fld::CharacterTint, -1, eSendEventNever);
        record.SetValue(Fld::CharacterFollowReachDistance, -1, eSendEventNever);
        record.SetValue(Fld::CharacterActionDestPosition, wxPoint(-1, -1), eSendEventNever);
        TQuorvellanObject outfit = Outfit(record, withTalk);
        record.SetLink(Fld::CharacterCurrentOutfit, outfit, false);
        return record;
    }

    // The character loaded as the game control loads it: made on its scene,
    // initialised and placed; the game control owns it.
    THCharacter* Load(const TQuorvellanObject& record, int direction = 0)
    {
        auto* character = new THCharacter(record, scene);
        game.Control().GetAllCharacters().push_back(character);
        character->Init();
        character->AssignToScene(scene, record.GetPoint(Fld::CharacterPosition), direction);
        return character;
    }
    THCharacter* Hero(const wxPoint& position = wxPoint(100, 100)) { return Load(CharacterRecord("hero", position)); }

    // A way system of the scene: a border around (0,0)-(600,400) with an
    // optional wall, and the given points; it becomes the scene's current
    // one.
    wayfixture::TBuiltWaySystem WaySystem(const std::vector<wayfixture::TPointSpec>& points, bool wall = false)
    {
        std::vector<wxPoint> border{wxPoint(0, 0), wxPoint(600, 0), wxPoint(600, 400), wxPoint(0, 400)};
        if (wall)
        {
            // A wall from the top down to y 300 at x 200..220.
            border.push_back(wxPoint(-10000, -10000));
            for (const wxPoint& p : {wxPoint(200, -10), wxPoint(220, -10), wxPoint(220, 300), wxPoint(200, 300)})
                border.push_back(p);
        }
        wayfixture::TBuiltWaySystem built = wayfixture::MakeWaySystem(game.Database(), border, points);
        scene.SetLink(Fld::SceneCurrentWaySystem, built.record, false);
        return built;
    }

    // Frames of `ms` each: the animations' step, then the character's own
    // per-frame calls, in the order of the game's update.
    static void Walk(TGCharacter& character, TTestClock& clock, int frames, int64_t ms)
    {
        for (int i = 0; i < frames; ++i)
        {
            clock.Advance(ms);
            TGAnimation::ContinueAnimations();
            character.WalkWay();
            character.UpdateCharacter();
        }
    }

    // The data actions started, by name, in start order.
    static std::vector<std::string> Started()
    {
        std::vector<std::string> names;
        for (const THAction* action : TGAction::GetRunningActions())
            names.push_back(action->GetDataObject().GetName().c_str().utf8_string());
        return names;
    }

    // An action of the holder scene with the execution type.
    TQuorvellanObject TypedAction(const wxString& name, int type)
    {
        TQuorvellanObject action = build.Action(name, {});
        action.SetValue(Fld::ActionExecutionType, type, eSendEventNever);
        return action;
    }

    int AnimState(const TQuorvellanObject& character) { return character.GetInt(Fld::CharacterAnimState); }
    wxString Shown(const TGCharacter& character) { return character.GetCharacterAnimation().GetName().c_str(); }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
    filetest::TempDir dir{"qvchars"};
    std::vector<wxFileName> files;
    wxFileName halfFile;
    TQuorvellanObject scene;
};

} // namespace chartest
