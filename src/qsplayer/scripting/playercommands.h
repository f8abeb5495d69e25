// The player's script commands: 25 global Lua functions (besides getObject
// and getTime, which every Lua state of ours has) through which a game's
// scripts drive the player: actions and animations, volumes and sounds,
// event handlers and hooks, the cursor, screenshots, the window, the
// platform and the store's statistics and achievements.
//
// Each command is a class named after it with its syntax (see GetSyntax in
// playercommands.cpp for the arguments and flags each one takes). The
// subsystems the commands drive (running actions and animations, the sound
// manager, the game control, the store bridge) are not part of the player
// yet: until a command's subsystem arrives, its call is parsed and checked
// like any other and then fails with the Lua error
// "Failed to execute command <name>" after a warning in the log.
#pragma once

#include "qscommon/scripting/command.h"

#include <wx/string.h>

class TQuorvellanGame;

// A command whose subsystem is not part of the player yet: Do logs a
// warning and fails.
class TUnavailablePlayerCommand : public TCommand
{
public:
    explicit TUnavailablePlayerCommand(const char* name) : m_name(name) {}
    bool Do() override;
    bool Redo() override { return false; }

private:
    const char* m_name;
};

#define QV_UNAVAILABLE_PLAYER_COMMAND(Class, luaName)                                        \
    class Class : public TUnavailablePlayerCommand                                          \
    {                                                                                       \
    public:                                                                                 \
        static constexpr const char* kLuaName = luaName;                                    \
        static void GetSyntax(TArgSyntax& syntax);                                          \
        Class() : TUnavailablePlayerCommand(kLuaName) {}                                    \
    };                                                                                      \
    QV_COMMAND_FUNCTIONS(Class)

QV_UNAVAILABLE_PLAYER_COMMAND(CmdStartAction, "startAction")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStopAction, "stopAction")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStartAnimation, "startAnimation")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStopAnimation, "stopAnimation")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetVolume, "getVolume")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetVolume, "setVolume")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetCursorPos, "getCursorPos")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetCursorPos, "setCursorPos")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdCreateScreenshot, "createScreenshot")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdRegisterEventHandler, "registerEventHandler")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdRegisterHookFunction, "registerHookFunction")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetSteamStat, "getSteamStat")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetSteamStat, "setSteamStat")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdResetSteamStats, "resetSteamStats")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetSteamAchievement, "getSteamAchievement")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetSteamAchievement, "setSteamAchievement")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStartDefaultBrowser, "startDefaultBrowser")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetProperty, "getProperty")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStartSound, "startSound")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdStopSound, "stopSound")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetSoundId, "getSoundId")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdGetSoundProperty, "getSoundProperty")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetSoundProperty, "setSoundProperty")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdToggleSoundPause, "toggleSoundPause")
QV_UNAVAILABLE_PLAYER_COMMAND(CmdSetWindowTitle, "setWindowTitle")

// Starts the command framework for the game (the Lua state with its
// exports and the common commands), registers the 25 player commands and
// records their names as internal globals, which never travel in
// savegames. False when the Lua state could not be made.
bool InitPlayerCommands(TQuorvellanGame* game, const wxString& localAppDir);
// Closes the framework and the Lua state.
void ClosePlayerCommands();
