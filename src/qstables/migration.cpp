// The migration of loaded data files (UpdateVersion) and savegames
// (UpdateVersionGame) to the current versions, and the text replacement the
// data migration uses.
//
// While a migration runs, every type group holds the fields of both the
// file's version and the current one, so a step reads old fields and writes
// new ones. Each data step runs for files of its threshold version or older,
// in ascending order. Every step walks its table once (or the records of one
// owner), so a migration stays linear in the number of records.
#include "qstables/quorvellanGame.h"

#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "qstables/animation.h"
#include "qstables/dialogPart.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/value.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The migration reports as the game database's UpdateVersion.
#define MIGRATION_LOG(level, ...)                                                              \
    do                                                                                         \
    {                                                                                          \
        if (::TLog::IsEnabled(level))                                                          \
            ::TLog::Write(level, "quorvellanGame.cpp", __LINE__, "UpdateVersion",             \
                          wxString::Format(__VA_ARGS__));                                      \
    } while (0)

namespace
{
constexpr TSendEventEnum kQuiet = eSendEventNever;
constexpr TSendEventEnum kNotify = eSendEventOnChange;

// Whether the records of `table` hold the field in the schema as it is set
// up now (no message when not).
bool TableHolds(int table, int field)
{
    return FindGameField(table, field) != nullptr;
}

// Sets a link field to `target`, or clears it for an empty handle; never
// notifies.
void SetLinkTo(TQuorvellanObject& record, int field, const TQuorvellanObject& target)
{
    if (target.IsEmpty())
        record.ClearLink(field, false);
    else if (target.IsAnyObject())
        record.SetLinkAnyObject(field, false);
    else
        record.SetLink(field, target, false);
}

// Calls `step` for every record of the table, in table order.
template <typename TStep>
void ForEach(const TQuorvellan& db, int table, TStep step)
{
    TQList records;
    db.GetList(table, records, false);
    for (TQuorvellanObject* record : records)
    {
        if (!record->IsEmpty())
            step(*record);
    }
}

int Command(const TQuorvellanObject& part)
{
    return part.GetInt(Fld::ActionPartCommand);
}

void SetCommand(TQuorvellanObject& part, int command)
{
    part.SetValue(Fld::ActionPartCommand, command, kQuiet);
}

void SetInt(TQuorvellanObject& part, int field, int value)
{
    part.SetValue(field, value, kQuiet);
}

void SwapLinks(TQuorvellanObject& part, int a, int b)
{
    TQuorvellanObject first = part.GetLink(a);
    TQuorvellanObject second = part.GetLink(b);
    SetLinkTo(part, a, second);
    SetLinkTo(part, b, first);
}

void SwapInts(TQuorvellanObject& part, int a, int b)
{
    const int first = part.GetInt(a);
    const int second = part.GetInt(b);
    SetInt(part, a, second);
    SetInt(part, b, first);
}

// "<br>" to "<br/>", then the trailing run of blanks and line feeds cut
// (the first character always kept).
wxString MigrateText(const wxString& text)
{
    wxString result = TQuorvellanGame::replace(text, "<br>", "<br/>");
    if (result.length() > 1)
    {
        size_t end = result.length();
        while (end > 1 && (result[end - 1] == ' ' || result[end - 1] == '\n'))
            --end;
        result.Truncate(end);
    }
    return result;
}

// An identity as one key, without the loss of PackId for high numbers.
uint64_t IdKey(const TId& id)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(id.GetTableId())) << 32) |
           static_cast<uint32_t>(id.GetObjectId());
}

// Deeper trees than any game holds are neither copied nor noted for a
// removal (file data may nest parent links without end). The removal of a
// record stops at the same depth (TQuorvellan's removal cascade), so what
// lies deeper stays, and the links that name it keep naming it.
constexpr size_t kMaxCopyDepth = 1000;

// Calls `onLink(field, link)` for the value of every Link field of `data`
// that has storage, and `onList(field, links)` for every Links field.
template <typename TOnLink, typename TOnList>
void ForEachLinkField(const TDataGroup& data, TOnLink onLink, TOnList onList)
{
    for (const auto& definition : data.GetTypeGroupPtr()->GetTypes())
    {
        const void* value = data.GetData(*definition);
        if (!value)
            continue;
        const int field = definition->GetDescription();
        if (definition->GetType() == eTypeData::Link)
            onLink(field, *static_cast<const TLink*>(value));
        else if (definition->GetType() == eTypeData::Links)
            onList(field, *static_cast<const std::vector<TLink>*>(value));
    }
}

// The children `record` holds through parent links, each with the field
// that holds it.
void ParentLinkedChildren(const TQuorvellanObject& record, std::vector<std::pair<int, TId>>& children)
{
    const TDataGroup* data = record.GetDataGroup();
    if (!data)
        return;
    auto take = [&children](int field, const TLink& link) {
        if (link.IsParentLink() && link.GetId().IsSet())
            children.emplace_back(field, link.GetId());
    };
    ForEachLinkField(*data, take, [&take](int field, const std::vector<TLink>& links) {
        for (const TLink& link : links)
            take(field, link);
    });
}

// Points every plain link of the database (the game record and every
// record of every table, single links and lists alike) as `retarget` says;
// parent links and any-links stay. Nothing is notified.
void RetargetLinks(TQuorvellanGame& db, const TDataGroup::TRetarget& retarget)
{
    auto visit = [&retarget](TQuorvellanObject& record) {
        TDataGroup* data = record.GetDataGroup();
        if (!data)
            return;
        ForEachLinkField(
            *data,
            [&](int field, const TLink& link) {
                TId to;
                if (!link.IsParentLink() && !link.IsAnyLink() && link.GetId().IsSet() && retarget(link.GetId(), to))
                    data->SetLink(field, to, false);
            },
            [&](int field, const std::vector<TLink>&) { data->RetargetPlainLinks(field, retarget); });
    };
    TQuorvellanObject game = db.GetGame();
    visit(game);
    for (TTable* table : db.GetTablesInCreationOrder())
        ForEach(db, table->GetIdentifier(), visit);
}

// Removes records of the data for a step and leaves no link to anything
// removed: without the link index (the player's mode) a removal leaves the
// links that name the record (or a record its removal took along) in
// place, so the links to records that are gone are dropped once the
// records have gone (Finish, or the end of the removal's life).
class TRemoval
{
public:
    explicit TRemoval(TQuorvellanGame& db) : m_db(db) {}
    ~TRemoval() { Finish(); }
    TRemoval(const TRemoval&) = delete;
    TRemoval& operator=(const TRemoval&) = delete;

    void Remove(TQuorvellanObject record)
    {
        if (record.IsEmpty() || record.IsAnyObject())
            return;
        Note(record);
        m_db.RemoveObject(record);
    }
    void RemoveAll(std::vector<TQuorvellanObject>& records)
    {
        for (TQuorvellanObject& record : records)
            Remove(record);
    }
    // Drops every plain link to a record noted here that the database no
    // longer holds.
    void Finish()
    {
        if (m_noted.empty())
            return;
        RetargetLinks(m_db, [this](const TId& target, TId& to) {
            TQuorvellanObject* found = nullptr;
            if (m_noted.count(IdKey(target)) == 0 || m_db.GetObjectByIdNoCopy(target, &found, false))
                return false;
            to = TId();
            return true;
        });
        m_noted.clear();
    }

private:
    // Notes the record and what it holds through parent links (what its
    // removal takes along), each once, down to the removal's depth.
    void Note(const TQuorvellanObject& record)
    {
        std::vector<std::pair<TId, size_t>> open{{record.GetId(), 0}};
        std::vector<std::pair<int, TId>> children;
        while (!open.empty())
        {
            const auto [id, depth] = open.back();
            open.pop_back();
            TQuorvellanObject* found = nullptr;
            if (!m_noted.insert(IdKey(id)).second || !m_db.GetObjectByIdNoCopy(id, &found, false) ||
                depth >= kMaxCopyDepth)
                continue;
            children.clear();
            ParentLinkedChildren(*found, children);
            for (const auto& child : children)
                open.emplace_back(child.second, depth + 1);
        }
    }

    TQuorvellanGame& m_db;
    std::unordered_set<uint64_t> m_noted;
};

void Step99(TQuorvellanGame& db)
{
    ForEach(db, eCharacters, [](TQuorvellanObject& r) {
        r.SetValue(Fld::CharacterVisibility, 100, kQuiet);
        r.SetValue(Fld::CharacterDestVisibility, 100, kQuiet);
    });
    ForEach(db, eObjects, [](TQuorvellanObject& r) {
        r.SetValue(Fld::ObjectVisibility, 100, kQuiet);
        r.SetValue(Fld::ObjectDestVisibility, 100, kQuiet);
    });
    ForEach(db, eScenes, [](TQuorvellanObject& r) { r.SetValue(Fld::SceneBrightness, 100, kQuiet); });
    ForEach(db, eButtons, [](TQuorvellanObject& r) {
        r.SetValue(Fld::ButtonCommandType, r.GetInt(Fld::ButtonType), kQuiet);
        r.SetValue(Fld::ButtonType, r.GetInt(Fld::ButtonAction), kQuiet);
        r.SetValue(Fld::ButtonUseOnCurrentCharacter, r.GetBool(Fld::ButtonUseOnOwnCharacter), kQuiet);
    });
    ForEach(db, eDialogParts, [](TQuorvellanObject& r) {
        r.SetValue(Fld::DialogPartConditionNegate, !r.GetBool(Fld::DialogPartConditionValue), kQuiet);
    });
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        switch (Command(r))
        {
        case 11:
            SetCommand(r, 59);
            break;
        case 31:
        case 50:
        case 81:
        case 97:
        case 119:
            SwapLinks(r, Fld::ActionPartLink, Fld::ActionPartAltLink);
            break;
        case 80:
            SetLinkTo(r, Fld::ActionPartLink, r.GetLink(Fld::ActionPartAltLink));
            r.ClearLink(Fld::ActionPartAltLink, false);
            break;
        default:
            break;
        }
    });
    ForEach(db, eFonts, [](TQuorvellanObject& r) {
        std::vector<wxRect> letters;
        r.GetRects(Fld::FontLetters, letters);
        const int found = r.GetStr(Fld::FontAlphabet).Find('a');
        const size_t position = found == wxNOT_FOUND ? 0 : static_cast<size_t>(found);
        const int width = position < letters.size() ? letters[position].width : 10;
        r.SetValue(Fld::FontSpaceWidth, width, kQuiet);
    });
    TQuorvellanObject game = db.GetGame();
    game.SetValue(Fld::GameSceneComposedFiles, 0, kQuiet);
    game.SetValue(Fld::GameCharacterComposedFiles, 0, kQuiet);
    game.SetValue(Fld::GameMovieComposedFiles, 0, kQuiet);
    game.SetValue(Fld::GameKeepCharacterSpritesDuringMenus, true, kQuiet);
    ForEach(db, eInterfaces, [](TQuorvellanObject& r) { r.SetValue(Fld::InterfaceVisible, true, kQuiet); });
    game.SetValue(Fld::GameAutoHideInterfacesInMenu, true, kQuiet);
    game.SetValue(Fld::GameDisableInteractionDuringAnim, 1, kNotify);
    game.SetValue(Fld::GameAbout, TQuorvellanGame::replace(game.GetStr(Fld::GameAbout), "<br>", "<br/>"),
                  kNotify);
    ForEach(db, eTextLanguages, [](TQuorvellanObject& r) {
        const wxString text = r.GetStr(Fld::TextLanguageText);
        if (!text.empty())
            r.SetValue(Fld::TextLanguageText, MigrateText(text), kNotify);
    });
    ForEach(db, eCursors, [](TQuorvellanObject& r) {
        for (int field : {Fld::CursorActiveAnimation, Fld::CursorInactiveAnimation})
        {
            TQuorvellanObject animation = r.GetLink(field);
            if (animation.IsEmpty() || animation.IsAnyObject())
                continue;
            animation.SetValue(Fld::AnimationCenter, r.GetPoint(Fld::CursorHotspot), kNotify);
            animation.SetValue(Fld::AnimationNumberOfLoops, 0, kNotify);
        }
    });
}

void Step100(TQuorvellanGame& db)
{
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        const int command = Command(r);
        if (command >= 1 && command <= 4)
        {
            SetCommand(r, command <= 2 ? 139 : 140);
            SetInt(r, Fld::ActionPartInt, command % 2 == 1 ? 1 : 0);
        }
    });
    TQuorvellanObject game = db.GetGame();
    game.SetValue(Fld::GameDisableInteractionDuringAnim, 0, kQuiet);
    if (game.GetInt(Fld::GameLeftMouseHolding) == 3)
        game.SetValue(Fld::GameLeftMouseHolding, 4, kQuiet);
}

void Step101(TQuorvellanGame& db)
{
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        switch (Command(r))
        {
        case 96:
            SetCommand(r, 47);
            SetInt(r, Fld::ActionPartAltInt2, 0);
            break;
        case 47:
            SetInt(r, Fld::ActionPartAltInt2, 0);
            break;
        case 97:
            SetCommand(r, 31);
            SetInt(r, Fld::ActionPartInt, 0);
            break;
        case 31:
            SetInt(r, Fld::ActionPartInt, 0);
            break;
        default:
            break;
        }
    });
}

void Step102(TQuorvellanGame& db)
{
    ForEach(db, eObjects, [](TQuorvellanObject& r) {
        if (!r.GetBool(Fld::ObjectIsItem))
            return;
        TQList actions;
        r.GetLinks(Fld::ObjectActions, eTypeOrderUnsorted, actions);
        for (TQuorvellanObject* action : actions)
        {
            const int type = action->GetInt(Fld::ActionExecutionType);
            if (type == 3)
                action->SetValue(Fld::ActionExecutionType, 20, kQuiet);
            else if (type == 6)
                action->SetValue(Fld::ActionExecutionType, 17, kQuiet);
        }
    });
}

// Whether a dialog line holds the action through a parent link, in the
// field of the lines before version 103 or in the one the step moves it to.
bool IsHeldByDialogLine(const TQuorvellanObject& action)
{
    const TQuorvellanObject parent = action.GetParent();
    const int field = action.GetParentField();
    return !parent.IsEmpty() && parent.GetId().GetTableId() == eDialogParts &&
           (field == Fld::DialogPartAction || field == Fld::DialogPartLinkedAction) &&
           parent.IsLinked(field, action);
}

void Step103(TQuorvellanGame& db)
{
    ForEach(db, eDialogParts, [&db](TQuorvellanObject& r) {
        TQuorvellanObject action = r.GetLink(Fld::DialogPartAction);
        if (action.IsEmpty() || action.IsAnyObject())
            return;
        TLink* old = static_cast<TLink*>(r.GetDataGroup()->GetValue(Fld::DialogPartAction, eTypeData::Link));
        if (!old)
            return;
        TQuorvellanObject linked;
        if (!old->IsParentLink())
        {
            // A line that only pointed at an action keeps pointing at it. An
            // action that a dialog line holds is named after that line, its
            // owner, whichever of the lines comes first.
            r.ClearLink(Fld::DialogPartAction, false);
            r.SetLink(Fld::DialogPartLinkedAction, action, false);
            if (IsHeldByDialogLine(action))
            {
                action.SetValue(Fld::ActionExecutionType, 5, kQuiet);
                return;
            }
            linked = action;
        }
        else if (action.GetParentId() == r.GetId() && action.GetParentField() == Fld::DialogPartAction)
        {
            // The line's own action changes field without being copied: it
            // keeps its number, which CALL_ACTION parts, other lines and the
            // running dialog action of a savegame name. A parent link is not
            // in the link index, so the old field is emptied in place
            // (clearing it would remove the action).
            *old = TLink();
            TTable::OrderMayHaveChanged();
            r.GetDataGroup()->SetParentLink(Fld::DialogPartLinkedAction, action.GetId(), false);
            action.SetParent(r.GetId(), Fld::DialogPartLinkedAction);
            linked = action;
        }
        else
        {
            // The action belongs to another owner (file data that lets two
            // lines hold one action): this line gets a copy of its own, the
            // owner keeps the original.
            *old = TLink();
            linked = db.CopyObject(action, r, Fld::DialogPartLinkedAction);
        }
        if (linked.IsEmpty())
            return;
        linked.SetName(r.GetName());
        linked.SetValue(Fld::ActionExecutionType, 5, kQuiet);
    });
}

void Step104(TQuorvellanGame& db)
{
    struct TRow
    {
        int from, to, field, value;
    };
    static const TRow kRows[] = {
        {104, 30, -1, 0},
        {118, 19, Fld::ActionPartAltInt, 1},
        {119, 31, Fld::ActionPartInt, 1},
        {120, 47, Fld::ActionPartAltInt2, 1},
        {41, 141, Fld::ActionPartInt, 1},
        {42, 141, Fld::ActionPartInt, 0},
        {43, 142, Fld::ActionPartInt, 1},
        {44, 142, Fld::ActionPartInt, 0},
    };
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        const int command = Command(r);
        for (const TRow& row : kRows)
        {
            if (row.from != command)
                continue;
            SetCommand(r, row.to);
            if (row.field != -1)
                SetInt(r, row.field, row.value);
            break;
        }
    });
}

void Step105(TQuorvellanGame& db)
{
    // -1 leaves an argument; kO and kT take the part's Int and AltInt.
    constexpr int kKeep = -1, kO = -2, kT = -3;
    struct TRow
    {
        int from, to, intValue, altInt, altInt2;
    };
    static const TRow kRows[] = {
        {15, 148, 0, kKeep, kKeep},  {93, 148, 1, kKeep, kKeep},  {17, 150, 0, kO, kKeep},
        {18, 150, 1, kO, kKeep},     {19, 19, 0, kO, kT},         {20, 19, 1, 0, 0},
        {21, 19, 1, 0, 0},           {23, 23, 0, kKeep, kKeep},   {101, 23, 1, kKeep, kKeep},
        {35, 146, 1, kO, kKeep},     {36, 146, 0, kO, kKeep},     {62, 151, 0, kKeep, kKeep},
        {63, 151, 1, kKeep, kKeep},  {64, 145, 1, kO, kT},        {65, 145, 0, kO, kT},
        {67, 144, 0, kKeep, kKeep},  {68, 144, 1, kKeep, kKeep},  {71, 71, kKeep, kKeep, 0},
        {102, 71, kKeep, kKeep, 1},  {74, 147, 0, kO, kT},        {75, 147, 1, kO, kT},
        {76, 147, 2, kO, kT},        {108, 143, 0, kO, kT},       {109, 143, 1, kO, kT},
        {128, 149, 0, kKeep, kKeep}, {129, 149, 1, kKeep, kKeep},
    };
    ForEach(db, eActionParts, [&](TQuorvellanObject& r) {
        const int command = Command(r);
        const int o = r.GetInt(Fld::ActionPartInt);
        const int t = r.GetInt(Fld::ActionPartAltInt);
        if (command == 141 || command == 142)
        {
            SetInt(r, Fld::ActionPartInt, o == 0 ? 1 : 0);
            return;
        }
        auto resolve = [&](int value) { return value == kO ? o : value == kT ? t : value; };
        for (const TRow& row : kRows)
        {
            if (row.from != command)
                continue;
            SetCommand(r, row.to);
            const int fields[] = {Fld::ActionPartInt, Fld::ActionPartAltInt, Fld::ActionPartAltInt2};
            const int values[] = {row.intValue, row.altInt, row.altInt2};
            for (int i = 0; i < 3; ++i)
            {
                if (values[i] != kKeep)
                    SetInt(r, fields[i], resolve(values[i]));
            }
            break;
        }
    });
}

void Step106(TQuorvellanGame& db)
{
    TQuorvellanObject game = db.GetGame();
    TQuorvellanObject first = game.GetLink(Fld::GameFirstCharacter);
    if (!first.IsEmpty() && !first.IsAnyObject())
    {
        TQList interfaces;
        first.GetLinks(Fld::CharacterInterfaces, eTypeOrderSorted, interfaces);
        if (!interfaces.empty())
            SetLinkTo(game, Fld::GameActionTextFont, interfaces.front()->GetLink(Fld::InterfaceActionTextFont));
    }
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        const int command = Command(r);
        const int i = r.GetInt(Fld::ActionPartInt);
        const int a = r.GetInt(Fld::ActionPartAltInt);
        const int a2 = r.GetInt(Fld::ActionPartAltInt2);
        if (command == 112)
        {
            SetInt(r, Fld::ActionPartInt, a2);
            SetInt(r, Fld::ActionPartAltInt, i);
            SetInt(r, Fld::ActionPartAltInt2, a);
        }
        else if (command == 56)
        {
            SetInt(r, Fld::ActionPartInt, a);
            SetInt(r, Fld::ActionPartAltInt, i == 1 ? 0 : i == 0 ? 1 : i);
        }
    });
    ForEach(db, eCursors, [](TQuorvellanObject& r) {
        for (int field : {Fld::CursorActiveAnimation, Fld::CursorInactiveAnimation})
        {
            TQuorvellanObject animation = r.GetLink(field);
            if (!animation.IsEmpty() && !animation.IsAnyObject())
                animation.SetValue(Fld::AnimationUseIndividualPause, true, kQuiet);
        }
    });
}

void Step107(TQuorvellanGame& db)
{
    // Naming changes no list, so each dialog's places are read once.
    TDialogPartNumbers places;
    ForEach(db, eDialogParts, [&places](TQuorvellanObject& r) { r.SetName(TTDialogPart(r).GenerateName(&places)); });
    ForEach(db, eDialogs, [](TQuorvellanObject& r) {
        TQuorvellanObject parent = r.GetParent();
        if (!parent.IsEmpty() && parent.GetId().GetTableId() == eDialogParts)
            r.SetName(parent.GetName());
    });
}

void Step108(TQuorvellanGame& db)
{
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        switch (Command(r))
        {
        case 24:
        case 59:
        case 72:
        case 77:
            SwapInts(r, Fld::ActionPartInt, Fld::ActionPartAltInt);
            break;
        case 139:
        case 140:
            SetInt(r, Fld::ActionPartInt, r.GetInt(Fld::ActionPartInt) == 0 ? 1 : 0);
            break;
        default:
            break;
        }
    });
}

void Step109(TQuorvellanGame& db)
{
    ForEach(db, eActionParts, [](TQuorvellanObject& r) {
        if (Command(r) != 30)
            return;
        if (!r.GetLink(Fld::ActionPartLink).IsEmpty())
        {
            SetInt(r, Fld::ActionPartAltInt, 0);
            return;
        }
        const int ms = r.GetInt(Fld::ActionPartInt);
        if (ms % 60000 == 0)
        {
            SetInt(r, Fld::ActionPartInt, ms / 60000);
            SetInt(r, Fld::ActionPartAltInt, 2);
        }
        else if (ms % 1000 == 0)
        {
            SetInt(r, Fld::ActionPartInt, ms / 1000);
            SetInt(r, Fld::ActionPartAltInt, 1);
        }
        else
            SetInt(r, Fld::ActionPartAltInt, 0);
    });
}

bool HasPicture(const TSprite& sprite)
{
    return !sprite.IsEmpty();
}

void Step110(TQuorvellanGame& db)
{
    TTable* animations = nullptr;
    db.GetTable(eAnimations, &animations);
    // The empty walk animations go outfit by outfit; the links that named
    // them (an action part, another walk's mirror) go with them.
    TRemoval removal(db);
    ForEach(db, eOutfits, [&](TQuorvellanObject& outfit) {
        if (!animations)
            return;
        TQList walks;
        outfit.GetLinks(Fld::OutfitWalkAnimations, eTypeOrderUnsorted, walks);
        // The last standing animation of each direction in list order,
        // kept as standing animations are added (each goes at the end), so
        // the list is read once per outfit.
        std::map<int, TQuorvellanObject> standingByDirection;
        {
            TQList standings;
            outfit.GetLinks(Fld::OutfitStandingAnimations, eTypeOrderUnsorted, standings);
            for (TQuorvellanObject* s : standings)
                standingByDirection[s->GetInt(Fld::AnimationDirection)] = *s;
        }
        // A new standing animation holds its direction as order value.
        auto addStanding = [&](const TQuorvellanObject& walk, int direction) {
            TQuorvellanObject created =
                animations->CreateObject(outfit, Fld::OutfitStandingAnimations, true, direction);
            created.SetName(walk.GetName());
            created.SetValue(Fld::AnimationDirection, direction, kQuiet);
            standingByDirection[direction] = created;
            return created;
        };
        // 1. A standing animation from each walk animation's standing sprite.
        for (TQuorvellanObject* walk : walks)
        {
            const TSprite& standing = walk->GetSprite(Fld::AnimationStandingSprite);
            if (!HasPicture(standing) || !walk->GetLink(Fld::AnimationMirror).IsEmpty())
                continue;
            const int direction = walk->GetInt(Fld::AnimationDirection);
            if (standingByDirection.count(direction))
                continue;
            TQuorvellanObject created = addStanding(*walk, direction);
            created.SetValue(Fld::AnimationSprites, std::vector<TSprite>{standing}, kQuiet);
            created.SetValue(Fld::AnimationCenter, walk->GetPoint(Fld::AnimationCenter), kQuiet);
            created.SetValue(Fld::AnimationNumberOfLoops, 0, kQuiet);
        }
        // 2. Mirrored walk animations give mirrored standing animations.
        for (TQuorvellanObject* walk : walks)
        {
            TQuorvellanObject mirror = walk->GetLink(Fld::AnimationMirror);
            if (mirror.IsEmpty() || mirror.IsAnyObject() ||
                !HasPicture(mirror.GetSprite(Fld::AnimationStandingSprite)))
                continue;
            const int d = walk->GetInt(Fld::AnimationDirection);
            const int m = mirror.GetInt(Fld::AnimationDirection);
            const auto target = standingByDirection.find(m);
            if (standingByDirection.count(d) || target == standingByDirection.end())
                continue;
            const TQuorvellanObject mirrored = target->second;
            TQuorvellanObject created = addStanding(*walk, d);
            created.SetLink(Fld::AnimationMirror, mirrored, false);
        }
        // 3. Empty walk animations go.
        std::vector<TQuorvellanObject> empty;
        for (TQuorvellanObject* walk : walks)
        {
            if (walk->GetLinksListSize(Fld::AnimationSprites) == 0 && walk->GetLink(Fld::AnimationMirror).IsEmpty())
                empty.push_back(*walk);
        }
        walks.clear();
        removal.RemoveAll(empty);
    });
    removal.Finish();

    // 4. The last sprite's position becomes an action of the last frame.
    ForEach(db, eAnimations, [&](TQuorvellanObject& animation) {
        TQuorvellanObject parent = animation.GetParent();
        if (parent.IsEmpty())
            return;
        const int parentTable = parent.GetId().GetTableId();
        bool placed = parentTable == eButtons;
        if (parentTable == eObjects)
        {
            TQuorvellanObject owner = parent.GetParent();
            placed = !owner.IsEmpty() && owner.GetId().GetTableId() == eScenes;
        }
        if (!placed || animation.GetBool(Fld::AnimationResetPosition) ||
            animation.GetInt(Fld::AnimationNumberOfLoops) == 1)
            return;
        std::vector<TSprite> sprites;
        animation.GetSprites(Fld::AnimationSprites, sprites);
        if (sprites.empty() || sprites.back().GetPosition() == wxPoint(0, 0))
            return;
        const int lastIndex = static_cast<int>(sprites.size()) - 1;
        TQList frames;
        animation.GetLinks(Fld::AnimationPropertyFrames, eTypeOrderUnsorted, frames);
        TQuorvellanObject frame;
        for (TQuorvellanObject* f : frames)
        {
            if (f->GetInt(Fld::AnimationFrameIndex) == lastIndex)
            {
                frame = *f;
                break;
            }
        }
        if (frame.IsEmpty())
        {
            frame = db.CreateObject(eAnimationFrames, animation, Fld::AnimationPropertyFrames);
            frame.SetValue(Fld::AnimationFrameIndex, lastIndex, kQuiet);
        }
        TQuorvellanObject action = frame.GetLink(Fld::AnimationFrameAction);
        if (action.IsEmpty() || action.IsAnyObject())
            action = db.CreateObject(eActions, frame, Fld::AnimationFrameAction);
        TQuorvellanObject part = db.CreateObject(eActionParts, action, Fld::ActionActionParts);
        SetCommand(part, 152);
        const wxPoint position = sprites.back().GetPosition();
        SetInt(part, Fld::ActionPartInt, position.x);
        SetInt(part, Fld::ActionPartAltInt, position.y);
        SetInt(part, Fld::ActionPartAltInt2, 1);
        part.ChangeOrder(eMoveOrderFirst);
    });

    // 5. An unknown kind of action text falls back to 0.
    TQuorvellanObject game = db.GetGame();
    const int draw = game.GetInt(Fld::GameDrawActionText);
    if (draw < 0 || draw > 2)
        game.SetValue(Fld::GameDrawActionText, 0, kQuiet);
}

void Step111(TQuorvellanGame& db)
{
    ForEach(db, eAnimations, [](TQuorvellanObject& r) {
        const int replay = r.GetBool(Fld::AnimationRandomOrder)         ? 2
                           : r.GetBool(Fld::AnimationOppositeDirection) ? 1
                                                                          : 0;
        r.SetValue(Fld::AnimationReplay, replay, kQuiet);
    });
}

void Step112(TQuorvellanGame& db)
{
    ForEach(db, eAnimations, [](TQuorvellanObject& r) {
        TQuorvellanObject parent = r.GetParent();
        const int table = parent.IsEmpty() ? -2 : parent.GetId().GetTableId();
        if (table != eOutfits && table != eCursors)
            r.SetValue(Fld::AnimationCenter, wxPoint(0, 0), kQuiet);
    });
}

// The records of an interface's list, by order value.
std::vector<TQuorvellanObject> SortedList(const TQuorvellanObject& record, int field)
{
    TQList list;
    record.GetLinks(field, eTypeOrderSorted, list);
    std::vector<TQuorvellanObject> out;
    out.reserve(list.size());
    for (TQuorvellanObject* entry : list)
        out.push_back(*entry);
    return out;
}

// Each record of a copied tree to its copy; a record whose copy could not
// be made maps to no identity. Records below the copy depth are not in it.
using TCopyMap = std::unordered_map<uint64_t, TId>;

// Copies `source` and everything it holds through parent links under
// `parent`'s `field`, as TQuorvellan::CopyObject does, and notes every
// record's copy in `copies`. A record met twice is copied once; `tooDeep`
// is set when records lie below the copy depth.
TQuorvellanObject CopyTree(TQuorvellanGame& db, const TQuorvellanObject& source, const TQuorvellanObject& parent,
                           int field, bool keepOrder, TCopyMap& copies, size_t depth, bool& tooDeep)
{
    TTable* table = nullptr;
    if (source.IsEmpty() || !db.GetTable(source.GetId().GetTableId(), &table))
        return TQuorvellanObject();
    if (depth >= kMaxCopyDepth)
    {
        tooDeep = true;
        return TQuorvellanObject();
    }
    if (!copies.emplace(IdKey(source.GetId()), TId()).second)
        return TQuorvellanObject();
    // The children are taken before the copy joins any list.
    std::vector<std::pair<int, TId>> children;
    ParentLinkedChildren(source, children);
    TQuorvellanObject copy = keepOrder ? table->CreateObject(parent, field, false, source.GetOrder())
                                       : table->CreateObject(parent, field, false);
    if (copy.IsEmpty())
        return copy;
    copy.CopyContent(source, true);
    copies[IdKey(source.GetId())] = copy.GetId();
    for (const auto& [childField, id] : children)
    {
        TQuorvellanObject child;
        if (db.GetObjectById(id, child, false))
            CopyTree(db, child, copy, childField, true, copies, depth + 1, tooDeep);
    }
    return copy;
}

// Points every plain link of the database whose target was copied at the
// copy, whatever field holds it (the copies' own links included), each
// entry of a list in its place; a link to a record that has no copy is
// cleared, or dropped from its list. Parent links stay: the lists of the
// characters that hold the old interfaces are written anew by the step.
void RedirectLinks(TQuorvellanGame& db, const TCopyMap& copies)
{
    RetargetLinks(db, [&copies](const TId& target, TId& to) {
        const auto found = copies.find(IdKey(target));
        if (found == copies.end())
            return false;
        to = found->second;
        return true;
    });
}

void Step113(TQuorvellanGame& db)
{
    TQuorvellanObject game = db.GetGame();
    static const char* const kClasses[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface",
                                           "Miscellaneous"};
    std::map<wxString, TQuorvellanObject> classes;
    for (const char* name : kClasses)
    {
        TQuorvellanObject created = db.CreateObject(eInterfaceClasses, game, Fld::GameInterfaceClasses);
        created.SetValue(Fld::InterfaceClassName, wxString(name), kNotify);
        classes[name] = created;
    }

    // Each character-owned interface is copied once, however often and by
    // whichever characters it is listed; the copy takes every listing.
    std::unordered_map<uint64_t, TQuorvellanObject> copyOf;
    TCopyMap copies;
    std::vector<TQuorvellanObject> copied;
    // The new lists are written once the links have moved: writing one
    // removes the interfaces it no longer holds.
    std::vector<std::pair<TQuorvellanObject, TQList>> newLists;
    ForEach(db, eCharacters, [&](TQuorvellanObject& character) {
        const std::vector<TQuorvellanObject> list = SortedList(character, Fld::CharacterInterfaces);
        TQList kept;
        int i = 1;
        for (const TQuorvellanObject& entry : list)
        {
            TQuorvellanObject interface = entry;
            TQuorvellanObject parent = entry.GetParent();
            if (!parent.IsEmpty() && parent.GetId().GetTableId() == eCharacters)
            {
                auto [place, isNew] = copyOf.emplace(IdKey(entry.GetId()), TQuorvellanObject());
                if (isNew)
                {
                    bool tooDeep = false;
                    place->second = CopyTree(db, entry, game, Fld::GameInterfaces, false, copies, 0, tooDeep);
                    copied.push_back(entry);
                    if (tooDeep)
                        MIGRATION_LOG(::eLogWarning,
                                      "The interface '%s' (id: %d) of the character '%s' holds records nested more "
                                      "than %d levels deep: they are not copied into the game's interface, and the "
                                      "links to them keep naming the old records.",
                                      wxString(entry.GetName()), entry.GetId().GetObjectId(),
                                      wxString(character.GetName()), static_cast<int>(kMaxCopyDepth));
                }
                interface = place->second;
            }
            if (interface.IsEmpty())
                continue;
            const char* name = i == 1 ? "MainInterface" : i == 2 ? "Inventory" : "Miscellaneous";
            interface.SetLink(Fld::InterfaceInterfaceClass, classes[name], false);
            kept.push_back(interface);
            ++i;
        }
        if (!list.empty())
            newLists.emplace_back(character, kept);
    });

    if (!copied.empty())
    {
        // Whatever pointed into an old interface (the interface, its
        // buttons, conditions, values and all they hold) points into its
        // copy before the old one goes.
        RedirectLinks(db, copies);
        TRemoval(db).RemoveAll(copied);
    }
    // The characters list the kept interfaces and the copies in the order
    // of their old lists; the old ones left them as they were removed.
    for (auto& [character, kept] : newLists)
        character.SetValue(Fld::CharacterInterfaces, kept, false);

    ForEach(db, eActionParts, [&](TQuorvellanObject& r) {
        const int command = Command(r);
        if (command == 56 || command == 112)
        {
            TQuorvellanObject link = r.GetLink(Fld::ActionPartLink);
            TQuorvellanObject interfaceClass;
            if (link.IsEmpty())
            {
                const int number = r.GetInt(Fld::ActionPartInt);
                interfaceClass = classes[number == 2 ? "Inventory" : number == 1 ? "MainInterface" : "Miscellaneous"];
            }
            else if (!link.IsAnyObject() && link.GetId().GetTableId() == eInterfaces)
            {
                interfaceClass = link.GetLink(Fld::InterfaceInterfaceClass);
                if (interfaceClass.IsEmpty())
                    interfaceClass = classes["Miscellaneous"];
            }
            else
                interfaceClass = link;
            SetLinkTo(r, Fld::ActionPartLink, interfaceClass);
            const int altInt = r.GetInt(Fld::ActionPartAltInt);
            const int altInt2 = r.GetInt(Fld::ActionPartAltInt2);
            SetInt(r, Fld::ActionPartInt, altInt);
            SetInt(r, Fld::ActionPartAltInt, command == 112 ? altInt2 : 0);
            SetInt(r, Fld::ActionPartAltInt2, 0);
        }
        else if (command == 90)
        {
            r.ClearLink(Fld::ActionPartAltLink, false);
            SetInt(r, Fld::ActionPartInt, 0);
        }
    });
}

void Step123(TQuorvellanGame& db)
{
    ForEach(db, eActionParts, [&](TQuorvellanObject& r) {
        if (Command(r) != 103)
            return;
        const int l = r.GetInt(Fld::ActionPartInt);
        const int h = r.GetInt(Fld::ActionPartAltInt);
        int result = l;
        if (l == 2)
            result = (h >= 1 && h <= 3) ? -1 : 1;
        else if (l == 1 || l == 0)
            result = (h >= 1 && h <= 3) ? h + 1 : (l == 1 ? 0 : -1);
        if (result == -1)
        {
            TQuorvellanObject action = r.GetParent();
            TQuorvellanObject owner = action.IsEmpty() ? TQuorvellanObject() : action.GetParent();
            const wxString table =
                owner.IsEmpty() ? wxString() : db.GetTableNameSingular(owner.GetId().GetTableId(), false);
            MIGRATION_LOG(::eLogWarning,
                            "IF_CURRENT_OBJECT action part (id: %d) of action '%s' (id: %d) contains invalid "
                            "settings. Action is stored in '%s' (id %d, table: %s). Please correct this settings.",
                            r.GetId().GetObjectId(), wxString(action.IsEmpty() ? TCharHolder() : action.GetName()),
                            action.IsEmpty() ? -1 : action.GetId().GetObjectId(),
                            wxString(owner.IsEmpty() ? TCharHolder() : owner.GetName()),
                            owner.IsEmpty() ? -1 : owner.GetId().GetObjectId(), table);
        }
        SetInt(r, Fld::ActionPartInt, result);
        SetInt(r, Fld::ActionPartAltInt, 0);
    });
}

void Step126(TQuorvellanGame& db)
{
    ForEach(db, ePoints, [](TQuorvellanObject& r) {
        TQList relations;
        r.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
        const size_t stored = static_cast<size_t>(r.GetLinksListSize(Fld::PointRelations));
        std::set<long> seen;
        TQList kept;
        for (TQuorvellanObject* point : relations)
        {
            if (point->IsAnyObject() || point->GetId().GetTableId() != ePoints)
                continue;
            if (seen.insert(PackId(point->GetId())).second)
                kept.push_back(*point);
        }
        if (kept.size() != stored)
            r.SetValue(Fld::PointRelations, kept, false);
    });
}

void Step130(TQuorvellanGame& db)
{
    std::vector<TQuorvellanObject> doomed;
    ForEach(db, eAnimations, [&](TQuorvellanObject& r) {
        if (r.GetName() == TCharHolder("<TempMirroredAnimation>"))
            doomed.push_back(r);
    });
    TRemoval(db).RemoveAll(doomed);
}

void Step134(TQuorvellanGame& db)
{
    std::vector<TQuorvellanObject> doomed;
    ForEach(db, eAnimations, [&](TQuorvellanObject& r) {
        const int count = r.GetLinksListSize(Fld::AnimationSprites);
        TQList frames;
        r.GetLinks(Fld::AnimationPropertyFrames, eTypeOrderUnsorted, frames);
        for (TQuorvellanObject* frame : frames)
        {
            const int index = frame->GetInt(Fld::AnimationFrameIndex);
            if (index < 0 || index >= count)
                doomed.push_back(*frame);
        }
    });
    TRemoval(db).RemoveAll(doomed);
}

void OutfitSteps(TQuorvellanGame& db, int fileVersion)
{
    ForEach(db, eOutfits, [&](TQuorvellanObject& r) {
        if (fileVersion <= 139)
        {
            r.SetValue(Fld::OutfitCameraHeight, 0, kNotify);
            r.SetValue(Fld::OutfitCameraAngle, 0, kNotify);
            r.SetValue(Fld::OutfitLightPosX, 1.0f, kNotify);
            r.SetValue(Fld::OutfitLightPosY, 1.0f, kNotify);
            r.SetValue(Fld::OutfitLightPosZ, 1.0f, kNotify);
            r.SetValue(Fld::OutfitLightColor, 10066318, kNotify);
        }
        if (fileVersion <= 141)
        {
            r.SetValue(Fld::OutfitModelScaleFactor, 100, kNotify);
            r.SetValue(Fld::OutfitModelUseToonShading, false, kNotify);
            r.SetValue(Fld::OutfitModelToonNuances, 3, kNotify);
            r.SetValue(Fld::OutfitModelShowOutline, true, kNotify);
            r.SetValue(Fld::OutfitModelOutlineColor, 0, kNotify);
            r.SetValue(Fld::OutfitModelOutlineWidth, 20, kNotify);
        }
        if (fileVersion <= 143)
            r.SetValue(Fld::OutfitAmbientLightColor, 8355686, kQuiet);
    });
}

void LateOutfitSteps(TQuorvellanGame& db, int fileVersion)
{
    ForEach(db, eOutfits, [&](TQuorvellanObject& r) {
        if (fileVersion <= 159)
        {
            int visibility = 100;
            if (fileVersion >= 143)
            {
                const int translucency = r.GetInt(Fld::OutfitModelShadowTranslucency);
                visibility = translucency >= 0 && translucency <= 100 ? 100 - translucency : -1;
            }
            r.SetValue(Fld::OutfitModelShadowVisibility, visibility, kQuiet);
            r.SetValue(Fld::OutfitModelShadow, 2, kQuiet);
            r.SetValue(Fld::OutfitModelAmbientOcclusion, 50, kQuiet);
        }
        if (fileVersion <= 160)
        {
            std::vector<int> points(100, 0);
            points.front() = 1;
            points.back() = 1;
            r.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>(100, 0.5f), kNotify);
            r.SetValue(Fld::OutfitWalkCyclePoints, points, kNotify);
        }
        if (fileVersion <= 162)
        {
            r.SetValue(Fld::OutfitRandomMinTime, 10000, kNotify);
            r.SetValue(Fld::OutfitRandomMaxTime, 30000, kNotify);
        }
    });
}

void EveryLoad(TQuorvellanGame& db)
{
    // An object sprite without picture goes, and with it every link to it
    // (two objects may name one sprite record).
    TRemoval removal(db);
    ForEach(db, eObjects, [&](TQuorvellanObject& r) {
        TQuorvellanObject sprite = r.GetLink(Fld::ObjectSprite);
        if (!sprite.IsEmpty() && !sprite.IsAnyObject() && sprite.GetId().GetTableId() == eSprites &&
            sprite.GetSprite(Fld::SpriteSprite).IsEmpty())
        {
            removal.Remove(sprite);
            r.ClearLink(Fld::ObjectSprite, false);
        }
        if (r.GetBool(Fld::ObjectIsItem) || r.GetPoint(Fld::ObjectPosition) != wxPoint(-1, -1))
            return;
        TQuorvellanObject scene = r.GetParent();
        if (scene.IsEmpty() || scene.GetId().GetTableId() != eScenes)
            return;
        TQuorvellanObject waySystem = scene.GetLink(Fld::SceneCurrentWaySystem);
        if (waySystem.IsEmpty() || waySystem.IsAnyObject())
            return;
        TQList points;
        waySystem.GetLinks(Fld::WaySystemPoints, eTypeOrderUnsorted, points);
        if (!points.empty())
            r.SetValue(Fld::ObjectPosition, points.front()->GetPoint(Fld::PointPosition), kNotify);
    });
    removal.Finish();
    ForEach(db, eValues, [](TQuorvellanObject& r) {
        if (r.GetBool(Fld::ValueRandom))
            TTValue(r).SetRandomValue(r.GetInt(Fld::ValueRandomMin), r.GetInt(Fld::ValueRandomMax));
    });
    TQuorvellanObject game = db.GetGame();
    const wxPoint resolution = game.GetPoint(Fld::GameWindowResolution);
    const bool usable = resolution.x >= 1 && resolution.y >= 1;
    game.SetValue(Fld::GameHorizontalScrollDistance, usable ? resolution.x / 6 : 100, kQuiet);
    game.SetValue(Fld::GameVerticalScrollDistance, usable ? resolution.y >> 4 : 30, kQuiet);
}

bool FinalPass(TQuorvellanGame& db)
{
    ForEach(db, eAnimations, [](TQuorvellanObject& r) {
        TQuorvellanObject mirror = r.GetLink(Fld::AnimationMirror);
        if (mirror.IsEmpty() || mirror.IsAnyObject())
            return;
        if (mirror == r)
        {
            // Mirroring its own frames would turn them over on every load.
            MIGRATION_LOG(::eLogWarning, "The animation '%s' (id: %d) mirrors itself.",
                            r.GetNameWithParents(3), r.GetId().GetObjectId());
            return;
        }
        const int direction = r.GetInt(Fld::AnimationDirection);
        r.CopyContent(mirror, false);
        r.SetValue(Fld::AnimationDirection, direction, kNotify);
        TTAnimation(r).SetMirrored(true);
        TQList frames;
        mirror.GetLinks(Fld::AnimationPropertyFrames, eTypeOrderSorted, frames);
        r.SetValue(Fld::AnimationPropertyFrames, frames, true);
    });
    TQuorvellanObject game = db.GetGame();
    if (db.GetListSize(eScenes) > 0 && game.GetLink(Fld::GameFirstCharacter).IsEmpty())
    {
        MIGRATION_LOG(::eLogError,
                      "The game must have one character activated as first character in the game settings");
        return false;
    }
    return true;
}

// A former float emitter position as the int that replaces it: truncated
// towards zero, a value beyond the int range as the nearest end of it, and
// one that is not a number as 0 (the conversion of such a float is not
// defined).
int TruncatedPosition(float value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int>(value);
}
} // namespace

wxString TQuorvellanGame::replace(const wxString& text, const wxString& search, const wxString& replacement)
{
    if (search.empty())
        return text;
    wxString result;
    result.reserve(text.length());
    size_t from = 0;
    for (;;)
    {
        const size_t found = text.find(search, from);
        if (found == wxString::npos)
            break;
        result.append(text, from, found - from);
        result.append(replacement);
        from = found + search.length();
    }
    result.append(text, from, wxString::npos);
    return result;
}

bool TQuorvellanGame::UpdateVersion(int fileVersion, bool completeLoad)
{
    if (fileVersion <= 98)
    {
        MIGRATION_LOG(::eLogError,
                      "only games in Version >= 99 are supported... (please convert your game from 2.x to 3.0 "
                      "with the converter tool)");
        return false;
    }
    using TStep = void (*)(TQuorvellanGame&);
    struct TThreshold
    {
        int version;
        TStep step;
    };
    static const TThreshold kEarly[] = {
        {99, Step99},   {100, Step100}, {101, Step101}, {102, Step102}, {103, Step103},
        {104, Step104}, {105, Step105}, {106, Step106}, {107, Step107}, {108, Step108},
        {109, Step109}, {110, Step110}, {111, Step111}, {112, Step112}, {113, Step113},
    };
    for (const TThreshold& threshold : kEarly)
    {
        if (fileVersion <= threshold.version)
            threshold.step(*this);
    }
    TQuorvellanObject game = GetGame();
    if (fileVersion <= 114)
        ForEach(*this, eCharacters, [](TQuorvellanObject& r) { r.SetValue(Fld::CharacterTint, -1, kQuiet); });
    if (fileVersion <= 117)
        game.SetValue(Fld::GamePictureCacheSize, 40, kQuiet);
    if (fileVersion <= 118)
        game.SetValue(Fld::GameInterfaceComposedFiles, 0, kQuiet);
    if (fileVersion <= 120)
        game.SetValue(Fld::GameGameComposedFiles, 0, kQuiet);
    if (fileVersion <= 122)
    {
        ForEach(*this, eActionParts, [fileVersion](TQuorvellanObject& r) {
            if (Command(r) != 123)
                return;
            int value = r.GetInt(Fld::ActionPartInt);
            if (fileVersion <= 121 && value != 0)
                value = 2;
            if (value > 0)
                ++value;
            SetInt(r, Fld::ActionPartInt, value);
        });
    }
    if (fileVersion <= 123)
        Step123(*this);
    if (fileVersion <= 126)
        Step126(*this);
    if (fileVersion <= 128)
        BeforeSave();
    if (fileVersion <= 130)
        Step130(*this);
    if (fileVersion <= 133)
        game.SetValue(Fld::GameVideosEncrypted, true, kQuiet);
    if (fileVersion <= 134)
        Step134(*this);
    if (fileVersion <= 136)
        game.SetValue(Fld::GameObjectTextOutput, 0, kQuiet);
    if (fileVersion <= 143)
        OutfitSteps(*this, fileVersion);
    if (fileVersion <= 146)
    {
        game.SetValue(Fld::GamePreloadPicThreads, 3, kQuiet);
        game.SetValue(Fld::GamePreloadedPicBufferSize, 16384, kQuiet);
        game.SetValue(Fld::GamePicBufferSize, 40000, kQuiet);
    }
    if (fileVersion <= 148)
        ForEach(*this, eCharacters, [](TQuorvellanObject& r) {
            r.SetValue(Fld::CharacterActionDestPosition, wxPoint(-1, -1), kQuiet);
        });
    if (fileVersion <= 151)
        ForEach(*this, eParticles, [](TQuorvellanObject& r) {
            r.SetValue(Fld::ParticlePosX, TruncatedPosition(r.GetFloat(Fld::ParticleXPos)), kQuiet);
            r.SetValue(Fld::ParticlePosY, TruncatedPosition(r.GetFloat(Fld::ParticleYPos)), kQuiet);
        });
    if (fileVersion >= 151 && fileVersion <= 153)
        game.SetValue(Fld::GamePreallocatedTextures,
                      game.GetInt(Fld::GamePreallocatedTextures3Bpt) + game.GetInt(Fld::GamePreallocatedTextures4Bpt),
                      kQuiet);
    if (fileVersion <= 158)
        ForEach(*this, eActionParts, [](TQuorvellanObject& r) {
            if (Command(r) == 66 && r.GetInt(Fld::ActionPartAltInt) == 2)
                SetInt(r, Fld::ActionPartAltInt, 3);
        });
    if (fileVersion <= 162)
        LateOutfitSteps(*this, fileVersion);

    EveryLoad(*this);
    bool result = true;
    if (!completeLoad)
        result = FinalPass(*this);
    return result;
}

bool TQuorvellanGame::UpdateVersionGame(int saveVersion)
{
    // A step writes a field only when the savegame's schema holds it.
    auto write = [this](int table, int field, auto value, TSendEventEnum mode) {
        if (!TableHolds(table, field))
            return;
        if (table == eGame)
        {
            GetGame().SetValue(field, value, mode);
            return;
        }
        ForEach(*this, table, [&](TQuorvellanObject& r) { r.SetValue(field, value, mode); });
    };
    if (saveVersion <= 41 && TableHolds(eActiveAnimations, Fld::PlayOppositeDirection))
    {
        const bool oldFlag = TableHolds(eAnimations, Fld::AnimationOppositeDirection);
        ForEach(*this, eActiveAnimations, [&](TQuorvellanObject& r) {
            TQuorvellanObject animation = r.GetLink(Fld::AnimationSavedObject);
            const bool opposite = oldFlag && !animation.IsEmpty() && !animation.IsAnyObject() &&
                                  animation.GetId().GetTableId() == eAnimations &&
                                  animation.GetBool(Fld::AnimationOppositeDirection);
            r.SetValue(Fld::PlayOppositeDirection, opposite, kQuiet);
        });
    }
    if (saveVersion <= 41)
        write(eActiveAnimations, Fld::FrameCount, 0, kQuiet);
    if (saveVersion <= 46)
    {
        write(eCharacters, Fld::CharacterAlpha, 100, kQuiet);
        write(eCharacters, Fld::CharacterDestAlpha, 100, kQuiet);
        write(eCharacters, Fld::CharacterTimeToDestAlpha, 0, kQuiet);
        write(eGame, Fld::GameSceneBrightness, 100, kNotify);
    }
    if (saveVersion <= 49)
        write(eGame, Fld::GameScrollCenterCharacter, true, kQuiet);
    if (saveVersion <= 58)
        write(eGame, Fld::GameTextOutput, 0, kQuiet);
    if (saveVersion <= 124 && TableHolds(eActiveTexts, Fld::TextOwner) && TableHolds(eActiveTexts, Fld::TextSpeaker))
    {
        ForEach(*this, eActiveTexts,
                [](TQuorvellanObject& r) { SetLinkTo(r, Fld::TextOwner, r.GetLink(Fld::TextSpeaker)); });
    }
    if (saveVersion <= 132)
        write(eActiveAnimations, Fld::AnimationStartedByUser, true, kQuiet);
    if (saveVersion <= 154)
        write(eActiveTexts, Fld::TextAlignment, 0, kQuiet);
    return true;
}
