// TQuorvellanClipboard: a private database with the 36 tables of a game
// whose root record is a clipboard record (TTClipboardObject) instead of the
// game record. It serves two editing facilities:
//
// - copy and paste: records are copied with everything they hold into a
//   fresh clipboard database, which is written out as text for the system
//   clipboard; a paste reads such a text back and pastes its records, with
//   new ids, under a record of a game database;
// - an undo store: before a record is removed it is recorded with what it
//   holds and with the links that point at it from elsewhere; the newest
//   recording can later be restored into a database, links included, or
//   dropped.
//
// Records copied into the clipboard database keep their ids, so links among
// them and the root's ClipboardObjects resolve inside it. The clipboard uses
// the process-wide schema of the game tables: a game database must have set
// it up (TQuorvellanGame does so when it is built) before a clipboard
// database is used. The player itself never uses one.
#pragma once

#include "datastruct/quorvellan.h"
#include "qstables/idSet.h"

#include <wx/string.h>

#include <deque>
#include <vector>

// One recording of the undo store.
struct TUndoData
{
    // Handles on the copies made in the clipboard database, a record before
    // the records it holds.
    TQList objects;
    // Links from records outside the recording to records of it, as the
    // source database's link index held them (source, target, field).
    std::vector<TLinkRef> links;
};

class TQuorvellanClipboard : public TQuorvellan
{
public:
    TQuorvellanClipboard();
    ~TQuorvellanClipboard() override;

    // The clipboard takes the schema as the game database set it up.
    void InitWithVersion(int) override {}

    // Fills the database from a text the XML writer wrote (a copy made by
    // CopyToClipboard). False when the text does not parse (the reader logs
    // why); the database may then hold what was read before the error.
    bool LoadFromString(const wxString& text);

    // Copies each record with everything it holds into this database, in
    // list order, and lists the records in the root's ClipboardObjects.
    void CopyToClipboard(const TQList& records);
    // Copies one record (not entered into its parent's field) and, after
    // it, what it holds, in the order its database lists its children.
    void CopyToClipboardWithChildren(const TQuorvellanObject& record);

    // Pastes the records of ClipboardObjects, with new ids, under `parent`
    // (a record of `target`) in `field`; `out` receives the new top-level
    // records. False, with nothing changed (`out` included), when the
    // parent's table has no such field or a record does not belong to the
    // table the field links to.
    bool PasteFromClipboard(TQuorvellan& target, const TQuorvellanObject& parent, int field,
                            TQList& out) const;

    // Records `record` of another database, with what it holds and the links
    // into them from outside, as the newest undo recording. A record the
    // clipboard holds already (from an older recording) is not recorded
    // again: the recording then stays empty.
    void AddToUndo(const TQuorvellanObject& record);
    // Copies the newest recording into `target` (the record `id` entered
    // into its parent's field again), sets the recorded links whose both
    // ends exist there, drops the recording and answers a handle on the
    // record `id` of `target`. An empty store does nothing and answers an
    // empty handle.
    TQuorvellanObject RestoreFromUndo(const TId& id, TQuorvellan& target);
    // Drops the newest recording without restoring it; its copies stay in
    // the clipboard database. Nothing for an empty store.
    void RemoveFromUndo(const TId& id);
    // `out` becomes the newest recording's records; unchanged when the store
    // is empty.
    void GetUndoObjects(TQList& out) const;
    size_t GetUndoCount() const { return m_undo.size(); }

private:
    // Pastes one top-level record of the clipboard under `parent` in
    // `field` (appended to `out`) and the records it holds under their
    // parents' copies; records in `seen` (pasted already) are passed over.
    void PasteFromClipboardWithChildren(TQuorvellan& target, const TQuorvellanObject& record,
                                        const TQuorvellanObject& parent, int field, TQList& out,
                                        TIdSet& seen) const;
    // One step of a recording.
    void AddToUndoWithChildren(const TQuorvellanObject& record);

    // Used as a stack: recordings are added and taken at the back.
    std::deque<TUndoData> m_undo;
};
