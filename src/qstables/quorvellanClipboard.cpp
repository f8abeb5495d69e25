#include "qstables/quorvellanClipboard.h"

#include "baselib/log.h"
#include "datastruct/xmlProjectReader.h"
#include "qstables/clipboardObject.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/idSet.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>

namespace
{
// Visits `root` and the records it holds: each record before its children,
// the children in the order their database lists them. `seen` holds the
// records visited so far; each is visited once, so parent links that form a
// cycle (file data, or a clipboard text) end the walk instead of looping.
// `visit` answers whether the walk goes below the record. No recursion: a
// chain of parent links as long as a file may hold cannot exhaust the stack.
template <class TVisit>
void WalkRecords(const TQuorvellanObject& root, TIdSet& seen, TVisit visit)
{
    std::vector<TQuorvellanObject> pending{root};
    while (!pending.empty())
    {
        const TQuorvellanObject record = pending.back();
        pending.pop_back();
        if (record.IsEmpty() || !seen.Insert(record.GetId()))
            continue;
        if (!visit(record))
            continue;
        TQList children;
        record.GetChildren(children);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(**child);
    }
}
} // namespace

TQuorvellanClipboard::TQuorvellanClipboard()
    : TQuorvellan(*TTClipboardObject::GetTypeGroup(), kCurrentDataVersion)
{
    AddGameTables(*this);
    NewGame();
}

TQuorvellanClipboard::~TQuorvellanClipboard() = default;

bool TQuorvellanClipboard::LoadFromString(const wxString& text)
{
    TXMLProjectReader reader(this);
    if (!reader.ReadXMLDoc(text))
        return false;
    SetupParents();
    SortLinks();
    return true;
}

void TQuorvellanClipboard::CopyToClipboard(const TQList& records)
{
    for (const TQuorvellanObject* record : records)
        CopyToClipboardWithChildren(*record);
    GetGame().SetValue(Fld::ClipboardObjects, records, true);
}

void TQuorvellanClipboard::CopyToClipboardWithChildren(const TQuorvellanObject& record)
{
    TIdSet seen;
    WalkRecords(record, seen, [this](const TQuorvellanObject& each) {
        // A record copied already (listed twice, or held by another listed
        // record) keeps its first copy.
        return !CloneObject(each, false).IsEmpty();
    });
}

bool TQuorvellanClipboard::PasteFromClipboard(TQuorvellan& target, const TQuorvellanObject& parent,
                                              int field, TQList& out) const
{
    TQList records;
    GetGameConst().GetLinks(Fld::ClipboardObjects, eTypeOrderUnsorted, records);
    if (parent.IsEmpty() || TQuorvellanObject(parent).GetQuorvellan() != &target)
    {
        QLOG_WARNING("TQuorvellanClipboard::PasteFromClipboard: the record to paste into is not "
                     "one of the target database");
        return false;
    }
    const int parentTable = parent.GetId().GetTableId();
    const TTypeData* definition = FindGameField(parentTable, field);
    if (!definition)
    {
        QLOG_WARNING("TQuorvellanClipboard::PasteFromClipboard: %s has no field %d",
                     target.GetTableNameSingular(parentTable, false), field);
        return false;
    }
    for (const TQuorvellanObject* record : records)
    {
        if (record->GetId().GetTableId() != definition->GetTypeLink())
        {
            QLOG_WARNING("TQuorvellanClipboard::PasteFromClipboard: the clipboard holds a %s, "
                         "which field %d of a %s cannot hold",
                         GetTableNameSingular(record->GetId().GetTableId(), false), field,
                         target.GetTableNameSingular(parentTable, false));
            return false;
        }
    }

    out.clear();
    target.BeginPaste();
    // Shared by all top-level records: a record reached twice (listed twice,
    // or held by another listed record) is pasted once.
    TIdSet seen;
    for (const TQuorvellanObject* record : records)
        PasteFromClipboardWithChildren(target, *record, parent, field, out, seen);
    target.EndPaste();
    return true;
}

void TQuorvellanClipboard::PasteFromClipboardWithChildren(TQuorvellan& target,
                                                          const TQuorvellanObject& record,
                                                          const TQuorvellanObject& parent, int field,
                                                          TQList& out, TIdSet& seen) const
{
    // The top-level record goes under `parent`; the records below it keep
    // their own parent reference, which the end of the paste moves onto the
    // copy of their parent.
    bool top = true;
    WalkRecords(record, seen, [&](const TQuorvellanObject& each) {
        TQuorvellanObject copy = top ? target.PasteObject(each, parent.GetId(), field)
                                     : target.PasteObject(each, NoId, -1);
        if (top && !copy.IsEmpty())
            out.push_back(copy);
        top = false;
        return !copy.IsEmpty();
    });
}

void TQuorvellanClipboard::AddToUndo(const TQuorvellanObject& record)
{
    m_undo.emplace_back();
    AddToUndoWithChildren(record);

    TUndoData& undo = m_undo.back();
    TIdSet recorded;
    for (const TQuorvellanObject* copy : undo.objects)
        recorded.Insert(copy->GetId());
    // Links among the recorded records come back with the records' values;
    // only the links from outside need setting again.
    undo.links.erase(std::remove_if(undo.links.begin(), undo.links.end(),
                                    [&](const TLinkRef& ref) { return recorded.Contains(ref.first); }),
                     undo.links.end());
}

void TQuorvellanClipboard::AddToUndoWithChildren(const TQuorvellanObject& record)
{
    TUndoData& undo = m_undo.back();
    TIdSet seen;
    WalkRecords(record, seen, [&](const TQuorvellanObject& each) {
        // Recorded already by an older recording that is still stored: the
        // record and what it holds are not recorded again.
        TQuorvellanObject held;
        if (GetObjectById(each.GetId(), held, false))
            return false;
        TQuorvellanObject copy = CloneObject(each, false);
        if (copy.IsEmpty())
            return false;
        undo.objects.push_back(copy);
        TQuorvellanObject(each).GetQuorvellan()->GetObjectsLinkedTo(each.GetId(), undo.links);
        return true;
    });
}

TQuorvellanObject TQuorvellanClipboard::RestoreFromUndo(const TId& id, TQuorvellan& target)
{
    if (m_undo.empty())
        return TQuorvellanObject();
    TUndoData& undo = m_undo.back();
    for (TQuorvellanObject* copy : undo.objects)
    {
        if (copy->IsEmpty())
            continue;
        // The other records are held by their parents' restored fields.
        if (target.CloneObject(*copy, copy->GetId() == id).IsEmpty())
            QLOG_WARNING("TQuorvellanClipboard::RestoreFromUndo: %s cannot be restored (its "
                         "number is taken); its recorded copy is dropped",
                         copy->GetId().ToString());
    }
    // Only once all are restored: removing a record takes the links to it
    // out of the records that remain, which would lose the links among the
    // recorded records.
    for (TQuorvellanObject* copy : undo.objects)
    {
        if (!copy->IsEmpty())
            RemoveObjectWithoutChildren(*copy);
    }
    for (const TLinkRef& ref : undo.links)
    {
        TQuorvellanObject source;
        TQuorvellanObject linked;
        if (target.GetObjectById(ref.first, source, false)
            && target.GetObjectById(ref.second, linked, false))
            source.SetLink(ref.field, linked, false);
    }
    m_undo.pop_back();

    TQuorvellanObject restored;
    target.GetObjectById(id, restored, true);
    return restored;
}

void TQuorvellanClipboard::RemoveFromUndo(const TId&)
{
    if (!m_undo.empty())
        m_undo.pop_back();
}

void TQuorvellanClipboard::GetUndoObjects(TQList& out) const
{
    if (!m_undo.empty())
        out = m_undo.back().objects;
}
