// The console's completion of the word at the cursor: which words may stand
// at each word position (from the parsed verb and argument), the option
// list of each completion state, its narrowing as characters are typed, and
// putting the highlighted option into the line.
#include "qsplayer/console/console.h"

#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <initializer_list>
#include <locale>
#include <stdexcept>
#include <vector>

namespace
{
// Folds one character to lower case with a UTF-8 locale object of its own,
// so that non-ASCII letters fold too while the process locale stays "C".
wchar_t FoldCase(wchar_t c)
{
    // Built once, on the first call, and reused for every later character, because constructing a
    // named locale is costly. The constructor throws std::runtime_error on systems that lack the
    // name. The classic locale then takes over, so ASCII letters still fold and completion goes on
    // working.
    static const std::locale locale = [] {
        try
        {
            return std::locale("C.UTF-8");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic();
        }
    }();
    // The facet belongs to the locale object above, and the reference stays valid only while a
    // locale holding it exists. Both are therefore static, and the locale must be declared first.
    static const std::ctype<wchar_t>& ctype = std::use_facet<std::ctype<wchar_t>>(locale);
    return ctype.tolower(c);
}

// The option begins with the word in any letter case (an option shorter
// than the word never does).
bool BeginsWithNoCase(const wxString& option, const wxString& word)
{
    // This test also guards the loop below, which indexes the option at every position of the
    // word.
    if (option.length() < word.length())
        return false;
    for (size_t i = 0; i < word.length(); ++i)
        if (FoldCase(static_cast<wchar_t>(option[i].GetValue())) != FoldCase(static_cast<wchar_t>(word[i].GetValue())))
            return false;
    return true;
}

// With equal lengths, "begins with" can only mean that all characters match, so the folding rules
// stay in one place.
bool EqualsNoCase(const wxString& a, const wxString& b)
{
    return a.length() == b.length() && BeginsWithNoCase(a, b);
}

// Null while no game control exists, so callers test the result before they query a table.
TQuorvellanGame* Database()
{
    return g_pGameControl ? g_pGameControl->GetQuorvellan() : nullptr;
}

// The running scene; an empty handle when none runs.
TQuorvellanObject RunningScene()
{
    if (!g_pGameControl)
        return TQuorvellanObject();
    return g_pGameControl->GetScene();
}

// The given order becomes the display order. FilterOptions shows one unbroken run of matches, so
// words that share a beginning must be listed next to each other.
void Append(std::vector<wxString>& options, std::initializer_list<const char*> words)
{
    for (const char* word : words)
        options.emplace_back(word);
}

// Appends the names of the records, sorted by name (byte-wise, case
// sensitive; equal names in their list order).
void AppendSortedNames(std::vector<wxString>& options, const TQList& records)
{
    // Only pointers are sorted, which leaves the caller's list untouched. They point into that
    // list, so it has to live until the names have been copied out below.
    std::vector<const TQuorvellanObject*> sorted(records.begin(), records.end());
    std::stable_sort(sorted.begin(), sorted.end(), cmpName);
    for (const TQuorvellanObject* record : sorted)
        options.push_back(record->GetName());
}

// Adds nothing when there is no database, which leaves the completion list empty rather than
// failing.
void AppendTableNames(std::vector<wxString>& options, int table)
{
    if (TQuorvellanGame* database = Database())
    {
        TQList records;
        database->GetList(table, records, false);
        AppendSortedNames(options, records);
    }
}

// The record of `table` named `name`; an empty handle when there is none.
TQuorvellanObject Named(int table, const wxString& name)
{
    TQuorvellanObject record;
    if (TQuorvellanGame* database = Database())
        database->GetObjectByName(name, table, record);
    return record;
}
} // namespace

// Scans from the start of the line to the cursor, counting the words that have ended before it.
// `start` and `end` bound the part that ApplyOption replaces, while `word` is the text without its
// opening quote, used for narrowing. For "set val" with the cursor at 7, the blank at 3 ends the
// verb, so the result is wordIndex 1, start 4, end 7, word "val" and inWord true.
void TConsole::GetCurrentStateInfo(int32_t& wordIndex, int32_t& start, int32_t& end, wxString& word,
                                   bool& inWord) const
{
    const wxString& line = commandLine;
    const int32_t length = static_cast<int32_t>(line.length());
    // The cursor is forced into the line, since it serves below as a loop limit and as a search
    // position.
    const int32_t cursor = std::clamp(cursorPosition, 0, length);
    wordIndex = 0;
    start = 0;
    end = length;
    word.clear();
    inWord = false;

    int32_t first = 0;
    while (first < cursor && line[static_cast<size_t>(first)] == ' ')
        ++first;
    // The defaults set above stay in force here: word 0, with a range covering the whole line. An
    // option applied in this state replaces everything, including the leading blanks.
    if (first >= cursor)
        return; // no word has begun

    // The verb: blanks before it belong to it, and a double quote at its
    // beginning is an ordinary character.
    inWord = true;
    bool quoted = false;
    // `textStart` differs from `start` for a quoted word: `start` is on the quote, so a
    // replacement covers it, while `textStart` is on the first character after it, so matching
    // ignores it.
    int32_t textStart = 0;
    auto at = [&line](int32_t p) { return line[static_cast<size_t>(p)]; };
    for (int32_t p = first; p < cursor; ++p)
    {
        const wxUniChar c = at(p);
        if (inWord)
        {
            // A quoted word ends at a quote followed by a blank, both before
            // the cursor; any other word at a blank.
            const bool ends = quoted ? (c == '"' && p + 1 < cursor && at(p + 1) == ' ') : c == ' ';
            if (ends)
            {
                // The next word provisionally starts right behind the separator, which is one
                // character for a plain word and two for a quote with its blank. This gives an
                // insertion point when the cursor stands among blanks and no further word has
                // begun.
                inWord = false;
                start = quoted ? p + 2 : p + 1;
                textStart = p + 1;
                ++wordIndex;
            }
        }
        else if (c != ' ')
        {
            // Further blanks between words are skipped, and the provisional start moves to the
            // first real character. Here a leading double quote does open a quoted word, unlike in
            // the verb.
            inWord = true;
            start = p;
            quoted = c == '"';
            textStart = quoted ? p + 1 : p;
        }
    }
    // Between words `word` stays empty and `end` stays at the line's length, so an applied option
    // replaces the rest of the line from `start` on.
    if (!inWord)
        return;

    // The word runs on past the cursor up to its end.
    const size_t stop = line.find(quoted ? '"' : ' ', static_cast<size_t>(cursor));
    if (stop == wxString::npos)
        word = line.substr(static_cast<size_t>(textStart));
    else
    {
        word = line.substr(static_cast<size_t>(textStart), stop - static_cast<size_t>(textStart));
        // The range also takes in the closing quote and the separator. The minimum matters when
        // the word closes the line: in x "ab" with the cursor at 4, the quote is found at 5, and 5
        // + 2 = 7 is cut to the length 6.
        end = std::min<int32_t>(static_cast<int32_t>(stop) + (quoted ? 2 : 1), length);
    }
}

// Builds the list of states in which entry i says what word i of the line may be. It reads
// `command` and `argument`, so ParseCommand has to run first. SET with CONDITION gives command,
// argument, condition, true/false: word 2 offers condition names and word 3 offers FALSE and TRUE.
// A position past the end of the stack has no completion.
void TConsole::FillStateStack()
{
    stateStack.assign(1, eConsoleStateCommand);
    auto push = [this](std::initializer_list<TConsoleStateEnum> states) {
        stateStack.insert(stateStack.end(), states.begin(), states.end());
    };
    switch (command)
    {
    case eConsoleCommandChange:
        push({eConsoleStateArgument});
        if (argument == eConsoleArgumentScene)
        {
            push({eConsoleStateScene, eConsoleStateSceneObject});
            // The scene is the first name after the argument, so the scene object state looks it
            // up in objectNames[0]. Each case that pushes that state has to set this slot, because
            // nothing here resets it.
            sceneNameSlot = 0;
        }
        else if (argument == eConsoleArgumentCharacter)
            push({eConsoleStateCharacter});
        break;
    case eConsoleCommandSet:
        push({eConsoleStateArgument});
        switch (argument)
        {
        case eConsoleArgumentCondition: push({eConsoleStateCondition, eConsoleStateTrueFalse}); break;
        case eConsoleArgumentValue: push({eConsoleStateValue, eConsoleStatePercent}); break;
        case eConsoleArgumentCharacterToObject: push({eConsoleStateCharacter, eConsoleStateObject}); break;
        case eConsoleArgumentCharacterToScene: push({eConsoleStateCharacter, eConsoleStateScene}); break;
        case eConsoleArgumentCharacterToSceneObject:
            push({eConsoleStateCharacter, eConsoleStateScene, eConsoleStateSceneObject});
            // Here the character name comes first and the scene name second, hence slot 1.
            sceneNameSlot = 1;
            break;
        case eConsoleArgumentOutfit: push({eConsoleStateCharacter, eConsoleStateOutfit}); break;
        case eConsoleArgumentTrace: push({eConsoleStateTraceKind, eConsoleStateOnOff}); break;
        case eConsoleArgumentConsoleAlpha:
        case eConsoleArgumentConsoleBgAlpha:
        case eConsoleArgumentConsoleCommandBgAlpha: push({eConsoleStatePercent}); break;
        case eConsoleArgumentConsoleBgColor:
        case eConsoleArgumentConsoleCommandBgColor: push({eConsoleStateColor}); break;
        // FillOptions has no list for the font state, so this position is known but offers
        // nothing.
        case eConsoleArgumentConsoleFont: push({eConsoleStateFont}); break;
        case eConsoleArgumentConsoleTextWrap: push({eConsoleStateOnOff}); break;
        default: break;
        }
        break;
    case eConsoleCommandPrint: push({eConsoleStateArgument}); break;
    case eConsoleCommandShow:
        push({eConsoleStateArgument});
        switch (argument)
        {
        case eConsoleArgumentCharacterAnimation:
            push({eConsoleStateCharacter, eConsoleStateCharacterAnimation});
            break;
        case eConsoleArgumentObjectAnimation:
            // The second state reads the object's name from objectNames[0], so the object must
            // come before its animation on the line.
            push({eConsoleStateAnimatedObject, eConsoleStateObjectAnimation});
            break;
        case eConsoleArgumentScene: push({eConsoleStateScene}); break;
        case eConsoleArgumentCharacter: push({eConsoleStateCharacter}); break;
        case eConsoleArgumentTextures:
        case eConsoleArgumentAnimationDetails: push({eConsoleStateOnOff}); break;
        default: break;
        }
        break;
    case eConsoleCommandClear:
        push({eConsoleStateClearArgument});
        // LOG ends the command, while TRACE takes one more word saying which trace is meant.
        if (argument == eConsoleArgumentTrace)
            push({eConsoleStateTraceKind});
        break;
    // Pushed without looking at the argument, as ITEM is the one argument offered for ADD.
    case eConsoleCommandAdd: push({eConsoleStateArgument, eConsoleStateItem}); break;
    case eConsoleCommandRemove:
        push({eConsoleStateArgument});
        if (argument == eConsoleArgumentItem)
            push({eConsoleStateItem});
        else if (argument == eConsoleArgumentAction)
            push({eConsoleStateRunningAction});
        else if (argument == eConsoleArgumentAnimation)
            push({eConsoleStateRunningAnimation});
        break;
    default: break; // EXEC, HELP, nothing or not a verb
    }
}

// Rebuilds the option list for one state and shows all of it from the top, with the first entry
// highlighted. Narrowing is left to FilterOptions, which moves a window over this list. States
// that depend on earlier words take them from `objectNames`, and a missing database, scene or
// record leaves the list empty.
void TConsole::FillOptions(TConsoleStateEnum state)
{
    options.clear();
    selectedOption = 0;
    firstOption = 0;
    switch (state)
    {
    case eConsoleStateCommand:
        // While the texture or animation viewer is on, SHOW is the only verb offered.
        if (viewMode == 0)
            Append(options, {"ADD", "CHANGE", "CLEAR", "EXEC", "HELP", "PRINT", "REMOVE", "SET", "SHOW"});
        else
            Append(options, {"SHOW"});
        break;
    case eConsoleStateArgument: FillArgumentOptions(); break;
    case eConsoleStateYesNo: Append(options, {"NO", "YES"}); break;
    case eConsoleStateTrueFalse: Append(options, {"FALSE", "TRUE"}); break;
    case eConsoleStateOnOff: Append(options, {"OFF", "ON"}); break;
    case eConsoleStateTraceKind: Append(options, {"ACTION", "ANIMATION"}); break;
    case eConsoleStateClearArgument: Append(options, {"LOG", "TRACE"}); break;
    case eConsoleStatePercent: Append(options, {"0", "20", "40", "60", "80", "100"}); break;
    case eConsoleStateColor:
        // Not strictly alphabetical, but colours with a common beginning are adjacent, which is
        // what narrowing to a single run needs.
        Append(options, {"BLACK", "BLUE", "CYAN", "GRAY", "GREEN", "DARKBLUE", "DARKGREEN", "DARKRED", "PURPLE",
                         "RED", "WHITE", "YELLOW"});
        break;
    case eConsoleStateCharacter: AppendTableNames(options, eCharacters); break;
    case eConsoleStateScene: AppendTableNames(options, eScenes); break;
    case eConsoleStateObject: AppendTableNames(options, eObjects); break;
    case eConsoleStateCondition: AppendTableNames(options, eConditions); break;
    case eConsoleStateValue: AppendTableNames(options, eValues); break;
    case eConsoleStateAnimation: AppendTableNames(options, eAnimations); break;
    case eConsoleStateAction: AppendTableNames(options, eActions); break;
    case eConsoleStateItem:
        if (TQuorvellanGame* database = Database())
        {
            TQList objects;
            database->GetList(eObjects, objects, false);
            TQList items;
            // Items have no table of their own: they are the objects whose ObjectIsItem flag is
            // set, so the object table is filtered.
            for (const TQuorvellanObject* object : objects)
                if (object->GetBool(Fld::ObjectIsItem))
                    items.push_back(*object);
            AppendSortedNames(options, items);
        }
        break;
    case eConsoleStateSceneObject:
    {
        // Slots 0 to 2 select a scene named on the line, and any other value means the running
        // scene. The range test also protects the index into `objectNames`. A name that matches no
        // scene gives an empty handle and so an empty list; it does not fall back to the running
        // scene.
        const bool named = sceneNameSlot >= 0 && sceneNameSlot <= 2;
        const TQuorvellanObject scene =
            named ? Named(eScenes, objectNames[static_cast<size_t>(sceneNameSlot)]) : RunningScene();
        TQList objects;
        if (!scene.IsEmpty())
            scene.GetList(Fld::SceneObjects, objects);
        AppendSortedNames(options, objects);
        break;
    }
    case eConsoleStateAnimatedObject:
    {
        const TQuorvellanObject scene = RunningScene();
        TQList objects;
        if (!scene.IsEmpty())
            scene.GetList(Fld::SceneObjects, objects);
        TQList animated;
        // Objects without animations are left out, since the next word would have nothing to offer
        // for them.
        for (const TQuorvellanObject* object : objects)
        {
            TQList animations;
            if (object->GetList(Fld::ObjectAnimations, animations) && !animations.empty())
                animated.push_back(*object);
        }
        AppendSortedNames(options, animated);
        break;
    }
    case eConsoleStateCharacterAnimation:
    {
        const TQuorvellanObject character = Named(eCharacters, objectNames[0]);
        TQList outfits;
        if (!character.IsEmpty())
            character.GetList(Fld::CharacterOutfits, outfits);
        TQList animations;
        // A character has no animation list of its own here: its animations are gathered from four
        // fields of each outfit. No duplicates are removed in this loop, so an animation linked
        // from two places is added twice.
        for (const TQuorvellanObject* outfit : outfits)
            for (int field : {Fld::OutfitRandomAnimations, Fld::OutfitStandingAnimations, Fld::OutfitTalkAnimations,
                              Fld::OutfitWalkAnimations})
            {
                // A fresh list for each field, so entries of the previous field cannot be added
                // again.
                TQList linked;
                outfit->GetList(field, linked);
                for (const TQuorvellanObject* animation : linked)
                    animations.push_back(*animation);
            }
        AppendSortedNames(options, animations);
        break;
    }
    case eConsoleStateObjectAnimation:
    {
        const TQuorvellanObject scene = RunningScene();
        TQList objects;
        if (!scene.IsEmpty())
            scene.GetList(Fld::SceneObjects, objects);
        for (const TQuorvellanObject* object : objects)
        {
            // Names compared exactly, byte for byte.
            if (wxString(object->GetName()) != objectNames[0])
                continue;
            TQList animations;
            object->GetList(Fld::ObjectAnimations, animations);
            AppendSortedNames(options, animations);
            // The first object with the name decides; later ones of the same name are not looked
            // at.
            break;
        }
        break;
    }
    case eConsoleStateOutfit:
    {
        const TQuorvellanObject character = Named(eCharacters, objectNames[0]);
        TQList outfits;
        if (!character.IsEmpty())
            character.GetList(Fld::CharacterOutfits, outfits);
        AppendSortedNames(options, outfits);
        break;
    }
    case eConsoleStateRunningAction:
    {
        TQList actions;
        // Taken from the actions active at this moment, not from the action table, so the list is
        // a snapshot made when it is filled.
        TGAction::GetActions(actions);
        AppendSortedNames(options, actions);
        break;
    }
    case eConsoleStateRunningAnimation:
    {
        TQList animations;
        TGAnimation::GetAnimations(animations);
        AppendSortedNames(options, animations);
        break;
    }
    default: break; // none, font and unknown states offer nothing
    }
    // Every entry is visible after a fill, even if part of the word has already been typed.
    shownOptionCount = options.size();
}

// Appends the second words that suit the parsed verb. It relies on FillOptions having emptied the
// list, and leaves it empty for verbs without arguments, such as EXEC and HELP.
void TConsole::FillArgumentOptions()
{
    switch (command)
    {
    case eConsoleCommandChange: Append(options, {"CHARACTER", "SCENE"}); break;
    case eConsoleCommandSet:
        Append(options, {"CHARACTERTOOBJECT", "CHARACTERTOSCENE", "CHARACTERTOSCENEOBJECT", "CONDITION",
                         "CONSOLEALPHA", "CONSOLEBGCOLOR", "CONSOLEBGALPHA", "CONSOLECOMMANDBGCOLOR",
                         "CONSOLECOMMANDBGALPHA", "CONSOLEFONT", "CONSOLETEXTWRAP", "OUTFIT", "TRACE", "VALUE"});
        break;
    case eConsoleCommandPrint:
        Append(options, {"ANIMATIONS", "ACTIONS", "CACHE", "CHARACTERS", "CONDITIONS", "LOG", "PRELOADEDANIMATIONS",
                         "SCENES", "SOUNDS", "TEXTURES", "VALUES"});
        break;
    case eConsoleCommandShow:
        Append(options, {"ANIMATIONDETAILS"});
        // Appended in three steps to keep the order while leaving out what is not offered in a
        // viewer. In view mode 1 the result is ANIMATIONDETAILS, TEXTURES.
        if (viewMode == 0)
            Append(options, {"CHARACTER", "CHARACTERANIMATION", "OBJECTANIMATION", "SCENE"});
        Append(options, {"TEXTURES"});
        break;
    case eConsoleCommandClear: Append(options, {"LOG", "TRACE"}); break;
    case eConsoleCommandAdd: Append(options, {"ITEM"}); break;
    case eConsoleCommandRemove: Append(options, {"ACTION", "ANIMATION", "ITEM"}); break;
    default: break;
    }
}

// Narrows by moving the window given by `firstOption` and `shownOptionCount`; `options` itself
// keeps all entries, so deleting a character can widen the window again. With the percent list,
// typing "2" gives firstOption 1 and shownOptionCount 1, which shows just "20".
void TConsole::FilterOptions(const wxString& word)
{
    firstOption = 0;
    shownOptionCount = 0;
    if (word.empty())
    {
        shownOptionCount = options.size();
        return;
    }
    // Without a match this stops at options.size() and the count stays 0. ApplyOption then finds
    // its index out of range and inserts nothing.
    while (firstOption < options.size() && !BeginsWithNoCase(options[firstOption], word))
        ++firstOption;
    // Only the first run of matches is shown.
    while (firstOption + shownOptionCount < options.size() &&
           BeginsWithNoCase(options[firstOption + shownOptionCount], word))
        ++shownOptionCount;
    selectedOption = 0;
    // A single exact match has nothing left to complete, so the list disappears. "character" after
    // SHOW keeps its list, because CHARACTERANIMATION matches as well and the count is 2.
    if (shownOptionCount == 1 && EqualsNoCase(options[firstOption], word))
        shownOptionCount = 0; // the word is complete
}

// Updates completion after the line or the cursor has changed. At most one of three things
// happens, in this priority: apply the highlighted option, refill the list for the current
// position, or narrow the existing list. The word under the cursor is located first, since all
// three depend on it.
void TConsole::CompleteAfterKey(bool refill, bool filter, bool apply, bool typedSpace)
{
    int32_t wordIndex = 0;
    int32_t start = 0;
    int32_t end = 0;
    wxString word;
    bool inWord = false;
    GetCurrentStateInfo(wordIndex, start, end, word, inWord);

    // A blank that ends a word opens the list for the next one. A blank typed inside a quoted name
    // leaves `inWord` true and does not come here. The list's x position needs text widths, so the
    // next Draw works it out.
    if (!inWord && typedSpace)
    {
        optionsXPending = true;
        refill = true;
    }
    else if (filter && wordIndex != optionsWordIndex)
    {
        // Typing in another word position drops the list.
        firstOption = 0;
        shownOptionCount = 0;
        options.clear();
    }

    if (apply)
        ApplyOption(start, end);
    else if (refill)
    {
        // The order matters: parsing sets the verb and argument, the stack is built from them, and
        // the fill reads its state from the stack.
        ParseCommand();
        FillStateStack();
        optionsWordIndex = wordIndex;
        // A line may hold more words than its command has states. EXEC has a stack of one entry,
        // so word 1 fails this test and the list is hidden.
        if (wordIndex >= 0 && static_cast<size_t>(wordIndex) < stateStack.size())
            FillOptions(stateStack[static_cast<size_t>(wordIndex)]);
        else
            HideOptions();
    }
    else if (filter)
        FilterOptions(word);
}

// Replaces the characters from `start` up to, but not including, `end` with the highlighted
// option. "set val" with start 4, end 7 and the option VALUE becomes "set VALUE" with the cursor
// at 9.
void TConsole::ApplyOption(int32_t start, int32_t end)
{
    // `selectedOption` counts from the top of the visible window, so the window's offset must be
    // added.
    const size_t chosen = firstOption + selectedOption;
    if (chosen < options.size())
    {
        const size_t length = commandLine.length();
        const size_t head = std::min(static_cast<size_t>(std::max(start, 0)), length);
        const wxString tail =
            end >= 0 && static_cast<size_t>(end) < length ? commandLine.substr(static_cast<size_t>(end)) : wxString();
        wxString option = options[chosen];
        // A name with a blank has to be quoted, or GetCurrentStateInfo would split it into two
        // words on the next key.
        if (option.find(' ') != wxString::npos)
            option = "\"" + option + "\"";
        commandLine = commandLine.substr(0, head) + option + tail;
        cursorPosition = static_cast<int32_t>(head + option.length());
    }
    // Hidden even if nothing was inserted, so a stale list does not stay on the screen.
    HideOptions();
}
