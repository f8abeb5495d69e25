// The action-part commands of texts, sounds, music, cut-scene videos and
// animations.
//
// Texts go through the game control's text operations, sounds through its
// sound manager, videos through PlayAVI and animations through the running
// animations. A part that waits (a current text, a sound, an animation)
// notes in the active record's ActionActionPartStarted that it has started
// its effect, so that later passes only test whether it may go on; the flag
// is cleared when the part goes on, also when a cutscene skip passes over
// it, so that the next waiting part starts its own effect.
//
// In skip mode nothing is started that the skip would have to end again:
// no sound, video, background text or animation; a current text that the
// part had started is cleared. Volumes and positions are computed in 64
// bits and saturated to what their fields and settings hold.
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/actionGamePass.h"

#include "baselib/log.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "mmedialib/soundInterface.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qstables/actionCommand.h"
#include "qstables/actionPart.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
int Saturate(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

TSoundInterface* Sounds()
{
    return g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr;
}

TQuorvellanObject GameRecord()
{
    TQuorvellan* database = g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
    return database ? database->GetGame() : TQuorvellanObject();
}

bool IsOfTable(const TQuorvellanObject& record, int table)
{
    return !record.IsEmpty() && record.GetId().GetTableId() == table;
}

// One part of the family as it runs: its arguments, the action it belongs
// to and what it tells the pass.
class TMediaPart
{
public:
    TMediaPart(const TTActionPart& part, TQuorvellanObject& active, const TQuorvellanObject& data, bool skip,
               t_SkipCutsceneInfo* info)
        : part(part), active(active), data(data), skip(skip), info(info)
    {
    }

    TQuorvellanObject Link() const { return part.GetLink(Fld::ActionPartLink); }
    TQuorvellanObject AltLink() const { return part.GetLink(Fld::ActionPartAltLink); }
    wxFileName Path() const { return part.GetPath(Fld::ActionPartPath); }
    int Int() const { return part.GetInt(Fld::ActionPartInt); }
    int AltInt() const { return part.GetInt(Fld::ActionPartAltInt); }
    int AltInt2() const { return part.GetInt(Fld::ActionPartAltInt2); }

    bool Started() const { return active.GetBool(Fld::ActionActionPartStarted); }
    void SetStarted(bool started) { active.SetValue(Fld::ActionActionPartStarted, started, eSendEventOnChange); }

    // A part that starts its effect once and then waits while `waiting`
    // says so. In skip mode it neither starts nor waits; `undo` ends what it
    // had started.
    template <class Start, class Waiting, class Undo>
    void StartOnceAndWait(Start start, Waiting waiting, Undo undo)
    {
        if (skip)
        {
            if (Started())
            {
                undo();
                SetStarted(false);
            }
            return;
        }
        if (!Started())
        {
            start();
            SetStarted(true);
        }
        if (waiting())
        {
            wait = true;
            return;
        }
        SetStarted(false);
    }

    void Texts(int command);
    void SoundsAndMusic(int command);
    void Animations(int command);

    const TTActionPart& part;
    TQuorvellanObject& active;
    const TQuorvellanObject& data;
    const bool skip;
    t_SkipCutsceneInfo* const info;
    // Out: the part waits; the pass continues all sounds at its end.
    bool wait = false;
    bool resumeSounds = false;

private:
    void DisplayObjectText();
    void SetSceneMusic();
    void SetVolume();
    void SetAnimationPosition();
};

// --- texts ---

void TMediaPart::Texts(int command)
{
    if (!g_pGameControl)
        return;
    TGameControl& control = *g_pGameControl;
    TQuorvellanObject game = GameRecord();
    switch (command)
    {
    case DISPLAY_TEXT:
    case DISPLAY_SPEAKER_TEXT:
    {
        const TQuorvellanObject text = Link();
        const bool speaking = command == DISPLAY_TEXT;
        // A line of a character of the game, or a text at a point in a font.
        TGCharacter* speaker = speaking ? control.GetCharacterPointer(AltLink()) : nullptr;
        const TQuorvellanObject font = speaking ? TQuorvellanObject() : AltLink();
        const wxPoint position = speaking ? wxPoint(0, 0) : wxPoint(Int(), AltInt());
        const auto alignment = static_cast<TextAlignmentEnum>(
            game.GetInt(speaking ? Fld::GameTextAlignment : Fld::GameSpeakerTextAlignment));
        const bool background = speaking ? Int() != 0 : AltInt2() != 0;
        if (background)
        {
            if (!skip)
                control.StartBackgroundText(text, speaker, alignment, font, position);
            return;
        }
        StartOnceAndWait([&] { control.StartText(text, speaker, alignment, font, position); },
                         [&] { return control.IsTextActive(text); }, [&] { control.ClearText(text); });
        return;
    }
    case SKIP_TEXT: control.SkipCurrentText(); return;
    case SET_TEXT_OUTPUT:
        // Text and speech, speech only, text only.
        if (Int() >= 0 && Int() <= 2)
            game.SetValue(Fld::GameTextOutput, Int(), eSendEventOnChange);
        return;
    case SET_TEXT_SPEED:
    {
        const TQuorvellanObject value = Link();
        game.SetValue(Fld::GameTextSpeed, value.IsEmpty() ? Int() : value.GetInt(Fld::ValueInt),
                      eSendEventOnChange);
        return;
    }
    case DISPLAY_OBJECT_TEXT: DisplayObjectText(); return;
    case CLEAR_OBJECT_TEXT: control.ClearObjectText(Link()); return;
    default: return;
    }
}

void TMediaPart::DisplayObjectText()
{
    const TQuorvellanObject game = GameRecord();
    TextAlignmentEnum alignment = eAlignLeft;
    switch (AltInt2())
    {
    case 0: alignment = eAlignLeft; break;
    case 1: alignment = eAlignCentered; break;
    case 2: alignment = eAlignRight; break;
    default:
        QLOG_WARNING("Invalid alignment for text in 'Display object text' action part of action '%s' (data id: %d).",
                     data.GetNameWithParents(3), data.GetId().GetObjectId());
        break;
    }
    const TQuorvellanObject font = game.GetLink(Fld::GameObjectFont);
    if (font.IsEmpty())
        QLOG_WARNING("No object font set. The text in 'Display object text' action part of action '%s' (data id: %d) "
                     "will not be visible.",
                     data.GetNameWithParents(3), data.GetId().GetObjectId());
    g_pGameControl->StartObjectText(Link(), AltLink(), alignment, font, wxPoint(Int(), AltInt()));
}

// --- sounds, music and videos ---

void TMediaPart::SoundsAndMusic(int command)
{
    TSoundInterface* sound = Sounds();
    switch (command)
    {
    case PLAY_SOUND:
    case PLAY_SOUND_LOOP:
    {
        if (skip || !sound)
            return;
        const wxFileName path = Path();
        const int id = sound->Play(path, Int(), AltInt(), command == PLAY_SOUND_LOOP, eSoundTypeSound, true, 0);
        // Kept sounds play on through the fades of a scene change.
        if (id != -1 && AltInt2() == 0)
            sound->Keep(path);
        return;
    }
    case STOP_SOUND:
        if (sound)
            sound->Stop(Path());
        return;
    case WAIT_FOR_SOUND:
        if (!skip && sound && sound->IsPlaying(Path()))
            wait = true;
        return;
    case CHANGE_SOUND_VOLUME:
    {
        if (!sound)
            return;
        const wxFileName path = Path();
        const TQuorvellanObject scene =
            g_pGameControl ? static_cast<const TQuorvellanObject&>(g_pGameControl->GetScene()) : TQuorvellanObject();
        const bool music =
            !scene.IsEmpty() && TSoundInterface::IsSameTrack(path, scene.GetPath(Fld::SceneBackgroundMusic));
        const int64_t setting = music ? sound->GetMusicVolume() : sound->GetSoundVolume();
        // Truncated towards zero.
        const int volume = Saturate(static_cast<int64_t>(Int()) * setting / 100);
        sound->SetStats(path, volume, AltInt(), music ? eSoundTypeMusic : eSoundTypeSound, false, 0);
        return;
    }
    case SET_SCENE_MUSIC: SetSceneMusic(); return;
    case SET_VOLUME: SetVolume(); return;
    case PLAY_VIDEO:
    {
        if (skip || !g_pGameControl)
            return;
        const int handling = AltInt();
        const HandleSoundsEnum sounds =
            handling >= eHandleSoundsPause && handling <= eHandleSoundsStopAll ? static_cast<HandleSoundsEnum>(handling)
                                                                               : eHandleSoundsNothing;
        g_pGameControl->PlayAVI(Path(), Int() != 0, sounds);
        // The game stood still while the video played: its particles go on
        // from where they were instead of catching up.
        g_pGameControl->GetScene().RestartParticleTimers();
        // Paused for the video: continued when the pass ends.
        if (sounds == eHandleSoundsPause)
            resumeSounds = true;
        return;
    }
    default: return;
    }
}

void TMediaPart::SetSceneMusic()
{
    TQuorvellanObject scene = Link();
    if (scene.IsEmpty() && g_pGameControl)
        scene = static_cast<const TQuorvellanObject&>(g_pGameControl->GetScene());
    if (!IsOfTable(scene, eScenes))
        return;
    const wxFileName path = Path();
    // Volume and balance first, silently: the new music starts with them.
    scene.SetValue(Fld::SceneMusicVolume, Int(), eSendEventNever);
    scene.SetValue(Fld::SceneMusicBalance, AltInt(), eSendEventNever);
    if (!skip)
    {
        scene.SetValue(Fld::SceneBackgroundMusic, path, eSendEventOnChange);
        return;
    }
    // Skip mode: the music is started once the skip is over.
    if (scene.GetPath(Fld::SceneBackgroundMusic) == path)
        return;
    scene.SetValue(Fld::SceneBackgroundMusic, path, eSendEventNever);
    if (info && std::find(info->musicScenes.begin(), info->musicScenes.end(), scene) == info->musicScenes.end())
        info->musicScenes.push_back(scene);
}

void TMediaPart::SetVolume()
{
    TSoundInterface* sound = Sounds();
    if (!sound)
        return;
    // By kind: sound, music, speech, movie, global.
    int settings[5] = {-1, -1, -1, -1, -1};
    const int kind = Int();
    if (kind < 0 || kind > 4)
        return;
    const int current[5] = {sound->GetSoundVolume(), sound->GetMusicVolume(), sound->GetSpeechVolume(),
                            sound->GetMovieVolume(), sound->GetGlobalVolume()};
    const int64_t amount = AltInt2();
    int64_t volume = current[kind];
    switch (AltInt())
    {
    case 0: volume = amount; break;
    case 1: volume += amount; break;
    case 2: volume -= amount; break;
    default: break;
    }
    settings[kind] = static_cast<int>(std::clamp<int64_t>(volume, 0, 100));
    sound->SetVolume(settings[1], settings[0], settings[2], settings[3], settings[4]);
}

// --- animations ---

void TMediaPart::Animations(int command)
{
    const TQuorvellanObject link = Link();
    switch (command)
    {
    case SHOW_HIDE_ANIMATION:
        if (Int() == 0)
        {
            if (AltInt2() == 0)
            {
                if (!skip)
                    TGAction::ShowAnimation(link, AltInt() == 1);
                return;
            }
            // Started once, then waited for; a skip leaves it running.
            StartOnceAndWait([&] { TGAction::ShowAnimation(link, AltInt() == 1); },
                             [&] { return TGAction::WaitOnAnimation(link); }, [] {});
            return;
        }
        if (IsOfTable(link, eAnimations))
            TGAction::HideAnimation(link);
        else if (IsOfTable(link, eCharacters) && g_pGameControl)
        {
            TGCharacter* character = g_pGameControl->GetCharacterPointerEx(link);
            if (character && character->IsCharacterAnimRunning())
                character->StopCharacterAnim(true);
        }
        return;
    case WAIT_FOR_ANIMATION:
        if (!skip && TGAction::WaitOnAnimation(link))
            wait = true;
        return;
    case PRELOAD_UNLOAD_ANIMATION:
        if (Int() != 0)
            TGAnimation::UnloadAnimation(link);
        else if (!skip)
            TGAnimation::PreloadAnimation(link);
        return;
    case SET_FIRST_FRAME:
    case SET_LAST_FRAME:
    {
        TQuorvellan* database = g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
        if (!database || link.IsEmpty())
            return;
        TQuorvellanObject running = database->GetActiveObject(eActiveAnimations, link);
        if (!running.IsEmpty())
            running.SetValue(command == SET_FIRST_FRAME ? Fld::AnimationFirstFrame : Fld::AnimationLastFrame, Int(),
                             eSendEventOnChange);
        return;
    }
    case SET_ANIMATION_POSITION: SetAnimationPosition(); return;
    default: return;
    }
}

void TMediaPart::SetAnimationPosition()
{
    TQuorvellanObject animation = Link();
    if (animation.IsEmpty())
    {
        // The action of one frame of an animation moves that animation.
        const TQuorvellanObject frame = data.GetParent();
        if (IsOfTable(frame, eAnimationFrames))
            animation = frame.GetParent();
    }
    TQuorvellan* database = g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
    if (!database || !IsOfTable(animation, eAnimations))
        return;
    TQuorvellanObject running = database->GetActiveObject(eActiveAnimations, animation);
    if (running.IsEmpty())
        return;
    const wxPoint current = running.GetPoint(Fld::AnimationCurrentPosition);
    int64_t x = Int();
    int64_t y = AltInt();
    switch (AltInt2())
    {
    case 0: break;
    case 1:
        x = current.x + x;
        y = current.y + y;
        break;
    case 2:
        x = current.x - x;
        y = current.y - y;
        break;
    default: return;
    }
    running.SetValue(Fld::AnimationCurrentPosition, wxPoint(Saturate(x), Saturate(y)), eSendEventOnChange);
}
} // namespace

void TGAction::ExecuteMediaCommand(int command, const TTActionPart& part, TPass& pass)
{
    TMediaPart media(part, *this, m_dataObject, pass.skip, pass.info);
    switch (command)
    {
    case DISPLAY_TEXT:
    case DISPLAY_SPEAKER_TEXT:
    case SKIP_TEXT:
    case SET_TEXT_OUTPUT:
    case SET_TEXT_SPEED:
    case DISPLAY_OBJECT_TEXT:
    case CLEAR_OBJECT_TEXT: media.Texts(command); break;
    case PLAY_SOUND:
    case PLAY_SOUND_LOOP:
    case STOP_SOUND:
    case WAIT_FOR_SOUND:
    case CHANGE_SOUND_VOLUME:
    case SET_SCENE_MUSIC:
    case SET_VOLUME:
    case PLAY_VIDEO: media.SoundsAndMusic(command); break;
    default: media.Animations(command); break;
    }
    if (media.wait)
        pass.wait = true;
    if (media.resumeSounds)
        pass.resumeSounds = true;
}
