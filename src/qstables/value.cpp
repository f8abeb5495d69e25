/*
 * Describes the records of the eValues table, draws random numbers for them and lists them for the
 * console. SetRandomValue stores what DrawRandom returns, so both consume the same process-wide
 * rand() sequence.
 */
#include "qstables/value.h"

#include "datastruct/datagrp.h"
#include "qstables/consoleListing.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

TTypeGroup TTValue::typeGroup(Fld::Value, eValues, 24, -1);

void TTValue::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTValue::OnCreate);
    typeGroup.SetInit(&TTValue::OnInit);
}

void TTValue::OnCreate(TQuorvellanObject& /*object*/) {}

void TTValue::OnInit(TQuorvellanObject& /*object*/) {}

int TTValue::DrawRandom(int min, int max)
{
    // Widened to 64 bits before the subtraction below, which could overflow in int for bounds of
    // opposite sign.
    const int64_t low = std::min(min, max);
    const int64_t high = std::max(min, max);
    // At most 2^32 numbers: the width fits 64 bits whatever the bounds.
    const int64_t width = high - low + 1;
    // 64 bits also hold two combined draws: with a RAND_MAX of 2^31 - 1 they reach at most 2^62 -
    // 1.
    int64_t draw = std::rand();
    // rand() gives at most RAND_MAX + 1 different numbers; a wider range
    // takes a second draw so its upper part can be reached too.
    if (width > static_cast<int64_t>(RAND_MAX) + 1)
        draw = draw * (static_cast<int64_t>(RAND_MAX) + 1) + std::rand();
    // The remainder lies in 0 to width - 1, so the result stays within the bounds: for 5 and 3,
    // low is 3, width 3, and a draw of 7 gives 4.
    return static_cast<int>(low + draw % width);
}

void TTValue::SetRandomValue(int min, int max)
{
    SetValue(Fld::ValueInt, DrawRandom(min, max), eSendEventOnChange);
}

void TTValue::PrintValues(std::list<wxString>& lines, const TQuorvellan& game)
{
    AppendTableListing(lines, game, eValues, "This Game Has No Values", "All Values:",
                       [](const TQuorvellanObject& value) {
                           return wxString::Format("Value: \"%s\" (Id: %d), Value: %d",
                                                   value.GetName().c_str(),
                                                   value.GetId().GetObjectId(),
                                                   value.GetInt(Fld::ValueInt));
                       });
}
