// The running actions of the game and their interpreter.
//
// An action of the game database (an Actions record with its ordered list
// of action parts) runs as a TGAction: a new ActiveActions record (the
// active record, the base handle, which holds the interpreter's position
// and travels in savegames) paired with the data action. Every running
// action lives in the one list TGAction::RunningActions, in start order;
// the list owns them. Each frame the game control gives every action of the
// list one interpreter pass (ContinueRunningActions) and then deletes the
// finished ones (DeleteFinishedActions).
//
// A pass (Execute) runs parts from the current one until a part waits, the
// action ends or the parts run out; its position, if/else skip level and
// the state of a waiting part live in the active record, so the next pass,
// also after a savegame was loaded, goes on exactly there. Skip mode runs a
// cutscene through to its end at once.
//
// The list is walked by index: an action started by an action earlier in
// the list is appended and gets its first pass at the end of the same walk.
// A walk ends early when one of its parts loads a savegame; the actions the
// load replaced are only marked finished and are deleted after the walk.
//
// Main thread only.
#pragma once

#include "baselib/utils.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "qsplayer/control/masterControl.h"
#include "qsplayer/objects/managedObject.h"
#include "qstables/actionPart.h"
#include "qstables/activeAction.h"

#include <wx/string.h>

#include <cstdint>
#include <list>
#include <vector>

class TGAnimation;
class THAction;
class TQList;
class TTActionPart;

// What a cutscene skip collects while it runs the cutscene through: the
// character and scene to be current afterwards and the scenes whose
// background music was changed silently.
struct t_SkipCutsceneInfo
{
    TQuorvellanObject character;
    TQuorvellanObject scene;
    std::vector<TQuorvellanObject> musicScenes;
};

class TGAction : public TSAction
{
public:
    // Runs `dataAction` on the active record `activeAction` (whose name
    // becomes the data action's name).
    TGAction(const TQuorvellanObject& activeAction, const TQuorvellanObject& dataAction);
    // Removes the active record from the database.
    virtual ~TGAction();
    TGAction(const TGAction&) = delete;
    TGAction& operator=(const TGAction&) = delete;

    // --- the list of running actions ---

    static std::vector<THAction*>& GetRunningActions() { return RunningActions; }
    // Starts the data action: the running instance when it already runs
    // and has not finished, else a new one appended to the list; null for
    // an empty handle. The new action's first pass comes with the next walk.
    static TGAction* AddRunningAction(const TQuorvellanObject& dataAction);
    // Stops the first unfinished action whose data action (byData) or
    // active record is `action`: it is marked stopped and finished, and a
    // cutscene it began is closed.
    static void DeleteRunningAction(const TQuorvellanObject& action, bool byData);
    // Deletes every finished action, except one inside a pass.
    static void DeleteFinishedActions();
    // Deletes every action and empties the list.
    static void ClearActions();
    static void FinishAllActions();
    // One pass for every action of the list, front to back.
    static void ContinueRunningActions();
    // A menu scene is shown: every unfinished action stops.
    static void StopRunningActions();
    // The menu is left: every stopped action goes on.
    static void ContinueStoppedActions();
    void ContinueStoppedAction();
    // Runs the cutscene of GameCutsceneAction through to its end.
    static void SkipCutscene();

    // --- animations on the user's behalf ---

    static TGAnimation* ShowAnimation(const TQuorvellanObject& animation, bool reverse);
    static bool WaitOnAnimation(const TQuorvellanObject& record);
    static void HideAnimation(const TQuorvellanObject& animation);

    // --- lookup and listing ---

    static TQuorvellanObject GetActionByName(const wxString& name);
    static TQuorvellanObject GetActionById(int objectId);
    static void GetActions(TQList& list);
    static void PrintRunningActions(std::list<wxString>& lines);
    static TMouseEventEnum ConvertToEvent(TMouseButton button);

    // --- savegames ---

    // Rebuilds the list from the ActiveActions records of a loaded savegame;
    // the actions running before are marked finished.
    static void LoadActions();
    // Restores flags and pause timer from the active record.
    void Load();
    static void SaveActions();
    // Prepares the active record for the savegame writer.
    void Save();

    // --- the interpreter ---

    // One pass; `skip` runs it in skip mode with `info` collecting.
    void Execute(bool skip, t_SkipCutsceneInfo* info);

    const TQuorvellanObject& GetDataObject() const { return m_dataObject; }
    TQuorvellanObject& GetDataObjectNonConst() { return m_dataObject; }
    bool IsStopped() const { return m_stopped; }
    bool IsFinished() const { return m_finished; }
    bool IsExecuting() const { return m_executing; }
    void SetStopped(bool stopped) { m_stopped = stopped; }
    void SetFinished(bool finished) { m_finished = finished; }

    // Tests: counts how often a walk ended because a savegame was loaded.
    static uint64_t GetLoadCount() { return s_loadCount; }

private:
    struct TPass;

    // The log line of an action: name, active and data object numbers.
    wxString Describe() const;
    // The undo pass of a cutscene skip over the parts before the current.
    void UndoSkippedParts(TPass& pass);
    // Runs one part at skip level 0: `command` read from `record` (null: a
    // part that no longer exists).
    void ExecutePart(int command, const TQuorvellanObject* record, TPass& pass);
    void ExecuteIf(int command, const TTActionPart& part, TPass& pass);
    bool EvaluateIf(int command, const TTActionPart& part) const;
    void ExecutePause(const TTActionPart& part, TPass& pass);
    void ExecuteJump(const TTActionPart& part, TPass& pass);
    void ExecuteCutscene(const TTActionPart& part, TPass& pass);
    void ExecuteCallAction(const TTActionPart& part, TPass& pass);
    // Refuses, while the scene fades to a new scene, the parts that would
    // change the scene, the character or the savegame state; true when the
    // part was refused.
    bool RefusedWhileFading(int command) const;
    // The families of commands that other game objects carry out.
    enum TCommandFamily
    {
        eFamilyNone,
        eFamilyScene, // scenes, characters and walking
        eFamilyMedia, // texts, sounds, videos and animations
        eFamilyState  // game state, interfaces, items and savegames
    };
    static TCommandFamily CommandFamily(int command);
    void ExecuteSceneCommand(int command, const TTActionPart& part, TPass& pass);
    void ExecuteMediaCommand(int command, const TTActionPart& part, TPass& pass);
    void ExecuteStateCommand(int command, const TTActionPart& part, TPass& pass);
    // Scenes, characters and walking: the walks with their waits, and a
    // character's animations preloaded or unloaded.
    void ExecuteWalk(int command, const TTActionPart& part, TPass& pass);
    void ExecutePreloadCharacter(const TTActionPart& part, TPass& pass);
    // Savegames from a part (actionCommandsState.cpp): the saving action is
    // stored after its part (goOn) or not at all; a load ends it and its pass.
    void SaveFromPart(int slot, bool goOn, TPass& pass);
    void LoadFromPart(int slot, TPass& pass);
    // Values, conditions and scripts.
    void ExecuteSetValue(const TQuorvellanObject* part, TPass& pass);
    void ExecuteScript(const wxString& text);
    void EndPass(TPass& pass);
    // When the game's cutscene is this action's: the cursor and the
    // interfaces are shown again and the link is cleared. True when it was.
    bool CloseCutscene();

    void SetPartIndex(int64_t index);
    void SetSkipLevel(int level);
    // The data action's parts in their order. Kept between passes and taken
    // anew only when the parts list or an order may have changed, so that a
    // pass does not sort and copy every part of a long action each frame.
    // The records are held without handles (a handle per part costs its
    // registration on the record); PartRecord reads them. During a pass the
    // list is never taken anew: the pass walks it.
    const std::vector<TLinkTarget>& Parts();
    // The record of the part at `index` of the list (below its size), null
    // when it no longer exists, as an emptied handle would read. Every
    // removal of a record changes the order epoch: a record not checked
    // since is looked up again by its number.
    TQuorvellanObject* PartRecord(size_t index);

    bool m_stopped = false;
    bool m_finished = false;
    bool m_executing = false;
    TTimer m_pauseTimer;
    TQuorvellanObject m_dataObject;
    // The parts of the data action as a pass walks them (record, read in
    // place, and number), and for each the order epoch at which its record
    // was last found to exist.
    std::vector<TLinkTarget> m_parts;
    std::vector<unsigned long long> m_partsChecked;
    unsigned long long m_partsEpoch = 0;
    size_t m_partsLinks = 0;
    TId m_partsOf;

    static std::vector<THAction*> RunningActions;
    static uint64_t s_loadCount;
};

// The running action that the list holds: a TGAction that listens to the
// changes of its active record.
class THAction : public TGAction, public TEventHandlerInterface
{
public:
    THAction(const TQuorvellanObject& activeAction, const TQuorvellanObject& dataAction);
    ~THAction() override;
    void OnEvent(TEventEnum kind, int field, TQuorvellanObject* object) override;
};
