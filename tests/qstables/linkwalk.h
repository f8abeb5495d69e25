// A walk over every link of a game database: each Link and each entry of a
// Links field, plain or parent, in the game record and every record of
// every table. A link that names a record the database does not hold is
// reported with its holder and field.
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The links of the database whose targets are missing, one line each
// ("holder field -> target"); empty when every link resolves.
inline std::vector<std::string> MissingLinkTargets(TQuorvellanGame& game)
{
    std::vector<std::string> missing;
    auto check = [&](const TQuorvellanObject& holder, int field, const TLink& link) {
        if (link.IsAnyLink() || !link.GetId().IsSet())
            return;
        TQuorvellanObject target;
        if (!game.GetObjectById(link.GetId(), target, false) || target.IsEmpty())
            missing.push_back(std::string(holder.GetId().ToString().utf8_str()) + " field " +
                              std::to_string(field) + " -> " + std::string(link.GetId().ToString().utf8_str()));
    };
    auto walk = [&](const TQuorvellanObject& record) {
        const TDataGroup* data = record.GetDataGroup();
        if (!data)
            return;
        for (const auto& definition : data->GetTypeGroupPtr()->GetTypes())
        {
            const void* value = data->GetData(*definition);
            if (!value)
                continue;
            const int field = definition->GetDescription();
            if (definition->GetType() == eTypeData::Link)
                check(record, field, *static_cast<const TLink*>(value));
            else if (definition->GetType() == eTypeData::Links)
            {
                for (const TLink& link : *static_cast<const std::vector<TLink>*>(value))
                    check(record, field, link);
            }
        }
    };
    walk(game.GetGame());
    for (TTable* table : game.GetTablesInCreationOrder())
    {
        TQList records;
        game.GetList(table->GetIdentifier(), records, false);
        for (const TQuorvellanObject* record : records)
            walk(*record);
    }
    return missing;
}

inline void ExpectEveryLinkResolves(TQuorvellanGame& game)
{
    const std::vector<std::string> missing = MissingLinkTargets(game);
    std::string lines;
    for (const std::string& line : missing)
        lines += line + "\n";
    EXPECT_TRUE(missing.empty()) << "links to missing records:\n" << lines;
}
