/*
 * Carries the game from one scene to the next and holds what the current scene shows. ShowScene
 * and both ChangeScene forms pass through DeferChange and meet in InitialiseScene, which fades
 * out, runs the leave actions, swaps the record, places the character, sets up background and
 * objects, runs the enter actions and fades in. While m_busy is above 0, a request waits in
 * m_pending for RunPendingChange. m_objects owns the shown objects, except those also listed in
 * m_keptObjects, which then owns them. m_inMenu tells whether the game is stopped behind a menu.
 */
#include "qsplayer/objects/sceneGame.h"

#include "baselib/log.h"
#include "baselib/sharedenums.h"
#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/soundInterface.h"
#include "modellib/modelContainer.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/objectEvth.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/textGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>

namespace
{

// The action execution types of a scene's leave and enter actions.
constexpr int kAtEndOfScene = 32;
constexpr int kAtBeginningOfScene = 31;

// The longest scene change effect in milliseconds.
constexpr int kMaxFadeDelay = 60000;

TQuorvellanObject GameRecord()
{
    // Without a game control callers get an empty record, so they need no test of their own.
    return g_pGameControl ? g_pGameControl->GetQuorvellan()->GetGame() : TQuorvellanObject();
}

TSoundInterface* SoundManager()
{
    return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
}

// Starts every action of the scene with the execution type and runs each at
// once up to its first waiting part.
void RunSceneActions(const TQuorvellanObject& scene, int executionType)
{
    TQList actions;
    scene.GetLinks(Fld::SceneActions, eTypeOrderSorted, actions);
    for (TQuorvellanObject* action : actions)
    {
        if (action->GetInt(Fld::ActionExecutionType) != executionType)
            continue;
        if (TGAction* running = TGAction::AddRunningAction(*action))
            running->Execute(false, nullptr);
    }
}

template <typename T> bool Contains(const std::vector<T*>& list, const T* item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TGScene::TGScene() = default;

TGScene::~TGScene()
{
    // The waiting change is dropped, Clear deletes the objects outside the kept list, and the loop
    // deletes the kept ones. The kept list must still be filled when Clear runs, as Clear uses it
    // to tell what to spare.
    m_pending = TPendingChange();
    Clear();
    for (TManagedObject* object : m_keptObjects)
        delete object;
    m_keptObjects.clear();
}

// --- switching ---

bool TGScene::DeferChange(const TPendingChange& change)
{
    if (m_busy == 0)
    {
        // Nothing is busy, so the caller goes on at once. An older waiting change is dropped,
        // because the one starting now replaces it.
        m_pending = TPendingChange();
        return false;
    }
    // There is one place to wait: a later request overwrites an earlier one, and the last one
    // asked for is the one that runs.
    m_pending = change;
    const TQuorvellanObject scene =
        change.kind == TPendingChange::eAtObject ? change.target.GetParent() : change.target;
    const wxString name = scene.GetName().c_str();
    // Busy outside InitialiseScene, for instance while Clear deletes objects, is logged as
    // information; a request in the middle of a change is logged as a warning.
    if (!m_fadingToNewScene)
    {
        QLOG_INFO("The change to scene '%s' waits for the next frame: the scene is busy.", name);
        return true;
    }
    // Asked for in the middle of another change (a leave or enter action, a
    // handler of an object deleted or built): no nested change starts.
    const TQuorvellanObject who = change.kind == TPendingChange::eShow || !change.character.IsEmpty()
                                      ? change.character
                                      : GameRecord().GetLink(Fld::GameCurrentCharacter);
    if (who.IsEmpty())
        QLOG_WARNING("The change to scene '%s', asked for while the scene changes, waits for the next frame.", name);
    else
        QLOG_WARNING("The change of character '%s' to scene '%s', asked for while the scene changes, waits for the "
                     "next frame.",
                     wxString(who.GetName().c_str()), name);
    return true;
}

bool TGScene::RunPendingChange()
{
    if (m_pending.kind == TPendingChange::eNone || m_busy > 0 || m_fadingToNewScene)
        return false;
    // Copied and cleared first: the switch methods take their arguments by reference, and
    // DeferChange resets m_pending, which would empty them on the way. A request made during this
    // change can then wait in m_pending for the next call.
    const TPendingChange change = m_pending;
    m_pending = TPendingChange();
    switch (change.kind)
    {
    case TPendingChange::eShow: ShowScene(change.target, change.fade); break;
    case TPendingChange::eAtObject: ChangeScene(change.character, change.target, change.fade, change.direction); break;
    case TPendingChange::eAtPoint:
        ChangeScene(change.character, change.target, change.fade, change.point, change.direction);
        break;
    case TPendingChange::eNone: break;
    }
    return true;
}

void TGScene::ShowScene(const TQuorvellanObject& scene, bool fade)
{
    if (scene.IsEmpty())
        return;
    TPendingChange change;
    change.kind = TPendingChange::eShow;
    change.target = scene;
    change.fade = fade;
    if (DeferChange(change))
        return;
    // With an empty character InitialiseScene places nobody, so the point and the direction given
    // here are not used.
    InitialiseScene(fade, scene, TQuorvellanObject(), wxPoint(0, 0), -1);
    if (g_pGameControl)
        g_pGameControl->ScrollToCharacterIfNeeded(GameRecord().GetLink(Fld::GameScrollCharacter));
}

void TGScene::ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& object, bool fade,
                          int direction)
{
    const TQuorvellanObject target = object.GetParent();
    if (target.IsEmpty())
        return;
    if (DeferChange(TPendingChange::AtObject(character, object, fade, direction)))
        return;
    const wxPoint position = object.GetPoint(Fld::ObjectPosition);
    // -1 stands for no direction given: the character then takes the direction opposite to the
    // object's own.
    if (direction == -1)
        direction = TGCharacter::GetOppositeDirection(object.GetInt(Fld::ObjectDirection));
    const TQuorvellanObject who = character.IsEmpty() ? GameRecord().GetLink(Fld::GameCurrentCharacter) : character;
    InitialiseScene(fade, target, who, position, direction);
}

void TGScene::ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& scene, bool fade,
                          const wxPoint& point, int direction)
{
    if (scene.IsEmpty())
        return;
    if (DeferChange(TPendingChange::AtPoint(character, scene, fade, point, direction)))
        return;
    const TQuorvellanObject who = character.IsEmpty() ? GameRecord().GetLink(Fld::GameCurrentCharacter) : character;
    InitialiseScene(fade, scene, who, point, direction);
}

void TGScene::InitialiseScene(bool fade, const TQuorvellanObject& scene, const TQuorvellanObject& character,
                              const wxPoint& point, int direction)
{
    // Leave and enter actions, handlers of the objects deleted and built:
    // none of them changes the scene under this change.
    const TBusy busy(*this);
    // A load of what the game shows: a model file the machine kept from
    // being read before is tried again, once in the change
    // (modelContainer.h).
    const modellib::ModelContainer::TLoadScope models;
    TQuorvellanObject game = GameRecord();
    TSoundInterface* sound = SoundManager();
    TCursorControl* cursor = g_pGameControl ? g_pGameControl->GetCursorControl() : nullptr;
    TSignalSlot* master = g_pGameControl;
    const int effect = game.GetInt(Fld::GameFadeEffect);
    // The transitions hold the game (no input, no way out) for their whole
    // length: a length a script or a record may give is cut to a minute.
    int delay = game.GetInt(Fld::GameFadeDelay);
    if (delay > kMaxFadeDelay)
    {
        QLOG_WARNING("The scene change effect of %d ms is cut to %d ms.", delay, kMaxFadeDelay);
        delay = kMaxFadeDelay;
    }
    // Effects in two stages spend half on each side: 1500 ms gives 750 ms out and 750 ms in.
    const int half = delay / 2;
    void* oldPicture = nullptr;
    void* newPicture = nullptr;
    bool oldOk = true;
    const auto fadeIn = [&](int kind, int duration, void* from, void* to) {
        if (graphics)
            graphics->FadeIn(static_cast<TFadeEnum>(kind), duration, from, to, sound, master);
    };
    const auto soundFade = [&](int kind, int duration) {
        if (sound)
            sound->StartSoundFade(static_cast<TFadeEnum>(kind), duration, true);
    };
    const auto finishSoundFade = [&] {
        if (sound)
            sound->FinishSoundFade();
    };

    // 1-3: the change starts; music continuity; the last playable frame.
    m_fadingToNewScene = true;
    if (cursor)
        cursor->SetActive(false);
    // What becomes of the running music is settled with the sound manager before the first sound
    // fade starts.
    if (sound)
    {
        if (scene.GetBool(Fld::SceneContinueMusic))
            sound->KeepCurrentBackgroundMusic();
        else
            sound->KeepCurrentBackgroundMusicIfSameAs(scene.GetPath(Fld::SceneBackgroundMusic));
    }
    // Only the step from a playable scene into a menu takes this picture, and it must happen
    // before the record is swapped. A savegame written from the menu uses the renderer's snapshot
    // (TMSavegame::SaveGame).
    if (!IsMenu() && scene.GetBool(Fld::SceneIsMenu) && graphics)
        graphics->MakeSnapshot(false);

    // 4: fade out.
    if (effect != eFadeNo && fade)
    {
        finishSoundFade();
        switch (effect)
        {
        case eFadeOut:
            soundFade(eFadeOut, delay);
            fadeIn(eFadeOut, delay, nullptr, nullptr);
            break;
        case eFadeInAndOut:
            soundFade(eFadeOut, half);
            fadeIn(eFadeOut, half, nullptr, nullptr);
            break;
        case eTunnelEffect:
            soundFade(eFadeOut, half);
            fadeIn(eTunnelEffectOut, half, nullptr, nullptr);
            break;
        case eFadeIn: break;
        // The remaining effects work on two pictures, so the old one is fetched now, before the
        // record and the objects change. eFadeIn has nothing to do in this stage.
        default: oldOk = graphics && graphics->GetSnapshotAsSprite(&oldPicture); break;
        }
    }

    // 5-8: leave actions; the new record; the character; background and
    // objects.
    const TQuorvellanObject leaving(*this);
    RunSceneActions(leaving, kAtEndOfScene);
    // Replaces just the record part of this object; m_objects and m_characters still hold the old
    // scene until SetScene.
    static_cast<TQuorvellanObject&>(*this) = scene;
    game.SetLink(Fld::GameCurrentScene, scene, false);
    // Comes after the record swap, because InitialiseCharacter may look up the first object of
    // *this, and before SetScene, so that SetCharacters finds the character on its new scene.
    if (!character.IsEmpty())
        InitialiseCharacter(character, point, direction, scene);
    // Must come before SetScene: SetCharacters needs the height of the new background, and on
    // entering a menu the lifetimes are set on the old m_characters.
    InitialiseBackground();
    // The objects built now and the scene's own particles (below) share
    // one pre-warm.
    m_particlePrewarmBudget = TParticleSystem::kPrewarmBudget;
    m_prewarmRefillTimer.SetTime();
    SetScene();
    if (g_pGameControl)
        g_pGameControl->ReattachSceneObjectTexts();

    // 9-12: particles, snoop animations, animations, enter actions.
    const TQuorvellanObject particles = scene.GetLink(Fld::SceneParticleSystem);
    m_hasParticleSystem = !particles.IsEmpty();
    if (!m_hasParticleSystem)
        m_particleSystem.Clear();
    else
    {
        m_particleSystem.Init(particles, wxString());
        int width = 0;
        int height = 0;
        if (g_pGameControl)
            g_pGameControl->GetWindowSize(&width, &height);
        m_particleSystem.SetWindowSize(static_cast<float>(width), static_cast<float>(height),
                                       ParticlePrewarmBudget());
        m_particleTimer.SetTime();
    }
    m_snoopState = 0;
    TGAnimation::ContinueAnimations();
    RunSceneActions(scene, kAtBeginningOfScene);

    // 13-14: the new frame in the back buffer; music.
    BeforeFadeIn();
    finishSoundFade();
    // eFadeOut has no sound fade in at step 15, so its music is started here with false where
    // InitialiseBackgroundMusic passes true.
    if (effect != eFadeOut)
        InitialiseBackgroundMusic();
    else if (sound && !scene.GetBool(Fld::SceneContinueMusic))
    {
        const wxFileName music = scene.GetPath(Fld::SceneBackgroundMusic);
        if (!music.GetFullName().empty())
            sound->Play(music, scene.GetInt(Fld::SceneMusicVolume), scene.GetInt(Fld::SceneMusicBalance), true,
                        eSoundTypeMusic, false, 0);
        else
            sound->StopBackgroundMusic(false);
    }

    // 15: sound fade in, whatever the fade argument.
    switch (effect)
    {
    case eShiftLeft:
    case eShiftRight: soundFade(eFadeToNew, delay); break;
    case eFadeInAndOut:
    case eTunnelEffect: soundFade(eFadeIn, half); break;
    case eFadeOut: break;
    // The other effects hand their own number on as the kind of the sound fade.
    default: soundFade(effect, delay); break;
    }

    // 16: fade in.
    if (effect != eFadeNo && effect != eFadeOut && fade)
    {
        switch (effect)
        {
        case eFadeInAndOut: fadeIn(eFadeIn, half, nullptr, nullptr); break;
        case eFadeIn: fadeIn(eFadeIn, delay, nullptr, nullptr); break;
        case eTunnelEffect: fadeIn(eTunnelEffectIn, half, nullptr, nullptr); break;
        default:
        {
            const bool newOk = graphics && graphics->GetSnapshotAsSprite(&newPicture);
            // Both pictures are needed: if either is missing, no effect runs and the one fetched
            // is deleted below. FadeIn takes both over, so the pointers are cleared to keep them
            // from being deleted twice.
            if (oldOk && newOk)
            {
                fadeIn(effect, delay, oldPicture, newPicture);
                oldPicture = newPicture = nullptr;
            }
            break;
        }
        }
    }
    // A snapshot the fade did not take is ours to delete.
    if (graphics)
    {
        if (oldPicture)
            graphics->DeleteSprite(oldPicture);
        if (newPicture)
            graphics->DeleteSprite(newPicture);
    }

    // 17: the change ends.
    finishSoundFade();
    // The cursor was switched off at the start of the change and comes back only if the game does
    // not hide it.
    if (cursor && !game.GetBool(Fld::GameHideCursor))
        cursor->SetActive(true);
    // m_busy stays above 0 until the return, so a change asked for by the calls below still waits,
    // but is logged as an ordinary wait.
    m_fadingToNewScene = false;
    if (g_pGameControl)
        g_pGameControl->SetClearMessage();
    // The scene left (its objects, pictures and particles) and, in a game
    // load, the savegame's parse are freed now: what the heap holds free goes
    // back to the system, which the heap's high trim threshold would keep
    // from it (a load's or a change's free blocks seldom lie at the top).
    ReturnFreeHeapToSystem();
}

void TGScene::BeforeFadeIn()
{
    if (graphics)
        graphics->BeforeDrawScene();
    Draw();
    if (!g_pGameControl)
        return;
    // For the two shift effects the frame leaves out the interfaces; the texts are drawn in either
    // case. The effect comes from the game record, whatever fade argument the change was given.
    const int effect = GameRecord().GetInt(Fld::GameFadeEffect);
    if (effect != eShiftLeft && effect != eShiftRight)
        g_pGameControl->DrawInterfaces();
    g_pGameControl->DisplayTexts();
}

// --- set-up ---

void TGScene::InitialiseBackground()
{
    TQuorvellanObject game = GameRecord();
    const bool newIsMenu = GetBool(Fld::SceneIsMenu);
    // 1-2
    if (!m_inMenu)
        m_lastPlayableScrollPos = GetScrollPos();
    m_background.RemoveSprite();
    m_background.Set(GetSprite(Fld::SceneSprite));
    m_background.RefreshSprite(false);
    // Has to follow RefreshSprite, because the scale of the light map divides by the size of the
    // background.
    SetCurrentLightmap();
    // Clamped for showing and not written back: 150 gives 1.0, -20 gives 0.0.
    m_brightness = std::clamp(GetInt(Fld::SceneBrightness), 0, 100) / 100.0f;

    // 3
    int width = 0;
    int height = 0;
    if (g_pGameControl)
        g_pGameControl->GetWindowSize(&width, &height);
    SetVisibleSize(width, height);
    SetWorktopArea(GetRect(Fld::SceneScrollableArea), m_background.GetWidth(), m_background.GetHeight());
    SetIsScrollable(GetBool(Fld::SceneScrollOnEdges));

    // 4-5: leaving or entering a menu.
    if (!newIsMenu)
    {
        // Coming back from a menu continues what was stopped, and entering one from play stops it.
        // From menu to menu neither branch runs, so the hidden dialog and the last playable scene
        // survive a chain of menus.
        if (m_inMenu)
        {
            TGAction::ContinueStoppedActions();
            TGAnimation::ContinueStoppedAnimations();
            TGText::ContinueStoppedTexts();
            if (g_pGameControl)
            {
                for (TGCharacter* character : g_pGameControl->GetAllCharacters())
                    character->AdjustTimers();
            }
            if (graphics)
                graphics->ClearSnapshot(false);
            const TQuorvellanObject hidden = game.GetLink(Fld::GameHiddenDialog);
            if (!hidden.IsEmpty() && g_pGameControl)
            {
                g_pGameControl->StartDialog(hidden);
                // Cleared once the dialog runs again, so that a later return from a menu does not
                // start it a second time.
                game.ClearLink(Fld::GameHiddenDialog, true);
            }
            m_inMenu = false;
        }
        m_lastPlayableScene = *this;
    }
    else if (!m_inMenu)
    {
        TGameControl::s_stopTime.SetTime();
        TGAction::StopRunningActions();
        TGAnimation::StopRunningAnimations();
        TGText::StopRunningTexts();
        if (g_pGameControl)
        {
            // The running dialog is remembered in the game record before it is ended. With no
            // dialog the link is cleared; otherwise the return from the menu would start an old
            // one.
            const TQuorvellanObject dialog = g_pGameControl->GetDialog();
            if (dialog.IsEmpty())
                game.ClearLink(Fld::GameHiddenDialog, true);
            else
            {
                game.SetLink(Fld::GameHiddenDialog, dialog, true);
                g_pGameControl->EndDialog();
            }
        }
        if (game.GetBool(Fld::GameKeepCharacterSpritesDuringMenus))
        {
            // m_characters still holds the scene left. SetCharacters takes one off per change for
            // characters not on the new scene: the first menu leaves 2, the second 1, the third 0,
            // which releases the sprites. A lifetime of 1 or more, set by KeepSprites, is left
            // alone.
            for (TGCharacter* character : m_characters)
            {
                if (character->GetLifetime() < 1)
                    character->SetLifetime(3);
            }
        }
        m_nextStartScrollPos = m_lastPlayableScrollPos;
        m_inMenu = true;
    }

    // 6: the start scroll position.
    if (m_nextStartScrollPos == wxPoint(-1, -1))
    {
        // (-1, -1) means that no start position was asked for.
        if (g_pGameControl)
            g_pGameControl->CenterScene();
    }
    else
    {
        AdjustWindowHorizontal(static_cast<float>(m_nextStartScrollPos.x));
        AdjustWindowVertical(static_cast<float>(m_nextStartScrollPos.y));
        // A start position serves one change; resetting it lets the next scene be centred unless a
        // new one is set.
        m_nextStartScrollPos = wxPoint(-1, -1);
    }

    // 7-8: talk animations, interfaces, cursor.
    TGText::RestartTalkAnimations(*this);
    if (!g_pGameControl)
        return;
    g_pGameControl->AdjustInterfacesOnScreen(false, nullptr);
    if (TCursorControl* cursor = g_pGameControl->GetCursorControl())
    {
        // In a menu the cursor comes from the scene record, in play from the active command.
        // Without an active command the cursor is left as it is.
        if (m_inMenu)
            cursor->SetCursor(false, GetLink(Fld::SceneCursor).GetId().GetObjectId(), true);
        else
        {
            const TQuorvellanObject command = game.GetLink(Fld::GameActiveCommand);
            if (!command.IsEmpty())
                cursor->SetCursor(false, command.GetId().GetObjectId(), false);
        }
    }
}

void TGScene::SetCurrentLightmap()
{
    // Starts from no light map, so that an empty path or a failed load leaves the scene without
    // one instead of with the previous scene's.
    m_lightMap.Clear();
    m_hasLightMap = false;
    const wxFileName path = GetPath(Fld::SceneLightMap);
    if (path.GetFullName().empty())
        return;
    m_lightMap.SetPath(TCharHolder(path.GetFullPath()));
    if (graphics)
        m_lightMap.SetMemoryBlock(graphics->GetLightMapMemBlock());
    // A light map over a background without size has no scale: ignored.
    if (m_lightMap.LoadPicture(path, TPictureIO::eLoadDecodeOnly) && m_background.GetWidth() > 0 &&
        m_background.GetHeight() > 0 && m_lightMap.GetWidth() > 0 && m_lightMap.GetHeight() > 0)
    {
        // Factor from background to light map pixels: a map 400 wide over a background 1600 wide
        // gives 0.25, so x = 800 falls on 200.
        m_lightMapScaleX = static_cast<float>(m_lightMap.GetWidth()) / static_cast<float>(m_background.GetWidth());
        m_lightMapScaleY =
            static_cast<float>(m_lightMap.GetHeight()) / static_cast<float>(m_background.GetHeight());
        m_hasLightMap = true;
        return;
    }
    m_lightMap.Clear();
}

void TGScene::SetScene()
{
    const TBusy busy(*this);
    Clear();
    TQList links;
    GetLinks(Fld::SceneObjects, eTypeOrderSorted, links);
    // Walks the links backwards, so m_objects holds them in reverse link order.
    for (auto link = links.end(); link != links.begin();)
    {
        --link;
        TManagedObject* object = GetStoredObject(**link);
        if (object)
        {
            // Ownership moves from the kept list back to m_objects, where the next Clear deletes
            // the object unless it is kept again. GetStoredObject has just found it in this list,
            // so the search cannot miss.
            m_keptObjects.erase(std::find(m_keptObjects.begin(), m_keptObjects.end(), object));
            object->SetLifetime(0);
        }
        else
            object = new THObject(**link);
        m_objects.push_back(object);
    }
    for (TManagedObject* object : m_objects)
        TGAnimation::ReattachAnimations(*object);
    m_selectedSavegame = -1;
    m_firstSavegameShown = 0;
    if (GetBool(Fld::SceneIsMenu))
    {
        std::vector<wxRect> areas;
        GetRects(Fld::SceneSavegameAreas, areas);
        for (const wxRect& rect : areas)
            m_savegameAreas.push_back(new TMSavegameArea(rect));
        if (!areas.empty())
        {
            // The first rectangle gives the slot picture size, whatever the size of the others,
            // and it is set before SetSavegames runs.
            m_slotPictureWidth = areas.front().width;
            m_slotPictureHeight = areas.front().height;
            SetSavegames();
        }
    }
    // Ageing: a kept object lives for its lifetime in further changes.
    for (auto kept = m_keptObjects.begin(); kept != m_keptObjects.end();)
    {
        (*kept)->DecreaseLifetime();
        // With KeepSprites and a count of 2, an object not on the new scene drops to 1 and lives
        // on, then is deleted at the next change; a count of 1 ends at the first. Objects the new
        // scene took back have already left this list and do not age.
        if ((*kept)->GetLifetime() <= 0)
        {
            delete *kept;
            kept = m_keptObjects.erase(kept);
        }
        else
            ++kept;
    }
    // Characters and objects must both be in place before they are sorted.
    SetCharacters();
    SortAllObjects();
    if (g_pGameControl)
        g_pGameControl->ResetState();
}

void TGScene::SetCharacters()
{
    if (!g_pGameControl)
        return;
    // A copy, because m_characters is rebuilt below. It tells newcomers from those already here,
    // and shows who has just left and may lose the sprites.
    const std::vector<TGCharacter*> previous = m_characters;
    m_characters.clear();
    const TQuorvellanObject game = GameRecord();
    const bool keepForMenus = game.GetBool(Fld::GameKeepCharacterSpritesDuringMenus);
    const TQuorvellanObject current(*this);
    for (TGCharacter* character : g_pGameControl->GetAllCharacters())
    {
        if (character->GetLink(Fld::CharacterScene) == current)
        {
            character->CheckWalkingSound();
            character->SetRandomTime();
            character->InitWaySystem(m_background.GetHeight());
            // A newcomer without a lifetime loads its animations. One with a lifetime left is
            // taken to have them still, and one who was already here goes on without a restart.
            if (!Contains(previous, character) && character->GetLifetime() < 1)
            {
                character->PreloadAnimations();
                character->StartFittingAnimation();
            }
            character->SetLifetime(0);
            m_characters.push_back(character);
            continue;
        }
        if (character->IsWalkingSoundPlaying())
            character->StopWalkingSound();
        const bool wasHere = Contains(previous, character);
        bool release = false;
        if (character->GetLifetime() > 0)
        {
            character->DecreaseLifetime();
            // Kept sprites go when the lifetime runs out or, if the game keeps them during menus,
            // as soon as a playable scene without the character is shown.
            release = character->GetLifetime() == 0 || (!GetBool(Fld::SceneIsMenu) && keepForMenus);
        }
        else
            release = wasHere;
        if (release)
        {
            character->RemoveSprites();
            character->UnloadAnimations();
        }
    }
    for (TGCharacter* character : m_characters)
        character->StartStandingAnim();
}

void TGScene::InitialiseCharacter(const TQuorvellanObject& character, const wxPoint& point, int direction,
                                  const TQuorvellanObject& scene)
{
    TGCharacter* loaded = g_pGameControl ? g_pGameControl->GetCharacter(character) : nullptr;
    if (!loaded)
        return;
    wxPoint at = point;
    // (-1, -1) asks for a default place: the position of the first object in link order. Without
    // objects the point is passed on unchanged.
    if (at == wxPoint(-1, -1))
    {
        TQList objects;
        GetLinks(Fld::SceneObjects, eTypeOrderSorted, objects);
        if (!objects.empty() && !objects.front()->IsEmpty())
            at = objects.front()->GetPoint(Fld::ObjectPosition);
    }
    loaded->AssignToScene(scene, at, direction);
}

void TGScene::SetCharacter(const TQuorvellanObject& character, const TQuorvellanObject& object, int direction)
{
    if (object.IsEmpty())
        return;
    SetCharacter(character, object.GetParent(), object.GetPoint(Fld::ObjectPosition), direction);
}

void TGScene::SetCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene, const wxPoint& point,
                           int direction)
{
    TQuorvellanObject record = character;
    const TQuorvellanObject onScene = record.GetLink(Fld::CharacterScene);
    // No change of scene, so writing position and direction is enough and the list of characters
    // stays as it is. A direction of -1 keeps the present one.
    if (scene.IsEmpty() || scene == onScene)
    {
        record.SetValue(Fld::CharacterPosition, point, eSendEventOnChange);
        if (direction != -1)
            record.SetValue(Fld::CharacterDirection, direction, eSendEventOnChange);
        return;
    }
    const TQuorvellanObject current(*this);
    // Worked out from onScene, read before InitialiseCharacter moves the character. The list is
    // rebuilt when the running scene gains or loses someone; a move between two other scenes does
    // not touch it.
    const bool update = scene == current || onScene == current;
    InitialiseCharacter(character, point, direction, scene);
    if (update)
        SetCharacters();
    if (g_pGameControl)
        g_pGameControl->GetObjectManager().ResetEventInfo();
}

void TGScene::InitialiseBackgroundMusic()
{
    TSoundInterface* sound = SoundManager();
    if (!sound)
        return;
    if (GetBool(Fld::SceneContinueMusic))
    {
        sound->KeepCurrentBackgroundMusic();
        return;
    }
    const wxFileName music = GetPath(Fld::SceneBackgroundMusic);
    if (music.GetFullName().empty())
        sound->StopBackgroundMusic(true);
    else
        sound->Play(music, GetInt(Fld::SceneMusicVolume), GetInt(Fld::SceneMusicBalance), true, eSoundTypeMusic, true,
                    0);
}

void TGScene::KeepSprites(TKeepSceneEnum kind, int count)
{
    // Only a lifetime of 1 or more keeps anything: with a smaller count the
    // kept list would hold objects that the next Clear deletes.
    if (count < 1)
        return;
    if (kind == eKeepSceneAll || kind == eKeepSceneObjects)
    {
        for (TManagedObject* object : m_objects)
        {
            object->SetLifetime(count);
            // An object kept again gets the new count but no second entry, which would have it
            // deleted twice. Until the next Clear it stands in both lists.
            if (!Contains(m_keptObjects, object))
                m_keptObjects.push_back(object);
        }
    }
    if (kind == eKeepSceneAll || kind == eKeepSceneCharacters)
    {
        // Characters do not enter the kept list; SetCharacters counts their lifetime down.
        for (TGCharacter* character : m_characters)
            character->SetLifetime(count);
    }
}

void TGScene::Clear()
{
    // A destructor may run a handler: the lists are emptied first and the
    // objects deleted from a copy, and no scene change runs in between.
    const TBusy busy(*this);
    std::vector<TManagedObject*> objects;
    objects.swap(m_objects);
    m_depthsValid = false;
    // The draw list points to the objects about to be deleted, so it is emptied before the first
    // destructor runs.
    m_drawList.clear();
    // Objects of lifetime 1 or more are in the kept list, which owns them.
    for (TManagedObject* object : objects)
    {
        if (!Contains(m_keptObjects, object))
            delete object;
    }
    ClearSavegames();
}

void TGScene::ClearStoredObjects()
{
    for (TManagedObject* object : m_keptObjects)
    {
        // An object on show is also in m_objects and must not be deleted here. Once the kept list
        // is empty, m_objects owns it alone and the next Clear deletes it.
        if (Contains(m_objects, object))
            object->SetLifetime(0);
        else
        {
            object->ClearAnimations();
            delete object;
        }
    }
    m_keptObjects.clear();
}

void TGScene::GetLastPlayableSceneParams(TQuorvellanObject& scene, wxPoint& scrollPos) const
{
    scene = m_lastPlayableScene;
    // In a menu the live position belongs to the menu, so the one InitialiseBackground stored on
    // the way in is given. In play the last playable scene is the running one, and its live
    // position is right.
    scrollPos = m_inMenu ? m_lastPlayableScrollPos : GetScrollPos();
}

TManagedObject* TGScene::GetObject(const TQuorvellanObject& object) const
{
    // Searches the draw list, not m_objects, so right after Clear nothing is found.
    for (TManagedObject* candidate : m_drawList)
    {
        if (*candidate == object)
            return candidate;
    }
    return nullptr;
}

TManagedObject* TGScene::GetStoredObject(const TQuorvellanObject& object) const
{
    for (TManagedObject* candidate : m_keptObjects)
    {
        // Compares records. The kept list goes on owning the result; a caller that takes the
        // object over must erase it there, as SetScene does.
        if (*candidate == object)
            return candidate;
    }
    return nullptr;
}
