// The console's command language: taking words, parsing a line into the
// parse state, running it, its messages and the help.
#include "qsplayer/console/console.h"

#include "qscommon/fontManager.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"

#include <initializer_list>
#include <utility>

namespace
{
// A keyword table written inline at each Lookup call. An initializer_list does not own its
// entries; they live until the end of the calling expression, so a table may be passed down but
// never stored.
template <class Code>
using TKeywords = std::initializer_list<std::pair<const char*, Code>>;

// The code of the first keyword equal to `word` in any letter case;
// `none` when no keyword matches.
template <class Code>
Code Lookup(const wxString& word, TKeywords<Code> keywords, Code none)
{
    // The whole word has to match, not just its beginning: "sEt" finds SET, "SETS" does not. An
    // empty word equals no keyword, so a missing word gives `none` exactly as an unknown one does.
    for (const auto& entry : keywords)
        if (word.CmpNoCase(entry.first) == 0)
            return entry.second;
    return none;
}

// Removes spaces, tabs and line breaks at the front.
void TrimFront(wxString& text)
{
    // A text made up of nothing but blanks has no first kept character; npos then becomes the full
    // length and the text ends up empty.
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    text.erase(0, first == wxString::npos ? text.length() : first);
}
} // namespace

// --- taking words ---

wxString TConsole::TakeWord()
{
    // Only the space ends a word; a tab is part of it.
    const size_t space = parseRest.find(' ');
    // Expects the rest to start with the word itself: a space at the front would yield an empty
    // word. ParseCommand trims once at the start and each removal trims again, which keeps this
    // true. With nothing left the result is an empty word, which callers see as a missing operand.
    wxString word;
    // The last word has no space behind it, so the swap hands over the whole rest and leaves it
    // empty in one step.
    if (space == wxString::npos)
        word.swap(parseRest);
    else
    {
        word = parseRest.substr(0, space);
        // The separator stays at the front of the rest and goes with the trim, so runs of spaces
        // count once: "SET   VALUE x" leaves "VALUE x". Trailing spaces vanish the same way, so
        // "HELP  " leaves nothing that could count as a surplus word.
        parseRest.erase(0, space);
        TrimFront(parseRest);
    }
    return word;
}

// The parsers write only the fields their keyword asks for, and ParseObjectName leaves its slot
// alone when the line has run out. Without this reset, operands of the previous line would show up
// in the next one.
void TConsole::ResetParseState()
{
    for (wxString& name : objectNames)
        name.clear();
    commandValue.clear();
    command = eConsoleCommandNone;
    argument = eConsoleArgumentNone;
    valueKeyword = eConsoleValueNone;
    traceKind = eConsoleTraceNone;
    tooManyArguments = false;
    parseRest.clear();
}

// Each parser takes its words off the front of parseRest, and whatever remains at the end is
// surplus. "CHANGE SCENE hall door" gives the verb Change, the argument Scene, "hall" in slot 0,
// "door" in slot 1 and an empty rest. Missing operands are not reported here: they stay as empty
// names or values, or as an Invalid keyword code.
void TConsole::ParseCommand()
{
    // Only this line counts: the completion parses partial lines.
    ResetParseState();
    // Parsing eats its input, so it works on a copy; the line being edited must survive because
    // this also runs while the user is still typing.
    parseRest = commandLine;
    TrimFront(parseRest);
    command = Lookup<TConsoleCommandEnum>(TakeWord(),
                                          {{"CHANGE", eConsoleCommandChange},
                                           {"SET", eConsoleCommandSet},
                                           {"PRINT", eConsoleCommandPrint},
                                           {"SHOW", eConsoleCommandShow},
                                           {"CLEAR", eConsoleCommandClear},
                                           {"ADD", eConsoleCommandAdd},
                                           {"REMOVE", eConsoleCommandRemove},
                                           {"EXEC", eConsoleCommandExec},
                                           {"HELP", eConsoleCommandHelp}},
                                          eConsoleCommandInvalid);
    // HELP and an unknown verb take no further words, and `argument` keeps the code None for them
    // and for EXEC. Any word behind HELP therefore counts as surplus.
    switch (command)
    {
    case eConsoleCommandChange: ParseChangeCommandArg(); break;
    case eConsoleCommandSet: ParseSetCommandArg(); break;
    case eConsoleCommandPrint: ParsePrintCommandArg(); break;
    case eConsoleCommandShow: ParseShowCommandArg(); break;
    case eConsoleCommandClear: ParseClearCommandArg(); break;
    case eConsoleCommandAdd: ParseAddCommandArg(); break;
    case eConsoleCommandRemove: ParseRemoveCommandArg(); break;
    case eConsoleCommandExec:
        // The chunk as typed, inner and trailing spaces kept.
        commandValue.swap(parseRest);
        break;
    default: break;
    }
    // EXEC has swapped the rest into the just emptied commandValue, so it can never have surplus
    // words. For the other verbs one leftover word is enough: "PRINT LOG x" leaves "x" and sets
    // the flag.
    tooManyArguments = !parseRest.empty();
    parseRest.clear();
}

void TConsole::ParseChangeCommandArg()
{
    // An unknown keyword reads no operands, so whatever follows it stays in the rest and is
    // counted as surplus by ParseCommand.
    argument = Lookup<TConsoleArgumentEnum>(
        TakeWord(), {{"CHARACTER", eConsoleArgumentCharacter}, {"SCENE", eConsoleArgumentScene}},
        eConsoleArgumentInvalid);
    if (argument == eConsoleArgumentCharacter)
        ParseObjectName(0);
    else if (argument == eConsoleArgumentScene)
    {
        // The object after the scene is optional: with "CHANGE SCENE hall" the second call finds
        // an empty rest and slot 1 stays empty.
        ParseObjectName(0);
        ParseObjectName(1);
    }
}

void TConsole::ParseSetCommandArg()
{
    // The keyword decides which operands are read and in what order. Since each parser consumes
    // what it reads, the calls below must follow the order in which the words are typed.
    argument = Lookup<TConsoleArgumentEnum>(TakeWord(),
                                            {{"CONDITION", eConsoleArgumentCondition},
                                             {"VALUE", eConsoleArgumentValue},
                                             {"CHARACTERTOOBJECT", eConsoleArgumentCharacterToObject},
                                             {"CHARACTERTOSCENE", eConsoleArgumentCharacterToScene},
                                             {"OUTFIT", eConsoleArgumentOutfit},
                                             {"CHARACTERTOSCENEOBJECT", eConsoleArgumentCharacterToSceneObject},
                                             {"TRACE", eConsoleArgumentTrace},
                                             {"CONSOLEALPHA", eConsoleArgumentConsoleAlpha},
                                             {"CONSOLEFONT", eConsoleArgumentConsoleFont},
                                             {"CONSOLEBGCOLOR", eConsoleArgumentConsoleBgColor},
                                             {"CONSOLEBGALPHA", eConsoleArgumentConsoleBgAlpha},
                                             {"CONSOLECOMMANDBGCOLOR", eConsoleArgumentConsoleCommandBgColor},
                                             {"CONSOLECOMMANDBGALPHA", eConsoleArgumentConsoleCommandBgAlpha},
                                             {"CONSOLETEXTWRAP", eConsoleArgumentConsoleTextWrap}},
                                            eConsoleArgumentInvalid);
    switch (argument)
    {
    // With "SET CONDITION lit" the keyword word is empty and valueKeyword becomes Invalid, not
    // None; None means that the command has no such operand.
    case eConsoleArgumentCondition:
        ParseObjectName(0);
        ParseTrueFalseValue();
        break;
    // The name may be quoted, the value is a single word: "SET VALUE score 5" puts "score" into
    // slot 0 and the text "5" into commandValue.
    case eConsoleArgumentValue:
        ParseObjectName(0);
        ParseCommandValue();
        break;
    // Slot 0 holds the character; slot 1 holds the object, the scene or the outfit, depending on
    // the argument.
    case eConsoleArgumentCharacterToObject:
    case eConsoleArgumentCharacterToScene:
    case eConsoleArgumentOutfit:
        ParseObjectName(0);
        ParseObjectName(1);
        break;
    // The one form that fills all three slots: character, scene, object.
    case eConsoleArgumentCharacterToSceneObject:
        ParseObjectName(0);
        ParseObjectName(1);
        ParseObjectName(2);
        break;
    // The kind comes before the switch. "SET TRACE ON" offers ON as the kind and then has no word
    // left, so both codes end up Invalid.
    case eConsoleArgumentTrace:
        ParseTraceValue();
        ParseOnOffValue();
        break;
    case eConsoleArgumentConsoleAlpha:
    case eConsoleArgumentConsoleFont:
    case eConsoleArgumentConsoleBgColor:
    case eConsoleArgumentConsoleBgAlpha:
    case eConsoleArgumentConsoleCommandBgColor:
    case eConsoleArgumentConsoleCommandBgAlpha:
        ParseCommandValue();
        break;
    case eConsoleArgumentConsoleTextWrap: ParseOnOffValue(); break;
    default: break;
    }
}

// Nothing is read after the keyword, so any further word makes ParseCommand flag the line.
void TConsole::ParsePrintCommandArg()
{
    // PRINT takes no operands.
    argument = Lookup<TConsoleArgumentEnum>(TakeWord(),
                                            {{"ANIMATIONS", eConsoleArgumentAnimations},
                                             {"PRELOADEDANIMATIONS", eConsoleArgumentPreloadedAnimations},
                                             {"ACTIONS", eConsoleArgumentActions},
                                             {"CACHE", eConsoleArgumentCache},
                                             {"LOG", eConsoleArgumentLog},
                                             {"TEXTURES", eConsoleArgumentTextures},
                                             {"SOUNDS", eConsoleArgumentSounds},
                                             {"CONDITIONS", eConsoleArgumentConditions},
                                             {"VALUES", eConsoleArgumentValues},
                                             {"SCENES", eConsoleArgumentScenes},
                                             {"CHARACTERS", eConsoleArgumentCharacters}},
                                            eConsoleArgumentInvalid);
}

// SCENE, CHARACTER and TEXTURES share their codes with other verbs, so `argument` has a meaning
// only together with `command`.
void TConsole::ParseShowCommandArg()
{
    argument = Lookup<TConsoleArgumentEnum>(TakeWord(),
                                            {{"OBJECTANIMATION", eConsoleArgumentObjectAnimation},
                                             {"CHARACTERANIMATION", eConsoleArgumentCharacterAnimation},
                                             {"SCENE", eConsoleArgumentScene},
                                             {"CHARACTER", eConsoleArgumentCharacter},
                                             {"TEXTURES", eConsoleArgumentTextures},
                                             {"ANIMATIONDETAILS", eConsoleArgumentAnimationDetails}},
                                            eConsoleArgumentInvalid);
    switch (argument)
    {
    case eConsoleArgumentObjectAnimation:
    case eConsoleArgumentCharacterAnimation:
        ParseObjectName(0);
        ParseObjectName(1);
        break;
    case eConsoleArgumentScene:
    case eConsoleArgumentCharacter: ParseObjectName(0); break;
    case eConsoleArgumentTextures:
    case eConsoleArgumentAnimationDetails: ParseOnOffValue(); break;
    default: break;
    }
}

void TConsole::ParseClearCommandArg()
{
    argument = Lookup<TConsoleArgumentEnum>(
        TakeWord(), {{"LOG", eConsoleArgumentLog}, {"TRACE", eConsoleArgumentTrace}}, eConsoleArgumentInvalid);
    // CLEAR LOG takes no operand. CLEAR TRACE without a kind leaves traceKind at Invalid, since an
    // empty word matches no keyword.
    if (argument == eConsoleArgumentTrace)
        ParseTraceValue();
}

void TConsole::ParseAddCommandArg()
{
    argument = Lookup<TConsoleArgumentEnum>(TakeWord(), {{"ITEM", eConsoleArgumentItem}}, eConsoleArgumentInvalid);
    if (argument == eConsoleArgumentItem)
        ParseObjectName(0);
}

void TConsole::ParseRemoveCommandArg()
{
    argument = Lookup<TConsoleArgumentEnum>(
        TakeWord(),
        {{"ITEM", eConsoleArgumentItem}, {"ACTION", eConsoleArgumentAction}, {"ANIMATION", eConsoleArgumentAnimation}},
        eConsoleArgumentInvalid);
    // All three keywords take one name. A number typed for an action or animation is stored as
    // text in slot 0 like any name; it is not converted here.
    if (argument != eConsoleArgumentInvalid)
        ParseObjectName(0);
}

// Names with spaces need the quotes: `"old hall" door` gives "old hall" and leaves "door" for the
// next slot. An empty rest leaves the slot as the reset made it.
void TConsole::ParseObjectName(int slot)
{
    if (parseRest.empty())
        return;
    // The bounds-checked access throws for a slot outside 0 to 2.
    wxString& name = objectNames.at(static_cast<size_t>(slot));
    if (parseRest[0] != '"')
    {
        name = TakeWord();
        return;
    }
    // Quoted: up to a quote followed by a space, else up to a quote that
    // ends the line, else to the end of the line.
    parseRest.erase(0, 1);
    // Looking for quote and space together lets a name contain a quote of its own, as long as no
    // space follows it.
    const size_t closing = parseRest.find("\" ");
    if (closing != wxString::npos)
    {
        name = parseRest.substr(0, closing);
        // Drops the name and its closing quote; the space behind it goes with the trim, so the
        // rest again begins with a word or is empty.
        parseRest.erase(0, closing + 1);
        TrimFront(parseRest);
    }
    else
    {
        // A lone opening quote leaves an empty rest, which has no last character to look at; the
        // name is then empty. An unclosed name such as `"old hall` runs to the end of the line.
        if (!parseRest.empty() && parseRest.Last() == '"')
            parseRest.RemoveLast();
        name.swap(parseRest);
        parseRest.clear();
    }
}

// Quotes have no meaning here: they stay in the value as typed, and a space always ends it.
// Turning the text into a number or colour is left to the operation that uses it.
void TConsole::ParseCommandValue()
{
    commandValue = TakeWord();
}

void TConsole::ParseTrueFalseValue()
{
    valueKeyword = Lookup<TConsoleValueEnum>(TakeWord(), {{"TRUE", eConsoleValueTrue}, {"FALSE", eConsoleValueFalse}},
                                             eConsoleValueInvalid);
}

void TConsole::ParseOnOffValue()
{
    valueKeyword =
        Lookup<TConsoleValueEnum>(TakeWord(), {{"ON", eConsoleValueOn}, {"OFF", eConsoleValueOff}}, eConsoleValueInvalid);
}

void TConsole::ParseTraceValue()
{
    traceKind = Lookup<TConsoleTraceEnum>(TakeWord(),
                                          {{"ALL", eConsoleTraceAll},
                                           {"PICTURE", eConsoleTracePicture},
                                           {"ANIMATION", eConsoleTraceAnimation},
                                           {"ACTION", eConsoleTraceAction}},
                                          eConsoleTraceInvalid);
}

// --- running a line ---

void TConsole::ExecuteCommand()
{
    outputLines.clear();
    // Surplus words win over every other complaint and nothing is run, so a mistyped line cannot
    // take effect halfway.
    if (tooManyArguments)
        PrintTooManyArguments();
    else
    {
        // Works purely from the parse state, so ParseCommand must have run on the current line
        // first. Only the verb and the argument keyword are checked here; missing operands reach
        // the operation as empty names or Invalid codes.
        switch (command)
        {
        case eConsoleCommandChange:
            switch (argument)
            {
            case eConsoleArgumentScene: ChangeScene(); break;
            case eConsoleArgumentCharacter: ChangeCharacter(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        case eConsoleCommandSet:
            switch (argument)
            {
            case eConsoleArgumentCondition: SetCondition(); break;
            case eConsoleArgumentValue: SetValue(); break;
            case eConsoleArgumentCharacterToObject: SetCharacterToObject(); break;
            case eConsoleArgumentCharacterToScene: SetCharacterToScene(); break;
            case eConsoleArgumentCharacterToSceneObject: SetCharacterToSceneObject(); break;
            case eConsoleArgumentOutfit: SetOutfit(); break;
            case eConsoleArgumentTrace: SetTrace(); break;
            // These seven settings share one method that gets no parameter; `argument` still tells
            // them apart.
            case eConsoleArgumentConsoleAlpha:
            case eConsoleArgumentConsoleFont:
            case eConsoleArgumentConsoleBgColor:
            case eConsoleArgumentConsoleBgAlpha:
            case eConsoleArgumentConsoleCommandBgColor:
            case eConsoleArgumentConsoleCommandBgAlpha:
            case eConsoleArgumentConsoleTextWrap: SetConsoleSetting(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        case eConsoleCommandPrint:
            switch (argument)
            {
            case eConsoleArgumentAnimations: PrintAnimations(); break;
            case eConsoleArgumentPreloadedAnimations: PrintPreloadedAnimations(); break;
            case eConsoleArgumentActions: PrintActions(); break;
            case eConsoleArgumentConditions:
            case eConsoleArgumentValues:
            case eConsoleArgumentScenes:
            case eConsoleArgumentCharacters:
            case eConsoleArgumentSounds: PrintListing(); break;
            case eConsoleArgumentCache: PrintCache(); break;
            case eConsoleArgumentLog: PrintLog(); break;
            case eConsoleArgumentTextures: PrintTextures(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        case eConsoleCommandShow:
            switch (argument)
            {
            case eConsoleArgumentObjectAnimation: ShowObjectAnimation(); break;
            case eConsoleArgumentCharacterAnimation: ShowCharacterAnimation(); break;
            case eConsoleArgumentScene: ShowScene(); break;
            case eConsoleArgumentCharacter: ShowCharacter(); break;
            case eConsoleArgumentTextures:
            case eConsoleArgumentAnimationDetails: SwitchViewer(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        case eConsoleCommandClear:
            switch (argument)
            {
            case eConsoleArgumentLog: ClearLog(); break;
            case eConsoleArgumentTrace: ClearTrace(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        case eConsoleCommandAdd:
            // An unknown keyword says so, as for every other verb.
            if (argument == eConsoleArgumentItem)
                AddItem();
            else
                PrintInvalidCommandArg();
            break;
        case eConsoleCommandRemove:
            switch (argument)
            {
            case eConsoleArgumentItem: RemoveItem(); break;
            case eConsoleArgumentAction: RemoveAction(); break;
            case eConsoleArgumentAnimation: RemoveAnimation(); break;
            default: PrintInvalidCommandArg(); break;
            }
            break;
        // EXEC and HELP have no argument keyword, so `argument` is not consulted.
        case eConsoleCommandExec: ExecuteScript(); break;
        case eConsoleCommandHelp: ShowHelp(); break;
        default: PrintInvalidCommand(); break;
        }
    }

    TFontManager* fonts = g_pGameControl ? g_pGameControl->GetFontManager() : nullptr;
    // Tested after the command has run, so a command that changes the wrap or the font already
    // affects its own output. Without a game control or font manager the lines stay unwrapped.
    if (textWrap && fonts)
    {
        // SplitTexts is given no font, so the console font has to be selected before it.
        fonts->SetCurrentFont(consoleFont);
        int width = 0;
        g_pGameControl->GetWindowSize(&width, nullptr);
        // One margin is taken off the window width: 800 with a margin of 20 leaves 780 for the
        // text.
        fonts->SplitTexts(outputLines, width - marginX);
    }
}

// --- messages ---

void TConsole::PrintTooManyArguments()
{
    outputLines.emplace_back("Too Many Arguments");
}

void TConsole::PrintInvalidCommand()
{
    outputLines.emplace_back("Invalid Command");
}

void TConsole::PrintInvalidCommandArg()
{
    outputLines.emplace_back("Invalid Command Argument");
}

// ExecuteCommand itself judges only the verb and argument keyword, so it never prints this
// message.
void TConsole::PrintInvalidCommandValue()
{
    outputLines.emplace_back("Invalid Command Value");
}

// The name arrives without its enclosing quotes, which ParseObjectName has removed: `"old hall"`
// is reported as "Object old hall Not Found".
void TConsole::PrintObjectNotFound(const wxString& name)
{
    // The name as typed: never a format.
    outputLines.push_back("Object " + name + " Not Found");
}

// --- help ---

void TConsole::ShowHelp()
{
    // Plain text, not derived from the keyword tables. A new keyword needs an entry in its verb's
    // parser, a case in ExecuteCommand and a line here. Empty strings become the blank lines that
    // close each verb's group.
    static const char* const kHelp[] = {
        "ADD ITEM item",
        "",
        "CHANGE CHARACTER character",
        "CHANGE SCENE scene [object]",
        "",
        "CLEAR LOG",
        "CLEAR TRACE [ANIMATION|ACTION]",
        "",
        "EXEC <Scripting-Command>",
        "",
        "PRINT ACTIONS",
        "PRINT ANIMATIONS",
        "PRINT CACHE",
        "PRINT CHARACTERS",
        "PRINT CONDITIONS",
        "PRINT LOG",
        "PRINT PRELOADEDANIMATIONS",
        "PRINT SCENES",
        "PRINT SOUNDS",
        "PRINT TEXTURES",
        "PRINT VALUES",
        "",
        "REMOVE ITEM item",
        "REMOVE ACTION [action|actionId]",
        "REMOVE ANIMATION [animation|animationId]",
        "",
        "SET CONDITION condition [TRUE|FALSE]",
        "SET VALUE value number",
        "SET CURRENTCHARACTER character",
        "SET CHARACTERTOOBJECT character object",
        "SET CHARACTERTOSCENE character scene",
        "SET CHARACTERTOSCENEOBJECT character scene object",
        "SET OUTFIT character outfit",
        "SET TRACE [ANIMATION|ACTION] [ON|OFF]",
        "SET CONSOLEALPHA alpha",
        "SET CONSOLEFONT fontnr",
        "SET CONSOLEBGCOLOR color",
        "SET CONSOLEBGALPHA alpha",
        "SET CONSOLECOMMANDBGCOLOR color",
        "SET CONSOLECOMMANDBGALPHA alpha",
        "SET CONSOLETEXTWRAP [ON|OFF]",
        "",
        "SHOW ANIMATIONDETAILS [ON|OFF]",
        "SHOW OBJECTANIMATION object animation",
        "SHOW CHARACTERANIMATION character animation",
        "SHOW SCENE scene",
        "SHOW CHARACTER character",
        "SHOW TEXTURES [ON|OFF]",
        "",
    };
    for (const char* line : kHelp)
        outputLines.emplace_back(line);
}
