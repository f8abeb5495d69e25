// How a savegame's parent links are read.
//
// A savegame does not make a record of a data table (a table whose records
// the project files hold) the child of another record: a parent flag taken
// from a savegame would let a later change of that link delete the record.
// A link that restates what the database holds already changes no parent,
// and is read as written: the game record's link to the dialog action it
// made while running, for instance, which the savegame does not store (the
// Actions table is not part of savegames) but which the game still holds
// when it loads a savegame of the same run. Both project readers decide here.
#pragma once

#include "datastruct/link.h"

class TQuorvellan;

enum class eSavegameParentLink
{
    // The parent flag stands: not a parent link, an any-object link, a link
    // to a record of a savegame-only table, or to the record's own child in
    // that field.
    Kept,
    // Read as a plain link without a word: the database holds no record of
    // that number, so no record changes its parent.
    Plain,
    // Read as a plain link with a warning: it would make a record the
    // database holds the child of another record or field.
    PlainWarned,
};

// For the savegame link `link` of field `field` of the record `record`.
eSavegameParentLink ReadSavegameParentLink(const TQuorvellan& database, const TId& record, const TLink& link,
                                           int field);
