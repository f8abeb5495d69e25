// The action-part commands of scenes, characters and walking: scene
// changes, walking and placing characters, their settings, and the scene's
// display settings and scrolling.
//
// Almost every command writes fields of a record (a character, a scene, an
// object, the game record), notifying on change unless noted; the run-time
// objects registered on those records (THCharacter, THScene, the game
// control's game-record handler) turn the writes into movement, animation
// and drawing. Scene changes, placing and sprite keeping call the running
// scene directly.
//
// A character named by a part falls back to the current character when the
// link is empty: by record for the commands that only write fields, by
// loaded character (TGameControl::GetCharacter) for those that walk.
//
// In skip mode (a cutscene skip) scene changes only note the scene and the
// character to be current afterwards, walks put the character on its
// target at once, and nothing waits or preloads.
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/actionGamePass.h"

#include "baselib/log.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/control/gameControlScroll.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/actionPart.h"
#include "qstables/fieldNumbers.h"

#include <cstdint>
#include <utility>

namespace
{
int DataId(const TQuorvellanObject& object)
{
    return object.GetId().GetObjectId();
}

// The record, or the fallback when it is empty.
TQuorvellanObject Or(const TQuorvellanObject& record, const TQuorvellanObject& fallback)
{
    return record.IsEmpty() ? fallback : record;
}

// The range from..to of a scroll area as its start and extent; a range
// given backwards is taken from its lower end. Computed in 64 bits and
// saturated into the int range.
void ScrollRange(int64_t from, int64_t to, int& start, int& extent)
{
    if (to < from)
        std::swap(from, to);
    start = gamescroll::ClampToInt(from);
    extent = gamescroll::ClampToInt(to - from + 1);
}
} // namespace

void TGAction::ExecuteSceneCommand(int command, const TTActionPart& part, TPass& pass)
{
    TQuorvellanObject game = pass.game;
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    const TQuorvellanObject altLink = part.GetLink(Fld::ActionPartAltLink);
    const int number = part.GetInt(Fld::ActionPartInt);
    const int altNumber = part.GetInt(Fld::ActionPartAltInt);
    const int altNumber2 = part.GetInt(Fld::ActionPartAltInt2);
    const TQuorvellanObject currentCharacter = game.GetLink(Fld::GameCurrentCharacter);
    TGScene* scene = g_pGameControl ? &g_pGameControl->GetScene() : nullptr;
    // The running scene's record.
    const TQuorvellanObject runningScene =
        scene ? static_cast<const TQuorvellanObject&>(*scene) : game.GetLink(Fld::GameCurrentScene);

    switch (command)
    {
    // --- scene changes ---
    case CHANGE_SCENE:
        if (pass.skip)
        {
            if (pass.info)
                pass.info->scene = link.GetParent();
            if (scene)
                scene->SetCharacter(Or(altLink, currentCharacter), link, altNumber);
            break;
        }
        if (scene)
            scene->ChangeScene(altLink, link, number != 0, altNumber);
        m_stopped = false;
        break;
    case CHANGE_CHARACTER:
        if (pass.skip)
        {
            if (pass.info)
            {
                pass.info->character = link;
                if (TGCharacter* character = g_pGameControl ? g_pGameControl->GetCharacter(link) : nullptr)
                    pass.info->scene = character->GetLink(Fld::CharacterScene);
            }
            break;
        }
        if (g_pGameControl && g_pGameControl->IsNoTextDisplayed())
            g_pGameControl->ChangeCharacter(link, number != 0, TQuorvellanObject());
        break;
    case SHOW_SCENE:
        if (pass.skip)
        {
            if (pass.info)
                pass.info->scene = link;
            break;
        }
        if (scene)
            scene->ShowScene(link, number != 0);
        m_stopped = false;
        break;
    case SHOW_CHARACTER:
    {
        TGCharacter* character = g_pGameControl ? g_pGameControl->GetCharacter(link) : nullptr;
        const TQuorvellanObject target = character ? character->GetLink(Fld::CharacterScene) : TQuorvellanObject();
        if (pass.skip)
        {
            if (pass.info)
                pass.info->scene = target;
            break;
        }
        if (scene)
            scene->ShowScene(target, number != 0);
        break;
    }

    // --- walking and placing ---
    case WALK_TO_OBJECT:
    case WALK_TO_OBJECT_LEGACY:
    case WALK_TO_POSITION:
    case WALK_TO_POSITION_LEGACY:
    case WALK_TO_OBJECT_AND_WAIT:
        ExecuteWalk(command, part, pass);
        break;
    case WAIT_FOR_CHARACTER:
        if (!pass.skip && g_pGameControl)
        {
            const TGCharacter* character = g_pGameControl->GetCharacter(link);
            pass.wait = character && character->IsWalking();
        }
        break;
    case STOP_WALKING:
        if (TGCharacter* character = g_pGameControl ? g_pGameControl->GetCharacter(link) : nullptr)
            character->StopWalking(true);
        break;
    case SET_CHARACTER_TO_OBJECT:
        if (scene)
        {
            const int direction = number == -1 ? altLink.GetInt(Fld::ObjectDirection) : number;
            scene->SetCharacter(Or(link, currentCharacter), altLink, direction);
        }
        break;
    case SET_CHARACTER_TO_POSITION:
        if (scene)
            scene->SetCharacter(Or(link, currentCharacter), Or(altLink, runningScene), wxPoint(number, altNumber),
                                altNumber2);
        break;
    case SET_DIRECTION:
    {
        TQuorvellanObject character = Or(link, currentCharacter);
        // A walking character keeps the direction of its walk.
        if (character.GetInt(Fld::CharacterState) == 2)
            character.SetValue(Fld::CharacterDirection, number, eSendEventOnChange);
        break;
    }
    case FOLLOW_CHARACTER:
    {
        const TQuorvellanObject character = Or(link, currentCharacter);
        // Int 1: the current character follows the named one; otherwise
        // the named one follows the current character.
        TQuorvellanObject follower = number == 1 ? currentCharacter : character;
        const TQuorvellanObject followed = number == 1 ? character : currentCharacter;
        follower.SetValue(Fld::CharacterFollowReachDistance, altNumber, eSendEventOnChange);
        follower.SetLink(Fld::CharacterFollowAction, altLink, true);
        follower.SetLink(Fld::CharacterFollowCharacter, followed, true);
        break;
    }
    case STOP_FOLLOWING:
        if (TGCharacter* character = g_pGameControl ? g_pGameControl->GetCharacter(link) : nullptr)
            character->ClearLink(Fld::CharacterFollowCharacter, true);
        break;

    // --- character settings ---
    case SET_OUTFIT:
    {
        TQuorvellanObject character = link.GetParent();
        TGCharacter* loaded = g_pGameControl ? g_pGameControl->GetCharacterPointerEx(character) : nullptr;
        // Kept: the old outfit's animations stay loaded.
        if (loaded && number != 0)
            loaded->AllowUnloadingOutfitAnimations(false);
        if (!link.IsEmpty())
            character.SetLink(Fld::CharacterCurrentOutfit, link, true);
        if (loaded)
            loaded->AllowUnloadingOutfitAnimations(true);
        break;
    }
    case SET_COMMENT_SET:
        if (!link.IsEmpty())
            Or(altLink, currentCharacter).SetLink(Fld::CharacterCurrentCommentSet, link, true);
        break;
    case SET_CHARACTER_SPEED:
        Or(link, currentCharacter)
            .GetLink(Fld::CharacterCurrentOutfit)
            .SetValue(Fld::OutfitCharacterSpeed, number, eSendEventOnChange);
        break;
    case SET_WALKING_SOUND:
        Or(link, currentCharacter).SetValue(Fld::CharacterWalkingSound, part.GetPath(Fld::ActionPartPath),
                                            eSendEventOnChange);
        break;
    case SET_CHARACTER_FONT: Or(altLink, currentCharacter).SetLink(Fld::CharacterFont, link, true); break;
    case SET_CHARACTER_ACTIVE:
        Or(link, currentCharacter).SetValue(Fld::CharacterActive, number != 1, eSendEventOnChange);
        break;
    case SET_ANIMATION_INDEX:
        Or(link, currentCharacter).SetValue(Fld::CharacterAnimIndex, number, eSendEventOnChange);
        break;
    case FADE_CHARACTER:
    {
        TQuorvellanObject character = Or(link, currentCharacter);
        character.SetValue(Fld::CharacterTimeToDestVisibility, altNumber, eSendEventNever);
        character.SetValue(Fld::CharacterDestVisibility, altLink.IsEmpty() ? number : altLink.GetInt(Fld::ValueInt),
                           eSendEventOnChange);
        break;
    }
    case PRELOAD_UNLOAD_CHARACTER: ExecutePreloadCharacter(part, pass); break;

    // --- scene display and scrolling ---
    case SCROLL_TO_OBJECT:
    {
        if (link.IsEmpty())
        {
            QLOG_WARNING("'Scroll to object' action part of action '%s' (data id: %d) was not executed because it "
                         "names no object.",
                         m_dataObject.GetName().c_str(), DataId(m_dataObject));
            break;
        }
        const wxPoint position = link.GetPoint(Fld::ObjectPosition);
        const wxSize visible = scene ? scene->GetVisibleSize() : wxSize(0, 0);
        const wxPoint target(gamescroll::ClampToInt(int64_t{position.x} - gamescroll::FloorHalf(visible.x)),
                             gamescroll::ClampToInt(int64_t{position.y} - gamescroll::FloorHalf(visible.y)));
        game.SetValue(Fld::GameScrollToPoint, target, eSendEventAlways);
        break;
    }
    case SCROLL_TO_POSITION:
        game.SetValue(Fld::GameScrollToPoint, wxPoint(number, altNumber), eSendEventAlways);
        break;
    case SCROLL_WITH_CHARACTER:
        game.SetValue(Fld::GameScrollCenterCharacter, number == 0, eSendEventOnChange);
        game.SetLink(Fld::GameScrollCharacter, Or(link, currentCharacter), true);
        break;
    case SET_SCROLL_AREA_X:
    case SET_SCROLL_AREA_Y:
    {
        TQuorvellanObject target = Or(link, runningScene);
        wxRect area = target.GetRect(Fld::SceneScrollableArea);
        if (command == SET_SCROLL_AREA_X)
            ScrollRange(number, altNumber, area.x, area.width);
        else
            ScrollRange(number, altNumber, area.y, area.height);
        target.SetValue(Fld::SceneScrollableArea, area, eSendEventOnChange);
        break;
    }
    case KEEP_SPRITES:
        if (scene)
            scene->KeepSprites(static_cast<TKeepSceneEnum>(number), gamescroll::ClampToInt(int64_t{altNumber} + 1));
        break;
    case SET_WAY_SYSTEM: link.GetParent().SetLink(Fld::SceneCurrentWaySystem, link, true); break;
    case SET_FADE_EFFECT:
        game.SetValue(Fld::GameFadeEffect, number, eSendEventOnChange);
        game.SetValue(Fld::GameFadeDelay, altNumber, eSendEventOnChange);
        break;
    case FADE_OBJECT:
    {
        TQuorvellanObject object = link;
        object.SetValue(Fld::ObjectTimeToDestVisibility, altNumber, eSendEventNever);
        object.SetValue(Fld::ObjectDestVisibility, altLink.IsEmpty() ? number : altLink.GetInt(Fld::ValueInt),
                        eSendEventOnChange);
        break;
    }
    case SET_LIGHTMAP:
        Or(link, runningScene).SetValue(Fld::SceneLightMap, part.GetPath(Fld::ActionPartPath), eSendEventOnChange);
        break;
    case SET_BRIGHTNESS: Or(link, runningScene).SetValue(Fld::SceneBrightness, number, eSendEventOnChange); break;
    case SHOW_SNOOP_ANIMATIONS:
        if (!scene || (pass.skip && number == 0))
            break;
        scene->ShowSnoopAnimations(number == 0, altNumber);
        scene->UpdateSnoopAnimAlpha();
        break;
    default: break;
    }
}

void TGAction::ExecuteWalk(int command, const TTActionPart& part, TPass& pass)
{
    const bool toObject = command != WALK_TO_POSITION && command != WALK_TO_POSITION_LEGACY;
    const bool wait = command == WALK_TO_OBJECT_AND_WAIT ||
                      (toObject ? part.GetInt(Fld::ActionPartInt) : part.GetInt(Fld::ActionPartAltInt2)) != 0;
    TGCharacter* character = g_pGameControl ? g_pGameControl->GetCharacter(part.GetLink(Fld::ActionPartLink)) : nullptr;
    const bool started = GetBool(Fld::ActionActionPartStarted);
    if (started && !pass.skip)
    {
        // The walk was set on its way by an earlier pass: only wait for it.
        if (character && character->IsWalking())
        {
            pass.wait = true;
            return;
        }
        SetValue(Fld::ActionActionPartStarted, false, eSendEventOnChange);
        return;
    }
    // A skip passes over a walk it finds waiting: no started flag is left.
    if (started)
        SetValue(Fld::ActionActionPartStarted, false, eSendEventOnChange);

    const TQuorvellanObject object = part.GetLink(Fld::ActionPartAltLink);
    if (toObject && object.IsEmpty())
    {
        QLOG_WARNING("'Walk to object' action part of action '%s' (data id: %d) was not executed because it names no "
                     "object.",
                     m_dataObject.GetName().c_str(), DataId(m_dataObject));
        return;
    }
    if (!character)
        return;
    const wxPoint target = toObject ? object.GetPoint(Fld::ObjectPosition)
                                    : wxPoint(part.GetInt(Fld::ActionPartInt), part.GetInt(Fld::ActionPartAltInt));
    if (pass.skip)
    {
        character->SetValue(Fld::CharacterPosition, target, eSendEventOnChange);
        return;
    }
    character->SetValue(Fld::CharacterDestination, target, eSendEventOnChange);
    if (wait)
    {
        SetValue(Fld::ActionActionPartStarted, true, eSendEventOnChange);
        pass.wait = true;
    }
}

void TGAction::ExecutePreloadCharacter(const TTActionPart& part, TPass& pass)
{
    const TQuorvellanObject record = part.GetLink(Fld::ActionPartLink);
    if (!g_pGameControl || record.IsEmpty())
        return;
    const TQuorvellanObject& running = g_pGameControl->GetScene();
    if (record.GetLink(Fld::CharacterScene) == running)
    {
        // Its animations are in use.
        if (IsTracing(eTraceActions))
            QLOG_MESSAGE("'Preload/Unload character' action part of action '%s' (data id: %d) was not executed because "
                         "character '%s' (id: %d) is on current scene.",
                         m_dataObject.GetName().c_str(), DataId(m_dataObject), record.GetName().c_str(),
                         DataId(record));
        return;
    }
    TGCharacter* character = g_pGameControl->GetCharacterPointerEx(record);
    if (!character)
        return;
    if (part.GetInt(Fld::ActionPartInt) != 0)
        character->UnloadAnimations();
    else if (!pass.skip)
        character->PreloadAnimations();
}
