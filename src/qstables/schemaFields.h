// Field declarations of the game schema.
//
// Every record type of the game declares its fields from one constant table
// (schemaDeclarations.cpp): per field its number, value type, link table,
// file kind and the data and savegame windows in which it exists. A record
// type's InitType hands its rows, in order, to its type group, which places
// each field for the version being set up (persistent, temporary or not at
// all).
#pragma once

#include "datastruct/tableids.h"
#include "datastruct/typegrp.h"

#include <cstddef>

struct TFieldDecl
{
    int field;
    eTypeData type;
    // The table a Link or Links field points into; eNoLinkTable when the
    // schema names none.
    eQuorvellanTable linkTable;
    eSaveGame kind;
    // Data window: first version with the field and first version without
    // it; -1 is an open bound.
    int versionIn;
    int versionOut;
    // Savegame window, likewise; open for data-only fields.
    int saveGameVersionIn;
    int saveGameVersionOut;
};

// A read-only view of one record type's declarations.
class TFieldDeclList
{
public:
    TFieldDeclList() = default;
    TFieldDeclList(const TFieldDecl* first, size_t count) : m_first(first), m_count(count) {}

    const TFieldDecl* begin() const { return m_first; }
    const TFieldDecl* end() const { return m_first + m_count; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    const TFieldDecl& operator[](size_t index) const { return m_first[index]; }

private:
    const TFieldDecl* m_first = nullptr;
    size_t m_count = 0;
};

// The declarations of the record type whose type group has that number
// (116 the game record, 37 the clipboard record, the table's record group
// otherwise), in declaration order; empty for any other number.
TFieldDeclList GetFieldDeclarations(int recordGroup);

// The field definition of a declaration, built with the constructor form the
// declaration calls for: data-only fields with or without link table, or a
// field of savegames (only or also) with both windows.
TTypeData MakeTypeData(const TFieldDecl& declaration);

// Adds every declared field of the group's record type to the group, in
// declaration order (the group must just have been cleared).
void AddDeclaredFields(TTypeGroup& group);
