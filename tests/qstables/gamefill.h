// Generated game projects for tests and benchmarks: records in every table
// of the game schema, each field of the current schema holding a value of
// its own type that the XML and binary forms keep exactly (floats in
// quarters, rectangles at least 2 wide and high, paths with forward slashes,
// only the sprite members the files store).
//
// Records of a table go under the first owner found for them: the game
// record when it has a Links field into the table, else the first record of
// an earlier table that has one; so the project holds parent links at
// several depths, as real projects do.
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace gamefill
{

inline std::string Text(const char* format, int a, int b)
{
    char text[160];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The records of a table in number order (their master handles, which the
// table owns).
inline std::vector<TQuorvellanObject*> Records(const TQuorvellan& game, int table)
{
    std::vector<TQuorvellanObject*> records;
    const TTable* owner = nullptr;
    if (!game.GetTableConst(table, &owner))
        return records;
    records.reserve(static_cast<size_t>(owner->GetCount()));
    for (int i = 0; i < owner->GetCount(); ++i)
        records.push_back(owner->GetObjectAt(static_cast<size_t>(i)));
    return records;
}

// The first Links field of the group that points into `table`; -1 if none.
inline int ListFieldInto(const TTypeGroup& group, int table)
{
    for (const auto& type : group.GetTypes())
    {
        if (!type->IsTempType() && type->GetType() == eTypeData::Links && type->GetTypeLink() == table)
            return type->GetDescription();
    }
    return -1;
}

// Creates `count(table id)` records in every table, in creation order,
// and nothing else.
template <typename TCount>
inline void CreateRecords(TQuorvellanGame& game, TCount count)
{
    // From an empty game record: the records a new game starts with (its
    // loading screen, language and interface classes) are no part of it.
    game.TQuorvellan::NewGame();
    std::vector<int> created;
    for (TTable* table : game.GetTablesInCreationOrder())
    {
        const int id = table->GetIdentifier();
        TQuorvellanObject owner;
        int field = ListFieldInto(*game.GetGame().GetDataGroup()->GetTypeGroupPtr(), id);
        if (field != -1)
            owner = game.GetGame();
        for (size_t i = 0; field == -1 && i < created.size(); ++i)
        {
            const TTable* earlier = nullptr;
            if (!game.GetTableConst(created[i], &earlier) || earlier->GetCount() == 0)
                continue;
            field = ListFieldInto(*earlier->GetTypeGroup(), id);
            if (field != -1)
                owner = TQuorvellanObject(earlier->GetObjectAt(0));
        }
        const std::string singular = game.GetTableNameSingular(id).utf8_string();
        const int records = count(id);
        for (int i = 0; i < records; ++i)
        {
            // Without the new-record defaults: every field gets its value
            // below, and the children the defaults make (name texts,
            // sprites, actions) would change the record counts.
            TQuorvellanObject record = table->CreateObject(owner, field, false);
            // Every third name carries the characters the files escape.
            const std::string name = i % 3 == 1 ? Text("%d <%d> & \"co\"", id, i) : Text("%d-%d", id, i);
            record.SetName(TCharHolder((singular + " " + name).c_str()));
        }
        created.push_back(id);
    }
}

inline void CreateRecords(TQuorvellanGame& game, int perTable)
{
    CreateRecords(game, [perTable](int) { return perTable; });
}

inline TSprite MakeSprite(int field, int record)
{
    TSprite sprite(wxFileName(wxString::FromUTF8(Text("sprites/s%d_%d.png", field, record))));
    sprite.SetName(TCharHolder(Text("sprite %d.%d", field, record).c_str()));
    sprite.SetPause(record * 10 + 5);
    const int mode = (field + record) % 3;
    if (mode == 1)
        sprite.SetTransparency(eTransparencyColorKey, static_cast<int>(0xFF00FF00u) + field);
    else
        sprite.SetTransparency(mode == 0 ? eTransparencyNone : eTransparencyAlpha, 0);
    sprite.SetPosition(wxPoint(field % 97 - 40, record * 3 - 7), -1);
    return sprite;
}

// Gives one field of a record its value. Links fields that already hold
// links (the parent lists) keep them. `index` numbers the record in its
// table. False for a value type it cannot fill.
// `targets` holds the records of every table by table id.
inline bool FillField(const std::vector<std::vector<TQuorvellanObject*>>& targetsByTable,
                      TQuorvellanObject& record, const TTypeData& type, int index)
{
    const int field = type.GetDescription();
    const TSendEventEnum quiet = eSendEventNever;
    const bool odd = (field + index) % 2 != 0;
    switch (type.GetType())
    {
    case eTypeData::Bool: return record.SetValue(field, odd, quiet);
    case eTypeData::Int: return record.SetValue(field, (odd ? -1 : 1) * (field * 100 + index), quiet);
    case eTypeData::Float: return record.SetValue(field, ((field + index) % 40) * 0.25f - 5.0f, quiet);
    case eTypeData::String:
        return record.SetValue(
            field, Text("Text %d/%d: \"quoted\" & <tagged> 'single' caf\xC3\xA9\r\nline two", field, index).c_str(),
            quiet);
    case eTypeData::Path:
        return record.SetValue(field, wxFileName(wxString::FromUTF8(Text("folder %d/file_%d.png", field, index))),
                               quiet);
    case eTypeData::Point: return record.SetValue(field, wxPoint(field - 400, index * 3 - 7), quiet);
    case eTypeData::Rect:
        return record.SetValue(field, wxRect(field, -index, 2 + index % 5, 3 + field % 7), quiet);
    case eTypeData::Sprite: return record.SetValue(field, MakeSprite(field, index), quiet);
    case eTypeData::VRect:
        return record.SetValue(field, std::vector<wxRect>{wxRect(1, 2, 3, 4), wxRect(-5, -6, 30 + index, 40)}, quiet);
    case eTypeData::VSprite:
        return record.SetValue(field, std::vector<TSprite>{MakeSprite(field, index), MakeSprite(field + 1, index)},
                               quiet);
    case eTypeData::VPoint:
        return record.SetValue(field, std::vector<wxPoint>{wxPoint(1, 2), wxPoint(-field, index), wxPoint(0, 0)},
                               quiet);
    case eTypeData::VInt:
        return record.SetValue(field, std::vector<int>{field, -index, INT_MIN, INT_MAX}, quiet);
    case eTypeData::VFloat:
        return record.SetValue(field, std::vector<float>{0.5f, -1.25f, 1e6f, index * 0.25f}, quiet);
    case eTypeData::VString:
    case eTypeData::VPath:
    {
        const std::vector<TCharHolder> texts{TCharHolder(Text("a%d/b%d.png", field, index).c_str()),
                                             TCharHolder("c d/e'f & <g>.ogg")};
        return record.SetValue(field, &texts, type.GetType(), quiet);
    }
    case eTypeData::Link:
    {
        // Every eleventh link field links to any object; the others to a
        // record of the field's table (or, without one, of a table chosen
        // by the field number).
        if (field % 11 == 0)
            return record.SetLinkAnyObject(field, false);
        const int table = type.GetTypeLink() >= 0 ? type.GetTypeLink() : field % eQuorvellanTableCount;
        const std::vector<TQuorvellanObject*>& targets = targetsByTable[static_cast<size_t>(table)];
        if (targets.empty())
            return true;
        return record.SetLink(field, *targets[static_cast<size_t>(index) % targets.size()], false);
    }
    case eTypeData::Links:
    {
        if (record.GetLinksListSize(field) > 0)
            return true;
        const int table = type.GetTypeLink() >= 0 ? type.GetTypeLink() : field % eQuorvellanTableCount;
        const std::vector<TQuorvellanObject*>& targets = targetsByTable[static_cast<size_t>(table)];
        TQList list;
        for (size_t i = 0; i < 2 && i < targets.size(); ++i)
            list.push_back(*targets[(static_cast<size_t>(index) + i) % targets.size()]);
        return record.SetValue(field, list, false);
    }
    default: return false;
    }
}

// Fills every field of the current schema in the game record and in every
// record of every table; the value types filled go to `types` when given.
// False when a field could not be set.
inline bool FillFields(TQuorvellanGame& game, std::set<eTypeData>* types = nullptr)
{
    std::vector<std::vector<TQuorvellanObject*>> targets;
    for (int table = 0; table < eQuorvellanTableCount; ++table)
        targets.push_back(Records(game, table));
    bool ok = true;
    auto fill = [&](TQuorvellanObject& record, int index) {
        for (const auto& type : record.GetDataGroup()->GetTypeGroupPtr()->GetTypes())
        {
            if (type->IsTempType())
                continue;
            ok = FillField(targets, record, *type, index) && ok;
            if (types)
                types->insert(type->GetType());
        }
    };
    TQuorvellanObject gameRecord = game.GetGame();
    fill(gameRecord, 0);
    for (const std::vector<TQuorvellanObject*>& records : targets)
    {
        int index = 0;
        for (TQuorvellanObject* record : records)
            fill(*record, index++);
    }
    return ok;
}

// A whole project: `count(table id)` records in every table, every field
// filled. The game record gets no name and last-modified value 0, which is
// what the binary form gives it, so both forms describe the same project.
template <typename TCount>
inline bool MakeProject(TQuorvellanGame& game, TCount count, std::set<eTypeData>* types = nullptr)
{
    CreateRecords(game, count);
    const bool ok = FillFields(game, types);
    TQuorvellanObject gameRecord = game.GetGame();
    // The run-time state a data-file load resets, as a load leaves it.
    gameRecord.SetValue(Fld::GameQuake, false, eSendEventNever);
    gameRecord.SetValue(Fld::GameVideoSubtitlePosition, wxPoint(-1, -1), eSendEventNever);
    gameRecord.SetName(TCharHolder());
    gameRecord.SetLastModified(0L);
    return ok;
}

inline bool MakeProject(TQuorvellanGame& game, int perTable, std::set<eTypeData>* types = nullptr)
{
    return MakeProject(game, [perTable](int) { return perTable; }, types);
}

// Every load of a data file redraws random values, recomputes the scroll
// distances, drops empty object sprites and mirrors animations. The
// generated project is made a fixed point of that: no random values, no
// mirrors, and the fix-ups applied once before it is written.
inline void StableUnderLoad(TQuorvellanGame& game)
{
    TQList records;
    game.GetList(eValues, records, false);
    for (TQuorvellanObject* value : records)
        value->SetValue(Fld::ValueRandom, false, eSendEventNever);
    game.GetList(eAnimations, records, false);
    for (TQuorvellanObject* animation : records)
        animation->ClearLink(Fld::AnimationMirror, false);
    game.UpdateVersion(game.GetDataVersion(), true);
}

} // namespace gamefill
