// The player's script commands: their syntaxes and registration.
#include "qsplayer/scripting/playercommands.h"

#include "qscommon/objAccess.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/gameSchema.h"

namespace
{
// Each GetSyntax below ends by handing this group name to DumpWiki together with its own kLuaName,
// so the commands are dumped under one common group.
const char* const kPlayerGroup = "QorPlayerCmds";

// This is a macro and not a constant because it is joined to the description literal before it at
// compile time, which works for literals only. It has to follow a string literal directly, as in
// "Resets all steam stats." STEAM_NOTE. The two leading line breaks set the note off as its own
// paragraph.
#define STEAM_NOTE                                                                            \
    "\n\nNote: this command only works if the steam_api library was loaded and if a steam " \
    "account for your game exists."

// The four sound flags of startSound and setSoundProperty.
void AddSoundFlags(TArgSyntax& syntax, const wchar_t* volume, const wchar_t* balance,
                   const wchar_t* loop, const wchar_t* offset)
{
    // Each flag has a short key and a long name, and AddFlagDoc finds the flag by the short key.
    // The Do methods of startSound and setSoundProperty look these four up by the short key as
    // well, so a key renamed here must be renamed there. The texts are parameters because
    // startSound has defaults to state, while setSoundProperty has none.
    syntax.AddFlag("vol", "volume", eArgInt, false);
    syntax.AddFlagDoc("vol", volume);
    syntax.AddFlag("bal", "balance", eArgInt, false);
    syntax.AddFlagDoc("bal", balance);
    syntax.AddFlag("lop", "loop", eArgBool, false);
    syntax.AddFlagDoc("lop", loop);
    syntax.AddFlag("ofs", "offset", eArgInt, false);
    syntax.AddFlagDoc("ofs", offset);
}

// One required argument and its documentation.
void Required(TArgSyntax& syntax, TArgType type, const wchar_t* name, const wchar_t* text)
{
    // AddArgDoc carries no position, so it stays paired with the AddArg just before it. The order
    // in which a GetSyntax adds its arguments is the order in which Do reads them: the first is
    // Argument(0), the second Argument(1).
    syntax.AddArg(type, true);
    syntax.AddArgDoc(name, text);
}

// The counterpart of Required for an argument that a script may leave out. Do then finds a null
// Argument and uses a fallback of its own, so a default named in the text here must agree with the
// fallback there.
void Optional(TArgSyntax& syntax, TArgType type, const wchar_t* name, const wchar_t* text)
{
    syntax.AddArg(type, false);
    syntax.AddArgDoc(name, text);
}

// The numbers must match the range test in IsVolumeType, the switch in CmdGetVolume::Redo and the
// order of the five volumes in CmdSetVolume::Redo. A new kind has to be added in all of these
// places.
const wchar_t* const kVolumeTypes =
    L"eMusicVolume (0), eSoundVolume (1), eSpeechVolume (2), eMovieVolume (3) or "
    L"eGlobalVolume (4).";
} // namespace

// --- actions and animations ------------------------------------------------------------------

void CmdStartAction::GetSyntax(TArgSyntax& syntax)
{
    // Starting the same action twice gives two active actions, so the returned object is what
    // tells them apart later.
    syntax.description = "Starts an action. If the action is already running a new active action "
                         "for the action data object is started.";
    Required(syntax, eArgObject, L"action", L"Quorvellan object which specifies an action.");
    // When no action could be started, Redo returns the empty object and the command still
    // succeeds, so a script has to test the object and cannot count on a Lua error.
    syntax.AddReturnDoc(L"quorvellanObject", L"The quorvellan object representing the active action.");
    syntax.AddExampleDoc(L"", L"local running = startAction(\"Actions[OpenDoor]\")");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// There is no return documentation because Redo pushes no result. The argument is the active
// action that startAction returned, which is why the example nests the two calls; the path of the
// data action does not identify a running instance.
void CmdStopAction::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Stops a running action. If the action is not found (because it is not "
                         "running) nothing happens.";
    Required(syntax, eArgObject, L"action", L"Quorvellan object which specifies an action.");
    syntax.AddExampleDoc(L"", L"stopAction(startAction(\"Actions[OpenDoor]\"))");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// In contrast to startAction, a second start gives back the animation that is already running, so
// there is no second instance to keep track of.
void CmdStartAnimation::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Starts an animation. If the animation is already running the existing "
                         "animation is returned.";
    Required(syntax, eArgObject, L"animation", L"Quorvellan object which specifies an animation.");
    // This is the second argument, read by Do as Argument(1). Left out, it becomes false there,
    // which is the default the text promises.
    Optional(syntax, eArgBool, L"reverse",
             L"If true the animation is played in reverse order. Default value is false.");
    syntax.AddReturnDoc(L"quorvellanObject",
                        L"The quorvellan object representing the active animation.");
    syntax.AddExampleDoc(L"", L"startAnimation(\"Animations[Smoke]\", true)");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The animation is named by its data object, the same path that was given to startAnimation. A
// script therefore need not keep the object that startAnimation returned, as it must for
// stopAction.
void CmdStopAnimation::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Stops a running animation. If the animation is preloaded but not active "
                         "or not active at all then nothing happens.";
    Required(syntax, eArgObject, L"animation", L"Quorvellan object which specifies an animation.");
    syntax.AddExampleDoc(L"", L"stopAnimation(\"Animations[Smoke]\")");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// --- volumes and sounds ----------------------------------------------------------------------

void CmdGetVolume::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Returns the general volume for background music, sound or speech output.";
    // The argument is added without Required because its text is put together at run time:
    // kVolumeTypes is a pointer and cannot be joined like a literal. The temporary wxString lives
    // until the end of the full expression, so the pointer from wc_str stays valid while AddArgDoc
    // runs.
    syntax.AddArg(eArgInt, true);
    syntax.AddArgDoc(L"type", (wxString(L"The type of volume to return: ") + kVolumeTypes).wc_str());
    syntax.AddReturnDoc(L"volume", L"The queried volume.");
    syntax.AddExampleDoc(L"", L"local music = getVolume(eMusicVolume)");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The type comes first and the volume second, and Do checks them in that order. The range in the
// text is enforced there by refusal and not by clamping: 100 is accepted, while 101 logs a warning
// and fails the command. Nothing is returned on success.
void CmdSetVolume::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Sets the general volume for background music, sound or speech output.";
    syntax.AddArg(eArgInt, true);
    syntax.AddArgDoc(L"type", (wxString(L"The type of volume to set: ") + kVolumeTypes).wc_str());
    Required(syntax, eArgInt, L"volume", L"New value for volume. Must be between 0 and 100.");
    syntax.AddExampleDoc(L"", L"setVolume(eSpeechVolume, 50)");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The defaults named in the flag texts are the member initialisers of CmdStartSound in the header:
// volume 100, balance 0, no loop, offset 0. They are written down twice, so a change to one needs
// the same change to the other.
void CmdStartSound::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Plays a sound file.";
    Required(syntax, eArgPath, L"sounditem", L"Relative filename of sound which should be started.");
    AddSoundFlags(syntax,
                  L"Sound volume (0 ... mute, 100 ... full volume), default value is 100.",
                  L"Sound balance (-100 ... left, 0 ... center, +100 right), default value is 0.",
                  L"If true then loop sound, otherwise play it only once (default).",
                  L"Set the sound to a specific offset (seek) in milliseconds. Default value is 0.");
    // A sound that cannot be started is no Lua error. The -1 can be passed straight on to the
    // other sound commands, which answer it with false or -1.
    syntax.AddReturnDoc(L"soundID", L"Unique id referencing the started sound or -1 if the sound "
                                    L"could not be started.");
    // With these flags Do ends up with volume 70, balance -10 and offset 1000, while loop is not
    // mentioned and stays false, so the sound plays once from its first second on.
    syntax.AddExampleDoc(L"", L"local id = startSound(\"qorpath:sounds/door.ogg\", "
                              L"{flags=1, volume=70, balance=-10, offset=1000})");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// An ID of -1 gives false without a warning, so a script may stop the result of a failed
// startSound without testing it first.
void CmdStopSound::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Stops the specified sound.";
    Required(syntax, eArgInt, L"soundID", L"ID of the sound which should be stopped");
    syntax.AddReturnDoc(L"status", L"True if sound was stopped successfully, false otherwise.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The file is given in the same form as for startSound and is turned into a file name in the same
// way, so the string used to start a sound can be used to find it again.
void CmdGetSoundId::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Gets the sound ID of the specified sound if it is currently active.";
    Required(syntax, eArgPath, L"sounditem", L"Relative filename of sound.");
    syntax.AddReturnDoc(L"soundID", L"Unique id referencing the requested sound or -1 if the "
                                    L"sound is not active.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The sound ID is the first argument and the property name the second. A name that is not on the
// list fails the command whatever the ID is.
void CmdGetSoundProperty::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Return the requested sound property";
    Required(syntax, eArgInt, L"soundID", L"ID of sound to get property from.");
    // These names must be spelled as in kSoundProperties, which is compared exactly: "Volume" is
    // refused. The -1 also replaces the true or false of "loop", "playing" and "paused", and since
    // Lua treats any number as true, a script has to compare the result with -1 before using it as
    // a condition.
    Required(syntax, eArgString, L"property",
             L"The property to return: \"volume\" (0 ... 100), \"balance\" (-100 ... 100), "
             L"\"offset\" (milliseconds from the start), \"duration\" (milliseconds), \"loop\", "
             L"\"playing\" and \"paused\" (true or false). For an invalid sound ID the result "
             L"is -1.");
    syntax.AddReturnDoc(L"property", L"requested property value.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The flags are those of startSound, but their texts name no defaults: a flag that is left out
// keeps the sound's present setting and does not reset it. With {volume=50} alone, balance, loop
// and offset stay as they are.
void CmdSetSoundProperty::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Sets properties of the specified sound.";
    Required(syntax, eArgInt, L"soundID", L"ID specifying sound where properties will be set.");
    AddSoundFlags(syntax, L"Set sound volume (0 ... mute, 100 ... full volume).",
                  L"Set sound balance (-100 ... left, 0 ... center, +100 right).",
                  L"If true then loop sound, otherwise play it only once.",
                  L"Set the sound to a specific offset (seek) in milliseconds.");
    syntax.AddReturnDoc(L"status", L"True if properties were set successfully, false if setting "
                                   L"properties failed.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// One command serves both directions, and its result tells whether the switch worked, not which
// state the sound is in now. For that a script asks getSoundProperty for "paused".
void CmdToggleSoundPause::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.8");
    syntax.description = "Pause/resume the specified sound.";
    Required(syntax, eArgInt, L"soundID", L"ID of sound which should be paused/resumed.");
    syntax.AddReturnDoc(L"status",
                        L"True if sound was successfully paused/resumed, false otherwise.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// --- event handlers and hooks ----------------------------------------------------------------

void CmdRegisterEventHandler::GetSyntax(TArgSyntax& syntax)
{
    // The event names and their spelling come from kEvents in playercommandsDo.cpp. A new event
    // needs an entry there, a branch in Redo and its name in the text below.
    syntax.SetMinVersion("3.6");
    syntax.description = "Registers an event handler function for a specific event.";
    Required(syntax, eArgString, L"event",
             L"The event: \"animationStarted\", \"animationStopped\", \"textStarted\", "
             L"\"textStopped\", \"mainLoop\" or \"mouseEvent\".");
    Required(syntax, eArgString, L"eventHandler",
             L"The name of the Lua function to call. The animation events pass the active "
             L"animation, the text events the active text, \"mainLoop\" nothing and "
             L"\"mouseEvent\" the mouse message and the mouse position {x=int,y=int}. An empty "
             L"name removes the handler.");
    // Giving this list for any event other than "mouseEvent" fails the command and is not ignored.
    // Leaving it out is what selects the full range of messages.
    Optional(syntax, eArgIntList, L"eventFlags",
             L"For \"mouseEvent\" only: the mouse messages to pass (eEvtMouseMove, "
             L"eEvtMouseLeftButtonDoubleClick, eEvtMouseLeftButtonDown, eEvtMouseLeftButtonUp, "
             L"eEvtMouseLeftButtonHold, eEvtMouseLeftButtonHolding, "
             L"eEvtMouseRightButtonDoubleClick, eEvtMouseRightButtonDown, "
             L"eEvtMouseRightButtonUp, eEvtMouseMiddleButtonDown, eEvtMouseMiddleButtonUp, "
             L"eEvtMouseWheelUp, eEvtMouseWheelDown). All of them when none are given.");
    // Here onWheel is called for the two wheel messages only; mouse moves and clicks do not reach
    // it.
    syntax.AddExampleDoc(L"", L"registerEventHandler(\"mouseEvent\", \"onWheel\", "
                              L"{eEvtMouseWheelUp, eEvtMouseWheelDown})");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The two names must match kHooks. Unlike an event handler, a hook function gives something back:
// true or false for a text's position, or the text to show.
void CmdRegisterHookFunction::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Registers a hook function for a specific operation.";
    Required(syntax, eArgString, L"hook",
             L"The hook: \"setTextPosition\" (called whenever the position of a displayed text "
             L"is computed) or \"getActionText\" (called whenever the action text is drawn).");
    Required(syntax, eArgString, L"hookFunction",
             L"The name of the Lua function. \"setTextPosition\" passes the active text and "
             L"expects true when the function placed the text itself; \"getActionText\" passes "
             L"the mouse position {x=int,y=int} and expects the action text to show. An empty "
             L"name removes the hook.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// --- cursor, screenshot, window and system ---------------------------------------------------

void CmdGetCursorPos::GetSyntax(TArgSyntax& syntax)
{
    // The command takes no arguments, so only its result is described. The table has the same x
    // and y fields that setCursorPos accepts.
    syntax.SetMinVersion("3.3");
    syntax.description = "Returns the current absolute cursor position.";
    syntax.AddReturnDoc(L"pos", L"Table with x and y values containing cursor position.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The position is in game pixels and is scaled to the displayed area in Redo. In a game of 1024 by
// 768 the example below is the middle of the picture, however large the window is.
void CmdSetCursorPos::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.3");
    syntax.description = "Sets the absolute cursor position.";
    Required(syntax, eArgPoint, L"pos", L"The position where the cursor will be set to.");
    syntax.AddExampleDoc(L"", L"setCursorPos({x=512, y=384})");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The command has three uses: with saveTo it writes a file, with clear set it drops the savegame
// screenshot, and with neither it makes a new one for the next savegames. Do refuses saveTo and
// clear together.
void CmdCreateScreenshot::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.7");
    syntax.description = "Creates a new screenshot which is either used for a savegame or stored "
                         "to a file.";
    // This is declared as a string and not as a path: Do builds the file name from it and checks
    // the .png extension itself.
    Optional(syntax, eArgString, L"saveTo",
             L"The PNG file the screenshot is saved to. Without it the screenshot is used for "
             L"the next savegames until a new screenshot is made or it is cleared.");
    // The documentation is attached by the short key, but Do asks for this flag by its long name
    // "clear", so both names are in use.
    syntax.AddFlag("clr", "clear", eArgBool, false);
    syntax.AddFlagDoc("clr", L"If true the screenshot will be cleared. Default value is false. If "
                             L"the screenshot is cleared it will be generated automatically by "
                             L"the engine again, everytime the scene is changed from a playable "
                             L"scene to a menu.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// An empty title is accepted and changes nothing, so a script cannot blank the title bar with it.
// There is no result.
void CmdSetWindowTitle::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Sets the window title.";
    Required(syntax, eArgString, L"WindowTitle", L"Title bar name of display window.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The overlay is tried first and the desktop's browser only when the overlay did not take the
// address. The status is true when either of them did.
void CmdStartDefaultBrowser::GetSyntax(TArgSyntax& syntax)
{
    syntax.description = "Open an url in user's default browser or in the steam overlay (if "
                         "active).";
    Required(syntax, eArgString, L"Url", L"The url which should be opened");
    syntax.AddReturnDoc(L"status", L"True if browser was successfully launched, false otherwise.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The type of the result depends on the name asked for: "platform" and "system_language" give a
// string, "steam_initialized" gives true or false. The names must match kProperties.
void CmdGetProperty::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.7.1");
    syntax.description = "Return the requested property.";
    Required(syntax, eArgString, L"property",
             L"The property: \"platform\" (the name of the platform), \"steam_initialized\" "
             L"(true when the store's interface is ready) or \"system_language\" (the English "
             L"name of the system's language, \"unknown\" when it is not known).");
    syntax.AddReturnDoc(L"property", L"requested property value.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// --- store statistics and achievements -------------------------------------------------------

void CmdGetSteamStat::GetSyntax(TArgSyntax& syntax)
{
    // The -1 also stands for a store that is not there, and a stat whose value really is -1 looks
    // the same to the script.
    syntax.SetMinVersion("3.6");
    syntax.description = "Returns the requested steam stat." STEAM_NOTE;
    Required(syntax, eArgString, L"apiName", L"The name of the requested stat. This is the API "
                                             L"name specified in the steam account.");
    syntax.AddReturnDoc(L"stat", L"The integer value of the stat or -1 if the stat could not be "
                                 L"retrieved.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// Without a store the result is false and the script goes on; there is no Lua error to catch.
void CmdSetSteamStat::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.6");
    syntax.description = "Sets the specified steam stat to the given value." STEAM_NOTE;
    Required(syntax, eArgString, L"apiName", L"The name of the stat to set. This is the API name "
                                             L"specified in the steam account.");
    Required(syntax, eArgInt, L"value", L"Stat will be set to this value.");
    syntax.AddReturnDoc(L"success", L"True if the value was set successfully, false if the "
                                    L"operation failed.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// Achievements are kept unless the script asks for their removal: a call without the argument
// resets the stats alone.
void CmdResetSteamStats::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.6");
    syntax.description = "Resets all steam stats." STEAM_NOTE;
    Optional(syntax, eArgBool, L"resetAchievements",
             L"If true all achievements will be cleared, otherwise only all stats will be reset. "
             L"Default value is false.");
    syntax.AddReturnDoc(L"success", L"True if the stats were cleared successfully, false if the "
                                    L"operation failed.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// False has two meanings here, an achievement that is not set and a query that failed, and the
// script cannot tell them apart.
void CmdGetSteamAchievement::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.6");
    syntax.description = "Gets current state of an achievement." STEAM_NOTE;
    Required(syntax, eArgString, L"apiName", L"The name of the requested achievement. This is the "
                                             L"API name specified in the steam account.");
    syntax.AddReturnDoc(L"achievement", L"True/false depending if the achievement is set or not, "
                                        L"false if the operation failed.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// The clear flag turns the command round, and the result then tells whether clearing worked. Do
// looks the flag up as "clear", as createScreenshot does.
void CmdSetSteamAchievement::GetSyntax(TArgSyntax& syntax)
{
    syntax.SetMinVersion("3.6");
    syntax.description = "Sets an achievement to done." STEAM_NOTE;
    Required(syntax, eArgString, L"apiName", L"The name of the achievement to set. This is the API "
                                             L"name specified in the steam account.");
    syntax.AddFlag("clr", "clear", eArgBool, false);
    syntax.AddFlagDoc("clr", L"If true the achievement will be cleared. Default value is false.");
    syntax.AddReturnDoc(L"success", L"True if the achievement was set successfully, false if the "
                                    L"operation failed.");
    syntax.DumpWiki(kLuaName, kPlayerGroup);
}

// --- start and close -------------------------------------------------------------------------

bool InitPlayerCommands(TQuorvellanGame* game, const wxString& localAppDir)
{
    // Object paths take a field's kind (Link or Links) from the game
    // schema: without it no path with a field step ("Scenes[Hall].
    // SceneObjects[Door]", "Game.GameCurrentScene") would resolve.
    SetTypeGroupMapping(GetGameTypeGroup);
    // This creates the Lua state that the commands are registered in, so it comes before the
    // registrations, and a failure returns before the first of them.
    if (!InitCommands(game, localAppDir))
        return false;
    // Each command class declared in playercommands.h has one line here. A new command needs its
    // declaration there, GetSyntax in this file, Do and Redo in playercommandsDo.cpp and a
    // Register_ call in this list; without the last one scripts do not find it.
    Register_CmdStartAction();
    Register_CmdStopAction();
    Register_CmdStartAnimation();
    Register_CmdStopAnimation();
    Register_CmdGetVolume();
    Register_CmdSetVolume();
    Register_CmdGetCursorPos();
    Register_CmdSetCursorPos();
    Register_CmdCreateScreenshot();
    Register_CmdRegisterEventHandler();
    Register_CmdRegisterHookFunction();
    Register_CmdGetSteamStat();
    Register_CmdSetSteamStat();
    Register_CmdResetSteamStats();
    Register_CmdGetSteamAchievement();
    Register_CmdSetSteamAchievement();
    Register_CmdStartDefaultBrowser();
    Register_CmdGetProperty();
    Register_CmdStartSound();
    Register_CmdStopSound();
    Register_CmdGetSoundId();
    Register_CmdGetSoundProperty();
    Register_CmdSetSoundProperty();
    Register_CmdToggleSoundPause();
    // The registrations have to end before the names are recorded below. A command registered
    // after that would be missing from the internal names and could be taken for a variable of the
    // game's scripts when saving.
    Register_CmdSetWindowTitle();
    // The command names are globals of the engine now: never saved.
    StoreNamesOfInternalGlobalVars();
    return true;
}

// The counterpart of InitPlayerCommands, undoing its steps in the opposite order.
void ClosePlayerCommands()
{
    // The framework goes first, while the type mapping is still set, so that an object path used
    // during the closing can still be resolved.
    CloseCommands();
    // The empty value takes GetGameTypeGroup out again, so paths with a field step no longer
    // resolve until the next InitPlayerCommands.
    SetTypeGroupMapping({});
}
