// The scripts' globals in savegames: the walk of the global table into
// ScriptVariables records and back.
#include "qsplayer/scripting/scriptingutils.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/link.h"
#include "datastruct/object.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "qscommon/scripting/luaProtect.h"
#include "qscommon/scripting/qorLua.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// A table held directly by a global is level 1; the deepest level kept is
// this one, saved without its entries.
constexpr int kMaxLevels = 10;

// Lua's own type codes, as the records carry them.
constexpr int kTypeBoolean = LUA_TBOOLEAN;
constexpr int kTypeNumber = LUA_TNUMBER;
constexpr int kTypeString = LUA_TSTRING;
constexpr int kTypeTable = LUA_TTABLE;

// True for well-formed UTF-8 without a NUL: no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsCleanUtf8(const char* text, size_t length)
{
    return length == 0 || (std::memchr(text, 0, length) == nullptr && IsUtf8Text(text, length));
}

// The shortest text that reads back as the same double, in "C" form.
std::string NumberText(double value)
{
    if (std::isnan(value))
        return "nan";
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

// A whole text read as a number with "C" rules; false when any of it is not
// part of the number. The text must be followed by a NUL (a holder's text
// always is), so it is parsed where it lies.
bool ParseNumber(std::string_view text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = StrtodC(text.data(), &end);
    return end == text.data() + text.size();
}

// A holder's bytes up to its first NUL, where they lie: a savegame's value
// is never copied or widened to be read, so a string of hundreds of
// megabytes costs only its own bytes. Always followed by a NUL (an empty
// holder gives the empty C string).
std::string_view HolderBytes(const TCharHolder* holder)
{
    if (!holder || !holder->data())
        return std::string_view("");
    return std::string_view(holder->data(), ::strnlen(holder->data(), holder->size()));
}

// The text of a value field; empty when its bytes are not clean UTF-8 (a
// record read from a file may hold any bytes).
std::string_view RecordText(const TQuorvellanObject& record, int field)
{
    const std::string_view text =
        HolderBytes(static_cast<const TCharHolder*>(record.GetValue(field, eTypeData::String)));
    return IsCleanUtf8(text.data(), text.size()) ? text : std::string_view("");
}

// The record's name as it is stored; the callers check that it is UTF-8.
std::string_view RecordName(const TQuorvellanObject& record)
{
    return HolderBytes(&record.GetName());
}

// Texts in log records are cut to this many bytes.
constexpr size_t kShownBytes = 1024;

// The text for a log record; a long one is cut (at a character boundary)
// and marked, so that a huge name never makes a huge record.
wxString Shown(std::string_view utf8)
{
    if (utf8.size() <= kShownBytes)
        return TextFromUtf8(utf8.data(), utf8.size());
    return TextFromUtf8(utf8.data(), Utf8CutLength(utf8.data(), utf8.size(), kShownBytes)) + "...";
}

// --- save ---

// One save: the records made so far and the warnings already given for the
// global being walked.
struct TSaveWalk
{
    TQuorvellanGame& game;
    std::string global;
    // The record of the global being saved (empty until it is made).
    TQuorvellanObject top;
    int records = 0;
    // The most records the save may make; past it the save fails.
    int limit = kMaxScriptVariableRecords;
    // The tables being walked, from the global down: a table met again
    // inside itself is not walked a second time.
    std::vector<const void*> open{};
    bool depthWarned = false;
    bool cycleWarned = false;
    bool textWarned = false;
};

// Raised inside the walk when the save would pass its record limit.
constexpr const char* kTooManyRecords = "too many records";

// One warning per global for a text that is not saved.
void WarnText(TSaveWalk& walk)
{
    if (!walk.textWarned)
        QLOG_WARNING("A text in the lua variable '%s' was not saved because it is not UTF-8 or holds a NUL "
                     "character.",
                     Shown(walk.global));
    walk.textWarned = true;
}

// The string at `index` into `text`; false, with one warning per global,
// for a string that is not clean UTF-8.
bool TakeText(lua_State* L, int index, TSaveWalk& walk, std::string& text)
{
    size_t length = 0;
    const char* bytes = lua_tolstring(L, index, &length);
    if (!IsCleanUtf8(bytes, length))
    {
        WarnText(walk);
        return false;
    }
    text.assign(bytes, length);
    return true;
}

// Whether the table at `index` is marked temporary: its entry
// "_temporary_" is not nil. An ordinary lookup, so the table's metamethods
// have their say (a defaulting __index marks the table); it may raise.
bool IsTemporaryTable(lua_State* L, int index)
{
    lua_getfield(L, index, "_temporary_");
    const bool temporary = !lua_isnil(L, -1);
    lua_pop(L, 1);
    return temporary;
}

// Whether a save stores the value at `index`: a boolean, a number, a
// string of clean UTF-8 or a table that is not temporary. The save and the
// load's removal of unsaved globals ask the same question.
bool IsStoredValue(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case kTypeBoolean:
    case kTypeNumber: return true;
    case kTypeString:
    {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        return IsCleanUtf8(bytes, length);
    }
    case kTypeTable: return !IsTemporaryTable(L, index);
    default: return false;
    }
}

// The key at `index` as a record name and its type; false for a key that is
// neither a number nor a string, or a string key that is no clean UTF-8.
bool KeyName(lua_State* L, int index, TSaveWalk& walk, std::string& name, int& type)
{
    type = lua_type(L, index);
    if (type == LUA_TNUMBER)
    {
        name = NumberText(lua_tonumber(L, index));
        return true;
    }
    if (type != LUA_TSTRING)
        return false;
    return TakeText(L, index, walk, name);
}

void TraverseTable(lua_State* L, int index, const TQuorvellanObject& parent, TSaveWalk& walk, int level);

// Saves the value at `index` under `name`: as a global for an empty parent,
// else as an entry of the parent's table, which is at `level`.
void SaveEntry(lua_State* L, TSaveWalk& walk, const std::string& name, int keyType, int index,
               const TQuorvellanObject& parent, int level)
{
    index = LuaAbsIndex(L, index);
    const int valueType = lua_type(L, index);
    if (!IsStoredValue(L, index))
    {
        if (valueType == kTypeString)
            WarnText(walk);
        return;
    }

    // The value's text is made once, in the holder the record keeps: a
    // string's bytes are copied from Lua straight into it.
    TCharHolder text;
    if (valueType == kTypeBoolean)
        text = lua_toboolean(L, index) ? "true" : "false";
    else if (valueType == kTypeNumber)
    {
        const std::string number = NumberText(lua_tonumber(L, index));
        text.Assign(number.data(), number.data() + number.size());
    }
    else if (valueType == kTypeString)
    {
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        text.Assign(bytes, bytes + length);
    }

    if (valueType == kTypeTable)
    {
        // A table that holds itself (directly or further down) is saved
        // where it is first met; the entry that leads back to it is left
        // out, as its walk would never end.
        const void* identity = lua_topointer(L, index);
        if (std::find(walk.open.begin(), walk.open.end(), identity) != walk.open.end())
        {
            if (!walk.cycleWarned)
                QLOG_WARNING("An entry of the lua table '%s' that refers back to a table holding it was not saved.",
                             Shown(walk.global));
            walk.cycleWarned = true;
            return;
        }
    }
    // Data is never dropped silently: past the limit the whole save fails.
    if (walk.records >= walk.limit)
        luaL_error(L, kTooManyRecords);
    ++walk.records;

    const bool global = parent.IsEmpty();
    TQuorvellanObject record = global ? walk.game.CreateActiveObject(eScriptVariables, TQuorvellanObject())
                                      : walk.game.CreateObject(eScriptVariables, parent, Fld::ScriptVariableItems);
    if (global)
        walk.top = record;
    record.SetName(TCharHolder(name.data(), name.data() + name.size()));
    record.SetValue(Fld::ScriptVariableKeyType, keyType, eSendEventOnChange);
    record.SetValue(Fld::ScriptVariableValueType, valueType, eSendEventOnChange);
    record.SetValue(Fld::ScriptVariableIsGlobalVar, global, eSendEventOnChange);
    if (valueType != kTypeTable)
    {
        record.SetValue(Fld::ScriptVariableValue, std::move(text), eSendEventOnChange);
        return;
    }
    const int tableLevel = level + 1;
    if (tableLevel >= kMaxLevels)
    {
        if (!walk.depthWarned)
            QLOG_WARNING("The whole lua table '%s' was not saved because there are more than 10 nested levels. "
                         "Either fix possible cyclic reference or use '_temporary_' field to avoid table being "
                         "stored in savegames.",
                         Shown(walk.global));
        walk.depthWarned = true;
        return;
    }
    walk.open.push_back(lua_topointer(L, index));
    TraverseTable(L, index, record, walk, tableLevel);
    walk.open.pop_back();
}

// Saves every entry of the table at `index` (at `level`) as a child of
// `parent`.
void TraverseTable(lua_State* L, int index, const TQuorvellanObject& parent, TSaveWalk& walk, int level)
{
    // Each level holds a key, a value and a lookup on the stack.
    if (!lua_checkstack(L, 8))
        luaL_error(L, "no room on the Lua stack");
    index = LuaAbsIndex(L, index);
    lua_pushnil(L);
    while (lua_next(L, index) != 0)
    {
        std::string name;
        int keyType = 0;
        if (KeyName(L, -2, walk, name, keyType))
            SaveEntry(L, walk, name, keyType, -1, parent, level);
        lua_pop(L, 1);
    }
}

// A key of the global table, kept while each global is saved in a
// protected call of its own.
struct TGlobalKey
{
    bool number = false;
    double value = 0.0;
    std::string text;

    // The name of the global's record.
    std::string Name() const { return number ? NumberText(value) : text; }
    void Push(lua_State* state) const
    {
        if (number)
            lua_pushnumber(state, value);
        else
            lua_pushlstring(state, text.data(), text.size());
    }
};

// The keys of the globals a save may store: numbers, and strings that are
// not the engine's names. False, with `error`, when the walk failed.
bool GatherGlobalKeys(std::vector<TGlobalKey>& keys, std::string& error)
{
    return LuaProtectedCall(
        L,
        [&keys](lua_State* state) {
            lua_pushnil(state);
            while (lua_next(state, LUA_GLOBALSINDEX) != 0)
            {
                TGlobalKey key;
                if (lua_type(state, -2) == LUA_TNUMBER)
                {
                    key.number = true;
                    key.value = lua_tonumber(state, -2);
                    keys.push_back(key);
                }
                else if (lua_type(state, -2) == LUA_TSTRING)
                {
                    // The engine's own names are most of the globals: they
                    // are left out at once.
                    size_t length = 0;
                    const char* text = lua_tolstring(state, -2, &length);
                    if (!IsInternalGlobalVar(text, length))
                    {
                        key.text.assign(text, length);
                        keys.push_back(key);
                    }
                }
                lua_pop(state, 1);
            }
        },
        &error);
}

// The record a save adds beside the globals' records: the savegame carries
// the scripts' state, so that a load of a save made while no global of a
// stored kind existed removes the globals made since (a savegame without
// it, of an earlier version, leaves the globals alone). It is no global
// and has no parent, which no record of a global or of a table's entry is.
const char* const kScriptStateRecord = "(script state)";

bool IsScriptStateRecord(const TQuorvellanObject& record)
{
    return !record.GetBool(Fld::ScriptVariableIsGlobalVar) && record.GetParent().IsEmpty() &&
           RecordName(record) == kScriptStateRecord;
}

// --- load ---

// One load. The records are held by their numbers, not by handles: a
// record is looked up in the table each time it is met, so one that game
// code removes meanwhile (a __newindex or __index of the globals runs game
// code between two globals) is passed over, never read after it is gone. A
// savegame of a million globals costs the load a few bytes of its own per
// record beside the records and the Lua values.
struct TLoadWalk
{
    const TTable* table = nullptr;
    // The name of the global being loaded (for warnings).
    std::string_view global;
    // The records met in this load, one flag per place in the table's
    // number order.
    std::vector<bool> seen;
    bool structureWarned = false;
};

// The record that `id` names in the walk's table and its place there; null
// when the table does not hold it (a link of an entry list to another
// table or to a record that is gone).
const TQuorvellanObject* FindRecord(const TLoadWalk& walk, const TId& id, size_t& place)
{
    if (!walk.table || id.GetTableId() != walk.table->GetIdentifier() || !walk.table->GetObjectPosition(id, place))
        return nullptr;
    const TQuorvellanObject* record = walk.table->GetObject(id);
    return record && !record->IsEmpty() ? record : nullptr;
}

void WarnStructure(TLoadWalk& walk)
{
    if (!walk.structureWarned)
        QLOG_WARNING("The lua table '%s' was not loaded completely because it has more than 10 nested levels or "
                     "holds one of its records twice.",
                     Shown(walk.global));
    walk.structureWarned = true;
}

// False, with a warning, for the record at `place` when this load met it
// before.
bool FirstMeeting(size_t place, TLoadWalk& walk)
{
    if (place >= walk.seen.size())
        walk.seen.resize(place + 1, false);
    if (!walk.seen[place])
    {
        walk.seen[place] = true;
        return true;
    }
    WarnStructure(walk);
    return false;
}

void TraverseList(lua_State* L, const std::vector<TId>& entries, int index, TLoadWalk& walk, int level);

// Pushes the value of `record`, an entry of a table at `level` (0: a
// global); false, with nothing pushed, for a record that is skipped.
bool PushValue(lua_State* L, const TQuorvellanObject& record, TLoadWalk& walk, int level)
{
    switch (record.GetInt(Fld::ScriptVariableValueType))
    {
    case kTypeBoolean:
        lua_pushboolean(L, RecordText(record, Fld::ScriptVariableValue) == "true");
        return true;
    case kTypeNumber:
    {
        double value = 0.0;
        if (!ParseNumber(RecordText(record, Fld::ScriptVariableValue), value))
            return false;
        lua_pushnumber(L, value);
        return true;
    }
    case kTypeString:
    {
        // Lua makes its one copy from the record's bytes.
        const std::string_view text = RecordText(record, Fld::ScriptVariableValue);
        lua_pushlstring(L, text.data(), text.size());
        return true;
    }
    case kTypeTable:
    {
        if (level + 1 > kMaxLevels)
        {
            WarnStructure(walk);
            return false;
        }
        if (!lua_checkstack(L, 8))
            luaL_error(L, "no room on the Lua stack");
        // The entries' numbers in list order (the list itself goes with
        // its record, should that be removed while the entries load).
        std::vector<TId> entries;
        if (const TDataGroup* group = record.GetDataGroup())
        {
            if (const auto* links = static_cast<const std::vector<TLink>*>(
                    group->GetValue(Fld::ScriptVariableItems, eTypeData::Links)))
            {
                entries.reserve(links->size());
                for (const TLink& link : *links)
                    entries.push_back(link.GetId());
            }
        }
        lua_newtable(L);
        TraverseList(L, entries, -1, walk, level + 1);
        return true;
    }
    default:
        return false;
    }
}

// Assigns the records `entries` names into the fresh table at `index`,
// which is at `level`.
void TraverseList(lua_State* L, const std::vector<TId>& entries, int index, TLoadWalk& walk, int level)
{
    index = LuaAbsIndex(L, index);
    for (const TId& id : entries)
    {
        size_t place = 0;
        const TQuorvellanObject* record = FindRecord(walk, id, place);
        if (!record || !FirstMeeting(place, walk))
            continue;
        const std::string_view name = RecordName(*record);
        if (!IsCleanUtf8(name.data(), name.size()))
            continue;
        const int keyType = record->GetInt(Fld::ScriptVariableKeyType);
        if (keyType == kTypeString)
            lua_pushlstring(L, name.data(), name.size());
        else if (keyType == kTypeNumber)
        {
            double key = 0.0;
            if (!ParseNumber(name, key) || std::isnan(key))
                continue;
            lua_pushnumber(L, key);
        }
        else
            continue;
        if (!PushValue(L, *record, walk, level))
        {
            lua_pop(L, 1);
            continue;
        }
        // The table is new, so a plain assignment is the ordinary one.
        lua_rawset(L, index);
    }
}

// The names of the global records, copied out of the records into one
// block (game code that runs while the globals are tested may remove
// records) and sorted for lookups.
class TSavedNames
{
public:
    void Add(std::string_view name)
    {
        m_spans.emplace_back(m_bytes.size(), name.size());
        m_bytes.append(name.data(), name.size());
    }
    void Sort()
    {
        std::sort(m_spans.begin(), m_spans.end(),
                  [this](const TSpan& a, const TSpan& b) { return View(a) < View(b); });
    }
    bool Holds(std::string_view name) const
    {
        const auto at = std::lower_bound(m_spans.begin(), m_spans.end(), name,
                                         [this](const TSpan& span, std::string_view key) { return View(span) < key; });
        return at != m_spans.end() && View(*at) == name;
    }

private:
    using TSpan = std::pair<size_t, size_t>;
    std::string_view View(const TSpan& span) const { return std::string_view(m_bytes).substr(span.first, span.second); }

    std::string m_bytes;
    std::vector<TSpan> m_spans;
};

// The globals a savegame would hold (those SaveGlobalScriptVariables
// stores: IsStoredValue, under names the engine does not own and, for a
// string name, of clean UTF-8) that none of the global records names are
// removed: the game stands as it was saved, not with what was made after
// that save. Functions, userdata, temporary tables and the engine's names
// stay. Each global is tested in a protected call of its own, as the save
// does: a table's __index may run, and one that raises keeps its global.
void RemoveUnsavedGlobals(const TSavedNames& saved)
{
    std::vector<TGlobalKey> keys;
    std::string error;
    if (!GatherGlobalKeys(keys, error))
    {
        QLOG_ERROR("The lua variables made after the savegame could not be removed: %s", Shown(error));
        return;
    }
    for (const TGlobalKey& key : keys)
    {
        const std::string name = key.Name();
        if ((!key.number && !IsCleanUtf8(key.text.data(), key.text.size())) || saved.Holds(name))
            continue;
        if (!LuaProtectedCall(
                L,
                [&key](lua_State* state) {
                    key.Push(state);
                    lua_rawget(state, LUA_GLOBALSINDEX);
                    const bool stored = IsStoredValue(state, -1);
                    lua_pop(state, 1);
                    if (!stored)
                        return;
                    key.Push(state);
                    lua_pushnil(state);
                    lua_rawset(state, LUA_GLOBALSINDEX);
                },
                &error))
            QLOG_ERROR("The lua variable '%s', made after the savegame, could not be removed: %s", Shown(name),
                       Shown(error));
    }
}

} // namespace

bool SaveGlobalScriptVariables(TQuorvellanGame& game, int limit)
{
    if (!L)
        return true;
    std::vector<TGlobalKey> keys;
    std::string error;
    if (!GatherGlobalKeys(keys, error))
    {
        QLOG_ERROR("The lua variables could not be saved: %s", Shown(error));
        return true;
    }

    TSaveWalk walk{game, std::string(), TQuorvellanObject()};
    walk.limit = limit;
    for (const TGlobalKey& key : keys)
    {
        walk.global = key.Name();
        walk.depthWarned = walk.cycleWarned = walk.textWarned = false;
        walk.open.clear();
        if (!key.number)
        {
            if (!IsCleanUtf8(key.text.data(), key.text.size()))
            {
                QLOG_WARNING("A lua variable was not saved because its name is not UTF-8 or holds a NUL character.");
                continue;
            }
        }
        walk.top = TQuorvellanObject();
        const bool saved = LuaProtectedCall(
            L,
            [&](lua_State* state) {
                key.Push(state);
                lua_rawget(state, LUA_GLOBALSINDEX);
                SaveEntry(state, walk, walk.global, key.number ? kTypeNumber : kTypeString, -1, TQuorvellanObject(),
                          0);
            },
            &error);
        if (saved)
            continue;
        // What was made of it goes again, with its entries.
        if (!walk.top.IsEmpty())
            game.RemoveObject(walk.top);
        if (error.find(kTooManyRecords) != std::string::npos)
        {
            QLOG_ERROR("The game was not saved: the lua variables need more than %d savegame records (at the "
                       "variable '%s').",
                       walk.limit, Shown(walk.global));
            game.ResetActiveData(eScriptVariables);
            return false;
        }
        QLOG_ERROR("The lua variable '%s' was not saved: %s", Shown(walk.global), Shown(error));
    }
    TQuorvellanObject state = game.CreateActiveObject(eScriptVariables, TQuorvellanObject());
    if (!state.IsEmpty())
    {
        state.SetName(TCharHolder(kScriptStateRecord));
        state.SetValue(Fld::ScriptVariableIsGlobalVar, false, eSendEventOnChange);
    }
    return true;
}

void LoadGlobalScriptVariables(TQuorvellanGame& game)
{
    TTable* table = nullptr;
    if (L && game.GetTable(eScriptVariables, &table) && table)
    {
        // The global records, by number, and what the savegame says: a
        // savegame of this version says that it carries the scripts'
        // state, also when no global was saved; one of an earlier version
        // does so only by holding globals. A savegame that does not (older,
        // or written without a Lua state) says nothing about the globals:
        // they stay.
        std::vector<TId> globals;
        TSavedNames saved;
        bool carriesState = false;
        for (size_t i = 0; i < static_cast<size_t>(table->GetCount()); ++i)
        {
            const TQuorvellanObject* record = table->GetObjectAt(i);
            if (!record || record->IsEmpty())
                continue;
            if (record->GetBool(Fld::ScriptVariableIsGlobalVar))
            {
                globals.push_back(record->GetId());
                saved.Add(RecordName(*record));
                carriesState = true;
            }
            else if (IsScriptStateRecord(*record))
                carriesState = true;
        }
        if (carriesState)
        {
            saved.Sort();
            RemoveUnsavedGlobals(saved);
        }
        saved = TSavedNames();
        TLoadWalk walk;
        walk.table = table;
        walk.seen.assign(static_cast<size_t>(table->GetCount()), false);
        for (const TId& id : globals)
        {
            size_t place = 0;
            const TQuorvellanObject* record = FindRecord(walk, id, place);
            if (!record || !record->GetBool(Fld::ScriptVariableIsGlobalVar))
                continue;
            // The name is copied: game code that the assignment runs may
            // remove the record that holds it.
            const std::string_view name = RecordName(*record);
            if (!IsCleanUtf8(name.data(), name.size()))
                continue;
            if (IsInternalGlobalVar(name.data(), name.size()))
            {
                QLOG_WARNING("The lua variable '%s' was not loaded because the engine owns that name.", Shown(name));
                continue;
            }
            const std::string global(name);
            walk.global = global;
            walk.structureWarned = false;
            if (!FirstMeeting(place, walk))
                continue;
            std::string error;
            if (!LuaProtectedCall(
                    L,
                    [&](lua_State* state) {
                        // Clean UTF-8 holds no NUL: the name ends where
                        // its bytes do.
                        if (PushValue(state, *record, walk, 0))
                            lua_setfield(state, LUA_GLOBALSINDEX, global.c_str());
                    },
                    &error))
                QLOG_ERROR("The lua variable '%s' could not be loaded: %s", Shown(global), Shown(error));
        }
    }
    game.ResetActiveData(eScriptVariables);
}
