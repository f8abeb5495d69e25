/*
 * Turns text into handles of database objects, and objects back into text paths.
 * FindObjectByNameOrId looks up bracketed id texts by number and passes other texts to
 * FindObjectByName, which resolves the table part and leaves the remaining steps to
 * FindObjectByNameRelative. Each step is checked against the schema from the type-group mapping,
 * so database and mapping must both be set before a path with steps can resolve. CreateObjectPath
 * goes the other way: it climbs the parents and then writes the names from the top down.
 */
#include "qscommon/objAccess.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace
{
// Borrowed from the caller of InitObjectAccess and not deleted here.
TQuorvellan* s_database = nullptr;
TTypeGroupMapping s_typeGroupMapping;

// The registered database; an error when there is none.
TQuorvellan* Database()
{
    // Logged whatever report flag the lookup was given.
    if (!s_database)
        QLOG_ERROR("Object access: no game database is registered");
    return s_database;
}

// Empties a handle without touching a master (assigning to a master is a
// no-op, clearing one would destroy its object).
void MakeEmpty(TQuorvellanObject& handle)
{
    handle = TQuorvellanObject();
}

// The end of a name that runs up to the next "." or "[" (or the end).
size_t EndOfName(const wxString& text, size_t from)
{
    // For "Scenes[Kitchen]" and from 0 this is 6, the place of the "[".
    const size_t end = text.find_first_of(wxS(".["), from);
    return end == wxString::npos ? text.length() : end;
}

bool CharAt(const wxString& text, size_t position, wxUniChar wanted)
{
    // The length test lets callers pass the end of the text, which EndOfName returns for a name
    // that nothing follows.
    return position < text.length() && text[position] == wanted;
}

bool IsBlank(wxUniChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one decimal number as "%d" does: blanks skipped, an optional sign,
// at least one digit. On success `position` moves past it. A number outside
// the int range counts as not read.
bool ReadNumber(const wxString& text, size_t& position, int& value)
{
    // Works on a copy, so a failed read leaves both `position` and `value` as they were.
    size_t at = position;
    while (at < text.length() && IsBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < text.length() && (text[at] == '-' || text[at] == '+'))
    {
        negative = text[at] == '-';
        ++at;
    }
    long long number = 0;
    size_t digits = 0;
    while (at < text.length() && text[at] >= '0' && text[at] <= '9')
    {
        number = number * 10 + static_cast<long long>(text[at].GetValue() - '0');
        // The limit is one above INT_MAX because the sign is applied later: 2147483648 must get
        // through here to become -2147483648. Testing after each digit also keeps a long run of
        // digits from overflowing `number`.
        if (number > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++at;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (negative)
        number = -number;
    // Refuses 2147483648 without a minus sign, which the test in the loop lets through.
    if (number < INT_MIN || number > INT_MAX)
        return false;
    value = static_cast<int>(number);
    position = at;
    return true;
}

bool IsIdText(const wxString& text)
{
    // Only the outer brackets count, so "(abc)" is an id text too and reads like "(-1,-1)".
    return !text.empty() && text[0] == '(' && text.Last() == ')';
}

// "(table,object)" read like the format "(%d,%d)": the first character that
// does not fit ends the reading, numbers not read stay -1.
TId ParseIdText(const wxString& text)
{
    int table = -1;
    int object = -1;
    // Starts behind the "(", which IsIdText has already checked.
    size_t position = 1;
    if (ReadNumber(text, position, table) && CharAt(text, position, ','))
    {
        ++position;
        ReadNumber(text, position, object);
    }
    // TId takes the object number first: "(4,12)" becomes TId(12, 4).
    return TId(object, table);
}
} // namespace

// --- registration and schema ----------------------------------------------------

void SetTypeGroupMapping(TTypeGroupMapping mapping)
{
    s_typeGroupMapping = std::move(mapping);
}

void InitObjectAccess(TQuorvellan* database)
{
    s_database = database;
}

TQuorvellan* GetObjectAccessDatabase()
{
    return s_database;
}

TTypeGroup* GetTypeGroup(int table)
{
    // Calling an empty std::function throws, so a missing mapping is tested for first.
    return s_typeGroupMapping ? s_typeGroupMapping(table) : nullptr;
}

const TTypeData* GetTypeData(const TTypeGroup* group, int field)
{
    if (!group)
        return nullptr;
    for (const auto& definition : group->GetTypes())
    {
        // The definition's GetDescription() is its field number. The returned pointer is borrowed,
        // so the caller must not delete it.
        if (definition->GetDescription() == field)
            return definition.get();
    }
    return nullptr;
}

eTypeData GetTypeData(int table, int field)
{
    const TTypeData* definition = GetTypeData(GetTypeGroup(table), field);
    return definition ? definition->GetType() : eTypeData::NoType;
}

int GetFieldId(const wxString& text)
{
    if (text.empty())
        return -1;
    return TXMLNames::GetNr(text.Mid(1));
}

// --- id texts ------------------------------------------------------------------------

wxString IdStr(const TId& id)
{
    return id.ToString();
}

wxString IdStr(const TQuorvellanObject& object)
{
    return IdStr(object.IsAnyObject() ? AnyId : object.GetId());
}

// --- resolving -----------------------------------------------------------------------

bool FindObjectByNameOrId(const wxString& text, TQuorvellanObject& out, bool report)
{
    if (text.empty())
        return false;
    TQuorvellan* database = Database();
    if (!database)
    {
        MakeEmpty(out);
        return false;
    }
    if (IsIdText(text))
    {
        const TId id = ParseIdText(text);
        // Must come before the eGame test: "(-1,-1)" carries the game record's table number as
        // well and would otherwise resolve to the game record, as "(-1,5)" does.
        if (id == NoId)
            return true;
        if (id.GetTableId() == eGame)
        {
            out = database->GetGame();
            if (out.IsEmpty())
                return false;
            return true;
        }
        TQuorvellanObject found;
        const bool ok = database->GetObjectById(id, found, report);
        // Assigned before the result is looked at, so a failed lookup also replaces the object the
        // caller's handle held before.
        out = found;
        return ok;
    }
    if (FindObjectByName(text, out, report))
        return true;
    // A path that fails halfway leaves `out` on the last object it reached; emptying it keeps that
    // object from passing for the result.
    MakeEmpty(out);
    return false;
}

bool FindObjectByNameOrId(const wxString& text, TQuorvellanObject** out, bool report)
{
    if (text.empty() || !out)
        return false;
    TQuorvellan* database = Database();
    if (!database)
        return false;
    if (!IsIdText(text))
        return FindObjectByName(text, out, report);

    const TId id = ParseIdText(text);
    if (id == NoId)
        return true;
    if (id.GetTableId() == eGame)
    {
        // A counted handle, never the master: the caller releases what it
        // gets, and releasing a master would destroy the game record.
        TQuorvellanObject* game = database->GetGamePointer();
        if (!game)
            return false;
        *out = game->GetLuaRefCountObject();
        return true;
    }
    return database->GetObjectById(id, out, report);
}

bool FindObjectByName(const wxString& path, TQuorvellanObject& out, bool report)
{
    TQuorvellan* database = Database();
    if (!database)
        return false;

    const size_t nameEnd = EndOfName(path, 0);
    const wxString tableName = path.Left(nameEnd);
    const int table = database->GetTableIdentifierByPluralName(tableName, true);
    // An unknown name is -2 rather than -1, because -1 is the number of the game table.
    if (table == -2)
    {
        QLOG_ERROR("Path must start with a valid table-name.");
        return false;
    }

    if (table == eGame)
    {
        if (CharAt(path, nameEnd, '['))
        {
            QLOG_ERROR("Table \"Game\" must not be indexed. There is only one game-object.");
            return false;
        }
        out = database->GetGame();
        // For "Game" alone the rest is empty, no step is taken and the game record itself is the
        // result.
        return FindObjectByNameRelative(path.Mid(nameEnd), out, report);
    }

    if (!CharAt(path, nameEnd, '['))
    {
        QLOG_ERROR("Table is missing \"index\". You must give an object-name or a number in "
                   "square-brackets.");
        return false;
    }
    const size_t close = path.find(']', nameEnd + 1);
    if (close == wxString::npos)
    {
        QLOG_ERROR("Missing closing bracket.");
        return false;
    }
    // SubString includes both ends, hence the - 1. In "Scenes[Kitchen]" nameEnd is 6 and close is
    // 14, so characters 7 to 13 give "Kitchen".
    const wxString objectName = path.SubString(nameEnd + 1, close - 1);
    TQuorvellanObject found;
    if (!database->GetObjectByName(objectName, table, found))
    {
        // From here on a failure changes `out`; the syntax errors above return with it untouched.
        MakeEmpty(out);
        if (report)
            QLOG_WARNING("Can't find object \"%s\" in table \"%s\".", objectName, tableName);
        return false;
    }
    out = found;
    return FindObjectByNameRelative(path.Mid(close + 1), out, report);
}

bool FindObjectByName(const wxString& path, TQuorvellanObject** out, bool report)
{
    if (!out)
        return false;
    // The walk runs on a local handle, so a half-resolved path does not reach the caller.
    TQuorvellanObject object;
    if (!FindObjectByName(path, object, report))
        return false;
    *out = object.GetLuaRefCountObject();
    return true;
}

bool FindObjectByNameRelative(const wxString& rest, TQuorvellanObject& object, bool report)
{
    size_t position = 0;
    // Each round consumes one step and leaves `position` on the next "." or at the end. For
    // ".SceneObjects[Door]" nameEnd is 13 and close is 18, so `position` becomes 19, the length,
    // and the walk is done.
    while (position < rest.length())
    {
        // Fails at the very start or for text straight after a "]". A Link step can't lead here,
        // since its name ends at a "." or at the end of the text.
        if (rest[position] != '.')
        {
            QLOG_ERROR("Expecting '.' before next field-name in path.");
            return false;
        }
        const size_t nameEnd = EndOfName(rest, position + 1);
        const wxString fieldName = rest.SubString(position + 1, nameEnd - 1);
        const int field = TXMLNames::GetNr(fieldName);
        // An empty handle has table -1 and is looked up in the game record's
        // schema.
        const TTypeData* definition =
            GetTypeData(GetTypeGroup(object.GetId().GetTableId()), field);
        // Covers a name the schema lacks as well as a table without a type group; the number from
        // GetNr is not tested on its own.
        if (!definition)
        {
            QLOG_ERROR("Unknown data-field \"%s\".", fieldName);
            return false;
        }

        switch (definition->GetType())
        {
        case eTypeData::Links:
        {
            if (!CharAt(rest, nameEnd, '['))
            {
                QLOG_ERROR("Field is missing \"index\". You must give an object-name or a "
                           "number in square-brackets.");
                return false;
            }
            const size_t close = rest.find(']', nameEnd + 1);
            if (close == wxString::npos)
            {
                QLOG_ERROR("Missing closing bracket.");
                return false;
            }
            const wxString objectName = rest.SubString(nameEnd + 1, close - 1);
            TQuorvellanObject found;
            if (!object.GetObjectByName(objectName, field, found))
            {
                if (report)
                    QLOG_WARNING("Can't find object \"%s\" in field \"%s\".", objectName,
                                 fieldName);
                return false;
            }
            // Set only after a successful lookup, so a name that is not found leaves `object`
            // where the previous step put it.
            object = found;
            position = close + 1;
            break;
        }
        case eTypeData::Link:
        {
            if (CharAt(rest, nameEnd, '['))
            {
                QLOG_ERROR("Field \"%s\" must not be indexed.", fieldName);
                return false;
            }
            // The target is not tested: an empty link counts as reached, and the walk gives true
            // if this was the last step.
            const TQuorvellanObject target = object.GetLink(field);
            object = target;
            position = nameEnd;
            break;
        }
        default:
            QLOG_ERROR("Field \"%s\" is not a link-field.", fieldName);
            return false;
        }
    }
    return true;
}

// --- building paths --------------------------------------------------------------------

wxString CreateObjectPath(TQuorvellanObject object, bool full)
{
    if (object.IsEmpty())
        return wxString();

    // Level 0 is the object, level k + 1 the parent of level k.
    std::vector<TQuorvellanObject> levels;
    TQuorvellanObject stop = object;
    // Compares ids, because two handles can stand for the same object.
    const auto collected = [&levels](const TQuorvellanObject& candidate) {
        return std::any_of(levels.begin(), levels.end(), [&candidate](const TQuorvellanObject& level) {
            return level.GetId() == candidate.GetId();
        });
    };
    if (full)
    {
        // Parent links come from files: a cycle ends at the first object
        // that is already a level.
        while (!stop.IsEmpty() && stop.GetId().GetTableId() >= 0 && !collected(stop))
        {
            levels.push_back(stop);
            const TQuorvellanObject parent = stop.GetParent();
            stop = parent;
        }
    }
    else if (object.GetId().GetTableId() >= 0)
    {
        levels.push_back(object);
    }
    // The climb takes only tables from 0 up, so the game record is added here. Without `full`,
    // `stop` is still the object itself, and this applies only when that object is the game
    // record. After a cycle `stop` is an ordinary object and is not added twice.
    if ((full || levels.empty()) && !stop.IsEmpty() && stop.GetId().GetTableId() == eGame)
        levels.push_back(stop);
    if (levels.empty())
        return wxString();

    const TQuorvellanObject& top = levels.back();
    // Uses the object's own database, and further down the parent's own type group, so building a
    // path needs neither InitObjectAccess nor the mapping.
    TQuorvellan* database = object.GetQuorvellan();
    wxString path = database->GetTableNamePlural(top.GetId().GetTableId());
    if (top.GetId().GetTableId() != eGame)
        path << '[' << top.GetName().c_str() << ']';
    // Walks from the level below the top down to the object. With three levels g is 1 and then 0;
    // with one level the body does not run. The comparison comes before the decrement, so the
    // unsigned g is not used after it wraps.
    for (size_t g = levels.size() - 1; g-- > 0;)
    {
        const TQuorvellanObject& level = levels[g];
        const TQuorvellanObject& parent = levels[g + 1];
        const int field = level.GetParentField();
        path << '.' << TXMLNames::GetString(field);
        const TTypeData* definition =
            GetTypeData(parent.GetDataGroup()->GetTypeGroupPtr(), field);
        // Writes an index just where FindObjectByNameRelative demands one: a Links field needs it,
        // a Link field refuses it. For Door in Kitchen this gives
        // "Scenes[Kitchen].SceneObjects[Door]".
        if (definition && definition->GetType() == eTypeData::Links)
            path << '[' << level.GetName().c_str() << ']';
    }
    return path;
}
