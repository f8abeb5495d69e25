// The state of one interpreter pass (TGAction::Execute), not stored: the
// interpreter and the command families of actionCommands*.cpp read and set
// it (a part waits, the pass ends, skip mode, sounds to continue).
#pragma once

#include "qsplayer/actionGame.h"

#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/quorvellan.h"
#include "datastruct/typegrp.h"
#include "qstables/fieldNumbers.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

// One Int or Link field of records read in place: its definition is looked
// up in the record's type group once, not on every read, and the record a
// Link field named last is remembered. Both are kept only while no record
// was removed (a removal changes the order epoch, which the pass checks
// before each part and then calls Reset; a type group is rebuilt only when
// a project is loaded, which removes every record). A read that the
// in-place path cannot serve (a handle without storage, a field the record
// does not have or of another type) is the checked read of the handle,
// with its result and its warnings.
class TInPlaceField
{
public:
    explicit TInPlaceField(int field) : m_field(field) {}

    int Int(const TQuorvellanObject& record)
    {
        if (const void* value = Address(record, eTypeData::Int))
            return *static_cast<const int*>(value);
        return record.GetInt(m_field);
    }
    // The record the Link field names, or null (the same as
    // TQuorvellanObject::GetLinkTarget).
    TQuorvellanObject* LinkTarget(const TQuorvellanObject& record)
    {
        const void* value = Address(record, eTypeData::Link);
        if (!value)
            return record.GetLinkTarget(m_field);
        const TLink& link = *static_cast<const TLink*>(value);
        if (link.IsAnyLink() || !link.GetId().IsSet())
            return nullptr;
        const TQuorvellan* database = record.GetConstQuorvellan();
        if (m_target && link.GetId() == m_targetId && database == m_targetDatabase)
            return m_target;
        TQuorvellanObject* target = nullptr;
        if (!database || !database->GetObjectByIdNoCopy(link.GetId(), &target, false))
            return nullptr;
        // Only a record that exists is remembered: a missing one may
        // appear.
        m_target = target;
        m_targetId = link.GetId();
        m_targetDatabase = database;
        return target;
    }
    // Forgets the definition and the remembered record (records may have
    // been removed, type groups rebuilt).
    void Reset()
    {
        m_group = nullptr;
        m_target = nullptr;
    }

private:
    // `record` is a handle on a record that exists, or one whose record
    // was removed (its storage is then gone: the checked read answers).
    const void* Address(const TQuorvellanObject& record, eTypeData type)
    {
        const TDataGroup* data = record.GetDataGroup();
        if (!data)
            return nullptr;
        if (data->GetTypeGroupPtr() != m_group)
        {
            // A field the group does not have takes the checked read, which
            // warns once per read as before.
            m_group = data->GetTypeGroupPtr();
            m_definition = &TTypeData::NoField();
            for (const auto& definition : m_group->GetTypes())
            {
                if (definition->GetDescription() == m_field)
                {
                    m_definition = &m_group->GetTypeData(m_field);
                    break;
                }
            }
        }
        if (m_definition->GetType() != type)
            return nullptr;
        return data->GetData(*m_definition);
    }

    int m_field;
    const TTypeGroup* m_group = nullptr;
    const TTypeData* m_definition = nullptr;
    TQuorvellanObject* m_target = nullptr;
    TId m_targetId;
    const TQuorvellan* m_targetDatabase = nullptr;
};

// The state of one pass, not stored.
struct TGAction::TPass
{
    // The order epoch the field readers below were last reset at.
    unsigned long long epoch = 0;
    int64_t count = 0;
    // The current part.
    int64_t index = 0;
    int counter = 0;
    // End the pass after this part; the part stays current.
    bool wait = false;
    // The next part was chosen by a jump: do not advance.
    bool jumped = false;
    // End the pass after this part (the action stopped, a jump left the
    // parts, a skipped cutscene ended, a savegame was loaded).
    bool stop = false;
    // QUIT_GAME: end at once, without the end-of-pass steps.
    bool quit = false;
    bool dialogEnded = false;
    bool resumeSounds = false;
    bool skip = false;
    t_SkipCutsceneInfo* info = nullptr;
    uint64_t loads = 0;
    TQuorvellanObject game;

    // The fields read for every part, and the action's skip level.
    TInPlaceField command{Fld::ActionPartCommand};
    TInPlaceField intArg{Fld::ActionPartInt};
    TInPlaceField altInt{Fld::ActionPartAltInt};
    TInPlaceField link{Fld::ActionPartLink};
    TInPlaceField altLink{Fld::ActionPartAltLink};
    TInPlaceField valueInt{Fld::ValueInt};
    TInPlaceField level{Fld::ActionContinueWaitForEndIfElse};
    void ResetFields()
    {
        for (TInPlaceField* field : {&command, &intArg, &altInt, &link, &altLink, &valueInt, &level})
            field->Reset();
    }
};
