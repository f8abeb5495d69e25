/*
 * Sorts one link by tests from cheap to costly, changing nothing; the first that matches decides.
 */
#include "datastruct/savegameParentLinks.h"

#include "datastruct/object.h"
#include "datastruct/quorvellan.h"
#include "datastruct/table.h"

eSavegameParentLink ReadSavegameParentLink(const TQuorvellan& database, const TId& record, const TLink& link,
                                           int field)
{
    if (!link.IsParentLink() || link.IsAnyLink())
        return eSavegameParentLink::Kept;
    TTable* target = nullptr;
    // Only the table is asked, so the link stands even when its record does not exist.
    if (database.GetTable(link.GetId().GetTableId(), &target) && target->IsActiveTable())
        return eSavegameParentLink::Kept;
    TQuorvellanObject* child = nullptr;
    if (!link.GetId().IsSet() || !database.GetObjectByIdNoCopy(link.GetId(), &child, false) || !child
        || child->IsEmpty())
        return eSavegameParentLink::Plain;
    // An unset record must not match a parentless child; the same parent under another field falls
    // through.
    if (record.IsSet() && child->GetParentId() == record && child->GetParentField() == field)
        return eSavegameParentLink::Kept;
    return eSavegameParentLink::PlainWarned;
}
