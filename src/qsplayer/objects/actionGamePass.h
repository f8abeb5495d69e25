// The state of one interpreter pass (TGAction::Execute), not stored: the
// interpreter and the command families of actionCommands*.cpp read and set
// it (a part waits, the pass ends, skip mode, sounds to continue).
#pragma once

#include "qsplayer/objects/actionGame.h"

#include "datastruct/datagrp.h"
#include "datastruct/link.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "qstables/fieldNumbers.h"

#include <cstddef>
#include <cstdint>

// Int and Link fields of records read (and Int fields written) in place:
// the fields' definitions are looked up in a record's type group once for
// all of them, not on every access, and a record that a Link field named
// last is remembered. Both are kept only while no record was removed (a
// removal changes the order epoch, which the pass checks before each part
// and then calls Reset; a type group is rebuilt only when a project is
// loaded, which removes every record). An access that the in-place path
// cannot serve (a handle without storage, a field the record does not
// have or of another type) is the checked access of the handle, with its
// result and its warnings.
//
// Select names the record that the following accesses read; a write
// selects its record itself.
template <size_t N>
class TInPlaceFields
{
public:
    explicit TInPlaceFields(const int (&fields)[N])
    {
        for (size_t i = 0; i < N; ++i)
            m_slots[i].field = fields[i];
    }

    void Select(const TQuorvellanObject& record)
    {
        m_record = &record;
        m_data = record.GetDataGroup();
        if (m_data && m_data->GetTypeGroupPtr() != m_group)
            Layout(m_data->GetTypeGroupPtr());
    }
    int Int(size_t slot) const
    {
        if (const void* value = Address(slot, eTypeData::Int))
            return *static_cast<const int*>(value);
        return m_record->GetInt(m_slots[slot].field);
    }
    // The record the Link field names, or null (the same as
    // TQuorvellanObject::GetLinkTarget).
    TQuorvellanObject* LinkTarget(size_t slot)
    {
        const void* value = Address(slot, eTypeData::Link);
        if (!value)
            return m_record->GetLinkTarget(m_slots[slot].field);
        const TLink& link = *static_cast<const TLink*>(value);
        if (link.IsAnyLink() || !link.GetId().IsSet())
            return nullptr;
        TSlot& remembered = m_slots[slot];
        // The record's database as its group holds it: the group is in the
        // cache already, the record's own field may not be.
        const TQuorvellan* database = m_data->GetDatabase();
        if (remembered.target && link.GetId() == remembered.targetId && database == remembered.targetDatabase)
            return remembered.target;
        TQuorvellanObject* target = nullptr;
        if (!database || !database->GetObjectByIdNoCopy(link.GetId(), &target, false))
            return nullptr;
        // Only a record that exists is remembered: a missing one may
        // appear.
        remembered.target = target;
        remembered.targetId = link.GetId();
        remembered.targetDatabase = database;
        return target;
    }
    // Writes the Int field of `record` (which becomes the selected one)
    // as TQuorvellanObject::SetValue does.
    bool SetInt(TQuorvellanObject& record, size_t slot, int value, TSendEventEnum mode)
    {
        Select(record);
        TDataGroup* data = record.GetDataGroup();
        if (!data || record.IsEmpty() || m_slots[slot].definition->GetType() != eTypeData::Int)
            return record.SetValue(m_slots[slot].field, value, mode);
        // A handler notified of the write may remove the record, which
        // empties the handle: the database is taken before the write.
        TQuorvellan* database = record.GetQuorvellan();
        if (!data->SetInt(*m_slots[slot].definition, value, mode))
            return false;
        database->SetModified(true);
        return true;
    }
    // Forgets the definitions and the remembered records (records may have
    // been removed, type groups rebuilt).
    void Reset()
    {
        m_group = nullptr;
        for (TSlot& slot : m_slots)
            slot.target = nullptr;
    }

private:
    struct TSlot
    {
        int field = -1;
        const TTypeData* definition = nullptr;
        TQuorvellanObject* target = nullptr;
        TId targetId;
        const TQuorvellan* targetDatabase = nullptr;
    };

    // A field the group does not have takes the checked access, which
    // warns once per access as before.
    void Layout(const TTypeGroup* group)
    {
        m_group = group;
        for (TSlot& slot : m_slots)
        {
            slot.definition = &TTypeData::NoField();
            for (const auto& definition : group->GetTypes())
            {
                if (definition->GetDescription() == slot.field)
                {
                    slot.definition = &group->GetTypeData(slot.field);
                    break;
                }
            }
        }
    }
    // The selected record is a handle on a record that exists, or one
    // whose record was removed (its storage is then gone: the checked
    // access answers).
    const void* Address(size_t slot, eTypeData type) const
    {
        if (!m_data)
            return nullptr;
        const TTypeData& definition = *m_slots[slot].definition;
        if (definition.GetType() != type)
            return nullptr;
        return m_data->GetData(definition);
    }

    TSlot m_slots[N];
    const TTypeGroup* m_group = nullptr;
    const TQuorvellanObject* m_record = nullptr;
    const TDataGroup* m_data = nullptr;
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

    // The fields of the parts, read for every part.
    enum TPartField : size_t
    {
        kCommand,
        kInt,
        kAltInt,
        kLink,
        kAltLink
    };
    TInPlaceFields<5> part{{Fld::ActionPartCommand, Fld::ActionPartInt, Fld::ActionPartAltInt, Fld::ActionPartLink,
                            Fld::ActionPartAltLink}};
    // The running action's skip level and part index.
    enum TActionField : size_t
    {
        kLevel,
        kPartIndex
    };
    TInPlaceFields<2> action{{Fld::ActionContinueWaitForEndIfElse, Fld::ActionActionPartIndex}};
    // The value of Value records.
    TInPlaceFields<1> value{{Fld::ValueInt}};
    void ResetFields()
    {
        part.Reset();
        action.Reset();
        value.Reset();
    }
    // Before reads and writes in place after code that may have removed
    // records (a part; a load also rebuilds the type groups).
    void CheckEpoch()
    {
        if (TTable::OrderEpoch() != epoch)
        {
            epoch = TTable::OrderEpoch();
            ResetFields();
        }
    }
};
