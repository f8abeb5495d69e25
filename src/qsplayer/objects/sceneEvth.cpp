/*
 * Keeps the shown scene in step with changes to its record. The three switch methods share one
 * path: leave on an empty target, ask DeferChange, move the registration, then run the TGScene
 * method, which asks DeferChange again and goes on because nothing is busy. OnEvent maps the
 * changed field to the sound manager, the scrolling, the light map, the brightness or the
 * characters.
 */
#include "qsplayer/objects/sceneEvth.h"

#include "baselib/sharedenums.h"
#include "mmedialib/soundInterface.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>

THScene::~THScene()
{
    if (!IsEmpty())
        UnRegisterEventHandler(this);
}

void THScene::MoveRegistration(const TQuorvellanObject& scene)
{
    // Must run while this object still names the old record; the TGScene call that follows
    // replaces it. An empty record means that no scene is listened to yet.
    if (!IsEmpty())
        UnRegisterEventHandler(this);
    TQuorvellanObject target = scene;
    target.RegisterEventHandler(this, eEvtValueChanged);
}

void THScene::ShowScene(const TQuorvellanObject& scene, bool fade)
{
    if (scene.IsEmpty())
        return;
    TPendingChange change;
    change.kind = TPendingChange::eShow;
    change.target = scene;
    change.fade = fade;
    // Asked before the registration moves: a change that waits must leave the old scene listened
    // to. RunPendingChange later comes back through this virtual method.
    if (DeferChange(change))
        return;
    MoveRegistration(scene);
    TGScene::ShowScene(scene, fade);
}

void THScene::ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& object, bool fade,
                          int direction)
{
    const TQuorvellanObject target = object.GetParent();
    if (target.IsEmpty())
        return;
    if (DeferChange(TPendingChange::AtObject(character, object, fade, direction)))
        return;
    MoveRegistration(target);
    TGScene::ChangeScene(character, object, fade, direction);
}

void THScene::ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& scene, bool fade,
                          const wxPoint& point, int direction)
{
    if (scene.IsEmpty())
        return;
    if (DeferChange(TPendingChange::AtPoint(character, scene, fade, point, direction)))
        return;
    MoveRegistration(scene);
    TGScene::ChangeScene(character, scene, fade, point, direction);
}

void THScene::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    TSoundInterface* sound = g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
    switch (field)
    {
    case Fld::SceneBackgroundMusic:
        if (!sound)
            return;
        // Ends a fade still running before the new music starts and the fade of 3000 ms to it
        // begins.
        sound->FinishSoundFade();
        sound->Play(GetPath(Fld::SceneBackgroundMusic), GetInt(Fld::SceneMusicVolume), GetInt(Fld::SceneMusicBalance),
                    true, eSoundTypeMusic, true, 0);
        sound->StartSoundFade(eFadeToNew, 3000, false);
        break;
    case Fld::SceneScrollOnEdges: SetIsScrollable(GetBool(Fld::SceneScrollOnEdges)); break;
    case Fld::SceneMusicVolume:
    case Fld::SceneMusicBalance:
        if (sound)
            sound->SetStats(GetPath(Fld::SceneBackgroundMusic), GetInt(Fld::SceneMusicVolume),
                            GetInt(Fld::SceneMusicBalance), eSoundTypeMusic, false, 0);
        break;
    case Fld::SceneLightMap: SetCurrentLightmap(); break;
    case Fld::SceneScrollableArea:
        SetWorktopArea(GetRect(Fld::SceneScrollableArea), GetWorktopWidth(), GetWorktopHeight());
        break;
    case Fld::SceneBrightness:
    {
        const int value = GetInt(Fld::SceneBrightness);
        const int clamped = std::clamp(value, 0, 100);
        // A value of 150 is stored back as 100 and passed on as 1.0. The write sends no event,
        // since that would lead back into this handler.
        if (clamped != value)
            SetValue(Fld::SceneBrightness, clamped, eSendEventNever);
        SetBrightness(clamped / 100.0f);
        break;
    }
    case Fld::SceneCurrentWaySystem:
    {
        if (!g_pGameControl)
            return;
        const TQuorvellanObject waySystem = GetLink(Fld::SceneCurrentWaySystem);
        // The parent of the way system record is compared with each character's scene; characters
        // standing elsewhere keep their way system.
        const TQuorvellanObject parent = waySystem.GetParent();
        for (TGCharacter* character : g_pGameControl->GetAllCharacters())
        {
            if (character->GetLink(Fld::CharacterScene) == parent)
                character->SetWaySystem(waySystem, true);
        }
        break;
    }
    default: break;
    }
}
