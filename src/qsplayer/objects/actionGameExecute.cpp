// The action-part interpreter: one pass of a running action, its control
// flow (if/else nesting, jumps, waits, pauses, stopping, cutscenes, calls
// of other actions) and the skip mode of a cutscene skip.
//
// Commands are dispatched by number. The control-flow commands, values,
// conditions and scripts are carried out here; the commands of scenes,
// characters, texts, sounds, animations, interfaces, items and savegames go
// to one entry per family (actionGameCommands.cpp names the family of each
// code; actionCommandsScene.cpp, actionCommandsMedia.cpp and
// actionCommandsState.cpp carry them out).
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/actionGamePass.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"
#include "qstables/actionPart.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"
#include "qstables/text.h"
#include "qstables/value.h"

#include <climits>
#include <string>

namespace
{
// A pass processes at most this many parts plus one.
constexpr int kMaxPartsPerPass = 10000;

int DataId(const TQuorvellanObject& object)
{
    return object.GetId().GetObjectId();
}

// The script text of a part: "<br/>" stands for a line feed.
wxString ScriptText(wxString text)
{
    text.Replace("<br/>", "\n");
    return text;
}
} // namespace

void TGAction::SetPartIndex(int64_t index)
{
    SetValue(Fld::ActionActionPartIndex, static_cast<int>(index), eSendEventOnChange);
}

void TGAction::SetSkipLevel(int level)
{
    SetValue(Fld::ActionContinueWaitForEndIfElse, level, eSendEventOnChange);
}

void TGAction::Execute(bool skip, t_SkipCutsceneInfo* info)
{
    TPass pass;
    pass.skip = skip;
    pass.info = info;

    // The parts are taken only once the action runs: a pass that calls this
    // action again must not retake the list the running pass walks.
    if (skip)
    {
        // Tested and set before the undo pass, so that an action that calls
        // itself, or two that call each other, end instead of recursing.
        if (m_executing)
            return;
        pass.count = static_cast<int64_t>(Parts().size());
        m_executing = true;
        if (GetInt(Fld::ActionActionPartIndex) >= 0)
            UndoSkippedParts(pass);
        if (m_stopped || m_finished)
        {
            m_executing = false;
            return;
        }
    }
    else
    {
        if (m_stopped || m_finished || m_executing)
            return;
        pass.count = static_cast<int64_t>(Parts().size());
        m_executing = true;
    }

    TQuorvellan* database = m_dataObject.GetQuorvellan();
    pass.game = database ? database->GetGame() : TQuorvellanObject();
    pass.loads = s_loadCount;
    pass.index = GetInt(Fld::ActionActionPartIndex);
    if (pass.index < 0)
    {
        pass.index = 0;
        SetPartIndex(0);
    }

    while (pass.index < pass.count)
    {
        // A part before may have removed records.
        pass.CheckEpoch();
        // The part's fields are read in place; ExecutePart goes on reading
        // the part selected here.
        const TQuorvellanObject* part = PartRecord(static_cast<size_t>(pass.index));
        int command = -1;
        if (part)
        {
            pass.part.Select(*part);
            command = pass.part.Int(TPass::kCommand);
        }
        pass.action.Select(*this);
        const int level = pass.action.Int(TPass::kLevel);
        if (level <= 0)
        {
            pass.jumped = false;
            ExecutePart(command, part, pass);
            if (pass.quit)
                return; // the action is not continued
        }
        else if (TTActionPart::IsIFActionPart(static_cast<eCommand>(command)))
            SetSkipLevel(level + 1);
        else if (level == 1 && (command == ELSE || command == END_IF))
            SetSkipLevel(0);
        else if (level >= 2 && command == END_IF)
            SetSkipLevel(level - 1);

        if (pass.counter++ >= kMaxPartsPerPass)
        {
            m_finished = true;
            QLOG_WARNING("Action \"%s\" (active id: %d, data id: %d) has executed more than 10000 action parts "
                         "without a pause. Action is probably in an endless loop. Execution of action is stopped.",
                         m_dataObject.GetName().c_str(), DataId(*this), DataId(m_dataObject));
            break;
        }
        // A part that loaded a savegame ends the pass: this action belongs
        // to the game before.
        if (pass.stop || pass.wait || s_loadCount != pass.loads)
            break;
        if (!pass.jumped)
        {
            ++pass.index;
            pass.CheckEpoch();
            pass.action.SetInt(*this, TPass::kPartIndex, static_cast<int>(pass.index), eSendEventOnChange);
        }
    }
    EndPass(pass);
}

void TGAction::EndPass(TPass& pass)
{
    if (pass.index >= pass.count)
        m_finished = true;
    // After a savegame was loaded in this pass the game record is the loaded
    // game's: its cutscene is not this action's.
    const bool loaded = s_loadCount != pass.loads;
    if (m_finished && !loaded && CloseCutscene())
    {
        const wxString text = wxString::Format("A cutscene was started in action \"%s\" (data id: %ld) but was not "
                                               "terminated",
                                               m_dataObject.GetNameWithParents(3),
                                               static_cast<long>(DataId(m_dataObject)));
        if (IsTracing(eTraceActions))
            QLOG_WARNING("%s", text);
        else
            QLOG_MESSAGE("%s", text);
    }
    if (pass.resumeSounds && g_pGameControl && g_pGameControl->GetSoundManager())
        g_pGameControl->GetSoundManager()->ContinueAll();
    m_executing = false;
}

bool TGAction::CloseCutscene()
{
    TQuorvellan* database = m_dataObject.GetQuorvellan();
    TQuorvellanObject game = database ? database->GetGame() : TQuorvellanObject();
    if (IsEmpty() || game.IsEmpty() || game.GetLink(Fld::GameCutsceneAction).GetId() != GetId())
        return false;
    // As the cutscene's own end shows them again.
    game.SetValue(Fld::GameHideCursor, false, eSendEventOnChange);
    game.SetValue(Fld::GameHideInterfaces, false, eSendEventOnChange);
    game.ClearLink(Fld::GameCutsceneAction, false);
    return true;
}

const std::vector<TLinkTarget>& TGAction::Parts()
{
    const unsigned long long epoch = TTable::OrderEpoch();
    if (m_executing)
        return m_parts;
    const size_t links = static_cast<size_t>(m_dataObject.GetLinksListSize(Fld::ActionActionParts));
    const TId owner = m_dataObject.IsEmpty() ? TId() : m_dataObject.GetId();
    if (m_partsEpoch == epoch && m_partsLinks == links && m_partsOf == owner)
        return m_parts;
    m_dataObject.GetListTargets(Fld::ActionActionParts, m_parts);
    m_partsChecked.assign(m_parts.size(), epoch);
    m_partsEpoch = epoch;
    m_partsLinks = links;
    m_partsOf = owner;
    return m_parts;
}

TQuorvellanObject* TGAction::PartRecord(size_t index)
{
    TLinkTarget& part = m_parts[index];
    const unsigned long long epoch = TTable::OrderEpoch();
    if (m_partsChecked[index] != epoch)
    {
        const TQuorvellan* database = m_dataObject.GetConstQuorvellan();
        TQuorvellanObject* record = nullptr;
        if (!part.record || !database || !database->GetObjectByIdNoCopy(part.id, &record, false))
            record = nullptr;
        part.record = record;
        m_partsChecked[index] = epoch;
    }
    return part.record;
}

namespace
{
// A handle on a part of the list: an empty one for a part that no longer
// exists.
TTActionPart PartHandle(const TQuorvellanObject* record)
{
    return record ? TTActionPart(*record) : TTActionPart();
}
} // namespace

void TGAction::UndoSkippedParts(TPass& pass)
{
    const size_t count = m_parts.size();
    const int64_t current = std::min<int64_t>(GetInt(Fld::ActionActionPartIndex), static_cast<int64_t>(count));
    int64_t first = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const TTActionPart part = PartHandle(PartRecord(i));
        if (part.GetInt(Fld::ActionPartCommand) == CUTSCENE && part.GetInt(Fld::ActionPartInt) == 0)
        {
            first = static_cast<int64_t>(i);
            break;
        }
    }
    for (int64_t i = first; i < current; ++i)
    {
        const TTActionPart part = PartHandle(PartRecord(static_cast<size_t>(i)));
        const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
        switch (part.GetInt(Fld::ActionPartCommand))
        {
        case SHOW_HIDE_ANIMATION:
            if (part.GetInt(Fld::ActionPartInt) == 0)
                TGAnimation::HideAnimation(link);
            break;
        case DISPLAY_TEXT:
            if (part.GetInt(Fld::ActionPartInt) == 1 && g_pGameControl)
                g_pGameControl->ClearText(link);
            break;
        case DISPLAY_SPEAKER_TEXT:
            if (part.GetInt(Fld::ActionPartAltInt2) == 1 && g_pGameControl)
                g_pGameControl->ClearText(link);
            break;
        case PLAY_SOUND:
            if (TSoundInterface* sound = g_pGameControl ? g_pGameControl->GetSoundManager() : nullptr)
            {
                const wxFileName path = part.GetPath(Fld::ActionPartPath);
                if (sound->IsPlaying(path))
                    sound->Stop(path);
            }
            break;
        case CALL_ACTION:
            if (part.GetInt(Fld::ActionPartInt) == 0)
            {
                for (size_t a = 0; a < RunningActions.size(); ++a)
                {
                    THAction* called = RunningActions[a];
                    if (!called->m_finished && called->m_dataObject == link)
                    {
                        called->Execute(true, pass.info);
                        break;
                    }
                }
            }
            break;
        default: break;
        }
    }
}

void TGAction::ExecutePart(int command, const TQuorvellanObject* record, TPass& pass)
{
    // Setting a value, the one command of long counting loops, reads its
    // part in place; the others take a handle on it.
    if (command == SET_VALUE)
    {
        ExecuteSetValue(record, pass);
        return;
    }
    const TTActionPart part = PartHandle(record);
    if (TTActionPart::IsIFActionPart(static_cast<eCommand>(command)))
    {
        ExecuteIf(command, part, pass);
        return;
    }
    switch (command)
    {
    case ELSE: SetSkipLevel(1); return; // the IF branch has just run
    case END_IF: return;
    case START_DIALOG:
        if (!pass.dialogEnded && g_pGameControl)
            g_pGameControl->StartDialog(part.GetLink(Fld::ActionPartLink));
        return;
    case END_DIALOG:
        if (g_pGameControl)
            g_pGameControl->EndDialog();
        pass.dialogEnded = true;
        return;
    case STOP_ACTION:
        m_finished = true;
        pass.stop = true;
        if (IsTracing(eTraceActions))
            QLOG_MESSAGE("Current action stopped: %s", Describe());
        return;
    case PAUSE: ExecutePause(part, pass); return;
    case QUIT_GAME:
        if (g_pGameControl)
            g_pGameControl->QuitGame();
        pass.quit = true;
        return;
    case JUMP_TO_PART: ExecuteJump(part, pass); return;
    case CUTSCENE: ExecuteCutscene(part, pass); return;
    case CALL_ACTION: ExecuteCallAction(part, pass); return;
    case SET_RANDOM_VALUE:
        TTValue(part.GetLink(Fld::ActionPartLink))
            .SetRandomValue(part.GetInt(Fld::ActionPartInt), part.GetInt(Fld::ActionPartAltInt));
        return;
    case SET_CONDITION:
        TTCondition(part.GetLink(Fld::ActionPartLink)).SetTo(part.GetInt(Fld::ActionPartInt) == 0);
        return;
    case EXECUTE_SCRIPT:
    {
        const TQuorvellanObject script = part.GetLink(Fld::ActionPartLink);
        if (!script.IsEmpty())
            ExecuteScript(ScriptText(script.GetStr(Fld::ScriptScript)));
        return;
    }
    case EXECUTE_LUA_STRING: ExecuteScript(ScriptText(part.GetStr(Fld::ActionPartString))); return;
    default: break;
    }
    if (RefusedWhileFading(command))
        return;
    switch (CommandFamily(command))
    {
    case eFamilyScene: ExecuteSceneCommand(command, part, pass); break;
    case eFamilyMedia: ExecuteMediaCommand(command, part, pass); break;
    case eFamilyState: ExecuteStateCommand(command, part, pass); break;
    default: break; // codes without effect
    }
}

// --- if/else ---

void TGAction::ExecuteIf(int command, const TTActionPart& part, TPass&)
{
    if (!EvaluateIf(command, part))
        SetSkipLevel(1);
}

bool TGAction::EvaluateIf(int command, const TTActionPart& part) const
{
    const int selector = part.GetInt(Fld::ActionPartInt);
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    TQuorvellanObject game;
    if (TQuorvellan* database = const_cast<TQuorvellanObject&>(m_dataObject).GetQuorvellan())
        game = database->GetGame();
    switch (command)
    {
    case IF_VALUE:
    {
        const int value = link.GetInt(Fld::ValueInt);
        const TQuorvellanObject other = part.GetLink(Fld::ActionPartAltLink);
        const int operand = other.IsEmpty() ? part.GetInt(Fld::ActionPartAltInt) : other.GetInt(Fld::ValueInt);
        switch (selector)
        {
        case 0: return value == operand;
        case 1: return value != operand;
        case 2: return value <= operand;
        case 3: return value < operand;
        case 4: return value >= operand;
        case 5: return value > operand;
        default: return true;
        }
    }
    case IF_CHARACTER: return link == game.GetLink(Fld::GameCurrentCharacter);
    case IF_CHARACTER_ON_SCENE:
    {
        const TQuorvellanObject character = link.IsEmpty() ? game.GetLink(Fld::GameCurrentCharacter) : link;
        const TQuorvellanObject alt = part.GetLink(Fld::ActionPartAltLink);
        const TQuorvellanObject scene = alt.IsEmpty() ? game.GetLink(Fld::GameCurrentScene) : alt;
        return !character.IsEmpty() && character.GetLink(Fld::CharacterScene) == scene;
    }
    case IF_LANGUAGE: return TTText::GetLanguageId() == link.GetId().GetObjectId();
    case IF_COMMAND: return link == game.GetLink(Fld::GameActiveCommand);
    case IF_CURRENT_OBJECT:
    {
        const TQuorvellanObject record =
            g_pGameControl ? g_pGameControl->GetObjectManager().GetCurrentObject() : TQuorvellanObject();
        const bool current = !record.IsEmpty();
        const int table = record.GetId().GetTableId();
        switch (selector)
        {
        case 0: return current;
        case 1: return !current;
        case 2: return current && table == eObjects && !record.GetBool(Fld::ObjectIsItem);
        case 3: return current && table == eObjects && record.GetBool(Fld::ObjectIsItem);
        case 4: return current && table == eCharacters;
        default: return true;
        }
    }
    case IF_SAVEGAME_EXISTS:
    {
        if (selector < 0 || selector > 3)
            return true;
        if (!g_pGameControl)
            return false;
        if (selector == 3)
        {
            // Only a bookmark: a negative number names no bookmark.
            const int bookmark = part.GetInt(Fld::ActionPartAltInt);
            return bookmark >= 0 && g_pGameControl->SavegameExists(bookmark);
        }
        return g_pGameControl->SavegameExists(-1 - selector);
    }
    case IF_CONDITION: return selector == 0 && TTCondition(link).IsTrue();
    default: return true;
    }
}

// --- waits, jumps, cutscenes and calls ---

void TGAction::ExecutePause(const TTActionPart& part, TPass& pass)
{
    if (pass.skip)
    {
        // A pause the skip passes over leaves no running timer behind.
        if (GetBool(Fld::ActionTimerStarted))
            SetValue(Fld::ActionTimerStarted, false, eSendEventOnChange);
        return;
    }
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    int64_t duration = link.IsEmpty() ? part.GetInt(Fld::ActionPartInt) : link.GetInt(Fld::ValueInt);
    switch (part.GetInt(Fld::ActionPartAltInt))
    {
    case 1: duration *= 1000; break;
    case 2: duration *= 60000; break;
    default: break;
    }
    if (!GetBool(Fld::ActionTimerStarted))
    {
        // Also a pause of 0 waits for the next pass.
        SetValue(Fld::ActionTimerStarted, true, eSendEventOnChange);
        m_pauseTimer.SetTime();
        pass.wait = true;
        return;
    }
    if (m_pauseTimer.GetTime() <= duration)
    {
        pass.wait = true;
        return;
    }
    SetValue(Fld::ActionTimerStarted, false, eSendEventOnChange);
}

void TGAction::ExecuteJump(const TTActionPart& part, TPass& pass)
{
    const int64_t offset = part.GetInt(Fld::ActionPartAltInt);
    const int64_t target = part.GetInt(Fld::ActionPartInt) != 0 ? offset - 1 : pass.index + offset;
    if (target < 0 || target >= pass.count)
    {
        pass.index = -1;
        SetPartIndex(-1);
        m_finished = true;
        pass.stop = true;
        return;
    }
    pass.index = target;
    SetPartIndex(target);
    SetSkipLevel(0);
    pass.jumped = true;
}

void TGAction::ExecuteCutscene(const TTActionPart& part, TPass& pass)
{
    const bool begin = part.GetInt(Fld::ActionPartInt) == 0;
    pass.game.SetValue(Fld::GameHideCursor, begin, eSendEventOnChange);
    pass.game.SetValue(Fld::GameHideInterfaces, begin, eSendEventOnChange);
    if (begin)
    {
        pass.game.SetLink(Fld::GameCutsceneAction, *this, false);
        return;
    }
    if (pass.skip)
    {
        // The skip ends here; the rest of the action runs in the normal
        // passes of the following frames.
        pass.index += 1;
        SetPartIndex(pass.index);
        pass.jumped = true;
        if (pass.index < pass.count)
            pass.stop = true;
    }
    pass.game.ClearLink(Fld::GameCutsceneAction, false);
}

void TGAction::ExecuteCallAction(const TTActionPart& part, TPass& pass)
{
    const TQuorvellanObject link = part.GetLink(Fld::ActionPartLink);
    if (part.GetInt(Fld::ActionPartInt) != 0)
    {
        DeleteRunningAction(link, true);
        // An action that stopped itself runs no further part.
        if (m_finished)
            pass.stop = true;
        return;
    }
    TGAction* called = AddRunningAction(link);
    if (pass.skip && called)
        called->Execute(true, pass.info);
}

bool TGAction::RefusedWhileFading(int command) const
{
    const char* what = nullptr;
    switch (command)
    {
    case CHANGE_SCENE: what = "Change scene"; break;
    case CHANGE_CHARACTER: what = "Change character"; break;
    case SHOW_SCENE: what = "Show scene"; break;
    case SHOW_CHARACTER: what = "Show character"; break;
    case LOAD_SAVE_AUTOSAVE: what = "Load/Save autosave"; break;
    case LOAD_SAVE_GAME: what = "Load/Save game"; break;
    default: return false;
    }
    if (!g_pGameControl || !g_pGameControl->GetScene().FadingToNewScene())
        return false;
    if (IsTracing(eTraceActions))
        QLOG_WARNING("'%s' action part of action '%s' (data id: %d) was not executed because scene is currently faded.",
                     what, m_dataObject.GetName().c_str(), DataId(m_dataObject));
    return true;
}

// --- values and scripts ---

void TGAction::ExecuteSetValue(const TQuorvellanObject* part, TPass& pass)
{
    // The records are read in place, without handles: this runs once per
    // part of long counting loops. The part is the one selected in
    // pass.part.
    TQuorvellanObject* target = part ? pass.part.LinkTarget(TPass::kLink) : nullptr;
    if (!target)
    {
        QLOG_WARNING("Value '%s' in 'Set value' action part of action '%s' (data id: %d) cannot be set because it is "
                     "empty",
                     PartHandle(part).GetLink(Fld::ActionPartLink).GetName().c_str(), m_dataObject.GetName().c_str(),
                     DataId(m_dataObject));
        return;
    }
    TQuorvellanObject& value = *target;
    TQuorvellanObject* other = pass.part.LinkTarget(TPass::kAltLink);
    int64_t operand;
    if (other)
    {
        pass.value.Select(*other);
        operand = pass.value.Int(0);
    }
    else
    {
        operand = pass.part.Int(TPass::kAltInt);
    }
    pass.value.Select(value);
    const int64_t current = pass.value.Int(0);
    int64_t result = current;
    // In 64 bits; the stored value wraps to 32.
    switch (pass.part.Int(TPass::kInt))
    {
    case 0: result = operand; break;
    case 1: result = current + operand; break;
    case 2: result = current - operand; break;
    case 3: result = current * operand; break;
    case 4:
        if (operand == 0 || (current == INT_MIN && operand == -1))
        {
            QLOG_WARNING("Value '%s' in 'Set value' action part of action '%s' (data id: %d) is not divided: %d / %d "
                         "has no integer result",
                         value.GetName().c_str(), m_dataObject.GetName().c_str(), DataId(m_dataObject),
                         static_cast<int>(current), static_cast<int>(operand));
            return;
        }
        result = current / operand;
        break;
    default: return;
    }
    pass.value.SetInt(value, 0, static_cast<int>(static_cast<uint32_t>(result)), eSendEventOnChange);
}

void TGAction::ExecuteScript(const wxString& text)
{
    if (!L)
    {
        QLOG_WARNING("Script of action '%s' (data id: %d) not run: there is no Lua state.",
                     m_dataObject.GetName().c_str(), DataId(m_dataObject));
        return;
    }
    // The script sees its running action as "currentAction"; afterwards,
    // also after a failure, the global names no action. The engine owns the
    // name: it is written past the game's own rules for globals (a
    // __newindex on _G that refuses new names), inside a protected call.
    const auto setCurrentAction = [](const TQuorvellanObject& action) {
        std::string error;
        if (!LuaProtectedCall(
                L,
                [&action](lua_State* state) {
                    lua_pushliteral(state, "currentAction");
                    ConvertToLua(state, action);
                    lua_rawset(state, LUA_GLOBALSINDEX);
                },
                &error))
            QLOG_ERROR("The global 'currentAction' could not be set: %s", TextFromUtf8(error));
    };
    setCurrentAction(static_cast<const TQuorvellanObject&>(*this));
    LuaDoString(text);
    setCurrentAction(TQuorvellanObject());
}
