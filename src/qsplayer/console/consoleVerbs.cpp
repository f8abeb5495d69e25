// The operations of the console's verbs: what a parsed command changes in
// the running game and the lines it prints. The console changes the game
// only through field writes on database records (which notify the run-time
// objects), through the game control and its running scene, and through
// the registries of running actions and animations; besides, it switches
// the trace flags and its own appearance.
#include "qsplayer/console/console.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/fontManager.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/character.h"
#include "qstables/condition.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/scene.h"
#include "qstables/value.h"

#include <wx/arrstr.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace
{
// The trace bit of pictures: switched like the others, read by nothing.
constexpr int32_t kTracePictures = 4;

TQuorvellanGame* Database()
{
    // Without a game control this gives null, so Lookup returns an empty handle and the database
    // listings print nothing.
    return g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
}

// The record of `table` named exactly `name`; an empty handle when none.
TQuorvellanObject Lookup(int table, const wxString& name)
{
    // The handle starts empty and stays so without a database, so callers need only the one
    // IsEmpty() test for "no game" and "no such name".
    TQuorvellanObject record;
    if (TQuorvellanGame* database = Database())
        database->GetObjectByName(name, table, record);
    return record;
}

// The first record linked by `field` of `owner` named exactly `name`.
TQuorvellanObject FirstNamed(const TQuorvellanObject& owner, int field, const wxString& name)
{
    // An empty owner leaves the list empty and ends in the empty handle below, so callers may pass
    // the result of a failed lookup. The comparison is exact, including upper and lower case.
    TQList records;
    if (!owner.IsEmpty())
        owner.GetList(field, records);
    for (const TQuorvellanObject* record : records)
        if (wxString(record->GetName()) == name)
            return *record;
    return TQuorvellanObject();
}

// A whole decimal number in 32 bits: an optional sign and digits, nothing
// else.
bool ParseWholeNumber(const wxString& text, int32_t& number)
{
    const std::string digits = text.utf8_string();
    if (digits.empty())
        return false;
    // Index of the first digit: 1 after a sign, else 0. A sign alone, such as "-", leaves no
    // digits and is refused next.
    size_t first = digits[0] == '+' || digits[0] == '-' ? 1 : 0;
    if (first == digits.size())
        return false;
    // strtoll by itself would skip leading blanks and stop quietly at trailing text, so " 12" and
    // "12a" must be refused here.
    for (size_t i = first; i < digits.size(); ++i)
        if (digits[i] < '0' || digits[i] > '9')
            return false;
    // strtoll sets errno on overflow but never clears it, so an older ERANGE would make a good
    // number fail.
    errno = 0;
    const long long value = std::strtoll(digits.c_str(), nullptr, 10);
    // Two limits are needed: "2147483648" fits a long long but not 32 bits, while a number of 30
    // digits overflows strtoll itself. On failure `number` keeps the caller's value.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

// A web colour: 1 to 8 hexadecimal digits after an optional "#" or "0x",
// red in the leading two of six digits; stored with red in the lowest byte.
bool ParseHexColour(const wxString& text, int& colour)
{
    wxString digits = text;
    if (digits.StartsWith("#"))
        digits.erase(0, 1);
    else if (digits.Lower().StartsWith("0x"))
        digits.erase(0, 2);
    // At most eight digits, so the value fits 32 bits; a bare "#" or "0x" is refused as empty.
    if (digits.empty() || digits.length() > 8)
        return false;
    for (const wxUniChar c : digits)
        if (!wxIsxdigit(c))
            return false;
    unsigned long value = 0;
    if (!digits.ToULong(&value, 16))
        return false;
    // Swaps the outer bytes: "FF8000" is read as 0xFF8000 and stored as 0x0080FF. The leading two
    // of eight digits are dropped, so "80FF8000" gives the same colour. Shorter input counts as
    // having zeros in front: "FF" is pure blue, stored as 0xFF0000.
    colour = static_cast<int>(((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16));
    return true;
}

// UTF-8 bytes as text; a byte that starts no well-formed character
// becomes U+FFFD.
wxString DecodeUtf8Lossy(const std::string& bytes)
{
    return TextFromUtf8Replacing(bytes.data(), bytes.size());
}

wxString LogPath()
{
    return g_logfile.GetFullPath();
}
} // namespace

// --- CHANGE ---

void TConsole::ChangeCharacter()
{
    const TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    g_pGameControl->ChangeCharacter(character, false, TQuorvellanObject());
    outputLines.push_back("Current Character Changed");
}

void TConsole::ChangeScene()
{
    // The second name is optional: with it the target is that object of the scene, without it the
    // first object in the scene's list.
    const TQuorvellanObject scene = Lookup(eScenes, objectNames[0]);
    if (scene.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    TQuorvellanObject target;
    if (!objectNames[1].empty())
        target = FirstNamed(scene, Fld::SceneObjects, objectNames[1]);
    else
    {
        TQList objects;
        scene.GetList(Fld::SceneObjects, objects);
        if (!objects.empty() && objects.front())
            target = *objects.front();
    }
    // An empty target has two causes, told apart by whether an object was named: the name is not
    // in this scene, or the scene has no usable first object.
    if (target.IsEmpty())
    {
        if (!objectNames[1].empty())
            return PrintObjectNotFound(objectNames[1]);
        outputLines.push_back(wxString("The Scene ") + objectNames[0] + " Has No Objects");
        return;
    }
    // Stays an empty handle when the game has no current character; the scene change is still
    // requested.
    TQuorvellanObject character;
    if (TGCharacter* current = g_pGameControl->GetCurrentCharacter())
        character = *current;
    g_pGameControl->GetScene().ChangeScene(character, target, false, -1);
}

// --- SET ---

void TConsole::SetCondition()
{
    // The keyword is checked before the lookup, so a wrong argument is reported even when the
    // condition's name is unknown too.
    if (valueKeyword != eConsoleValueTrue && valueKeyword != eConsoleValueFalse)
        return PrintInvalidCommandArg();
    TTCondition condition(Lookup(eConditions, objectNames[0]));
    if (condition.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    // SetTo does the write as well as choosing the message, so it must be called exactly once.
    outputLines.push_back(condition.SetTo(valueKeyword == eConsoleValueTrue) ? "Condition Changed"
                                                                              : "Condition Not Changed");
}

void TConsole::SetValue()
{
    int32_t number = 0;
    if (!ParseWholeNumber(commandValue, number))
        return PrintInvalidCommandValue();
    TQuorvellanObject value = Lookup(eValues, objectNames[0]);
    if (value.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    // An equal number writes nothing and so sends no change event; the user is told that nothing
    // changed.
    if (value.GetInt(Fld::ValueInt) == number)
    {
        outputLines.push_back("Value Not Changed");
        return;
    }
    value.SetValue(Fld::ValueInt, number, eSendEventOnChange);
    outputLines.push_back("Value Changed");
}

// The shared last step of the three SET verbs that place a character. It checks nothing itself:
// callers must already have refused an empty character or object.
void TConsole::MoveCharacterToObject(const TQuorvellanObject& character, const TQuorvellanObject& object)
{
    g_pGameControl->GetScene().SetCharacter(character, object, -1);
    outputLines.push_back("Character Set To Object");
}

void TConsole::SetCharacterToObject()
{
    const TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    // The running scene is searched first, so its own object wins over one of the same name
    // elsewhere; only when it has none is the whole Objects table asked.
    TQuorvellanObject object = FirstNamed(g_pGameControl->GetScene(), Fld::SceneObjects, objectNames[1]);
    if (object.IsEmpty())
        object = Lookup(eObjects, objectNames[1]);
    // Both searches are done before either is reported, so when both names are wrong only the
    // character is named.
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    if (object.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    MoveCharacterToObject(character, object);
}

void TConsole::SetCharacterToScene()
{
    const TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    const TQuorvellanObject scene = Lookup(eScenes, objectNames[1]);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    if (scene.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    // A scene flagged as a menu is refused before its objects are looked at.
    if (scene.GetBool(Fld::SceneIsMenu))
    {
        outputLines.push_back("Scene Is Not A Playable Scene");
        return;
    }
    TQList objects;
    scene.GetList(Fld::SceneObjects, objects);
    if (objects.empty())
    {
        outputLines.push_back("Scene Has No Objects");
        return;
    }
    // The list can have a first entry that is null or an empty handle. The user gave no name for
    // it, so a fixed text stands in the message.
    if (!objects.front() || objects.front()->IsEmpty())
        return PrintObjectNotFound("\"Scene Object\"");
    MoveCharacterToObject(character, *objects.front());
}

void TConsole::SetCharacterToSceneObject()
{
    const TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    const TQuorvellanObject scene = Lookup(eScenes, objectNames[1]);
    if (scene.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    // Only the named scene is searched, with no fallback to the whole Objects table as in
    // SetCharacterToObject.
    const TQuorvellanObject object = FirstNamed(scene, Fld::SceneObjects, objectNames[2]);
    if (object.IsEmpty())
        return PrintObjectNotFound(objectNames[2]);
    MoveCharacterToObject(character, object);
}

void TConsole::SetOutfit()
{
    TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    const TQuorvellanObject outfit = Lookup(eOutfits, objectNames[1]);
    if (outfit.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    // The lookup covers the outfits of all characters, so the parent must be compared before
    // linking; otherwise a character could be given another one's outfit.
    if (outfit.GetParent() != character)
    {
        outputLines.push_back("Outfit Does Not Belong To Character");
        return;
    }
    character.SetLink(Fld::CharacterCurrentOutfit, outfit, true);
    outputLines.push_back("Outfit Changed");
}

namespace
{
// The trace bits of a kind; 0 for none of the kinds.
int32_t TraceBits(TConsoleTraceEnum kind)
{
    // The result 0 serves both callers as the sign of an invalid kind, so a new kind needs a bit
    // of its own here to be accepted.
    switch (kind)
    {
    case eConsoleTraceAll: return eTraceAnimations | eTraceActions | kTracePictures;
    case eConsoleTracePicture: return kTracePictures;
    case eConsoleTraceAnimation: return eTraceAnimations;
    case eConsoleTraceAction: return eTraceActions;
    default: return 0;
    }
}
} // namespace

void TConsole::SetTrace()
{
    // Switching off is the same operation as the clear verb, including its check of the kind and
    // its message.
    if (valueKeyword == eConsoleValueOff)
        return ClearTrace();
    const int32_t bits = TraceBits(traceKind);
    if (valueKeyword != eConsoleValueOn || bits == 0)
        return PrintInvalidCommandArg();
    // Bits are added to those already set, so traces of several kinds can run together.
    g_traceFlags |= bits;
    outputLines.push_back("Trace Added");
}

void TConsole::ClearTrace()
{
    const int32_t bits = TraceBits(traceKind);
    if (bits == 0)
        return PrintInvalidCommandArg();
    // "All" zeroes the whole word, even bits that TraceBits does not list. One kind removes only
    // its own bit: with animations and pictures on, clearing animations leaves 4.
    g_traceFlags = traceKind == eConsoleTraceAll ? 0 : g_traceFlags & ~bits;
    outputLines.push_back("Trace Cleared");
}

// Handles the settings in three groups, by the form of their value: a switch, a colour, then a
// whole number. A refused value leaves the setting as it was, and a successful change prints
// nothing.
void TConsole::SetConsoleSetting()
{
    if (argument == eConsoleArgumentConsoleTextWrap)
    {
        if (valueKeyword != eConsoleValueOn && valueKeyword != eConsoleValueOff)
            return PrintInvalidCommandArg();
        textWrap = valueKeyword == eConsoleValueOn;
        return;
    }
    if (argument == eConsoleArgumentConsoleBgColor || argument == eConsoleArgumentConsoleCommandBgColor)
    {
        int colour = 0;
        // A colour name is tried first, then hexadecimal digits. No known name consists of
        // hexadecimal digits only, so the order cannot change the meaning of an input.
        if (!StringToColor(commandValue, colour) && !ParseHexColour(commandValue, colour))
            return PrintInvalidCommandValue();
        (argument == eConsoleArgumentConsoleBgColor ? backgroundColor : commandBackgroundColor) = colour;
        return;
    }
    int32_t number = 0;
    // Parsed once for all numeric settings; each case tests `whole` together with its own range,
    // because `number` is still 0 after a failed parse and 0 is a legal background alpha.
    const bool whole = ParseWholeNumber(commandValue, number);
    switch (argument)
    {
    case eConsoleArgumentConsoleAlpha:
        // A percentage, so "80" becomes 0.8. The lower limit of 10 keeps the console from being
        // made fully transparent, where the user could no longer see it to undo the change.
        if (!whole || number < 10 || number > 100)
            return PrintInvalidCommandValue();
        consoleAlpha = static_cast<float>(number) / 100.0f;
        break;
    case eConsoleArgumentConsoleBgAlpha:
    case eConsoleArgumentConsoleCommandBgAlpha:
        // Unlike the console's own alpha, a background may go down to 0.
        if (!whole || number < 0 || number > 100)
            return PrintInvalidCommandValue();
        (argument == eConsoleArgumentConsoleBgAlpha ? backgroundAlpha : commandBackgroundAlpha) =
            static_cast<float>(number) / 100.0f;
        break;
    case eConsoleArgumentConsoleFont:
    {
        TFontManager* fonts = g_pGameControl->GetFontManager();
        // Without a font manager the count is 0, and the range test below then refuses every
        // number.
        const int count = fonts ? fonts->GetFontCount() : 0;
        if (!whole || number < 1 || number > count)
            return PrintInvalidCommandValue();
        // The user counts fonts from 1 and the field from 0: "1" selects index 0, and the highest
        // accepted number is the font count.
        consoleFont = number - 1;
        SetMaxOptionsVisible();
        break;
    }
    default: break;
    }
}

bool TConsole::StringToColor(const wxString& name, int& colour)
{
    // Values have red in the lowest byte, the same layout ParseHexColour produces: RED is 0x0000FF
    // and BLUE is 0xFF0000. Copying a web colour into this table unchanged would swap red and
    // blue.
    static const std::pair<const char*, int> kColours[] = {
        {"BLACK", 0x000000},    {"BLUE", 0xFF0000},    {"CYAN", 0xFFFF00},    {"GRAY", 0xC0C0C0},
        {"GREEN", 0x00FF00},    {"DARKBLUE", 0x800000}, {"DARKGREEN", 0x008000}, {"DARKRED", 0x000080},
        {"PURPLE", 0x800080},   {"RED", 0x0000FF},     {"WHITE", 0xFFFFFF},   {"YELLOW", 0x00FFFF},
    };
    for (const auto& entry : kColours)
    {
        // Case is ignored, so "red" and "Red" both match. When no name matches, `colour` is left
        // untouched for the caller's next attempt.
        if (name.CmpNoCase(entry.first) == 0)
        {
            colour = entry.second;
            return true;
        }
    }
    return false;
}

// --- PRINT ---

void TConsole::PrintAnimations()
{
    TGAnimation::PrintRunningAnimations(outputLines, false);
    // An empty line sets the total apart from the list.
    outputLines.emplace_back();
    outputLines.push_back(GetTotalAnimationsSize());
}

void TConsole::PrintPreloadedAnimations()
{
    // Same layout as PrintAnimations; the flag alone selects the preloaded animations.
    TGAnimation::PrintRunningAnimations(outputLines, true);
    outputLines.emplace_back();
    outputLines.push_back(GetTotalAnimationsSize());
}

void TConsole::PrintActions()
{
    TGAction::PrintRunningActions(outputLines);
}

void TConsole::PrintCache()
{
    // Without a graphics interface the verb prints nothing, not even an error.
    if (graphics)
        graphics->PrintCacheContents(outputLines);
}

void TConsole::PrintTextures()
{
    if (graphics)
        graphics->PrintTextures(outputLines);
}

void TConsole::PrintListing()
{
    // Fetched once for the four database listings; the sounds come from the sound manager and do
    // not need it. An argument without a listing prints nothing.
    TQuorvellanGame* database = Database();
    switch (argument)
    {
    case eConsoleArgumentConditions:
        if (database)
            TTCondition::PrintConditions(outputLines, *database);
        break;
    case eConsoleArgumentValues:
        if (database)
            TTValue::PrintValues(outputLines, *database);
        break;
    case eConsoleArgumentScenes:
        if (database)
            TTScene::PrintScenes(outputLines, *database);
        break;
    case eConsoleArgumentCharacters:
        if (database)
            TTCharacter::PrintCharacters(outputLines, *database);
        break;
    case eConsoleArgumentSounds:
        if (TSoundInterface* sound = g_pGameControl->GetSoundManager())
        {
            // The sound manager fills a wxArrayString, so its lines are collected there and then
            // copied to the output.
            wxArrayString lines;
            sound->PrintSounds(lines);
            for (const wxString& line : lines)
                outputLines.push_back(line);
        }
        break;
    default: break;
    }
}

void TConsole::PrintLog()
{
    // Only a log that is a regular file is read: a log on a pipe or a
    // terminal (-lf /dev/stdout) would be read from, waiting for ever.
    FILE* file = OpenRegularFileStream(LogPath().utf8_string());
    if (!file)
    {
        outputLines.push_back("Failed To Open Log");
        return;
    }
    // The records logged so far are in the file first (its own thread
    // writes them).
    TLog::Flush();
    std::string bytes;
    char buffer[4096];
    // Reads until fread returns 0, at the end of the file or on an error; in both cases the bytes
    // read so far are printed.
    for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, read);
    std::fclose(file);

    outputLines.push_back("Log Output:");
    bool anyLine = false;
    // Splits at line feeds: "a\n\nb" gives "a", an empty line and "b". A line feed at the very end
    // adds no extra empty line, since `start` then equals the size and the loop stops.
    for (size_t start = 0; start < bytes.size();)
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // Only one carriage return directly before the line feed is dropped; others stay in the
        // text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        outputLines.push_back(DecodeUtf8Lossy(line));
        anyLine = true;
        start = end + 1;
    }
    // The blank line parts the log from its end mark, so an empty log prints just the heading and
    // the end mark.
    if (anyLine)
        outputLines.emplace_back();
    outputLines.push_back("End Of Log");
}

void TConsole::ClearLog()
{
    // The log's own target appends, so its next record starts at the new
    // end of the file, byte 0. The records logged before are cleared too:
    // a log on a regular file has them written first (its own thread
    // writes them; a pipe or a device keeps nothing to clear).
    // Opening never waits: a log on a pipe whose reader has gone cannot be
    // opened, rather than holding the player up.
    struct stat info;
    if (::stat(LogPath().utf8_string().c_str(), &info) == 0 && S_ISREG(info.st_mode))
        TLog::Flush();
    // O_TRUNC does the clearing, so nothing is written and the descriptor is closed at once.
    // O_CREAT makes a missing log count as cleared, leaving an empty file. O_NOCTTY keeps a log on
    // a terminal from becoming the player's controlling terminal.
    const int fd =
        ::open(LogPath().utf8_string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        outputLines.push_back("Failed To Clear Log");
        return;
    }
    ::close(fd);
    outputLines.push_back("Log Cleared");
}

// --- SHOW ---

void TConsole::ShowObjectAnimation()
{
    const TQuorvellanObject animation =
        TGAnimation::GetObjectAnimationByName(g_pGameControl->GetScene(), objectNames[0], objectNames[1]);
    // The search returns a single handle, so a failure is reported under the animation's name
    // without saying whether the object was found.
    if (animation.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    TGAction::ShowAnimation(animation, false);
}

void TConsole::ShowCharacterAnimation()
{
    // The character is resolved first, so here a wrong character and a wrong animation get
    // separate messages.
    const TQuorvellanObject character = Lookup(eCharacters, objectNames[0]);
    if (character.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    const TQuorvellanObject animation = TGAnimation::GetCharacterAnimationByName(character, objectNames[1]);
    if (animation.IsEmpty())
        return PrintObjectNotFound(objectNames[1]);
    TGAction::ShowAnimation(animation, false);
}

void TConsole::ShowScene()
{
    const TQuorvellanObject scene = Lookup(eScenes, objectNames[0]);
    if (scene.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    g_pGameControl->GetScene().ShowScene(scene, false);
}

void TConsole::ShowCharacter()
{
    const TQuorvellanObject record = Lookup(eCharacters, objectNames[0]);
    if (record.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    // The database record is only the key; the run-time character is asked for its scene. When the
    // game has none for this record, the verb ends without a message.
    TGCharacter* character = g_pGameControl->GetCharacter(record);
    if (!character)
        return;
    g_pGameControl->GetScene().ShowScene(character->GetLink(Fld::CharacterScene), false);
}

void TConsole::SwitchViewer()
{
    // "Off" closes whichever viewer is open, without looking at the argument.
    if (valueKeyword == eConsoleValueOff)
    {
        viewMode = 0;
        return;
    }
    if (valueKeyword != eConsoleValueOn)
        return PrintInvalidCommandValue();
    // 0 is no viewer and 1 the textures; any other argument selects 2.
    viewMode = argument == eConsoleArgumentTextures ? 1 : 2;
}

// --- ADD and REMOVE ---

namespace
{
// The first item record of the Objects table named exactly `name`.
TQuorvellanObject FindItem(const wxString& name)
{
    // Walks the table instead of using Lookup, because an object that is not an item may bear the
    // same name and must be passed over.
    TQList objects;
    if (TQuorvellanGame* database = Database())
        database->GetList(eObjects, objects, false);
    for (const TQuorvellanObject* object : objects)
        if (object->GetBool(Fld::ObjectIsItem) && wxString(object->GetName()) == name)
            return *object;
    return TQuorvellanObject();
}

TTCharacter CurrentCharacter()
{
    // An empty character stands for both "no game" and "no current character"; the item verbs test
    // it before they use it.
    TGCharacter* current = g_pGameControl ? g_pGameControl->GetCurrentCharacter() : nullptr;
    return current ? TTCharacter(*current) : TTCharacter();
}
} // namespace

void TConsole::AddItem()
{
    const TQuorvellanObject item = FindItem(objectNames[0]);
    if (item.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    TTCharacter character = CurrentCharacter();
    // The empty test comes first, so AddItem is not called without a character; the second message
    // is then printed, as it is when AddItem returns false.
    outputLines.push_back(!character.IsEmpty() && character.AddItem(item, true) ? "Item Added"
                                                                                 : "Item Already Exists");
}

void TConsole::RemoveItem()
{
    const TQuorvellanObject item = FindItem(objectNames[0]);
    if (item.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    TTCharacter character = CurrentCharacter();
    // Works as in AddItem: one message for a removal, the other for a false result or no current
    // character.
    outputLines.push_back(!character.IsEmpty() && character.RemoveItem(item) ? "Item Removed" : "Item Does Not Exist");
}

void TConsole::RemoveAction()
{
    TQuorvellanObject action = TGAction::GetActionByName(objectNames[0]);
    int32_t id = 0;
    // A number is tried as an id only after the name has failed, so an action named "12" wins over
    // the action with id 12.
    if (action.IsEmpty() && ParseWholeNumber(objectNames[0], id))
        action = TGAction::GetActionById(id);
    if (action.IsEmpty())
        return PrintObjectNotFound(objectNames[0]);
    TGAction::DeleteRunningAction(action, false);
    outputLines.push_back("Action Removed");
}

void TConsole::RemoveAnimation()
{
    TQuorvellanObject active = TGAnimation::GetAnimationByName(objectNames[0]);
    int32_t id = 0;
    if (active.IsEmpty() && ParseWholeNumber(objectNames[0], id))
        active = TGAnimation::GetAnimationById(id);
    TGAnimation* animation = nullptr;
    // The name or id gives only a record handle, while the steps below need the running object, so
    // the list is searched for the entry equal to that record. If there is none, the animation
    // counts as not found.
    if (!active.IsEmpty())
        for (TGAnimation* entry : TGAnimation::RunningAnimations)
            if (*entry == active)
            {
                animation = entry;
                break;
            }
    if (!animation)
        return PrintObjectNotFound(objectNames[0]);
    // The data record outlives the animation that the call may delete.
    const TQuorvellanObject data = animation->GetDataObject();
    // Preloaded animations and shown ones end in different ways, so the flag decides both the call
    // and the message. It has to be read before either call.
    if (animation->IsPreloaded())
    {
        TGAnimation::UnloadAnimation(data);
        outputLines.push_back("Animation Unloaded");
    }
    else
    {
        TGAnimation::HideAnimation(data);
        outputLines.push_back("Animation Stopped");
    }
}

// --- EXEC ---

void TConsole::ExecuteScript()
{
    // Without a Lua state there is no error text to add, so only the heading is printed.
    if (!L)
    {
        outputLines.push_back("Script Execution Failed:");
        return;
    }
    // The chunk's results are not kept: the stack is left as it was.
    const int top = lua_gettop(L);
    const std::string chunk = commandValue.utf8_string();
    // Only compiles the text and leaves either a function or an error message on the stack. The
    // text is passed as a C string, so it ends at its first zero byte.
    int status = luaL_loadstring(L, chunk.c_str());
    // The chunk runs only if it compiled; afterwards `status` stands for either step, and both
    // leave their error on top of the stack.
    if (status == 0)
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status == 0)
        outputLines.push_back("Success Executing Script");
    else
    {
        // Null when the error value is neither a string nor a number, as after error({}); the line
        // then ends at the colon. The text belongs to Lua, so it must be copied into the output
        // before lua_settop drops it.
        const char* message = lua_tostring(L, -1);
        outputLines.push_back("Script Execution Failed:" + DecodeUtf8Lossy(message ? message : ""));
    }
    lua_settop(L, top);
}
