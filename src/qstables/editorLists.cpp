// The game database's editing side: copy and paste through the system
// clipboard, and the records an editor list shows, with the fixed order of
// the translation list of texts.
#include "baselib/log.h"
#include "qstables/fieldNumbers.h"
#include "qstables/idSet.h"
#include "qstables/quorvellanClipboard.h"
#include "qstables/quorvellanGame.h"
#include "qstables/systemClipboard.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace
{
// The name of a game record whose scene list holds the texts to translate
// themselves (a project made only to carry texts).
const char kTextsOnlyGame[] = "##TEXTS";

// The game's actions that run on their own (start, clicks, holding), in the
// order of the translation list.
const int kGameEventActions[] = {Fld::GameStartAction, Fld::GameRightClickAction,
                                 Fld::GameLeftDblClickAction, Fld::GameLeftHoldAction,
                                 Fld::GameLeftHoldingAction};

void SortByName(TQList& list)
{
    // Records of equal name keep their order.
    std::stable_sort(list.begin(), list.end(), cmpName);
}

// The records of `owner`'s list field, sorted by name.
void LinksByName(const TQuorvellanObject& owner, int field, TQList& out)
{
    owner.GetLinks(field, eTypeOrderUnsorted, out);
    SortByName(out);
}

// A link that names a record (not unset, not the any-object link).
bool NamesRecord(const TQuorvellanObject& link)
{
    return !link.IsEmpty() && !link.IsAnyObject();
}

// The action texts of every action of `owner`'s list field, the actions
// sorted by name or in stored order.
void AddActionListTexts(TQList& list, const TQuorvellanObject& owner, int field, bool byName)
{
    TQList actions;
    owner.GetLinks(field, eTypeOrderUnsorted, actions);
    if (byName)
        SortByName(actions);
    for (const TQuorvellanObject* action : actions)
        AddActionTexts(list, *action);
}

// A scene object or an item: its name text, then its actions' texts.
void AddObjectTexts(TQList& list, const TQuorvellanObject& object)
{
    AddNameText(list, object.GetLink(Fld::ObjectName));
    AddActionListTexts(list, object, Fld::ObjectActions, true);
}

} // namespace

void AddNameText(TQList& list, const TQuorvellanObject& text)
{
    if (text.IsEmpty())
        return;
    TQList versions;
    text.GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions);
    for (const TQuorvellanObject* version : versions)
    {
        if (!version->GetStr(Fld::TextLanguageText).empty())
        {
            list.push_back(text);
            return;
        }
    }
}

void AddActionTexts(TQList& list, const TQuorvellanObject& action)
{
    TQList parts;
    action.GetLinks(Fld::ActionActionParts, eTypeOrderSorted, parts);
    for (const TQuorvellanObject* part : parts)
    {
        TQuorvellanObject linked = part->GetLink(Fld::ActionPartLink);
        if (NamesRecord(linked) && linked.GetId().GetTableId() == eTexts)
            list.push_back(linked);
    }
}

void AddDialogTexts(TQList& list, const TQuorvellanObject& dialog)
{
    // Depth first without recursion (a chain of dialogs may be as long as a
    // file makes it): one frame per dialog being collected. A part that
    // leads to another dialog has its action's texts added once that
    // dialog's texts are in.
    struct TFrame
    {
        TQList parts;
        size_t next = 0;
        TQuorvellanObject pendingAction;
    };
    std::deque<TFrame> frames;
    TIdSet visited;
    const auto enter = [&](const TQuorvellanObject& next) {
        if (!visited.Insert(next.GetId()))
            return false;
        frames.emplace_back();
        next.GetLinks(Fld::DialogDialogParts, eTypeOrderSorted, frames.back().parts);
        return true;
    };
    if (!NamesRecord(dialog))
        return;
    enter(dialog);
    while (!frames.empty())
    {
        TFrame& frame = frames.back();
        if (frame.next == frame.parts.size())
        {
            frames.pop_back();
            if (!frames.empty())
            {
                AddActionTexts(list, frames.back().pendingAction);
                frames.back().pendingAction = TQuorvellanObject();
            }
            continue;
        }
        const TQuorvellanObject& part = *frame.parts.at(static_cast<int>(frame.next++));
        for (int field : {Fld::DialogPartText, Fld::DialogPartAltText, Fld::DialogPartAnswerText})
        {
            TQuorvellanObject text = part.GetLink(field);
            if (NamesRecord(text))
                list.push_back(text);
        }
        TQuorvellanObject action = part.GetLink(Fld::DialogPartAction);
        TQuorvellanObject next = part.GetLink(Fld::DialogPartNextDialog);
        if (NamesRecord(next))
        {
            frame.pendingAction = action;
            // `frame` may not be used after this: the new frame can move it.
            if (enter(next))
                continue;
            frames.back().pendingAction = TQuorvellanObject();
        }
        if (NamesRecord(action))
            AddActionTexts(list, action);
    }
}

bool TQuorvellanGame::CopyToClipboard(const TQList& records)
{
    TSystemClipboard* clipboard = GetSystemClipboard();
    if (!clipboard || !clipboard->Open())
    {
        QLOG_WARNING("The system clipboard cannot be opened; nothing is copied.");
        return false;
    }
    clipboard->Clear();
    TQuorvellanClipboard copy;
    copy.CopyToClipboard(records);
    const wxString text = copy.SaveDataGameToString();
    const bool taken = !text.empty() && clipboard->SetText(text);
    clipboard->Close();
    if (!taken)
        QLOG_WARNING("The system clipboard did not take the copied records.");
    return taken;
}

bool TQuorvellanGame::PasteFromClipboard(const TQuorvellanObject& target, int field, TQList& out)
{
    TSystemClipboard* clipboard = GetSystemClipboard();
    if (!clipboard || !clipboard->Open())
    {
        QLOG_WARNING("The system clipboard cannot be opened; nothing is pasted.");
        return false;
    }
    wxString text;
    if (clipboard->HasText() && clipboard->GetText(text))
    {
        TQuorvellanClipboard copy;
        if (copy.LoadFromString(text))
        {
            clipboard->Close();
            return copy.PasteFromClipboard(*this, target, field, out);
        }
    }
    clipboard->Close();
    return false;
}

void TQuorvellanGame::PopulateList(int table, TQList& list, bool byOrder)
{
    if (table != eTexts)
    {
        GetList(table, list, byOrder);
        return;
    }

    const TQuorvellanObject game = GetGame();
    if (wxString(game.GetName()) == kTextsOnlyGame)
    {
        TQList records;
        game.GetLinks(Fld::GameSceneLinks, eTypeOrderUnsorted, records);
        for (const TQuorvellanObject* record : records)
        {
            if (record->GetId().GetTableId() == eTexts)
                list.push_back(*record);
        }
        return;
    }

    TQList scenes;
    LinksByName(game, Fld::GameSceneLinks, scenes);
    for (const TQuorvellanObject* scene : scenes)
    {
        TQList objects;
        LinksByName(*scene, Fld::SceneObjects, objects);
        for (const TQuorvellanObject* object : objects)
            AddObjectTexts(list, *object);
        AddActionListTexts(list, *scene, Fld::SceneActions, true);
    }

    TQList items;
    LinksByName(game, Fld::GameItems, items);
    for (const TQuorvellanObject* item : items)
        AddObjectTexts(list, *item);

    TQList commentSets;
    GetList(eCommentSets, commentSets, false);
    for (const TQuorvellanObject* commentSet : commentSets)
    {
        TQList entries;
        commentSet->GetLinks(Fld::CommentSetEntries, eTypeOrderUnsorted, entries);
        // An entry without text adds an empty handle, which sorts first.
        TQList texts;
        for (const TQuorvellanObject* entry : entries)
            texts.push_back(entry->GetLink(Fld::CommentSetEntryText));
        SortByName(texts);
        for (const TQuorvellanObject* text : texts)
            list.push_back(*text);
    }

    TQList characters;
    LinksByName(game, Fld::GameCharacterLinks, characters);
    for (const TQuorvellanObject* character : characters)
    {
        AddNameText(list, character->GetLink(Fld::CharacterName));
        AddActionListTexts(list, *character, Fld::CharacterActions, true);
        TQList dialogs;
        LinksByName(*character, Fld::CharacterDialogs, dialogs);
        for (const TQuorvellanObject* dialog : dialogs)
            AddDialogTexts(list, *dialog);
    }

    AddActionListTexts(list, game, Fld::GameActions, true);
    for (int field : kGameEventActions)
        AddActionTexts(list, game.GetLink(field));

    TQList buttons;
    GetList(eButtons, buttons, false);
    SortByName(buttons);
    for (const TQuorvellanObject* button : buttons)
    {
        AddNameText(list, button->GetLink(Fld::ButtonName));
        AddActionListTexts(list, *button, Fld::ButtonActions, false);
    }

    TQList interfaces;
    GetList(eInterfaces, interfaces, false);
    SortByName(interfaces);
    for (const TQuorvellanObject* iface : interfaces)
        AddActionTexts(list, iface->GetLink(Fld::InterfaceLeaveAction));
}
