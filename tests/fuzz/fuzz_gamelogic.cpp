// Bytes as a script of game logic played in the demo game: random action
// parts (every command but quitting and videos, with random numbers and
// links to the demo's own records), random Lua handlers for every handler
// kind (they move characters and scenes, start and stop animations and
// actions), bookmark saves and loads and Escape at random frames.
//
// Half the inputs are shapes: their parts come from the few commands that
// the game's objects, scenes and savegames go through together (an
// object's animations shown and hidden, KEEP_SPRITES, scene changes, saves
// and loads of bookmarks), with links drawn from the records each command
// takes (every scene object has a second animation besides its own, made
// for the fuzz game) and small numbers, so that sequences such as "an
// object's other animation shown, the objects kept, the scene changed, a
// bookmark loaded" come up in minutes, not by chance among all commands and
// records.
//
// The packed demo is loaded once, headless, as the player's start-up loads
// it but for the start-up's change of the working directory: the process
// keeps its own, where libFuzzer reads and writes its folders, and the packed
// game reads everything from its container by absolute path. A bookmark of
// its first frame is saved; every input starts from that bookmark, so an
// input plays the same way whenever it runs. The bookmark is loaded after
// every input (and once before the first), so an input ends with the game
// it started from: what it made is freed within it, and libFuzzer's leak
// check, which runs after every input that allocated more than it freed,
// has nothing to look for. The recording renderer's and the sound fake's
// records are emptied after every frame, so memory stays flat.
//
// Checks after every frame, besides the sanitizers: the scene's lists are
// consistent (the draw list holds only the scene's objects and characters,
// each once; no scene object is also kept for later scenes while not on the
// scene), and whenever no action runs and no cut-scene is open, no cut-scene
// left the cursor or the interfaces hidden (the one script of the demo that
// hides the interfaces is emptied in the fuzz game, and an input whose parts
// hide them itself is not held to that).
//
// The packed demo is QV_FUZZ_DEMO (environment): scripts/fuzz.sh and the
// replay test name the one of their build tree.
#include "fuzzCheck.h"
#include "support/headlessGame.h"

#include "baselib/composedfileManager.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "datastruct/tableids.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/startup.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/scripting/playercommands.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"

#include <wx/init.h>
#include <wx/log.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using fuzzcheck::Check;

// The input read from the front; zeros once it is used up.
class TBytes
{
public:
    TBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A number below `count` (count > 0).
    size_t Below(size_t count) { return (static_cast<size_t>(Byte()) << 8 | Byte()) % count; }
    // Small numbers mostly, sometimes hostile ones.
    int Number()
    {
        switch (Byte() % 8)
        {
        case 0: return -1;
        case 1: return static_cast<int>(Below(100000)) - 50000;
        case 2: return Byte() % 2 ? INT32_MAX : INT32_MIN;
        default: return Byte() % 12;
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Every command an action part can hold but quitting and videos.
const std::vector<int> kCommands = {
    ELSE, END_IF, CHANGE_SCENE, CHANGE_CHARACTER, START_DIALOG, END_DIALOG, STOP_ACTION, SHOW_HIDE_ANIMATION,
    WAIT_FOR_ANIMATION, DISPLAY_TEXT, PLAY_SOUND, PAUSE, WALK_TO_OBJECT, WAIT_FOR_CHARACTER, SET_COMMAND,
    SHOW_SCENE, WALK_TO_POSITION, SCROLL_TO_OBJECT, SCROLL_TO_POSITION, SET_CHARACTER_TO_OBJECT, SET_OUTFIT,
    SET_COMMENT_SET, SET_LANGUAGE, SHOW_CHARACTER, SHOW_HIDE_INTERFACE, SET_DIRECTION, SET_SCENE_MUSIC,
    SCROLL_WITH_CHARACTER, IF_VALUE, SET_VALUE, DISPLAY_SPEAKER_TEXT, PLAY_SOUND_LOOP, STOP_SOUND,
    CHANGE_SOUND_VOLUME, JUMP_TO_PART, IF_CHARACTER, REMOVE_ALL_ITEMS, GIVE_ALL_ITEMS, SET_CHARACTER_SPEED,
    SET_RANDOM_VALUE, IF_CHARACTER_ON_SCENE, FOLLOW_CHARACTER, STOP_FOLLOWING, STOP_WALKING, SET_WALKING_SOUND,
    SET_CHARACTER_FONT, SET_INTERFACE, IF_LANGUAGE, SET_CURSOR, IF_COMMAND, WALK_TO_POSITION_LEGACY,
    WALK_TO_OBJECT_LEGACY, SET_CHARACTER_ACTIVE, SAVE_OBJECT, EXECUTE_SAVED_OBJECT, IF_CURRENT_OBJECT,
    SET_BUTTON_ACTIVE_SPRITE, CLEAR_SAVED_OBJECT, SKIP_TEXT, SET_FADE_EFFECT, FADE_OBJECT, FADE_INTERFACE,
    SET_LIGHTMAP, SET_BRIGHTNESS, FADE_CHARACTER, SET_ITEM, WALK_TO_OBJECT_AND_WAIT, DELETE_SAVEGAME,
    IF_SAVEGAME_EXISTS, SET_ANIMATION_INDEX, WAIT_FOR_SOUND, SET_SCROLL_AREA_X, SET_SCROLL_AREA_Y, KEEP_SPRITES,
    SET_TEXT_OUTPUT, SET_CHARACTER_TO_POSITION, SET_WAY_SYSTEM, SET_FIRST_FRAME, SET_LAST_FRAME, SET_TEXT_SPEED,
    EXECUTE_SCRIPT, EXECUTE_LUA_STRING, SET_CONDITION, IF_CONDITION, HIDE_CURSOR, HIDE_INTERFACES, EARTHQUAKE,
    CUTSCENE, LOAD_SAVE_AUTOSAVE, LOAD_SAVE_GAME, SET_VOLUME, CALL_ACTION, PRELOAD_UNLOAD_ANIMATION,
    ADD_REMOVE_ITEM, SCROLL_SAVEGAMES, SET_ANIMATION_POSITION, SHOW_SNOOP_ANIMATIONS, PRELOAD_UNLOAD_CHARACTER,
    DISPLAY_OBJECT_TEXT, CLEAR_OBJECT_TEXT};

// The steps of a shape, in the order its parts mostly take them (part i
// takes step i mod 4 three times in four, any command of a shape
// otherwise): an object's animations, keeping, a scene change, a savegame.
const std::vector<int> kShapeSteps[] = {
    {SHOW_HIDE_ANIMATION, SHOW_HIDE_ANIMATION, SHOW_HIDE_ANIMATION, PRELOAD_UNLOAD_ANIMATION, SET_ANIMATION_INDEX},
    {KEEP_SPRITES},
    {CHANGE_SCENE, SHOW_SCENE},
    {LOAD_SAVE_AUTOSAVE, LOAD_SAVE_AUTOSAVE, PAUSE},
};
const std::vector<int> kShapeCommands = {SHOW_HIDE_ANIMATION, PRELOAD_UNLOAD_ANIMATION, SET_ANIMATION_INDEX,
                                         KEEP_SPRITES,        CHANGE_SCENE,             SHOW_SCENE,
                                         LOAD_SAVE_AUTOSAVE,  PAUSE};

// The handler kinds and the Lua handlers they get.
const char* const kEvents[] = {"animationStarted", "animationStopped", "textStarted",
                               "textStopped",      "mainLoop",         "mouseEvent"};
const char* const kHooks[] = {"setTextPosition", "getActionText"};

// What a handler may do; fuzzChoice[kind] picks one per input, and a
// handler may call a command that runs further handlers.
const char* const kHandlerScript = R"lua(
fuzzChoice = {}
fuzzCalls = 0
function fuzzPick(list) if #list == 0 then return emptyObject end return list[math.random(#list)] end
local function hero() return game:getLink(VGameCurrentCharacter) end
fuzzDeeds = {
  function() if not hero():isEmpty() then hero():setValue(VCharacterScene, fuzzPick(fuzzScenes)) end end,
  function() game:setValue(VGameCurrentScene, fuzzPick(fuzzScenes)) end,
  function() startAnimation(fuzzPick(fuzzAnimations)) end,
  function() stopAnimation(fuzzPick(fuzzAnimations)) end,
  function() startAction(fuzzPick(fuzzActions)) end,
  function() stopAction(fuzzPick(fuzzActions)) end,
  function() if currentAction and not currentAction:isEmpty() then stopAction(currentAction) end end,
  function() local c = fuzzPick(fuzzCharacters) if not c:isEmpty() then c:setValue(VCharacterScene, fuzzPick(fuzzScenes)) end end,
  function() game:setValue(VGameCurrentCharacter, fuzzPick(fuzzCharacters)) end,
  function() end,
}
function fuzzHandler(kind)
  fuzzCalls = fuzzCalls + 1
  if fuzzCalls > 200 then return end
  local deed = fuzzDeeds[fuzzChoice[kind] or #fuzzDeeds]
  if deed then deed() end
end
)lua";

struct TDemoFuzz
{
    TDemoFuzz()
    {
        char pattern[] = "/tmp/qvfuzzlogicXXXXXX";
        // Without a folder of its own it stops (its folder is removed at
        // the end: never /tmp).
        if (!mkdtemp(pattern))
            __builtin_trap();
        folder = pattern;
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        const char* demo = std::getenv("QV_FUZZ_DEMO");
        if (!demo)
        {
            fprintf(stderr, "fuzz_gamelogic: QV_FUZZ_DEMO names no packed demo game\n");
            __builtin_trap();
        }
        std::error_code ignored;
        const std::filesystem::path workingDirectory = std::filesystem::current_path(ignored);
        const wxFileName container(wxString::FromUTF8(demo));
        THGameControl& control = game.Control();
        wxString key = PlayerKeySettings().GetMainContainerKey();
        wxString path = PreLoadPacked(container, key);
        Check(InitPlayerCommands(&game.Database(), container.GetPath(wxPATH_GET_SEPARATOR)));
        const TGameRecordValues values = ReadGameRecordValues(game.Game());
        game.Renderer().SetRenderSize(values.windowResolution.x, values.windowResolution.y);
        game.Renderer().SetClock(&game.clock, 20);
        Check(control.LoadAndInitGame(path, key, wxString()));
        control.RegisterEventHandler();
        control.InitAfterLoadingScreen();
        control.ExecuteStartingAction();
        game.Frames(3, 20);

        TQuorvellanGame& db = game.Database();
        AddSecondAnimations(db);
        for (int table = 0; table < eQuorvellanTableCount; ++table)
        {
            if (table == eActionParts || table == eScriptVariables)
                continue;
            TQList list;
            db.GetList(table, list, false);
            for (TQuorvellanObject* record : list)
                if (record && !record->IsEmpty())
                    records.push_back(*record);
        }
        for (const TQuorvellanObject& record : records)
        {
            const int table = record.GetId().GetTableId();
            const TQuorvellanObject parent = record.GetParent();
            const int parentTable = parent.IsEmpty() ? -2 : parent.GetId().GetTableId();
            if (table == eScenes)
                scenes.push_back(record);
            else if (table == eObjects && parentTable == eScenes)
                sceneObjects.push_back(record);
            else if (table == eAnimations && parentTable == eObjects)
                objectAnimations.push_back(record);
        }
        Check(!scenes.empty() && !sceneObjects.empty() && !objectAnimations.empty());
        // The actions the inputs fill, on the first scene, never started by
        // the game itself.
        TQuorvellanObject scene = game.Game().GetLink(Fld::GameCurrentScene);
        for (int i = 0; i < 3; ++i)
        {
            TQuorvellanObject action = db.CreateObject(eActions, scene, Fld::SceneActions);
            action.SetName(TCharHolder(wxString::Format("fuzz %d", i)));
            action.SetValue(Fld::ActionExecutionType, -1, eSendEventNever);
            fuzzActions.push_back(action);
        }
        Check(LuaDoStringWithResults(kHandlerScript, "fuzz handlers", nullptr));
        ExportList("fuzzScenes", eScenes);
        ExportList("fuzzAnimations", eAnimations);
        ExportList("fuzzCharacters", eCharacters);
        ExportList("fuzzActions", eActions);
        for (const char* kind : kEvents)
        {
            const std::string name = std::string("fuzzOn_") + kind;
            Check(LuaDoStringWithResults(
                ("function " + name + "(...) fuzzHandler('" + kind + "') end").c_str(), "fuzz handler", nullptr));
            Check(LuaDoStringWithResults(("registerEventHandler('" + std::string(kind) + "', '" + name + "')").c_str(),
                                         "fuzz registration", nullptr));
        }
        for (const char* kind : kHooks)
        {
            const std::string name = std::string("fuzzHook_") + kind;
            Check(LuaDoStringWithResults(
                ("function " + name + "(...) fuzzHandler('" + kind + "') return false end").c_str(), "fuzz hook",
                nullptr));
            Check(LuaDoStringWithResults(("registerHookFunction('" + std::string(kind) + "', '" + name + "')").c_str(),
                                         "fuzz registration", nullptr));
        }
        // A script of the demo hides the interfaces by itself; here it does
        // not, so that whatever hides them comes from a cut-scene or the
        // input's own parts.
        TQList parts;
        db.GetList(eActionParts, parts, false);
        for (TQuorvellanObject* part : parts)
            if (part && part->GetStr(Fld::ActionPartString).Contains("Hide"))
                part->SetValue(Fld::ActionPartString, wxString("-- nothing hidden"), eSendEventNever);
        Check(control.SaveGame(0));
        reset = TMSavegame(true, 0, 0, 0).GetFileName().GetFullPath().utf8_string();
        // Kept aside: the inputs' own parts may delete or overwrite bookmark 0.
        std::filesystem::copy_file(reset, folder + "/reset", std::filesystem::copy_options::overwrite_existing);
        TLog::SetTarget(discard);
        TLog::SetLevel(eLogError);
        Check(std::filesystem::current_path(ignored) == workingDirectory);
        Reset();
    }

    // Gives every scene object a second animation besides its own (its own
    // animation's pictures, else its sprite's), which is not its
    // ObjectAnimation: shown, it is one of the object's other animations.
    static void AddSecondAnimations(TQuorvellanGame& db)
    {
        TQList objects;
        db.GetList(eObjects, objects, false);
        std::vector<TQuorvellanObject> onScenes;
        for (TQuorvellanObject* object : objects)
        {
            const TQuorvellanObject parent = object ? object->GetParent() : TQuorvellanObject();
            if (!parent.IsEmpty() && parent.GetId().GetTableId() == eScenes)
                onScenes.push_back(*object);
        }
        int made = 0;
        for (const TQuorvellanObject& object : onScenes)
        {
            std::vector<TSprite> frames;
            object.GetLink(Fld::ObjectAnimation).GetSprites(Fld::AnimationSprites, frames);
            if (frames.empty())
            {
                const TSprite sprite = object.GetLink(Fld::ObjectSprite).GetSprite(Fld::SpriteSprite);
                if (!sprite.IsEmpty())
                    frames.push_back(sprite);
            }
            if (frames.empty())
                continue;
            TQuorvellanObject second = db.CreateObject(eAnimations, object, Fld::ObjectAnimations);
            second.SetName(TCharHolder(wxString::Format("fuzz second %d", made++)));
            second.SetValue(Fld::AnimationSprites, frames, eSendEventNever);
            second.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
            second.SetValue(Fld::AnimationPause, 100, eSendEventNever);
        }
        Check(made > 0);
    }

    // Back to the start: the savegames as at the set-up, the bookmark of the
    // first frame loaded, one frame.
    void Reset()
    {
        DeleteOtherSavegames();
        Check(game.Control().LoadGame(0));
        game.Frames(1, 20);
        // The Lua garbage of the input goes too.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }

    // Empties what the fakes record, frame by frame.
    void Drain()
    {
        game.Renderer().ClearCalls();
        if (game.sound)
            game.sound->TakeCalls();
    }

    // What the player's pre-load (TGameControl::PreLoad) does for a packed
    // game, without changing the working directory: the main container read,
    // the project in its last entry pre-loaded, the savegame folder and the
    // further containers the game names. The project's pseudo path.
    wxString PreLoadPacked(const wxFileName& container, const wxString& key)
    {
        Check(container.IsAbsolute());
        Check(TComposedFileManager::InitMainContainer(container, key));
        const long entries = TComposedFileManager::GetMainContainer().GetNumberOfEntries();
        Check(entries > 0);
        wxFileName project(container);
        project.SetExt(wxString::Format("%s#q#-01#%05ld#", container.GetExt(), entries - 1));
        TQuorvellanGame& db = game.Database();
        Check(db.Load(project, key, eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr, nullptr));
        TQuorvellanObject record = db.GetGame();
        Check(!record.IsEmpty());
        TMSavegame::SetUseLocalDir(false);
        if (!record.GetStr(Fld::GameGameName).empty())
            TMSavegame::SetSaveGamePath(record.GetStr(Fld::GameCompanyName), record.GetStr(Fld::GameGameName));
        else
            TMSavegame::SetSaveGamePath(container);
        TComposedFileManager::Init(
            container, key, record.GetInt(Fld::GameGameComposedFiles), record.GetPath(Fld::GameGameComposedFile),
            record.GetInt(Fld::GameSceneComposedFiles), record.GetPath(Fld::GameSceneComposedFile),
            record.GetInt(Fld::GameCharacterComposedFiles), record.GetPath(Fld::GameCharacterComposedFile),
            record.GetInt(Fld::GameInterfaceComposedFiles), record.GetPath(Fld::GameInterfaceComposedFile),
            record.GetInt(Fld::GameMovieComposedFiles), record.GetPath(Fld::GameMovieComposedFile));
        return project.GetFullPath();
    }

    void ExportList(const char* global, int table)
    {
        std::string error;
        LuaProtectedCall(
            L,
            [&](lua_State* state) {
                lua_newtable(state);
                int n = 0;
                for (const TQuorvellanObject& record : records)
                {
                    if (record.GetId().GetTableId() != table || record.IsEmpty())
                        continue;
                    ConvertToLua(state, record);
                    lua_rawseti(state, -2, ++n);
                }
                lua_setglobal(state, global);
            },
            &error);
    }

    TQuorvellanObject Record(TBytes& in)
    {
        if (records.empty() || in.Byte() % 8 == 0)
            return TQuorvellanObject();
        return records[in.Below(records.size())];
    }

    // One of `pool`, or an empty handle now and then.
    TQuorvellanObject From(const std::vector<TQuorvellanObject>& pool, TBytes& in)
    {
        if (pool.empty() || in.Byte() % 16 == 0)
            return TQuorvellanObject();
        return pool[in.Below(pool.size())];
    }

    // Part `place` of a shape: its command, the record it names of the kind
    // the command takes (three times in four an animation of an object on
    // the current scene, and an object or a scene other than the current
    // one), and small numbers of the meanings the command gives them.
    void ShapePart(TQuorvellanObject& part, size_t place, TBytes& in)
    {
        const std::vector<int>& step = kShapeSteps[place % std::size(kShapeSteps)];
        const int command =
            in.Byte() % 4 ? step[in.Below(step.size())] : kShapeCommands[in.Below(kShapeCommands.size())];
        const TQuorvellanObject current = game.Game().GetLink(Fld::GameCurrentScene);
        const bool near = in.Byte() % 4 != 0;
        std::vector<TQuorvellanObject> shown;
        for (const TQuorvellanObject& animation : objectAnimations)
            if ((animation.GetParent().GetParent() == current) == near)
                shown.push_back(animation);
        std::vector<TQuorvellanObject> elsewhere;
        for (const TQuorvellanObject& object : sceneObjects)
            if ((object.GetParent() != current) == near)
                elsewhere.push_back(object);
        std::vector<TQuorvellanObject> otherScenes;
        for (const TQuorvellanObject& scene : scenes)
            if ((scene != current) == near)
                otherScenes.push_back(scene);
        part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
        int number = 0, altNumber = 0, altNumber2 = 0;
        TQuorvellanObject link;
        switch (command)
        {
        case SHOW_HIDE_ANIMATION:
            link = From(shown, in);
            number = in.Byte() % 4 == 0;   // mostly shown, sometimes hidden
            altNumber = in.Byte() % 4 == 0;  // reversed now and then
            altNumber2 = in.Byte() % 8 == 0; // waited for seldom
            break;
        case PRELOAD_UNLOAD_ANIMATION:
        case SET_ANIMATION_INDEX:
            link = From(shown, in);
            number = in.Byte() % 3;
            break;
        case KEEP_SPRITES:
            number = in.Byte() % 3;    // all, objects, characters
            altNumber = in.Byte() % 3; // kept for that many changes more
            break;
        case CHANGE_SCENE:
            link = From(elsewhere, in);
            number = in.Byte() % 2;
            altNumber = 90 * (in.Byte() % 4);
            break;
        case SHOW_SCENE:
            link = From(otherScenes, in);
            number = in.Byte() % 2;
            break;
        case LOAD_SAVE_AUTOSAVE:
            number = in.Byte() % 2;     // load or save
            altNumber = in.Byte() % 2;  // bookmark 0 (the start) or 1
            altNumber2 = in.Byte() % 2; // a save goes on after itself
            break;
        default:
            number = 20 * (in.Byte() % 4);
            break;
        }
        part.SetValue(Fld::ActionPartInt, number, eSendEventNever);
        part.SetValue(Fld::ActionPartAltInt, altNumber, eSendEventNever);
        part.SetValue(Fld::ActionPartAltInt2, altNumber2, eSendEventNever);
        if (!link.IsEmpty())
            part.SetLink(Fld::ActionPartLink, link, false);
    }

    // Replaces the parts of the action with random ones (of a shape when
    // `shaped`); true when one of them may hide the cursor or the
    // interfaces on its own.
    bool Fill(TQuorvellanObject& action, TBytes& in, bool shaped)
    {
        TQList old;
        action.GetLinks(Fld::ActionActionParts, eTypeOrderUnsorted, old);
        std::vector<TQuorvellanObject> gone;
        for (const TQuorvellanObject* part : old)
            if (part)
                gone.push_back(*part);
        for (TQuorvellanObject& part : gone)
            if (!part.IsEmpty())
                game.Database().RemoveObject(part);
        bool hides = false;
        const size_t count = 1 + in.Below(10);
        for (size_t i = 0; i < count && !in.Empty(); ++i)
        {
            TQuorvellanObject part = game.Database().CreateObject(eActionParts, action, Fld::ActionActionParts);
            if (shaped)
            {
                ShapePart(part, i, in);
                continue;
            }
            const int command = kCommands[in.Below(kCommands.size())];
            part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
            const int number = in.Number();
            part.SetValue(Fld::ActionPartInt, number, eSendEventNever);
            part.SetValue(Fld::ActionPartAltInt, in.Number(), eSendEventNever);
            part.SetValue(Fld::ActionPartAltInt2, in.Number(), eSendEventNever);
            const TQuorvellanObject link = Record(in);
            if (!link.IsEmpty())
                part.SetLink(Fld::ActionPartLink, link, false);
            const TQuorvellanObject alt = Record(in);
            if (!alt.IsEmpty())
                part.SetLink(Fld::ActionPartAltLink, alt, false);
            if (command == EXECUTE_LUA_STRING)
                part.SetValue(Fld::ActionPartString, wxString::Format("fuzzHandler('part%d')", in.Byte() % 4),
                              eSendEventNever);
            // Also the value written through links by SET_VALUE and the
            // like can only reach values, conditions and the like: only
            // these two parts hide the cursor or the interfaces by
            // themselves.
            if ((command == HIDE_CURSOR || command == HIDE_INTERFACES) && number == 1)
                hides = true;
        }
        return hides;
    }

    // The scene's lists are consistent with each other.
    void CheckScene()
    {
        THScene& scene = game.Control().GetScene();
        const std::vector<TManagedObject*>& objects = scene.GetSceneObjects();
        const std::vector<TGCharacter*>& characters = scene.GetCharacters();
        const std::vector<TManagedObject*>& drawn = scene.GetDrawList();
        std::vector<const void*> seen;
        for (const TManagedObject* object : drawn)
        {
            Check(object != nullptr);
            const bool ofScene = std::find(objects.begin(), objects.end(), object) != objects.end() ||
                                 std::find(characters.begin(), characters.end(), object) != characters.end();
            Check(ofScene);
            Check(std::find(seen.begin(), seen.end(), object) == seen.end());
            seen.push_back(object);
        }
        std::vector<const void*> sceneObjects(objects.begin(), objects.end());
        std::sort(sceneObjects.begin(), sceneObjects.end());
        Check(std::adjacent_find(sceneObjects.begin(), sceneObjects.end()) == sceneObjects.end());
        const std::vector<TManagedObject*>& kept = scene.GetStoredObjects();
        for (TManagedObject* object : kept)
            Check(object != nullptr && object->GetLifetime() > 0);
    }

    // No cut-scene leaves the cursor or the interfaces hidden once no action
    // runs and none is open.
    void CheckCutscene(bool hiddenByParts)
    {
        for (const THAction* action : TGAction::GetRunningActions())
            if (!action->IsFinished())
                return;
        TQuorvellanObject record = game.Game();
        if (!record.GetLink(Fld::GameCutsceneAction).IsEmpty() || hiddenByParts)
            return;
        Check(!record.GetBool(Fld::GameHideCursor));
        Check(!record.GetBool(Fld::GameHideInterfaces));
    }

    // Deletes every savegame and puts back the bookmark each input starts
    // from.
    void DeleteOtherSavegames()
    {
        std::error_code ignored;
        const std::filesystem::path saves(TMSavegame::GetSaveGameDirectory().utf8_string());
        for (const auto& entry : std::filesystem::directory_iterator(saves, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        std::filesystem::copy_file(folder + "/reset", reset, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
    }

    headless::THeadlessGame game;
    // The log while inputs run; the game's log capture puts its own back.
    fuzzcheck::TDiscardLog* discard = new fuzzcheck::TDiscardLog;
    std::string folder;
    std::string reset;
    std::vector<TQuorvellanObject> records;
    // What the parts of shapes name: the scenes, the objects on them and
    // those objects' animations.
    std::vector<TQuorvellanObject> scenes;
    std::vector<TQuorvellanObject> sceneObjects;
    std::vector<TQuorvellanObject> objectAnimations;
    std::vector<TQuorvellanObject> fuzzActions;
};

TDemoFuzz* s_fuzz = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    s_fuzz = new TDemoFuzz();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(s_fuzz->folder, ignored);
        // The game goes as the player's does at exit, before the process-wide
        // state it uses.
        fuzzcheck::TDiscardLog* discard = s_fuzz->discard;
        delete s_fuzz;
        s_fuzz = nullptr;
        delete discard;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!s_fuzz)
        LLVMFuzzerInitialize(nullptr, nullptr);
    TDemoFuzz& fuzz = *s_fuzz;
    TGameControl& control = fuzz.game.Control();
    TBytes in(data, size);

    // The handlers' choices and their random numbers.
    std::string choices = "fuzzCalls = 0; math.randomseed(" + std::to_string(in.Byte()) + ")";
    for (const char* kind : kEvents)
        choices += std::string("; fuzzChoice['") + kind + "'] = " + std::to_string(1 + in.Byte() % 11);
    for (const char* kind : kHooks)
        choices += std::string("; fuzzChoice['") + kind + "'] = " + std::to_string(1 + in.Byte() % 11);
    for (int i = 0; i < 4; ++i)
        choices += "; fuzzChoice['part" + std::to_string(i) + "'] = " + std::to_string(1 + in.Byte() % 11);
    LuaDoStringWithResults(choices.c_str(), "fuzz choices", nullptr);

    const bool shaped = in.Byte() % 2 == 0;
    bool hides = false;
    for (TQuorvellanObject& action : fuzz.fuzzActions)
        hides = fuzz.Fill(action, in, shaped) || hides;
    TGAction::AddRunningAction(fuzz.fuzzActions[in.Byte() % fuzz.fuzzActions.size()]);

    const int frames = 5 + static_cast<int>(in.Below(60));
    // One bookmark save at most from the frames: a save builds its state in
    // a buffer of 30 MiB, which under the address sanitizer costs more than
    // all the frames of an input together.
    bool saved = false;
    for (int frame = 0; frame < frames; ++frame)
    {
        switch (in.Byte() % 16)
        {
        case 0: control.HandleKeyHit(wxString(), 27, 0); break;
        case 1:
            if (!saved)
                control.SaveGame(1);
            saved = true;
            break;
        case 2: control.LoadGame(in.Byte() % 2); break;
        case 3: TGAction::AddRunningAction(fuzz.fuzzActions[in.Byte() % fuzz.fuzzActions.size()]); break;
        default: break;
        }
        fuzz.game.clock.Advance(static_cast<int64_t>(in.Byte()) * 8);
        fuzz.game.Frame();
        control.Draw(true);
        fuzz.CheckScene();
        fuzz.CheckCutscene(hides);
        fuzz.Drain();
    }
    fuzz.Reset();
    return 0;
}
