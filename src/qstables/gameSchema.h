// The game schema as a whole: the 38 record types in their fixed setup order
// and the mapping of table ids to record types.
//
// The type groups are process-wide: every game database of the process uses
// the same ones, so setting the schema up for a version affects them all.
#pragma once

#include "datastruct/typegrp.h"

#include <cstddef>

// The data version this player reads and writes.
constexpr int kCurrentDataVersion = 163;
// The oldest data version the migration converts.
constexpr int kMinDataVersion = 99;

// Number of record types set up together (the game record, the 36 tables
// and the clipboard record).
constexpr size_t kGameRecordTypeCount = 38;

// Sets every record type up for files of `fileVersion` read by a program of
// `currentVersion`: allocates the field lookup table on first use, marks all
// its entries invalid, then rebuilds the 38 type groups in setup order.
void SetupGameSchema(int fileVersion, int currentVersion);

// The type group of a table's record type: -1 the game record, 0 to 35 the
// tables; null for any other number.
TTypeGroup* GetGameTypeGroup(int table);

// The type group of the record type at a position of the setup order (0 the
// game record, 37 the models); null past the end.
TTypeGroup* GetGameTypeGroupInSetupOrder(size_t position);

// The definition of `field` in the record type of `table` as the schema is
// set up now; null when the table has no record type or the type no such
// field. No message.
const TTypeData* FindGameField(int table, int field);
