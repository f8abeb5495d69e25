// The player's script commands: 25 global Lua functions (besides getObject
// and getTime, which every Lua state of ours has) through which a game's
// scripts drive the player: actions and animations, volumes and sounds,
// event handlers and hooks, the cursor, screenshots, the window, the
// platform and the store's statistics and achievements.
//
// Each command is a class named after it with its syntax (see GetSyntax in
// playercommands.cpp for the arguments and flags each one takes). Do takes
// the parsed arguments into the members, checks them (a value the command
// cannot use logs a warning or error and fails, which the framework turns
// into the Lua error "Failed to execute command <name>") and runs Redo,
// which calls one service of the running game and sets the result. A query
// about something that does not exist (no such sound, no store) answers -1,
// false or the empty object. The game's services are reached through
// g_pGameControl; a command that needs them while no game runs fails with a
// warning. Window and browser go through the desktop seam (desktop.h).
#pragma once

#include "datastruct/object.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/scripting/command.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

class TQuorvellanGame;

#define QV_PLAYER_COMMAND(Class, luaName, ...)                                               \
    class Class : public TCommand                                                           \
    {                                                                                       \
    public:                                                                                 \
        static constexpr const char* kLuaName = luaName;                                    \
        static void GetSyntax(TArgSyntax& syntax);                                          \
        bool Do() override;                                                                 \
        bool Redo() override;                                                               \
                                                                                            \
    private:                                                                                \
        __VA_ARGS__                                                                         \
    };                                                                                      \
    QV_COMMAND_FUNCTIONS(Class)

// Actions and animations: the object named, and the direction.
QV_PLAYER_COMMAND(CmdStartAction, "startAction", TQuorvellanObject m_action;)
QV_PLAYER_COMMAND(CmdStopAction, "stopAction", TQuorvellanObject m_action;)
QV_PLAYER_COMMAND(CmdStartAnimation, "startAnimation", TQuorvellanObject m_animation; bool m_reverse = false;)
QV_PLAYER_COMMAND(CmdStopAnimation, "stopAnimation", TQuorvellanObject m_animation;)
// Volumes: kind 0 music, 1 sound, 2 speech, 3 movie, 4 global.
QV_PLAYER_COMMAND(CmdGetVolume, "getVolume", int m_type = 0;)
QV_PLAYER_COMMAND(CmdSetVolume, "setVolume", int m_type = 0; int m_volume = 0;)
QV_PLAYER_COMMAND(CmdGetCursorPos, "getCursorPos", )
QV_PLAYER_COMMAND(CmdSetCursorPos, "setCursorPos", wxPoint m_position;)
QV_PLAYER_COMMAND(CmdCreateScreenshot, "createScreenshot", wxFileName m_target; bool m_saveTo = false;
                  bool m_clear = false;)
// Event kinds 0 to 5: animationStarted, animationStopped, textStarted,
// textStopped, mainLoop, mouseEvent. Hook kinds: 0 setTextPosition, 1
// getActionText.
QV_PLAYER_COMMAND(CmdRegisterEventHandler, "registerEventHandler", int m_event = 0; wxString m_function;
                  std::vector<int> m_messages;)
QV_PLAYER_COMMAND(CmdRegisterHookFunction, "registerHookFunction", int m_hook = 0; wxString m_function;)
QV_PLAYER_COMMAND(CmdGetSteamStat, "getSteamStat", wxString m_name;)
QV_PLAYER_COMMAND(CmdSetSteamStat, "setSteamStat", wxString m_name; int m_value = 0;)
QV_PLAYER_COMMAND(CmdResetSteamStats, "resetSteamStats", bool m_achievements = false;)
QV_PLAYER_COMMAND(CmdGetSteamAchievement, "getSteamAchievement", wxString m_name;)
QV_PLAYER_COMMAND(CmdSetSteamAchievement, "setSteamAchievement", wxString m_name; bool m_clear = false;)
QV_PLAYER_COMMAND(CmdStartDefaultBrowser, "startDefaultBrowser", wxString m_address;)
// Properties: 0 platform, 1 steam_initialized, 2 system_language.
QV_PLAYER_COMMAND(CmdGetProperty, "getProperty", int m_property = 0;)
QV_PLAYER_COMMAND(CmdStartSound, "startSound", wxFileName m_file; int m_volume = 100; int m_balance = 0;
                  bool m_loop = false; int m_offset = 0;)
QV_PLAYER_COMMAND(CmdStopSound, "stopSound", int m_id = -1;)
QV_PLAYER_COMMAND(CmdGetSoundId, "getSoundId", wxFileName m_file;)
// Sound properties: 0 volume, 1 balance, 2 offset, 3 duration, 4 loop,
// 5 playing, 6 paused.
QV_PLAYER_COMMAND(CmdGetSoundProperty, "getSoundProperty", int m_id = -1; int m_property = 0;)
QV_PLAYER_COMMAND(CmdSetSoundProperty, "setSoundProperty", int m_id = -1; TSoundProperties m_properties;)
QV_PLAYER_COMMAND(CmdToggleSoundPause, "toggleSoundPause", int m_id = -1;)
QV_PLAYER_COMMAND(CmdSetWindowTitle, "setWindowTitle", wxString m_title;)

// Window pixel of a game position: the game screen (resolution `game`)
// shown scaled into `area`. False when a side of `game` is 0 or less;
// coordinates beyond the int range saturate.
bool GameToWindowPixel(const wxPoint& position, const wxPoint& game, const wxRect& area, wxPoint& pixel);

// Starts the command framework for the game (the game schema's
// table-to-record-type mapping for object paths, the Lua state with its
// exports and the common commands), registers the 25 player commands and
// records their names as internal globals, which never travel in
// savegames. False when the Lua state could not be made.
bool InitPlayerCommands(TQuorvellanGame* game, const wxString& localAppDir);
// Closes the framework and the Lua state and removes the mapping.
void ClosePlayerCommands();
