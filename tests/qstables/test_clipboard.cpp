// The editing side of the game database: the clipboard database (copy,
// paste, undo store), copy and paste through the system clipboard, and the
// translation list of texts.
#include "baselib/log.h"
#include "qstables/quorvellanClipboard.h"
#include "qstables/systemClipboard.h"
#include "tabletestsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// A system clipboard in memory that counts its uses.
class TFakeClipboard : public TSystemClipboard
{
public:
    bool Open() override
    {
        if (!openable)
            return false;
        EXPECT_FALSE(open) << "opened twice";
        open = true;
        ++opens;
        return true;
    }
    void Close() override
    {
        EXPECT_TRUE(open) << "closed without being open";
        open = false;
    }
    void Clear() override { text.reset(); }
    bool HasText() override { return text.has_value(); }
    bool GetText(wxString& out) override
    {
        if (!text)
            return false;
        out = *text;
        return true;
    }
    bool SetText(const wxString& value) override
    {
        text = value;
        return true;
    }

    std::optional<wxString> text;
    bool openable = true;
    bool open = false;
    int opens = 0;
};

class ClipboardTest : public GameTablesTest
{
protected:
    void SetUp() override
    {
        GameTablesTest::SetUp();
        // Made after the process-wide schema was reset for this test.
        game = std::make_unique<TQuorvellanGame>();
        SetSystemClipboard(&system);
    }
    void TearDown() override
    {
        SetSystemClipboard(nullptr);
        game.reset();
        GameTablesTest::TearDown();
    }

    // An action of the game with two parts; the first part holds an action
    // of its own: four records.
    TQuorvellanObject NewActionTree(const char* name)
    {
        TQuorvellanObject action = NewRecord(*game, eActions, game->GetGame(), Fld::GameActions, name);
        TQuorvellanObject first = NewRecord(*game, eActionParts, action, Fld::ActionActionParts, "first");
        NewRecord(*game, eActionParts, action, Fld::ActionActionParts, "second");
        NewRecord(*game, eActions, first, Fld::ActionPartLink, "inner");
        return action;
    }

    TFakeClipboard system;
    std::unique_ptr<TQuorvellanGame> game;
};

std::vector<std::string> Names(const TQList& list)
{
    std::vector<std::string> names;
    for (const TQuorvellanObject* record : list)
        names.push_back(wxString(record->GetName()).utf8_string());
    return names;
}

int Count(TQuorvellan& database, int table)
{
    return database.GetListSize(table);
}
} // namespace

TEST_F(ClipboardTest, CopyHoldsTheRecordsWithWhatTheyHold)
{
    TQuorvellanObject action = NewActionTree("walk");
    TQList records;
    records.push_back(action);

    TQuorvellanClipboard clipboard;
    clipboard.CopyToClipboard(records);
    EXPECT_EQ(Count(clipboard, eActions) + Count(clipboard, eActionParts), 4);
    TQList listed;
    clipboard.GetGame().GetLinks(Fld::ClipboardObjects, eTypeOrderUnsorted, listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front()->GetId(), action.GetId());
    // The copies keep their ids, so the part's link resolves inside.
    TQList parts;
    listed.front()->GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(wxString(parts.front()->GetLink(Fld::ActionPartLink).GetName()), "inner");
}

TEST_F(ClipboardTest, PasteAppendsCopiesWithNewIds)
{
    TQuorvellanObject action = NewActionTree("walk");
    NewRecord(*game, eActions, game->GetGame(), Fld::GameActions, "talk");
    TQList records;
    records.push_back(action);
    TQuorvellanClipboard clipboard;
    clipboard.CopyToClipboard(records);

    TQList out;
    out.push_back(game->GetGame());
    ASSERT_TRUE(clipboard.PasteFromClipboard(*game, game->GetGame(), Fld::GameActions, out));
    // Only the top-level copy is handed out, and it goes last.
    ASSERT_EQ(out.size(), 1u);
    TQList actions;
    game->GetGame().GetLinks(Fld::GameActions, eTypeOrderSorted, actions);
    EXPECT_EQ(Names(actions), (std::vector<std::string>{"walk", "talk", "walk"}));
    const TQuorvellanObject& copy = *out.front();
    EXPECT_EQ(actions.back()->GetId(), copy.GetId());
    EXPECT_NE(copy.GetId(), action.GetId());

    // The copy's parts and the action they hold are new records, linked to
    // each other and not to the originals.
    TQList parts;
    copy.GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.front()->GetParent().GetId(), copy.GetId());
    TQuorvellanObject inner = parts.front()->GetLink(Fld::ActionPartLink);
    EXPECT_EQ(wxString(inner.GetName()), "inner");
    EXPECT_EQ(inner.GetParent().GetId(), parts.front()->GetId());
    EXPECT_EQ(Count(*game, eActions), 5);
    EXPECT_EQ(Count(*game, eActionParts), 4);
}

TEST_F(ClipboardTest, PasteThatDoesNotFitChangesNothing)
{
    TQuorvellanObject action = NewActionTree("walk");
    TQList records;
    records.push_back(action);
    TQuorvellanClipboard clipboard;
    clipboard.CopyToClipboard(records);

    TQuorvellanObject character =
        NewRecord(*game, eCharacters, game->GetGame(), Fld::GameCharacterLinks, "Ann");
    struct TCase
    {
        const char* what;
        TQuorvellanObject parent;
        int field;
    } cases[] = {
        {"field links scenes", game->GetGame(), Fld::GameSceneLinks},
        {"field of another table", character, Fld::GameActions},
        {"no record", TQuorvellanObject(), Fld::GameActions},
    };
    for (const TCase& c : cases)
    {
        TQList out;
        out.push_back(character);
        EXPECT_FALSE(clipboard.PasteFromClipboard(*game, c.parent, c.field, out)) << c.what;
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out.front()->GetId(), character.GetId()) << c.what;
    }
    EXPECT_EQ(Count(*game, eActions), 2);
    EXPECT_EQ(game->GetGame().GetLinksListSize(Fld::GameSceneLinks), 0);

    // An empty clipboard fits anywhere and empties the list.
    TQuorvellanClipboard empty;
    TQList out;
    out.push_back(character);
    EXPECT_TRUE(empty.PasteFromClipboard(*game, game->GetGame(), Fld::GameSceneLinks, out));
    EXPECT_TRUE(out.empty());
}

TEST_F(ClipboardTest, PasteOfRecordsHoldingEachOtherEnds)
{
    // A clipboard text can make records hold each other in a ring: action
    // -> part -> action -> part -> the first action again.
    TQuorvellanClipboard clipboard;
    TQuorvellanObject root = clipboard.GetGame();
    TQuorvellanObject first = clipboard.CreateObject(eActions, root, Fld::ClipboardObjects);
    TQuorvellanObject part = clipboard.CreateObject(eActionParts, first, Fld::ActionActionParts);
    TQuorvellanObject second = clipboard.CreateObject(eActions, part, Fld::ActionPartLink);
    TQuorvellanObject back = clipboard.CreateObject(eActionParts, second, Fld::ActionActionParts);
    back.GetDataGroup()->SetParentLink(Fld::ActionPartLink, first.GetId(), false);

    TQList out;
    ASSERT_TRUE(clipboard.PasteFromClipboard(*game, game->GetGame(), Fld::GameActions, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(Count(*game, eActions), 2);
    EXPECT_EQ(Count(*game, eActionParts), 2);
}

TEST_F(ClipboardTest, UndoRestoresTheRecordAndTheLinksIntoIt)
{
    TQuorvellanObject scene = NewRecord(*game, eScenes, game->GetGame(), Fld::GameSceneLinks, "Hall");
    TQuorvellanObject door = NewRecord(*game, eObjects, scene, Fld::SceneObjects, "door");
    NewRecord(*game, eObjects, scene, Fld::SceneObjects, "lamp");
    // A link from outside the door: a part of a game action names it.
    TQuorvellanObject action = NewRecord(*game, eActions, game->GetGame(), Fld::GameActions, "open");
    TQuorvellanObject part = NewRecord(*game, eActionParts, action, Fld::ActionActionParts, "p");
    part.SetLink(Fld::ActionPartLink, door, false);
    // A link inside the recorded records: the door's own action names it.
    TQuorvellanObject own = NewRecord(*game, eActions, door, Fld::ObjectActions, "knock");
    TQuorvellanObject ownPart = NewRecord(*game, eActionParts, own, Fld::ActionActionParts, "q");
    ownPart.SetLink(Fld::ActionPartLink, door, false);
    const TId doorId = door.GetId();
    const int records = Count(*game, eObjects) + Count(*game, eActions) + Count(*game, eActionParts);

    TQuorvellanClipboard clipboard;
    clipboard.AddToUndo(door);
    TQList recorded;
    clipboard.GetUndoObjects(recorded);
    EXPECT_EQ(recorded.front()->GetId(), doorId);
    EXPECT_GE(recorded.size(), 4u);
    game->RemoveObject(door);
    EXPECT_TRUE(part.GetLink(Fld::ActionPartLink).IsEmpty());

    TQuorvellanObject restored = clipboard.RestoreFromUndo(doorId, *game);
    ASSERT_FALSE(restored.IsEmpty());
    EXPECT_EQ(restored.GetId(), doorId);
    EXPECT_EQ(clipboard.GetUndoCount(), 0u);
    EXPECT_EQ(Count(*game, eObjects) + Count(*game, eActions) + Count(*game, eActionParts), records);
    // Back in its place among the scene's objects, with what it held.
    TQList objects;
    scene.GetLinks(Fld::SceneObjects, eTypeOrderSorted, objects);
    EXPECT_EQ(Names(objects), (std::vector<std::string>{"door", "lamp"}));
    EXPECT_EQ(part.GetLink(Fld::ActionPartLink).GetId(), doorId);
    TQList actions;
    restored.GetLinks(Fld::ObjectActions, eTypeOrderUnsorted, actions);
    ASSERT_EQ(actions.size(), 1u);
    TQList parts;
    actions.front()->GetLinks(Fld::ActionActionParts, eTypeOrderUnsorted, parts);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts.front()->GetLink(Fld::ActionPartLink).GetId(), doorId);
    // The copies left the clipboard database.
    EXPECT_EQ(Count(clipboard, eObjects), 0);
}

TEST_F(ClipboardTest, UndoStoreEdges)
{
    TQuorvellanObject scene = NewRecord(*game, eScenes, game->GetGame(), Fld::GameSceneLinks, "Hall");
    TQuorvellanObject door = NewRecord(*game, eObjects, scene, Fld::SceneObjects, "door");
    TQuorvellanClipboard clipboard;

    // An empty store: nothing to restore, drop or list.
    TQList list;
    list.push_back(scene);
    clipboard.GetUndoObjects(list);
    EXPECT_EQ(Names(list), std::vector<std::string>{"Hall"});
    EXPECT_TRUE(clipboard.RestoreFromUndo(door.GetId(), *game).IsEmpty());
    clipboard.RemoveFromUndo(door.GetId());
    EXPECT_EQ(clipboard.GetUndoCount(), 0u);

    // A record the store holds already is not recorded a second time.
    clipboard.AddToUndo(door);
    clipboard.AddToUndo(door);
    ASSERT_EQ(clipboard.GetUndoCount(), 2u);
    clipboard.GetUndoObjects(list);
    EXPECT_TRUE(list.empty());
    // Dropping the newest leaves the older one, whose copies stay.
    clipboard.RemoveFromUndo(door.GetId());
    clipboard.GetUndoObjects(list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front()->GetId(), door.GetId());
    clipboard.RemoveFromUndo(door.GetId());
    EXPECT_EQ(Count(clipboard, eObjects), 1);
}

TEST_F(ClipboardTest, SystemClipboardRoundTrip)
{
    TQuorvellanObject action = NewActionTree("walk");
    TQList records;
    records.push_back(action);
    ASSERT_TRUE(game->CopyToClipboard(records));
    ASSERT_TRUE(system.text.has_value());
    EXPECT_NE(system.text->Find("Clipboard"), wxNOT_FOUND);
    EXPECT_FALSE(system.open);

    TQuorvellanGame other;
    TQList out;
    ASSERT_TRUE(other.PasteFromClipboard(other.GetGame(), Fld::GameActions, out));
    EXPECT_FALSE(system.open);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(wxString(out.front()->GetName()), "walk");
    EXPECT_EQ(other.GetListSize(eActions), 2);
    EXPECT_EQ(other.GetListSize(eActionParts), 2);
    EXPECT_EQ(system.opens, 2);
}

TEST_F(ClipboardTest, SystemClipboardFailures)
{
    TQuorvellanObject action = NewActionTree("walk");
    TQList records;
    records.push_back(action);
    TQList out;

    // Text that is no clipboard database.
    system.text = wxString("plain words");
    TLogCapture capture;
    EXPECT_FALSE(game->PasteFromClipboard(game->GetGame(), Fld::GameActions, out));
    EXPECT_TRUE(capture.Has(eLogError, "Failed to read buffer from clipboard."));
    // No text at all.
    system.text.reset();
    EXPECT_FALSE(game->PasteFromClipboard(game->GetGame(), Fld::GameActions, out));
    EXPECT_FALSE(system.open);
    // A clipboard that cannot be opened, and none at all.
    system.openable = false;
    EXPECT_FALSE(game->CopyToClipboard(records));
    EXPECT_FALSE(game->PasteFromClipboard(game->GetGame(), Fld::GameActions, out));
    SetSystemClipboard(nullptr);
    EXPECT_FALSE(game->CopyToClipboard(records));
    EXPECT_FALSE(game->PasteFromClipboard(game->GetGame(), Fld::GameActions, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(game->GetListSize(eActions), 2);
}

namespace
{
// A game whose texts show the fixed order of the translation list: records
// are made in an order unlike it, with names that sort unlike it.
class TranslationListTest : public ClipboardTest
{
protected:
    void SetUp() override
    {
        ClipboardTest::SetUp();
        TQList languages;
        game->GetList(eLanguages, languages, false);
        ASSERT_EQ(languages.size(), 1u);
        language = *languages.front();
    }

    // Gives the text a name and, unless `empty`, a non-empty version.
    void Name(TQuorvellanObject text, const char* name, bool empty = false)
    {
        ASSERT_FALSE(text.IsEmpty()) << name;
        text.SetName(name);
        TQList versions;
        text.GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
        ASSERT_EQ(versions.size(), 1u) << name;
        versions.front()->SetValue(Fld::TextLanguageText, empty ? "" : name, eSendEventNever);
    }
    // A part of `action` that shows a text.
    void Line(const TQuorvellanObject& action, const char* name)
    {
        TQuorvellanObject part = game->CreateObject(eActionParts, action, Fld::ActionActionParts);
        Name(game->CreateObject(eTexts, part, Fld::ActionPartLink), name);
    }
    TQuorvellanObject Action(const TQuorvellanObject& owner, int field, const char* name, const char* line)
    {
        TQuorvellanObject action = NewRecord(*game, eActions, owner, field, name);
        Line(action, line);
        return action;
    }
    TQuorvellanObject DialogPart(const TQuorvellanObject& dialog, const char* prefix)
    {
        TQuorvellanObject part = NewRecord(*game, eDialogParts, dialog, Fld::DialogDialogParts, prefix);
        const std::string p = prefix;
        Name(part.GetLink(Fld::DialogPartText), (p + "-text").c_str());
        Name(part.GetLink(Fld::DialogPartAltText), (p + "-alt").c_str());
        Name(part.GetLink(Fld::DialogPartAnswerText), (p + "-answer").c_str());
        return part;
    }

    TQuorvellanObject language;
};
} // namespace

TEST_F(TranslationListTest, TextsComeInTheFixedOrder)
{
    TQuorvellanObject gameRecord = game->GetGame();
    // Interfaces and buttons first, then characters, then scenes.
    TQuorvellanObject panel = NewRecord(*game, eInterfaces, gameRecord, Fld::GameInterfaces, "panel");
    NewRecord(*game, eActions, panel, Fld::InterfaceLeaveAction, "leave");
    Line(panel.GetLink(Fld::InterfaceLeaveAction), "leave-line");
    TQuorvellanObject buttonB = NewRecord(*game, eButtons, panel, Fld::InterfaceButtons, "btn-b");
    Name(buttonB.GetLink(Fld::ButtonName), "btn-b-name");
    Action(buttonB, Fld::ButtonActions, "b2", "btn-line-2");
    Action(buttonB, Fld::ButtonActions, "a1", "btn-line-1");
    TQuorvellanObject buttonA = NewRecord(*game, eButtons, panel, Fld::InterfaceButtons, "btn-a");
    Name(buttonA.GetLink(Fld::ButtonName), "btn-a-name");

    Action(gameRecord, Fld::GameActions, "g", "game-line");
    NewRecord(*game, eActions, gameRecord, Fld::GameStartAction, "start");
    Line(gameRecord.GetLink(Fld::GameStartAction), "start-line");

    TQuorvellanObject bob = NewRecord(*game, eCharacters, gameRecord, Fld::GameCharacterLinks, "Bob");
    Name(bob.GetLink(Fld::CharacterName), "bob-name");
    Action(bob, Fld::CharacterActions, "act", "bob-line");
    // Two dialogs that lead to each other; the first part's action comes
    // after the texts of the dialog it leads to.
    TQuorvellanObject second = NewRecord(*game, eDialogs, bob, Fld::CharacterDialogs, "second");
    TQuorvellanObject first = NewRecord(*game, eDialogs, bob, Fld::CharacterDialogs, "first");
    TQuorvellanObject firstPart = DialogPart(first, "d1");
    firstPart.SetLink(Fld::DialogPartNextDialog, second, false);
    NewRecord(*game, eActions, firstPart, Fld::DialogPartAction, "reply");
    Line(firstPart.GetLink(Fld::DialogPartAction), "d1-action");
    DialogPart(second, "d2").SetLink(Fld::DialogPartNextDialog, first, false);

    TQuorvellanObject comments = NewRecord(*game, eCommentSets, bob, Fld::CharacterCommentSets, "cs");
    for (const char* name : {"cs-b", "cs-a", ""})
    {
        TQuorvellanObject entry = NewRecord(*game, eCommentSetEntries, comments, Fld::CommentSetEntries, "e");
        if (*name)
            Name(entry.GetLink(Fld::CommentSetEntryText), name);
        else
        {
            TQuorvellanObject text = entry.GetLink(Fld::CommentSetEntryText);
            game->RemoveObject(text);
        }
    }

    TQuorvellanObject item = NewRecord(*game, eObjects, gameRecord, Fld::GameItems, "key");
    Name(item.GetLink(Fld::ObjectName), "item-name");

    TQuorvellanObject sceneB = NewRecord(*game, eScenes, gameRecord, Fld::GameSceneLinks, "B-scene");
    Name(NewRecord(*game, eObjects, sceneB, Fld::SceneObjects, "b-obj").GetLink(Fld::ObjectName), "b-obj-name");
    TQuorvellanObject sceneA = NewRecord(*game, eScenes, gameRecord, Fld::GameSceneLinks, "A-scene");
    Action(sceneA, Fld::SceneActions, "s", "scene-line");
    TQuorvellanObject silent = NewRecord(*game, eObjects, sceneA, Fld::SceneObjects, "z-obj");
    Name(silent.GetLink(Fld::ObjectName), "z-obj-name", true);
    TQuorvellanObject named = NewRecord(*game, eObjects, sceneA, Fld::SceneObjects, "a-obj");
    Name(named.GetLink(Fld::ObjectName), "a-obj-name");
    Action(named, Fld::ObjectActions, "y", "y-line");
    Action(named, Fld::ObjectActions, "x", "x-line");

    TQList list;
    game->PopulateList(eTexts, list, true);
    const std::vector<std::string> expected = {
        // scenes by name: objects by name (name text, actions by name), then
        // the scene's actions
        "a-obj-name", "x-line", "y-line", "scene-line", "b-obj-name",
        // items
        "item-name",
        // comment sets: the entries' texts by name, the missing one first
        "", "cs-a", "cs-b",
        // characters: name, actions, dialogs by name (each once per call)
        "bob-name", "bob-line", "d1-text", "d1-alt", "d1-answer", "d2-text", "d2-alt",
        "d2-answer", "d1-action", "d2-text", "d2-alt", "d2-answer", "d1-text", "d1-alt",
        "d1-answer", "d1-action",
        // the game's actions, then its start action
        "game-line", "start-line",
        // buttons by name: name text, then actions in stored order
        "btn-a-name", "btn-b-name", "btn-line-2", "btn-line-1",
        // interfaces' leave actions
        "leave-line"};
    EXPECT_EQ(Names(list), expected);

    // Texts are appended: a second call lists everything twice.
    game->PopulateList(eTexts, list, false);
    EXPECT_EQ(list.size(), 2 * expected.size());
}

TEST_F(TranslationListTest, OtherTablesAndTheTextsOnlyGame)
{
    TQuorvellanObject gameRecord = game->GetGame();
    TQuorvellanObject late = NewRecord(*game, eFonts, gameRecord, Fld::GameFontLinks, "late");
    NewRecord(*game, eFonts, gameRecord, Fld::GameFontLinks, "early");
    late.SetOrder(99);
    TQList list;
    list.push_back(gameRecord);
    game->PopulateList(eFonts, list, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"early", "late"}));

    // A game made only to carry texts lists the texts of its scene list.
    gameRecord.SetName("##TEXTS");
    TQuorvellanObject scene = NewRecord(*game, eScenes, gameRecord, Fld::GameSceneLinks, "room");
    TQuorvellanObject text = scene.GetLink(Fld::SceneName);
    Name(text, "loose");
    gameRecord.SetLink(Fld::GameSceneLinks, text, false);
    list.clear();
    game->PopulateList(eTexts, list, false);
    EXPECT_EQ(Names(list), std::vector<std::string>{"loose"});
}

TEST_F(TranslationListTest, NameTextNeedsOneNonEmptyVersion)
{
    TQuorvellanObject other = NewLanguage(*game, "second");
    TTText text = NewBareText(*game, "t");
    TQList list;
    AddNameText(list, text);
    AddNameText(list, TQuorvellanObject());
    AddVersion(*game, text, language, "");
    AddNameText(list, text);
    EXPECT_TRUE(list.empty());
    AddVersion(*game, text, other, "words");
    AddVersion(*game, text, other, "more words");
    AddNameText(list, text);
    EXPECT_EQ(Names(list), std::vector<std::string>{"t"});
}
