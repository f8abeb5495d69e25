// The Lua state and the globals the engine exports to scripts.
#include "qscommon/scripting/qorLua.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "qscommon/scripting/command.h"
#include "qscommon/scripting/commoncommands.h"
#include "qscommon/scripting/luaConvert.h"
#include "qscommon/scripting/luaFiles.h"
#include "qscommon/scripting/luaObject.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/luaSprite.h"
#include "qstables/quorvellanGame.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

lua_State* L = nullptr;

// Lua's print with the callbacks (luaRun.cpp).
int LuaPrintFunction(lua_State* L);
// Forgets the failures remembered for handlers and hooks (luaRun.cpp).
void ForgetHandlerFailures();

namespace
{
TQuorvellanGame* s_luaGame = nullptr;
// The internal global names; only membership counts.
TStringIntMap s_quorvellanGlobalVars;
// The same names as the bytes Lua holds, to answer for a Lua key without
// converting it: the walks over every global meet hundreds of them. The
// set's views point into the deque, whose strings never move.
std::deque<std::string> s_internalNameStore;
std::unordered_set<std::string_view> s_internalNameBytes;

// Field numbers with a "V" global: every XML name of the schema's number
// space except its first and last (QuorvellanAdventure, QuorvellanAdventureMax).
constexpr int kFirstFieldGlobal = 101;
constexpr int kLastFieldGlobal = 757;
constexpr int kFirstTable = -1;
constexpr int kLastTable = 35;

struct TLuaConstant
{
    const char* name;
    int value;
};

// The constants of the engine's enumerations, in the order they are set
// (eButtonNormal, eButtonCombined and eButtonGive twice, as scripts have
// always seen them). The values are what scripts compare with field values
// and pass as arguments.
const TLuaConstant kEnumConstants[] = {
    // transparency mode of sprites
    {"eTransparencyUndefined", -1}, {"eTransparencyAlpha", 2}, {"eTransparencyNone", 0},
    {"eTransparencyColorKey", 1},
    // execution type of actions (TypeActionExecution)
    {"eExecutionTypeRightMouseClick", 0}, {"eExecutionTypeMouseEntersArea", 1},
    {"eExecutionTypeMouseLeavesArea", 2}, {"eExecutionTypeFixtureDropped", 3},
    {"eExecutionTypeCalledByOtherAction", 5}, {"eExecutionTypeActionCommand", 6},
    {"eExecutionTypeLeftMouseClickIm", 7}, {"eExecutionTypeLeftMouseDblClick", 12},
    {"eExecutionTypeLeftMouseDblClickIm", 13}, {"eExecutionTypeLeftMouseHold", 14},
    {"eExecutionTypeLeftMouseHoldIm", 15}, {"eExecutionTypeRightMouseClickIm", 16},
    {"eExecutionTypeActionCommandIm", 17}, {"eExecutionTypeCommandMouseClickIm", 18},
    {"eExecutionTypeCombinedCommandMouseClickIm", 19}, {"eExecutionTypeFixtureDroppedIm", 20},
    {"eExecutionTypeActionCommandBoth", 21}, {"eExecutionTypeActionCommandImBoth", 22},
    {"eExecutionTypeActionCommandOther", 23}, {"eExecutionTypeActionCommandImOther", 24},
    {"eExecutionTypeFixtureDroppedBoth", 25}, {"eExecutionTypeFixtureDroppedImBoth", 26},
    {"eExecutionTypeFixtureDroppedOther", 27}, {"eExecutionTypeFixtureDroppedImOther", 28},
    {"eAtBeginningOfScene", 31}, {"eAtEndOfScene", 32},
    // animation replay
    {"eReplayNormal", 0}, {"eReplayReverse", 1}, {"eReplayRandom", 2},
    // button kinds
    {"eButtonNormal", 0}, {"eButtonCombined", 1}, {"eButtonGive", 2},
    {"eButtonPlaceholder", 0}, {"eButtonScrollUp", 1}, {"eButtonScrollDown", 2},
    {"eButtonCommand", 3}, {"eButtonActionArea", 4}, {"eButtonCommandGroup", 5},
    {"eButtonCommandInGroup", 6},
    {"eButtonNormal", 0}, {"eButtonCombined", 1}, {"eButtonGive", 2},
    // use-on
    {"eUseOnAll", 0}, {"eUseOnCharacters", 1}, {"eUseOnObjects", 2},
    // dialog return
    {"eDialogReturnToSame", 0}, {"eDialogReturnToUpper", 1}, {"eDialogReturnToEnd", 2},
    // command activation (the fifth name is spelled as scripts know it)
    {"eIndividualAction", 0}, {"eActivateStandardCommand", 1}, {"eActivateNextCommand", 2},
    {"eStandardAction", 3}, {"eSandardActionWithIndividual", 4},
    // interpolation
    {"eLinearInterpolation", 0}, {"eNearestNeighborInterpolation", 1},
    {"eTriLinearInterpolation", 2},
    // container kinds
    {"eMainContainer", 0}, {"eSingleContainer", 1}, {"eMultipleContainers", 2},
    // standard-command setting
    {"eSetStdCommandAlways", 0}, {"eSetStdCommandNever", 1}, {"eSetStdCommandOnSuccess", 2},
    // text output
    {"eTextAndSpeechOutput", 0}, {"eOnlySpeechOutput", 1}, {"eOnlyTextOutput", 2},
    // action text
    {"eDrawNoActionText", 0}, {"eDrawActionTextAtCurrentPos", 1}, {"eDrawActionTextAtRect", 2},
    // interaction lock
    {"eDisableInteractionNever", 0}, {"eDisableInteractionCharacterAnim", 1},
    {"eDisableInteractionAlways", 2},
    // scene fades
    {"eFadeNo", 0}, {"eFadeIn", 1}, {"eFadeOut", 2}, {"eFadeInAndOut", 3}, {"eFadeToNew", 4},
    {"eShiftLeft", 5}, {"eShiftRight", 6}, {"eTunnelEffect", 7},
    // interface displacement
    {"eInterfaceDisplacementTop", 0}, {"eInterfaceDisplacementBottom", 1},
    {"eInterfaceDisplacementLeft", 2}, {"eInterfaceDisplacementRight", 3},
    {"eInterfaceDisplacementAbsolute", 4}, {"eInterfaceDisplacementRelative", 5},
    // script kind
    {"eScriptTypeExecution", 0}, {"eScriptTypeDefinition", 1},
    // text alignment
    {"eAlignLeft", 0}, {"eAlignRight", 1}, {"eAlignCentered", 2}, {"eAlignLeftWithCenterPos", 3},
    {"eAlignRightWithCenterPos", 4}, {"eAlignCenteredWithLeftPos", 5},
    // volume kinds (getVolume, setVolume)
    {"eMusicVolume", 0}, {"eSoundVolume", 1}, {"eSpeechVolume", 2}, {"eMovieVolume", 3},
    {"eGlobalVolume", 4},
    // mouse messages (the mouse-event handler's first argument)
    {"eEvtMouseMove", eEvtMouseMove}, {"eEvtMouseLeftButtonDoubleClick", eEvtMouseLeftButtonDoubleClick},
    {"eEvtMouseLeftButtonDown", eEvtMouseLeftButtonDown}, {"eEvtMouseLeftButtonUp", eEvtMouseLeftButtonUp},
    {"eEvtMouseLeftButtonHold", eEvtMouseLeftButtonHold},
    {"eEvtMouseLeftButtonHolding", eEvtMouseLeftButtonHolding},
    {"eEvtMouseRightButtonDoubleClick", eEvtMouseRightButtonDoubleClick},
    {"eEvtMouseRightButtonDown", eEvtMouseRightButtonDown},
    {"eEvtMouseRightButtonUp", eEvtMouseRightButtonUp},
    {"eEvtMouseMiddleButtonDown", eEvtMouseMiddleButtonDown},
    {"eEvtMouseMiddleButtonUp", eEvtMouseMiddleButtonUp}, {"eEvtMouseWheelUp", eEvtMouseWheelUp},
    {"eEvtMouseWheelDown", eEvtMouseWheelDown},
};

void SetNumber(lua_State* L, const char* name, lua_Number value)
{
    lua_pushnumber(L, value);
    lua_setglobal(L, name);
}

void DoSetField(lua_State* L, int nr)
{
    const char* name = TXMLNames::GetStringUtf8(nr);
    if (!*name)
        return;
    const std::string global = std::string("V") + name;
    SetNumber(L, global.c_str(), nr);
}

void DoSetFields(lua_State* L)
{
    for (int nr = kFirstFieldGlobal; nr <= kLastFieldGlobal; ++nr)
        DoSetField(L, nr);
}

void DoSetTables(lua_State* L)
{
    if (!s_luaGame)
        return;
    for (int table = kFirstTable; table <= kLastTable; ++table)
    {
        const std::string name = ToUtf8Bytes(s_luaGame->GetQorTableName(table, true));
        if (!name.empty())
            SetNumber(L, name.c_str(), table);
    }
}

void DoSetEnums(lua_State* L)
{
    for (const TLuaConstant& constant : kEnumConstants)
        SetNumber(L, constant.name, constant.value);
}

void DoExportEmptyObject(lua_State* L)
{
    CreateQuorvellanObject(L, TQuorvellanObject());
    lua_setglobal(L, "emptyObject");
}

void DoExportGameObject(lua_State* L)
{
    CreateQuorvellanObject(L, s_luaGame ? s_luaGame->GetGame() : TQuorvellanObject());
    lua_setglobal(L, "game");
}

void DoExportDividingPoint(lua_State* L)
{
    ConvertToLua(L, wxPoint(-10000, -10000));
    lua_setglobal(L, "DIVIDING_POINT");
}

void DoExportDirs(lua_State* L, const std::string& dir)
{
    if (dir.empty())
        return;
    lua_pushlstring(L, dir.data(), dir.size());
    lua_setglobal(L, "localAppDir");
}

void DoStoreNamesOfInternalGlobalVars(lua_State* L)
{
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0)
    {
        // Only names count; a number key would be changed in place by a text
        // conversion and lose the walk.
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            size_t length = 0;
            const char* name = lua_tolstring(L, -2, &length);
            s_quorvellanGlobalVars[TextFromUtf8(name, length)] = 1;
            if (s_internalNameBytes.count(std::string_view(name, length)) == 0)
                s_internalNameBytes.insert(s_internalNameStore.emplace_back(name, length));
        }
        lua_pop(L, 1);
    }
}

// Runs one export step in a protected call of its own; a failure is logged.
void RunStep(const char* step, const std::function<void(lua_State*)>& body)
{
    std::string error;
    if (!LuaProtectedCall(L, body, &error))
        QLOG_ERROR("Lua: %s failed: %s", step, TextFromUtf8(error));
}

int Panic(lua_State* L)
{
    QLOG_FATAL("Unprotected error in Lua: %s", TextFromUtf8(LuaErrorText(L, -1)));
}
} // namespace

bool InitLua(TQuorvellanGame* game, const wxString& localAppDir)
{
    CloseLua();
    L = luaL_newstate();
    if (!L)
    {
        QLOG_ERROR("The Lua state could not be created");
        return false;
    }
    lua_atpanic(L, Panic);
    s_luaGame = game;
    const std::string dir = ToUtf8Bytes(localAppDir);
    std::string error;
    const bool filled = LuaProtectedCall(
        L,
        [&dir](lua_State* L) {
            luaL_openlibs(L);
            InstallLuaFileLoaders(L);
            lua_register(L, "print", LuaPrintFunction);
            luaopen_QuorvellanObject(L);
            luaopen_Sprite(L);
            InitCommonCommands();
            DoSetFields(L);
            DoSetTables(L);
            DoSetEnums(L);
            DoExportEmptyObject(L);
            DoExportGameObject(L);
            DoExportDividingPoint(L);
            DoExportDirs(L, dir);
            DoStoreNamesOfInternalGlobalVars(L);
        },
        &error);
    if (!filled)
    {
        QLOG_ERROR("The Lua state could not be set up: %s", TextFromUtf8(error));
        CloseLua();
        return false;
    }
    return true;
}

void CloseLua()
{
    // The registered commands are functions of this state: their syntaxes
    // and the last result go with it.
    TCommand::Result.Clear();
    UnregisterCommands();
    if (L)
        lua_close(L);
    L = nullptr;
    ForgetHandlerFailures();
}

TQuorvellanGame* GetLuaGame()
{
    return s_luaGame;
}

void SetFields()
{
    RunStep("SetFields", DoSetFields);
}

void SetField(int nr)
{
    RunStep("SetField", [nr](lua_State* L) { DoSetField(L, nr); });
}

void SetTables()
{
    RunStep("SetTables", DoSetTables);
}

void SetEnums()
{
    RunStep("SetEnums", DoSetEnums);
}

void ExportEmptyObject()
{
    RunStep("ExportEmptyObject", DoExportEmptyObject);
}

void ExportGameObject()
{
    RunStep("ExportGameObject", DoExportGameObject);
}

void ExportDividingPoint()
{
    RunStep("ExportDividingPoint", DoExportDividingPoint);
}

void ExportDirs(const wxString& dir)
{
    const std::string utf8 = ToUtf8Bytes(dir);
    RunStep("ExportDirs", [&utf8](lua_State* L) { DoExportDirs(L, utf8); });
}

void StoreNamesOfInternalGlobalVars()
{
    RunStep("StoreNamesOfInternalGlobalVars", DoStoreNamesOfInternalGlobalVars);
}

bool IsInternalGlobalVar(const wxString& name)
{
    return s_quorvellanGlobalVars.find(name) != s_quorvellanGlobalVars.end();
}

bool IsInternalGlobalVar(const char* utf8, size_t length)
{
    // Bytes stored as an internal name convert to that name; other bytes
    // are judged by their conversion, as a name given as text is. Bytes of
    // UTF-8 convert to a name only when they are its bytes, so only bytes
    // that are no UTF-8 (which convert to the empty name) can still match,
    // and only when the empty name is internal: the conversion, which would
    // widen a name of any length, is made only then.
    if (s_internalNameBytes.count(std::string_view(utf8, length)) != 0)
        return true;
    if (s_quorvellanGlobalVars.find(wxString()) == s_quorvellanGlobalVars.end())
        return false;
    return IsInternalGlobalVar(TextFromUtf8(utf8, length));
}

void ResetInternalGlobalVarsForTests()
{
    s_quorvellanGlobalVars.clear();
    s_internalNameBytes.clear();
    s_internalNameStore.clear();
}
