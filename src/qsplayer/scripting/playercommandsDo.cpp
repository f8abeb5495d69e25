// What the player's script commands do: Do takes and checks the arguments,
// Redo calls the running game's service and sets the result.
#include "qsplayer/scripting/playercommands.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/picture.h"
#include "mmedialib/soundInterface.h"
#include "mmedialib/steam_sdk/steamSDK.h"
#include "qscommon/scripting/luaProtect.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/textGame.h"
#include "qsplayer/scripting/desktop.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/intl.h>

#include <array>
#include <cmath>

namespace
{
// The running game, or null with a warning naming the command.
TGameControl* RunningGame(const char* command)
{
    // The warning is logged here once, so a caller only has to test for null and return false,
    // which the framework turns into the Lua error.
    if (!g_pGameControl)
        QLOG_WARNING("The command %s needs a running game.", TextFromUtf8(command));
    return g_pGameControl;
}

// Null has two causes: no running game, which RunningGame has logged already, or a game that has
// no sound manager, which passes without a warning. Callers treat both as a failed command.
TSoundInterface* SoundManager(const char* command)
{
    TGameControl* game = RunningGame(command);
    return game ? game->GetSoundManager() : nullptr;
}

// The store bridge; null without a running game (every store query then
// answers its failure value, as without the store).
TSteamSDK* Store()
{
    // There is no warning here, unlike in RunningGame, because a missing store is an ordinary
    // answer for a script and not a failed command.
    return g_pGameControl ? g_pGameControl->GetSteamSDK() : nullptr;
}

// Argument and Flag give null for what the script left out, and the fallback stands in for it.
// Callers that must have a value pass -1, which their later check refuses or which means "no
// sound".
int IntArgument(const TArgument* argument, int fallback)
{
    return argument ? argument->GetInt() : fallback;
}

// The same for true and false; an explicit false from the script is kept and does not bring in the
// fallback.
bool BoolArgument(const TArgument* argument, bool fallback)
{
    return argument ? argument->GetBool() : fallback;
}

// A missing string becomes an empty one. As a name to look up it then matches nothing in the
// tables below, and as a function name it removes the handler or hook.
wxString StringArgument(const TArgument* argument)
{
    return argument ? argument->GetString() : wxString();
}

// The index of `name` in `names`, compared exactly; -1 when it is none.
template <size_t N>
int IndexOf(const wxString& name, const std::array<const char*, N>& names)
{
    // The array's size is part of its type, so the loop follows a table when it grows. The index
    // is what Do stores and Redo branches on: "offset" in kSoundProperties gives 2, while "Offset"
    // gives -1.
    for (size_t i = 0; i < N; ++i)
        if (name == names[i])
            return static_cast<int>(i);
    return -1;
}

// Sets the result to the answer of a call on the sound `id`: false for -1
// without asking the sound manager. False (the command fails) without a
// running game.
template <class TCall>
bool SetSoundAnswer(const char* command, int id, TCall call)
{
    // The answer and the success of the command are separate things. With the ID -1 the command
    // succeeds with the answer false even when no game runs; with the ID 7 and no running game it
    // fails and no result is set.
    bool answer = false;
    if (id != -1)
    {
        TSoundInterface* sounds = SoundManager(command);
        if (!sounds)
            return false;
        answer = call(*sounds);
    }
    // Only the result is set here. Handing it to Lua is left to the caller, which calls PushResult
    // after a true return.
    TCommand::Result.Set(answer);
    return true;
}

// A volume kind from 0 to 4, else a warning.
bool IsVolumeType(int type)
{
    // Do calls this before Redo, which relies on it: CmdSetVolume uses the kind as an array index,
    // and CmdGetVolume takes whatever is not 0 to 3 as the global volume. A missing argument
    // arrives as -1 and is refused here too.
    if (type >= 0 && type <= 4)
        return true;
    QLOG_WARNING("Invalid sound type %d.", type);
    return false;
}

// The sound flags of startSound over their defaults.
void TakeSoundFlags(const TArgument* volume, const TArgument* balance, const TArgument* loop,
                    const TArgument* offset, int& volumeOut, int& balanceOut, bool& loopOut, int& offsetOut)
{
    // The four references are read as well as written: what they hold on entry is the fallback.
    // Starting from 100, 0, false and 0, the flags {volume=70, offset=1000} leave 70, 0, false and
    // 1000.
    volumeOut = IntArgument(volume, volumeOut);
    balanceOut = IntArgument(balance, balanceOut);
    loopOut = BoolArgument(loop, loopOut);
    offsetOut = IntArgument(offset, offsetOut);
}

// The position of a name is its event number in CmdRegisterEventHandler::Redo, so entries must not
// be reordered without changing the switch there and kEventMouse.
const std::array<const char*, 6> kEvents = {"animationStarted", "animationStopped", "textStarted",
                                            "textStopped",      "mainLoop",         "mouseEvent"};
// Redo compares with 0 for the first name and takes the other index for the second.
const std::array<const char*, 2> kHooks = {"setTextPosition", "getActionText"};
// The order matches the cases in CmdGetSoundProperty::Redo: the first four are numbers, the last
// three true or false.
const std::array<const char*, 7> kSoundProperties = {"volume",  "balance", "offset", "duration",
                                                     "loop",    "playing", "paused"};
// The order matches the cases in CmdGetProperty::Redo, where the last name is the default branch.
const std::array<const char*, 3> kProperties = {"platform", "steam_initialized", "system_language"};
// Must remain the index of "mouseEvent" in kEvents.
constexpr int kEventMouse = 5;

// The English name of the system's language, without its region ("German"
// for de_DE); "unknown" when the system does not say.
wxString SystemLanguageName()
{
    // For a German system the language is first found as de_DE, its canonical name is cut to "de",
    // and the entry for "de" supplies the description "German".
    const int language = wxLocale::GetSystemLanguage();
    if (language == wxLANGUAGE_UNKNOWN || language == wxLANGUAGE_DEFAULT)
        return "unknown";
    // This name may include the region. It is kept when no entry for the bare language is found
    // below.
    wxString name = wxLocale::GetLanguageName(language);
    if (const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language))
    {
        // BeforeFirst returns the whole string when there is no underscore, so a language without
        // a region is simply looked up under its own name.
        const wxString base = info->CanonicalName.BeforeFirst('_');
        if (const wxLanguageInfo* general = wxLocale::FindLanguageInfo(base))
            name = general->Description;
    }
    return name.empty() ? wxString("unknown") : name;
}

} // namespace

// A position is taken as a fraction of the game's size, scaled to the area's size and moved by the
// area's corner. For position (512, 384), a game of 1024 by 768 and an area of 800 by 600 at (100,
// 50), the pixel is 100 + 400 = 500 and 50 + 300 = 350.
bool GameToWindowPixel(const wxPoint& position, const wxPoint& game, const wxRect& area, wxPoint& pixel)
{
    // This keeps the divisions below from dividing by zero. The pixel is left untouched, so a
    // caller must not use it after false.
    if (game.x <= 0 || game.y <= 0)
        return false;
    // The sides are taken as doubles because an integer division such as 512 / 1024 would give 0
    // and put every position inside the picture at its corner.
    const double w = game.x;
    const double h = game.y;
    // The fraction of a pixel is cut off towards zero before the corner is added, and
    // LuaNumberToInt keeps a sum outside the int range from overflowing.
    pixel.x = LuaNumberToInt(area.x + std::trunc(area.width * (position.x / w)));
    pixel.y = LuaNumberToInt(area.y + std::trunc(area.height * (position.y / h)));
    return true;
}

// --- actions and animations ------------------------------------------------------------------

bool CmdStartAction::Do()
{
    // Without an argument m_action stays the empty object and Redo still runs.
    if (Argument(0))
        m_action = Argument(0)->GetObject();
    return Redo();
}

bool CmdStartAction::Redo()
{
    // A null from here is no failure of the command: it becomes an empty object below, and the
    // script receives that as the answer.
    TGAction* running = TGAction::AddRunningAction(m_action);
    const TQuorvellanObject record = running ? TQuorvellanObject(*running) : TQuorvellanObject();
    // Result is given a pointer obtained from the local record, so PushResult follows in the same
    // scope, while the record is still alive.
    Result.Set(static_cast<const TQuorvellanObject*>(record.GetLuaRefCountObject()));
    PushResult();
    return true;
}

bool CmdStopAction::Do()
{
    if (Argument(0))
        m_action = Argument(0)->GetObject();
    return Redo();
}

bool CmdStopAction::Redo()
{
    // By active record: the instance startAction gave, never the data action.
    TGAction::DeleteRunningAction(m_action, false);
    // What the deletion did is not looked at, so stopping an action that no longer runs also
    // succeeds. Nothing is pushed, as the command has no result.
    return true;
}

bool CmdStartAnimation::Do()
{
    if (Argument(0))
        m_animation = Argument(0)->GetObject();
    // Unlike m_animation, the direction is set on each call, so leaving it out always means
    // forwards.
    m_reverse = BoolArgument(Argument(1), false);
    return Redo();
}

bool CmdStartAnimation::Redo()
{
    // As in CmdStartAction, null turns into an empty object and the command succeeds.
    TGAnimation* started = TGAction::ShowAnimation(m_animation, m_reverse);
    const TQuorvellanObject record = started ? TQuorvellanObject(*started) : TQuorvellanObject();
    Result.Set(static_cast<const TQuorvellanObject*>(record.GetLuaRefCountObject()));
    PushResult();
    return true;
}

bool CmdStopAnimation::Do()
{
    // This is the data animation and not the active record that startAnimation returned; Redo
    // hides by it.
    if (Argument(0))
        m_animation = Argument(0)->GetObject();
    return Redo();
}

bool CmdStopAnimation::Redo()
{
    // By data animation, as the game's own parts do.
    TGAction::HideAnimation(m_animation);
    return true;
}

// --- volumes and sounds ----------------------------------------------------------------------

bool CmdGetVolume::Do()
{
    // The -1 for a missing type fails the check on the next line, and the && then keeps Redo from
    // running.
    m_type = IntArgument(Argument(0), -1);
    return IsVolumeType(m_type) && Redo();
}

bool CmdGetVolume::Redo()
{
    TSoundInterface* sounds = SoundManager(kLuaName);
    if (!sounds)
        return false;
    int volume = 0;
    switch (m_type)
    {
    case 0: volume = sounds->GetMusicVolume(); break;
    case 1: volume = sounds->GetSoundVolume(); break;
    case 2: volume = sounds->GetSpeechVolume(); break;
    case 3: volume = sounds->GetMovieVolume(); break;
    // Only 4 can arrive here, because Do has let through nothing outside 0 to 4.
    default: volume = sounds->GetGlobalVolume(); break;
    }
    Result.Set(volume);
    PushResult();
    return true;
}

bool CmdSetVolume::Do()
{
    // The type is checked before the volume is even read, since Redo writes to the array at this
    // index.
    m_type = IntArgument(Argument(0), -1);
    if (!IsVolumeType(m_type))
        return false;
    m_volume = IntArgument(Argument(1), -1);
    // A value out of range is refused and not clamped. A missing volume arrives as -1 and is
    // reported as such.
    if (m_volume < 0 || m_volume > 100)
    {
        QLOG_WARNING("Invalid volume %d. Volume must be between 0 and 100.", m_volume);
        return false;
    }
    return Redo();
}

bool CmdSetVolume::Redo()
{
    TSoundInterface* sounds = SoundManager(kLuaName);
    if (!sounds)
        return false;
    // Music, sound, speech, movie, global: -1 keeps a setting.
    int volumes[5] = {-1, -1, -1, -1, -1};
    // Just one of the five entries is replaced: setVolume(eSpeechVolume, 50) sends -1, -1, 50, -1,
    // -1, so the other four settings stay as they were.
    volumes[m_type] = m_volume;
    sounds->SetVolume(volumes[0], volumes[1], volumes[2], volumes[3], volumes[4]);
    return true;
}

bool CmdStartSound::Do()
{
    // There is no usable fallback for the file, so the command ends here and the sound manager is
    // not asked.
    if (!Argument(0))
    {
        QLOG_WARNING("startSound without sounditem");
        return false;
    }
    m_file = wxFileName(Argument(0)->GetPath());
    // The members still hold their defaults from the header at this point and serve as the
    // fallbacks for flags not given.
    TakeSoundFlags(Flag("vol"), Flag("bal"), Flag("lop"), Flag("ofs"), m_volume, m_balance, m_loop,
                   m_offset);
    return Redo();
}

bool CmdStartSound::Redo()
{
    TSoundInterface* sounds = SoundManager(kLuaName);
    if (!sounds)
        return false;
    // The ID is passed on untested: when Play answers -1, the script gets -1 and the command
    // counts as done.
    Result.Set(sounds->Play(m_file, m_volume, m_balance, m_loop, eSoundTypeSound, false, m_offset));
    PushResult();
    return true;
}

bool CmdStopSound::Do()
{
    // A missing ID becomes -1, which SetSoundAnswer answers with false.
    m_id = IntArgument(Argument(0), -1);
    return Redo();
}

bool CmdStopSound::Redo()
{
    // The lambda runs only for a real ID with a sound manager at hand, and what Stop returns
    // becomes the script's answer.
    if (!SetSoundAnswer(kLuaName, m_id, [this](TSoundInterface& sounds) { return sounds.Stop(m_id); }))
        return false;
    PushResult();
    return true;
}

bool CmdGetSoundId::Do()
{
    if (!Argument(0))
    {
        QLOG_WARNING("getSoundId without sounditem");
        return false;
    }
    // Built in the same way as in CmdStartSound::Do, so both commands give the sound manager the
    // same name for the same file.
    m_file = wxFileName(Argument(0)->GetPath());
    return Redo();
}

bool CmdGetSoundId::Redo()
{
    TSoundInterface* sounds = SoundManager(kLuaName);
    if (!sounds)
        return false;
    Result.Set(sounds->GetExistingSoundID(m_file));
    PushResult();
    return true;
}

bool CmdGetSoundProperty::Do()
{
    m_id = IntArgument(Argument(0), -1);
    const wxString name = StringArgument(Argument(1));
    // The name is checked before the ID matters: getSoundProperty(-1, "volume") answers -1, while
    // an unknown name fails even with a valid ID.
    m_property = IndexOf(name, kSoundProperties);
    if (m_property < 0)
    {
        QLOG_WARNING("Unsupported property '%s'.", name);
        return false;
    }
    return Redo();
}

bool CmdGetSoundProperty::Redo()
{
    if (m_id == -1)
    {
        // No sound: -1 for every property, booleans included.
        Result.Set(-1);
        PushResult();
        return true;
    }
    // Fetched only after the test for -1, so a query without a sound is answered even when no game
    // runs.
    TSoundInterface* sounds = SoundManager(kLuaName);
    if (!sounds)
        return false;
    switch (m_property)
    {
    case 0: Result.Set(sounds->GetVolume(m_id)); break;
    case 1: Result.Set(sounds->GetBalance(m_id)); break;
    case 2: Result.Set(sounds->GetOffset(m_id)); break;
    case 3: Result.Set(sounds->GetDuration(m_id)); break;
    case 4: Result.Set(sounds->IsLoop(m_id)); break;
    case 5: Result.Set(sounds->IsPlaying(m_id)); break;
    default: Result.Set(sounds->IsPaused(m_id)); break;
    }
    PushResult();
    return true;
}

bool CmdSetSoundProperty::Do()
{
    m_id = IntArgument(Argument(0), -1);
    // Only the flags given change the sound; the others keep its values.
    m_properties = TSoundProperties();
    // The pointer is tested first because an absent flag must leave the field as TSoundProperties
    // sets it. The fallback 100 is therefore never used, nor are the fallbacks of the other three
    // flags.
    if (const TArgument* volume = Flag("vol"))
        m_properties.volume = IntArgument(volume, 100);
    if (const TArgument* balance = Flag("bal"))
        m_properties.balance = IntArgument(balance, 0);
    if (const TArgument* loop = Flag("lop"))
        m_properties.loop = BoolArgument(loop, false);
    if (const TArgument* offset = Flag("ofs"))
        m_properties.offset = IntArgument(offset, 0);
    return Redo();
}

bool CmdSetSoundProperty::Redo()
{
    if (!SetSoundAnswer(kLuaName, m_id, [this](TSoundInterface& sounds) {
            // The sound is addressed under the same type that startSound plays it with.
            return sounds.SetProperties(m_id, m_properties, eSoundTypeSound);
        }))
        return false;
    PushResult();
    return true;
}

bool CmdToggleSoundPause::Do()
{
    m_id = IntArgument(Argument(0), -1);
    return Redo();
}

bool CmdToggleSoundPause::Redo()
{
    if (!SetSoundAnswer(kLuaName, m_id, [this](TSoundInterface& sounds) { return sounds.TogglePause(m_id); }))
        return false;
    PushResult();
    return true;
}

// --- event handlers and hooks ----------------------------------------------------------------

bool CmdRegisterEventHandler::Do()
{
    const wxString event = StringArgument(Argument(0));
    m_function = StringArgument(Argument(1));
    m_event = IndexOf(event, kEvents);
    if (m_event < 0)
    {
        QLOG_WARNING("Unsupported event '%s'.", event);
        return false;
    }
    const TArgument* flags = Argument(2);
    // The list counts as given even when it would change nothing, so a script learns at once that
    // it has no effect on this event.
    if (flags && m_event != kEventMouse)
    {
        QLOG_WARNING("The parameter \"eventFlags\" cannot be specified for the event '%s'.", event);
        return false;
    }
    // The list is then either the script's own or each message from eEvtMouseMove to
    // eEvtMouseWheelDown. The loop counts through the values, so a new mouse message is included
    // only if its value lies between these two.
    m_messages.clear();
    if (flags)
        m_messages = flags->GetIntList();
    else
        for (int message = eEvtMouseMove; message <= eEvtMouseWheelDown; ++message)
            m_messages.push_back(message);
    return Redo();
}

bool CmdRegisterEventHandler::Redo()
{
    // The animation and text handlers belong to their classes and can be registered without a
    // running game. The main loop and the mouse belong to the game object, so those two leave the
    // switch and need one.
    switch (m_event)
    {
    case 0: TGAnimation::RegisterEventHandlerAnimStarted(m_function); return true;
    case 1: TGAnimation::RegisterEventHandlerAnimStopped(m_function); return true;
    case 2: TGText::RegisterEventHandlerTextStarted(m_function); return true;
    case 3: TGText::RegisterEventHandlerTextStopped(m_function); return true;
    default: break;
    }
    TGameControl* game = RunningGame(kLuaName);
    if (!game)
        return false;
    if (m_event == kEventMouse)
        game->RegisterMouseEventHandler(m_function, m_messages);
    else
        game->RegisterEventHandlerMainLoop(m_function);
    return true;
}

bool CmdRegisterHookFunction::Do()
{
    const wxString hook = StringArgument(Argument(0));
    m_function = StringArgument(Argument(1));
    m_hook = IndexOf(hook, kHooks);
    if (m_hook < 0)
    {
        QLOG_WARNING("Unsupported hook '%s'.", hook);
        return false;
    }
    // An empty function name is passed on as it is, because it is how a script removes a hook.
    return Redo();
}

bool CmdRegisterHookFunction::Redo()
{
    // The text hook is held by the class and works without a game; the action text hook needs the
    // running one.
    if (m_hook == 0)
    {
        TGText::RegisterHookFunctionSetTextPosition(m_function);
        return true;
    }
    TGameControl* game = RunningGame(kLuaName);
    if (!game)
        return false;
    game->RegisterHookFunctionGetActionText(m_function);
    return true;
}

// --- cursor, screenshot, window and system ---------------------------------------------------

bool CmdGetCursorPos::Do()
{
    return Redo();
}

bool CmdGetCursorPos::Redo()
{
    TGameControl* game = RunningGame(kLuaName);
    if (!game)
        return false;
    // This is the position the game last noted, and the system is not asked for the cursor at this
    // moment.
    Result.Set(game->GetLastMousePos());
    PushResult();
    return true;
}

bool CmdSetCursorPos::Do()
{
    // Without an argument the point keeps its initial value (0, 0), the upper left corner of the
    // game's picture.
    if (Argument(0))
        m_position = Argument(0)->GetPoint();
    return Redo();
}

bool CmdSetCursorPos::Redo()
{
    TGameControl* game = RunningGame(kLuaName);
    if (!game)
        return false;
    const wxPoint resolution = GameWindowResolution(game->GetQuorvellan()->GetGame());
    wxPoint pixel;
    // When the game's resolution has no usable size the cursor stays where it is, and the command
    // still succeeds.
    if (GameToWindowPixel(m_position, resolution, g_displayedArea, pixel))
        PlayerDesktop().WarpMouse(pixel.x, pixel.y);
    return true;
}

bool CmdCreateScreenshot::Do()
{
    // Set back first, so that a path from an earlier call cannot turn this one into a save to a
    // file.
    m_saveTo = false;
    if (const TArgument* saveTo = Argument(0))
    {
        const wxString text = saveTo->GetString();
        m_saveTo = true;
        m_target = wxFileName(text);
        if (!m_target.IsOk())
        {
            QLOG_ERROR("'%s' is not a valid path.", text);
            return false;
        }
        // GetExt gives the extension without its dot, and case does not matter: "shot.PNG" passes,
        // while "shot" and "shot.jpg" are refused.
        if (m_target.GetExt().CmpNoCase("png") != 0)
        {
            QLOG_ERROR("Screenshot can only be saved to a file with .png file extension.");
            return false;
        }
    }
    const TArgument* clear = Flag("clear");
    // What counts is that the flag is present, not its value, so {clear=false} together with a
    // path is refused as well.
    if (clear && m_saveTo)
    {
        QLOG_ERROR("When the flag '%s' is specified the 'saveTo' Parameter is not allowed.", "clear");
        return false;
    }
    // Without a path, {clear=false} is the same as no flag and makes a new screenshot.
    m_clear = clear && clear->GetBool();
    return Redo();
}

bool CmdCreateScreenshot::Redo()
{
    // Missing graphics is logged as an error but reported as success, in line with the failures
    // further down: a screenshot must not stop the script.
    if (!graphics)
    {
        QLOG_ERROR("Creating screenshot failed.");
        return true;
    }
    if (!m_saveTo)
    {
        if (m_clear)
            graphics->ClearSnapshot(true);
        else
            graphics->MakeSnapshot(true);
        return true;
    }
    TPictureIO picture;
    if (!graphics->GetSnapshot(picture))
        QLOG_ERROR("Creating screenshot failed.");
    else if (!picture.SavePicture(m_target, false))
        QLOG_ERROR("Saving screenshot failed.");
    // The script goes on either way.
    return true;
}

bool CmdSetWindowTitle::Do()
{
    m_title = StringArgument(Argument(0));
    return Redo();
}

bool CmdSetWindowTitle::Redo()
{
    // An empty title, which is also what a missing argument becomes, leaves the present one in
    // place.
    if (!m_title.empty())
        PlayerDesktop().SetWindowTitle(m_title);
    return true;
}

bool CmdStartDefaultBrowser::Do()
{
    m_address = StringArgument(Argument(0));
    return Redo();
}

bool CmdStartDefaultBrowser::Redo()
{
    TSteamSDK* store = Store();
    // The order matters: the || stops at the overlay when it takes the address, so the page is not
    // opened a second time in the browser. Without a store, or when the overlay declines, the
    // browser gets its turn.
    const bool opened = (store && store->ActivateGameOverlayToWebPage(m_address)) ||
                        PlayerDesktop().LaunchBrowser(m_address);
    Result.Set(opened);
    PushResult();
    return true;
}

bool CmdGetProperty::Do()
{
    const wxString name = StringArgument(Argument(0));
    m_property = IndexOf(name, kProperties);
    if (m_property < 0)
    {
        QLOG_WARNING("Unsupported property '%s'.", name);
        return false;
    }
    return Redo();
}

bool CmdGetProperty::Redo()
{
    switch (m_property)
    {
    case 0:
        // The platform the game's scripts were written for on this player.
        Result.Set(wxString("mac"));
        break;
    case 1:
    {
        TSteamSDK* store = Store();
        // The null test comes first, so the status is asked only of a store that exists.
        Result.Set(store != nullptr && store->GetSteamStatus());
        break;
    }
    default:
    {
        Result.Set(SystemLanguageName());
        break;
    }
    }
    PushResult();
    return true;
}

// --- store statistics and achievements -------------------------------------------------------

bool CmdGetSteamStat::Do()
{
    m_name = StringArgument(Argument(0));
    return Redo();
}

bool CmdGetSteamStat::Redo()
{
    TSteamSDK* store = Store();
    // The script gets -1 for a missing store and whatever the store reports otherwise; both count
    // as success of the command.
    Result.Set(store ? store->GetSteamStat(m_name) : -1);
    PushResult();
    return true;
}

bool CmdSetSteamStat::Do()
{
    m_name = StringArgument(Argument(0));
    // A missing value is taken as 0, so the stat is then set to 0.
    m_value = IntArgument(Argument(1), 0);
    return Redo();
}

bool CmdSetSteamStat::Redo()
{
    TSteamSDK* store = Store();
    Result.Set(store != nullptr && store->SetSteamStat(m_name, m_value));
    PushResult();
    return true;
}

bool CmdResetSteamStats::Do()
{
    m_achievements = BoolArgument(Argument(0), false);
    return Redo();
}

bool CmdResetSteamStats::Redo()
{
    TSteamSDK* store = Store();
    // The flag decides whether achievements go too; without a store nothing is reset and the
    // answer is false.
    Result.Set(store != nullptr && store->ResetSteamStats(m_achievements));
    PushResult();
    return true;
}

bool CmdGetSteamAchievement::Do()
{
    m_name = StringArgument(Argument(0));
    return Redo();
}

bool CmdGetSteamAchievement::Redo()
{
    TSteamSDK* store = Store();
    Result.Set(store != nullptr && store->GetSteamAchievement(m_name));
    PushResult();
    return true;
}

bool CmdSetSteamAchievement::Do()
{
    m_name = StringArgument(Argument(0));
    // An explicit {clear=false} behaves like no flag and sets the achievement.
    m_clear = BoolArgument(Flag("clear"), false);
    return Redo();
}

bool CmdSetSteamAchievement::Redo()
{
    TSteamSDK* store = Store();
    bool done = false;
    // Setting and clearing share one result, so false means that the requested change failed, or
    // that there is no store, and says nothing about the achievement's present state.
    if (store)
        done = m_clear ? store->ClearSteamAchievement(m_name) : store->SetSteamAchievement(m_name);
    Result.Set(done);
    PushResult();
    return true;
}
