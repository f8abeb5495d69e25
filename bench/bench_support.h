// Setup shared by the benchmarks: the common sizes, and the one-table record
// schema of bench_database.cpp and bench_xml.cpp (same XML names and field
// order, so both benchmarks can run in one process).
#pragma once

#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"

namespace bench_support
{
inline constexpr int kVersion = 163;
inline constexpr int kObjects = 100000;
inline constexpr int kTable = 0;

// A table whose records have ten fields of common types.
namespace record_schema
{
enum : int
{
    kNameTable = 100,
    kNameRecord,
    kFieldInt,
    kFieldFloat,
    kFieldBool,
    kFieldText,
    kFieldPath,
    kFieldPoint,
    kFieldRect,
    kFieldLink,
    kFieldLinks,
    kFieldInts,
    kNameGame,
    kNameLast = kNameGame
};

// Registers the internal XML names and the names of the schema, numbered
// from kNameTable.
inline void AddNames()
{
    TXMLNames::InitXMLNamesIntern();
    const char* names[] = {"Records", "Record", "Number", "Scale", "Visible", "Text", "File",
                           "Position", "Area", "Target", "Targets", "Numbers", "Game"};
    int nr = kNameTable;
    for (const char* name : names)
        TXMLNames::AddXMLName(wxString::FromUTF8(name), nr++);
}

// Sets the fields of the record and game groups for kVersion.
inline void BuildTypes(TTypeGroup& records, TTypeGroup& game)
{
    TTypeGroup::PrepareLookupTable();
    records.ClearTypes(kVersion, kVersion);
    records.AddType(TTypeData(kFieldInt, eTypeData::Int, -1, -1));
    records.AddType(TTypeData(kFieldFloat, eTypeData::Float, -1, -1));
    records.AddType(TTypeData(kFieldBool, eTypeData::Bool, -1, -1));
    records.AddType(TTypeData(kFieldText, eTypeData::String, -1, -1));
    records.AddType(TTypeData(kFieldPath, eTypeData::Path, -1, -1));
    records.AddType(TTypeData(kFieldPoint, eTypeData::Point, -1, -1));
    records.AddType(TTypeData(kFieldRect, eTypeData::Rect, -1, -1));
    records.AddType(TTypeData(kFieldLink, eTypeData::Link, static_cast<eQuorvellanTable>(kTable),
                              -1, -1));
    records.AddType(TTypeData(kFieldLinks, eTypeData::Links,
                              static_cast<eQuorvellanTable>(kTable), -1, -1));
    records.AddType(TTypeData(kFieldInts, eTypeData::VInt, -1, -1));
    game.ClearTypes(kVersion, kVersion);
}

// A database of the one record table; InitWithVersion runs `buildSchema`.
class TRecordDatabase : public TQuorvellan
{
public:
    TRecordDatabase(const TTypeGroup& game, const TTypeGroup& records, void (*buildSchema)())
        : TQuorvellan(game, kVersion), m_buildSchema(buildSchema)
    {
        CreateTables(1);
        AddTable(kNameTable, kTable, "eRecords", "Record", "Records", records, -1, false);
        NewGame();
    }
    void InitWithVersion(int) override { m_buildSchema(); }

private:
    void (*m_buildSchema)();
};
} // namespace record_schema
} // namespace bench_support
