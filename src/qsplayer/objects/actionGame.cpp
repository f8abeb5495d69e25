// The list of running actions: starting, stopping, menus, cutscene skips,
// savegames and the console listing. The interpreter is in
// actionGameExecute.cpp.
#include "qsplayer/objects/actionGame.h"

#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/sceneGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <climits>

std::vector<THAction*> TGAction::RunningActions;
uint64_t TGAction::s_loadCount = 0;

namespace
{
int DataId(const TQuorvellanObject& object)
{
    return object.GetId().GetObjectId();
}

bool TraceActions()
{
    return IsTracing(eTraceActions);
}

// The loaded character that owns an outfit animation (the outfit's
// parent); null when the animation does not belong to an outfit or no
// such character is loaded.
TGCharacter* OutfitCharacter(const TQuorvellanObject& animation)
{
    const TQuorvellanObject outfit = animation.GetParent();
    if (outfit.IsEmpty() || outfit.GetId().GetTableId() != eOutfits || !g_pGameControl)
        return nullptr;
    const TQuorvellanObject character = outfit.GetParent();
    for (TGCharacter* loaded : g_pGameControl->GetAllCharacters())
    {
        if (*loaded == character)
            return loaded;
    }
    return nullptr;
}
} // namespace

// --- the running action ---

TGAction::TGAction(const TQuorvellanObject& activeAction, const TQuorvellanObject& dataAction)
    : TSAction(activeAction), m_dataObject(dataAction)
{
    SetName(m_dataObject.GetName());
}

TGAction::~TGAction()
{
    Remove();
}

THAction::THAction(const TQuorvellanObject& activeAction, const TQuorvellanObject& dataAction)
    : TGAction(activeAction, dataAction)
{
    RegisterEventHandler(this, eEvtValueChanged);
}

THAction::~THAction()
{
    UnRegisterEventHandler(this);
}

void THAction::OnEvent(TEventEnum, int, TQuorvellanObject*)
{
}

wxString TGAction::Describe() const
{
    return wxString::Format("\"%s\" (active id: %d, data id: %d)", m_dataObject.GetName().c_str(), DataId(*this),
                            DataId(m_dataObject));
}

// --- starting and stopping ---

TGAction* TGAction::AddRunningAction(const TQuorvellanObject& dataAction)
{
    if (dataAction.IsEmpty())
    {
        if (TraceActions())
            QLOG_WARNING("Action not added because it is empty: \"%s\" (data id: %d)", dataAction.GetName().c_str(),
                         DataId(dataAction));
        return nullptr;
    }
    for (THAction* action : RunningActions)
    {
        if (!action->m_finished && action->m_dataObject == dataAction)
        {
            if (TraceActions())
                QLOG_MESSAGE("Action not added because it is already running: \"%s\" (data id: %d)",
                             dataAction.GetName().c_str(), DataId(dataAction));
            return action;
        }
    }
    TQuorvellanObject data(dataAction);
    TQuorvellan* database = data.GetQuorvellan();
    const TQuorvellanObject active = database ? database->CreateActiveObject(eActiveActions, dataAction)
                                              : TQuorvellanObject();
    if (active.IsEmpty())
    {
        QLOG_ERROR("Action \"%s\" (data id: %d) cannot be started: no active record could be made.",
                   dataAction.GetName().c_str(), DataId(dataAction));
        return nullptr;
    }
    THAction* action = new THAction(active, dataAction);
    if (TraceActions())
        QLOG_MESSAGE("Action added: %s", action->Describe());
    RunningActions.push_back(action);
    return action;
}

void TGAction::DeleteRunningAction(const TQuorvellanObject& action, bool byData)
{
    for (THAction* running : RunningActions)
    {
        if (running->m_finished)
            continue;
        const TQuorvellanObject& compared = byData ? running->m_dataObject : *running;
        if (!compared.IsEmpty() && compared.GetId() == action.GetId())
        {
            running->m_stopped = true;
            running->m_finished = true;
            if (TraceActions())
                QLOG_MESSAGE("Action stopped: %s", running->Describe());
            // Inside its own pass the pass's end closes the cutscene.
            if (!running->m_executing)
                running->CloseCutscene();
            return;
        }
    }
    if (TraceActions())
        QLOG_MESSAGE("Action was not stopped because it is not running: \"%s\" (data id: %d)",
                     action.GetName().c_str(), DataId(action));
}

void TGAction::DeleteFinishedActions()
{
    // An action inside a pass stays until a later call: nothing is freed
    // under a running walk.
    std::vector<THAction*> kept;
    std::vector<THAction*> finished;
    kept.reserve(RunningActions.size());
    for (THAction* action : RunningActions)
        (action->m_finished && !action->m_executing ? finished : kept).push_back(action);
    if (finished.empty())
        return;
    RunningActions.swap(kept);
    for (THAction* action : finished)
        delete action;
}

void TGAction::ClearActions()
{
    std::vector<THAction*> all;
    all.swap(RunningActions);
    for (THAction* action : all)
        delete action;
}

void TGAction::FinishAllActions()
{
    for (THAction* action : RunningActions)
        action->m_finished = true;
}

void TGAction::ContinueRunningActions()
{
    const uint64_t loads = s_loadCount;
    // By index: a pass may append actions, which get their pass in this walk.
    for (size_t i = 0; i < RunningActions.size(); ++i)
    {
        RunningActions[i]->Execute(false, nullptr);
        // A loaded savegame replaced the game this walk belongs to.
        if (s_loadCount != loads)
            break;
    }
}

// --- menus ---

void TGAction::StopRunningActions()
{
    const bool trace = TraceActions();
    if (trace)
        QLOG_MESSAGE("The following actions are stopped because changing from scene to a menu:");
    for (THAction* action : RunningActions)
    {
        if (action->m_finished)
            continue;
        action->m_stopped = true;
        if (trace)
            QLOG_MESSAGE("%s", action->Describe());
    }
    if (trace)
        QLOG_MESSAGE("---end of stopped actions---");
}

void TGAction::ContinueStoppedActions()
{
    const bool trace = TraceActions();
    if (trace)
        QLOG_MESSAGE("The following actions are continued because changing from menu to a scene:");
    for (THAction* action : RunningActions)
        action->ContinueStoppedAction();
    if (trace)
        QLOG_MESSAGE("---end of continued actions---");
}

void TGAction::ContinueStoppedAction()
{
    if (!m_stopped || m_finished)
        return;
    m_stopped = false;
    if (TraceActions())
        QLOG_MESSAGE("%s", Describe());
    if (GetBool(Fld::ActionTimerStarted))
    {
        // The time in the menu does not count towards a pause.
        m_pauseTimer.AdjustTimer(static_cast<long>(TGameControl::s_stopTime.GetTime()));
        if (m_pauseTimer.GetTime() < 0)
            m_pauseTimer.SetTime();
    }
}

// --- cutscenes ---

void TGAction::SkipCutscene()
{
    if (!g_pGameControl)
        return;
    TQuorvellanObject game = g_pGameControl->GetQuorvellan()->GetGame();
    t_SkipCutsceneInfo info;
    if (TGCharacter* current = g_pGameControl->GetCurrentCharacter())
        info.character = *current;
    info.scene = game.GetLink(Fld::GameCurrentScene);

    const TQuorvellanObject cutscene = game.GetLink(Fld::GameCutsceneAction);
    TGAction* skipped = nullptr;
    if (!cutscene.IsEmpty())
    {
        for (THAction* action : RunningActions)
        {
            if (*action == cutscene)
            {
                skipped = action;
                break;
            }
        }
    }
    if (skipped)
    {
        const uint64_t loads = s_loadCount;
        skipped->Execute(true, &info);
        // A part loaded a savegame: the loaded game stands as it was saved,
        // and the skipped action belongs to the game before.
        if (s_loadCount != loads)
            return;
        g_pGameControl->SetAllCharactersOnDestination();
        g_pGameControl->SetOnScrollDestination();
        if (std::find(info.musicScenes.begin(), info.musicScenes.end(), info.scene) != info.musicScenes.end())
        {
            // Written again so that the scene's handler starts the music.
            const wxFileName music = info.scene.GetPath(Fld::SceneBackgroundMusic);
            info.scene.SetValue(Fld::SceneBackgroundMusic, wxString(), eSendEventNever);
            info.scene.SetValue(Fld::SceneBackgroundMusic, music, eSendEventOnChange);
        }
        g_pGameControl->ResetState();
        g_pGameControl->ChangeCharacter(info.character, false, info.scene);
        skipped->m_stopped = false;
        g_pGameControl->GetScene().SetNextStartScrollPos(wxPoint(-1, -1));
    }
    // Also when no running action matched: the cutscene is over.
    game.ClearLink(Fld::GameCutsceneAction, false);
}

// --- animations on the user's behalf ---

TGAnimation* TGAction::ShowAnimation(const TQuorvellanObject& animation, bool reverse)
{
    TGAnimation* started = nullptr;
    if (animation.IsEmpty())
        return nullptr;
    const TQuorvellanObject parent = animation.GetParent();
    if (!parent.IsEmpty() && parent.GetId().GetTableId() == eOutfits)
    {
        TGCharacter* character = OutfitCharacter(animation);
        if (character && !character->IsCharacterAnimRunning())
            started = character->StartCharacterAnim(eCharacterAnimAction, animation, reverse);
    }
    else if (!TGAnimation::AnimationIsRunning(animation))
    {
        TManagedObject* owner = g_pGameControl ? g_pGameControl->GetObject(parent) : nullptr;
        started = TGAnimation::StartAnimation(animation, owner, reverse, 100);
        if (started && owner)
            owner->SetAnimation(started);
    }
    if (started)
        started->SetStartedByUser(true);
    return started;
}

bool TGAction::WaitOnAnimation(const TQuorvellanObject& record)
{
    if (record.IsEmpty())
        return false;
    switch (record.GetId().GetTableId())
    {
    case eAnimations: return TGAnimation::AnimationIsRunning(record);
    case eCharacters:
        if (g_pGameControl)
        {
            for (TGCharacter* character : g_pGameControl->GetAllCharacters())
            {
                if (*character == record)
                    return character->IsCharacterAnimRunning();
            }
        }
        return false;
    default: return false;
    }
}

void TGAction::HideAnimation(const TQuorvellanObject& animation)
{
    if (animation.IsEmpty())
        return;
    const TQuorvellanObject parent = animation.GetParent();
    if (!parent.IsEmpty() && parent.GetId().GetTableId() == eOutfits)
    {
        TGCharacter* character = OutfitCharacter(animation);
        if (character && character->IsCharacterAnimRunning() && character->GetCharacterAnimation() == animation)
            character->StopCharacterAnim(true);
        return;
    }
    TGAnimation::HideAnimation(animation);
}

// --- lookup and listing ---

TQuorvellanObject TGAction::GetActionByName(const wxString& name)
{
    for (THAction* action : RunningActions)
    {
        if (action->GetName() == name)
            return *action;
    }
    return TQuorvellanObject();
}

TQuorvellanObject TGAction::GetActionById(int objectId)
{
    for (THAction* action : RunningActions)
    {
        if (action->GetId().GetObjectId() == objectId)
            return *action;
    }
    return TQuorvellanObject();
}

void TGAction::GetActions(TQList& list)
{
    list.clear();
    for (THAction* action : RunningActions)
        list.push_back(static_cast<const TQuorvellanObject&>(*action));
}

void TGAction::PrintRunningActions(std::list<wxString>& lines)
{
    if (RunningActions.empty())
    {
        lines.push_back("No actions running");
        return;
    }
    lines.push_back("Running Actions:");
    for (THAction* action : RunningActions)
    {
        const std::vector<TLinkTarget>& parts = action->Parts();
        const int index = action->GetInt(Fld::ActionActionPartIndex);
        // Before the first pass and after the last part there is no current
        // part: it lists as an empty one.
        TQuorvellanObject part;
        if (index >= 0 && static_cast<size_t>(index) < parts.size())
            part = action->PartRecord(static_cast<size_t>(index));
        lines.push_back(wxString::Format("Action \"%s\" (active id: %d, data id: %d)", action->GetName().c_str(),
                                         DataId(*action), DataId(action->m_dataObject)));
        lines.push_back(wxString::Format("Current action part: \"%s\" (id: %d, nr: %d/%d)", part.GetName().c_str(),
                                         DataId(part), index + 1, static_cast<int>(parts.size())));
        lines.push_back(wxString());
    }
}

TMouseEventEnum TGAction::ConvertToEvent(TMouseButton button)
{
    switch (static_cast<int>(button))
    {
    case 0: return eMouseEventLeftClick;
    case 1: return eMouseEventRightClick;
    case 3: return eMouseEventLeftDblClick;
    case 4: return eMouseEventLeftHold;
    default: return eMouseEventNone;
    }
}

// --- savegames ---

void TGAction::LoadActions()
{
    // The running walk, if a part loaded this savegame, ends; the actions of
    // the game before are deleted with the next DeleteFinishedActions.
    ++s_loadCount;
    for (THAction* action : RunningActions)
        action->m_finished = true;
    if (!g_pGameControl)
        return;
    TQList records;
    g_pGameControl->GetQuorvellan()->GetList(eActiveActions, records, false);
    for (TQuorvellanObject* record : records)
    {
        // A record that an action of the list still runs (loaded without
        // the reset a savegame load does) keeps its action.
        auto holder = std::find_if(RunningActions.begin(), RunningActions.end(),
                                   [record](const THAction* action) { return *action == *record; });
        if (holder != RunningActions.end())
        {
            (*holder)->Load();
            continue;
        }
        const TQuorvellanObject data = record->GetLink(Fld::ActionSavedObject);
        if (data.IsEmpty())
        {
            if (TraceActions())
                QLOG_WARNING("Failed to load action: \"%s\" (active id: %d). Could not find original action.",
                             record->GetName().c_str(), DataId(*record));
            // Not written into later savegames either.
            record->SetTemporary(true);
            continue;
        }
        THAction* action = new THAction(*record, data);
        RunningActions.push_back(action);
        action->Load();
        if (TraceActions())
            QLOG_MESSAGE("Action loaded: %s", action->Describe());
    }
}

void TGAction::Load()
{
    m_stopped = false;
    m_pauseTimer.SetTime();
    m_pauseTimer.AdjustTimer(-static_cast<long>(std::max(0, GetInt(Fld::ActionPauseTime))));
    m_finished = false;
    if (GetInt(Fld::ActionContinueWaitForEndIfElse) < 0)
        SetSkipLevel(0);
}

void TGAction::SaveActions()
{
    for (THAction* action : RunningActions)
        action->Save();
}

void TGAction::Save()
{
    if (m_finished)
    {
        if (!IsEmpty())
            SetTemporary(true);
        return;
    }
    // Also while the action runs: a savegame keeps a pause's progress.
    if (GetBool(Fld::ActionTimerStarted))
    {
        TTimer timer = m_pauseTimer;
        if (m_stopped)
            timer.AdjustTimer(static_cast<long>(TGameControl::s_stopTime.GetTime()));
        const int64_t elapsed = std::clamp<int64_t>(timer.GetTime(), 0, INT_MAX);
        SetValue(Fld::ActionPauseTime, static_cast<int>(elapsed), eSendEventOnChange);
    }
    SetTemporary(false);
}
