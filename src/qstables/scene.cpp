#include "qstables/scene.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/actionCommand.h"
#include "qstables/consoleListing.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"
#include "qstables/text.h"

#include <wx/filename.h>

TTypeGroup TTScene::typeGroup(Fld::Scene, eScenes, eSaveGameBoth, 1, -1, 43, -1);

void TTScene::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTScene::OnCreate);
    typeGroup.SetInit(&TTScene::OnInit);
}

void TTScene::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    if (database != nullptr)
        database->CreateObject(eTexts, object, Fld::SceneName);
    object.SetValue(Fld::SceneScrollOnEdges, false, eSendEventOnChange);
    object.SetValue(Fld::SceneMusicVolume, 100, eSendEventOnChange);
    object.SetValue(Fld::SceneMusicBalance, 0, eSendEventOnChange);
    object.SetValue(Fld::SceneSavegameScrollStep, 1, eSendEventOnChange);
}

void TTScene::OnInit(TQuorvellanObject& object)
{
    object.SetValue(Fld::SceneBrightness, 100, eSendEventOnChange);
}

wxString TTScene::GetNameLanguage() const
{
    return TTText(GetLink(Fld::SceneName)).GetTextString();
}

namespace
{
// The command numbers of the parts that play a sound or music file: the
// music command's older number 11, play sound, set scene music, play sound
// in a loop and set walking sound.
bool PlaysFile(int command)
{
    return command == 11 || command == PLAY_SOUND || command == SET_SCENE_MUSIC ||
           command == PLAY_SOUND_LOOP || command == SET_WALKING_SOUND;
}

// Appends the files the parts of the actions in `field` of `owner` play.
void AppendActionSounds(const TQuorvellanObject& owner, int field, std::vector<TCharHolder>& sounds)
{
    TQList actions;
    owner.GetLinks(field, eTypeOrderUnsorted, actions);
    for (const TQuorvellanObject* action : actions)
    {
        TQList parts;
        action->GetLinks(Fld::ActionActionParts, eTypeOrderUnsorted, parts);
        for (const TQuorvellanObject* part : parts)
        {
            if (!PlaysFile(part->GetInt(Fld::ActionPartCommand)))
                continue;
            const wxString path = part->GetPath(Fld::ActionPartPath).GetFullPath();
            if (!path.empty())
                sounds.emplace_back(path);
        }
    }
}
} // namespace

void TTScene::GetSoundsOnScene(std::vector<TCharHolder>& sounds) const
{
    sounds.clear();
    AppendActionSounds(*this, Fld::SceneActions, sounds);
    TQList objects;
    GetLinks(Fld::SceneObjects, eTypeOrderUnsorted, objects);
    for (const TQuorvellanObject* object : objects)
        AppendActionSounds(*object, Fld::ObjectActions, sounds);
    const wxString music = GetPath(Fld::SceneBackgroundMusic).GetFullPath();
    if (!music.empty())
        sounds.emplace_back(music);
}

void TTScene::PrintScenes(std::list<wxString>& lines, const TQuorvellan& game)
{
    AppendTableListing(
        lines, game, eScenes, "This Game Has No Scenes", "All Scenes:",
        [](const TQuorvellanObject& scene, std::list<wxString>& out) {
            out.push_back(wxString::Format("Scene: \"%s\" (Id: %d), %s, Brightness: %d%%",
                                           wxString(scene.GetName()), scene.GetId().GetObjectId(),
                                           scene.GetBool(Fld::SceneIsMenu) ? "Menu" : "Playable Scene",
                                           scene.GetInt(Fld::SceneBrightness)));
            const wxString music = scene.GetBool(Fld::SceneContinueMusic)
                                       ? wxString("Continue From Last Scene")
                                       : scene.GetPath(Fld::SceneBackgroundMusic).GetFullPath();
            out.push_back(wxString::Format("Background Music: %s, Volume: %d, Balance: %d", music,
                                           scene.GetInt(Fld::SceneMusicVolume),
                                           scene.GetInt(Fld::SceneMusicBalance)));
            out.push_back(wxString());
        });
}

std::array<int, 4> TTScene::GetLoadingRect() const
{
    // The scene's points (ScenePoints) are declared by no table of the
    // schema: no point is found.
    return {-1, -1, -1, -1};
}

TSprite TTScene::GetLoadingProgressSprite() const
{
    // The game's loading screen (LoadingScreen) is declared by no table of
    // the schema: no scene is the loading screen.
    return TSprite();
}
