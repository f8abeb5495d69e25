// The game control's keys: the key-action table read from the game record,
// and which key action a key press, release or typed text starts in which
// state of the game.
#include "inputTestSupport.h"

#include "qstables/actionCommand.h"

namespace inputtest
{
namespace
{
using gamebuilder::Part;

// Builds a game with eight key actions and checks the table the control reads from them, then
// which action a key event starts in each state of the game. An action's stored code is the key
// itself for a press and the key plus 10000 for a release. The table is filled by
// InitGameActions(), so the actions have to exist before that call. Every row of the second test
// gets a world of its own, because the states change game settings, links and the console.
constexpr int kKeyA = 'a';
constexpr int kKeyS = 's';
constexpr int kKeyN = 'n';
constexpr int kKeyM = 'm';
constexpr int kEscape = 27;
constexpr int kTab = 9;

// The world with key actions: "a" bound twice, "a" on release, text
// skipping on "s", snoop animations on "n" (shown) and "m" (hidden), one
// stored with code 0, one on Escape.
class TKeyWorld : public TInputWorld
{
public:
    // The order of the Key() calls is the order of the table, and it decides which of two actions
    // on one key runs: for "a" it is "a first".
    TKeyWorld()
    {
        Key("a first", kKeyA, {});
        Key("a second", kKeyA, {});
        // With 'a' being 97 this stores 10097, which no press of "a" matches.
        Key("a released", kKeyA + 10000, {});
        // The skipping command comes second on purpose: the whole action has to be searched, not
        // just its first part, to see that it is allowed during a text.
        Key("skip", kKeyS, {Part(PAUSE).Int(5), Part(SKIP_TEXT)});
        Key("snoop", kKeyN, {Part(SHOW_SNOOP_ANIMATIONS).Int(1)});
        // Same command as for "snoop" but with 0, so the value and not the command alone decides
        // whether the key works during a text.
        Key("no snoop", kKeyM, {Part(SHOW_SNOOP_ANIMATIONS).Int(0)});
        // Typed text arrives with key 0 in the cases below, and must not start this action
        // although the codes are equal.
        Key("any", 0, {});
        Key("escape", kEscape, {});
        // Has to follow the last Key() call; an action made later would be missing from the table
        // until it is read again.
        Control().InitGameActions();
        activeText = Make(eActiveTexts, TQuorvellanObject(), -1, "line");
    }
    // Adds an action to the game record under the given code; `parts` are its commands, and an
    // empty list gives an action that does nothing by itself.
    void Key(const char* name, int code, const std::vector<gamebuilder::TPart>& parts)
    {
        TQuorvellanObject action = Make(eActions, Game(), Fld::GameActions, name);
        action.SetValue(Fld::ActionExecutionType, code, eSendEventNever);
        build.AddParts(action, parts);
    }
    // A current text on screen, active or ended.
    void ShowText(bool active)
    {
        activeText.SetValue(Fld::TextActive, active, eSendEventNever);
        // The link is set for an ended text as well, so the two states differ only in TextActive,
        // and it is that value which blocks keys.
        Game().SetLink(Fld::GameCurrentText, activeText, false);
    }

    // Made once in the constructor, but not the game's current text until ShowText() links it.
    TQuorvellanObject activeText;
};

TEST(InputKeys, TheKeyActionTableFollowsTheGameRecord)
{
    TKeyWorld w;
    const std::vector<SGameAction>& actions = w.Control().GetGameActions();
    // Stops here on another size, because the loop below uses the index for both the table and the
    // eight expected entries.
    ASSERT_EQ(actions.size(), 8u);
    // Code, whether it may run during a text, and name, in the order the actions were made. Only
    // "skip" and "snoop" carry the permission.
    const std::tuple<int, bool, const char*> expected[] = {
        {kKeyA, false, "a first"}, {kKeyA, false, "a second"}, {kKeyA + 10000, false, "a released"},
        {kKeyS, true, "skip"},     {kKeyN, true, "snoop"},      {kKeyM, false, "no snoop"},
        {0, false, "any"},         {kEscape, false, "escape"}};
    for (size_t i = 0; i < actions.size(); ++i)
    {
        EXPECT_EQ(actions[i].keyCode, std::get<0>(expected[i])) << i;
        EXPECT_EQ(actions[i].allowedDuringText, std::get<1>(expected[i])) << i;
        EXPECT_EQ(wxString(actions[i].action.GetName()), std::get<2>(expected[i])) << i;
    }
    // Read again: the same table, not a longer one.
    w.Control().InitGameActions();
    EXPECT_EQ(w.Control().GetGameActions().size(), 8u);
}

// Each row puts a new world into one state, sends one key event and compares the names of the
// started actions, then checks whether the cut-scene is still linked.
TEST(InputKeys, KeysStartTheirActionsByTheStateOfTheGame)
{
    enum TState
    {
        ePlain,
        eDialog,
        eDialogAllowed,
        eTextShown,
        eTextEnded,
        eCutscene,
        eCutsceneSkipAllowed,
        eCutsceneSkipAllowedNoText,
        eHiddenCursorSkipAllowed,
        eFading,
        eConsoleOpen
    };
    struct TCase
    {
        const char* name;
        TState state;
        // 0 in the rows for typed text, where only `text` says what was entered.
        int key;
        bool release;
        const char* text;
        std::vector<std::string> started;
    };
    const std::vector<std::string> none;
    const TCase cases[] = {
        {"a key bound twice runs the first", ePlain, kKeyA, false, "", {"a first"}},
        {"its release: code + 10000", ePlain, kKeyA, true, "", {"a released"}},
        {"typed text starts nothing", ePlain, 0, false, "a", none},
        {"typed text's release starts nothing", ePlain, 0, true, "a", none},
        {"Escape outside a cut-scene is a key", ePlain, kEscape, false, "", {"escape"}},
        {"during a dialog: nothing", eDialog, kKeyA, false, "", none},
        {"during a dialog: text skipping", eDialog, kKeyS, false, "", {"skip"}},
        {"during a dialog that allows actions", eDialogAllowed, kKeyA, false, "", {"a first"}},
        {"a text on screen blocks", eTextShown, kKeyA, false, "", none},
        {"a text on screen: skipping", eTextShown, kKeyS, false, "", {"skip"}},
        {"a text on screen: snoop shown", eTextShown, kKeyN, false, "", {"snoop"}},
        {"a text on screen: snoop hidden", eTextShown, kKeyM, false, "", none},
        {"an ended text blocks nothing", eTextEnded, kKeyA, false, "", {"a first"}},
        {"Escape in a cut-scene skips it", eCutscene, kEscape, false, "", none},
        {"other keys in a cut-scene", eCutscene, kKeyS, false, "", none},
        {"in a cut-scene, skipping allowed", eCutsceneSkipAllowed, kKeyS, false, "", {"skip"}},
        {"in a cut-scene, skipping allowed, other key", eCutsceneSkipAllowed, kKeyA, false, "", none},
        {"in a cut-scene, typed text", eCutsceneSkipAllowed, 0, false, "s", none},
        {"in a cut-scene, skipping allowed, no text", eCutsceneSkipAllowedNoText, kKeyS, false, "", none},
        {"hidden cursor, skipping allowed", eHiddenCursorSkipAllowed, kKeyS, false, "", {"skip"}},
        {"hidden cursor, Escape is no skip", eHiddenCursorSkipAllowed, kEscape, false, "", none},
        {"fading ignores keys", eFading, kKeyA, false, "", none},
        {"an open console swallows keys", eConsoleOpen, kKeyA, false, "", none},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new world for each row, so an open console or a running dialog cannot reach the next
        // one.
        TKeyWorld w;
        w.Show(false);
        TQuorvellanObject game = w.Game();
        // Any record that is not empty will do here: linked as GameCutsceneAction it makes the
        // game count as being in a cut-scene.
        TQuorvellanObject stale = w.build.Value("a cut-scene", 0);
        switch (c.state)
        {
        case eDialogAllowed:
            // Set before the dialog starts in the shared case below; the rest of the state is the
            // same as for eDialog.
            game.SetValue(Fld::GameExecuteActionsDuringDialog, true, eSendEventNever);
            [[fallthrough]];
        case eDialog:
            w.Control().StartDialog(w.dialog);
            break;
        case eTextShown:
        case eTextEnded:
            w.ShowText(c.state == eTextShown);
            break;
        case eCutsceneSkipAllowed:
        case eCutsceneSkipAllowedNoText:
            game.SetValue(Fld::GameAlwaysAllowSkipText, true, eSendEventNever);
            // Without text the record is linked but ended, and then even the skipping key starts
            // nothing.
            w.ShowText(c.state == eCutsceneSkipAllowed);
            [[fallthrough]];
        case eCutscene:
            game.SetLink(Fld::GameCutsceneAction, stale, false);
            break;
        // No cut-scene is linked here, yet the row for Escape expects neither a skip nor the
        // action "escape".
        case eHiddenCursorSkipAllowed:
            game.SetValue(Fld::GameAlwaysAllowSkipText, true, eSendEventNever);
            game.SetValue(Fld::GameHideCursor, true, eSendEventNever);
            w.ShowText(true);
            break;
        case eFading:
            w.Scene().SetFadingToNewScene(true);
            break;
        case eConsoleOpen:
            // Tab opens the console, so the key sent afterwards goes there and starts no action.
            w.Control().HandleKeyHit(wxString(), kTab, 0);
            break;
        case ePlain:
            break;
        }
        if (c.release)
            w.Control().HandleKeyRelease(wxString::FromUTF8(c.text), c.key, 0);
        else
            w.Control().HandleKeyHit(wxString::FromUTF8(c.text), c.key, 0);
        EXPECT_EQ(TInputWorld::Started(), c.started);
        // Only Escape in a cut-scene skips it.
        const bool skipped = c.state == eCutscene && c.key == kEscape;
        // The link is empty for two reasons: Escape removed it, or the state never set it. For "s"
        // in eCutscene neither holds, so the link must still be there.
        EXPECT_EQ(game.GetLink(Fld::GameCutsceneAction).IsEmpty(),
                  skipped || (c.state != eCutscene && c.state != eCutsceneSkipAllowed &&
                              c.state != eCutsceneSkipAllowedNoText));
        // Ends the fade of the eFading row before its world is destroyed.
        w.Scene().SetFadingToNewScene(false);
    }
}

} // namespace
} // namespace inputtest
