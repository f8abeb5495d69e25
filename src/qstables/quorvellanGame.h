// TQuorvellanGame: the database of one game, the general database with the
// game schema built in.
//
// Its constructor registers the 36 tables of a game with their record types
// (the Loadings table first: the order of creation is the order of the
// tables in written files, and the pre-load of a binary file reads only the
// first table), registers the numbered XML names once per process, sets the
// schema up for the current data version once per process and creates a new
// game record. Loading a data file or a savegame brings the data to the
// current version and leaves the schema set up for the current version.
//
// The XML names, the type groups and the field lookup table are
// process-wide: every game database of the process shares them. Main thread
// only; one database at a time may be loaded or written.
#pragma once

#include "datastruct/quorvellan.h"
#include "datastruct/typegrp.h"

#include <wx/filename.h>
#include <wx/string.h>

class TSignalSlot;
class wxEvtHandler;

// Creates the 36 tables of a game in `database`, in their fixed order and
// with their record types and names: the game database and the clipboard
// database hold the same tables.
void AddGameTables(TQuorvellan& database);

class TQuorvellanGame : public TQuorvellan
{
public:
    TQuorvellanGame();
    ~TQuorvellanGame() override;

    // Registers the names 1 to 758 of the XML name table; does its work only
    // the first time in a process.
    static void InitXMLNames();

    // Sets every record type of the schema up for files of `fileVersion`.
    void InitWithVersion(int fileVersion) override;
    // Prepares the data for writing: sorts the animation lists of every
    // outfit by direction and names the items' animations after the items.
    // Always true.
    bool BeforeSave() override;
    // Data files older than the migration's first step (99) are refused
    // before they are read.
    int GetMinReadableDataVersion() const override;

    // Empties the database and recreates the game record with the defaults
    // of a new game. Always true.
    bool NewGame();

    // Loads a data file and brings it to the current data version. With
    // `changeDirectory` the file's folder becomes the working directory and
    // the file is named by its name alone (false when it does not exist).
    // A handler is sent the progress events "ProgressLoad" (before the read),
    // "ProgressUpdateVersion" and "ProgressLoadFinalizing". A file of a
    // newer data version is refused by the loader, the database untouched.
    bool LoadDataGame(const wxFileName& file, const wxString& key, TLoadingTypeEnum type,
                      bool changeDirectory, TSignalSlot* slot, wxEvtHandler* handler);
    // Loads a savegame into the database and brings it up to date; a newer
    // savegame is refused before anything changes.
    bool LoadSaveGame(const wxFileName& file, const wxString& key);

    // The steps after a data file of `fileVersion` has been read: migration,
    // the schema set back to the current version with the conversion data
    // dropped, the modified flag cleared. A version above the current one is
    // refused. The migration's result. The progress events after the read go
    // to `handler`.
    bool FinishDataLoad(int fileVersion, TLoadingTypeEnum type, wxEvtHandler* handler);
    // The steps after a savegame of `saveVersion` has been read: migration
    // and the schema set back to the current version. A version above the
    // current one is refused.
    bool FinishSaveGameLoad(int saveVersion);

    // Brings a data file's records from `fileVersion` to the current data
    // version; `completeLoad` when the load read the file in one pass.
    bool UpdateVersion(int fileVersion, bool completeLoad);
    // Fills in what savegames of `saveVersion` did not store. Always true.
    bool UpdateVersionGame(int saveVersion);

    // --- editing (the player calls none of these) ---
    // Puts the records, with everything they hold, on the system clipboard
    // as the text of a clipboard database. False when there is no system
    // clipboard, it cannot be opened or it does not take the text.
    bool CopyToClipboard(const TQList& records);
    // Pastes the records of a clipboard database read from the system
    // clipboard's text under `target`'s `field`; `out` receives the new
    // top-level records. False when the clipboard holds no such text or the
    // records do not fit the field (`out` then unchanged).
    bool PasteFromClipboard(const TQuorvellanObject& target, int field, TQList& out);
    // The records an editor list shows for `table`. Texts (14) are appended
    // to `list` in the game-wide order in which they are listed for
    // translation (scenes, items, comment sets, characters, the game's
    // actions, buttons, interfaces); every other table replaces `list` by
    // its records, sorted by order value with `byOrder`.
    void PopulateList(int table, TQList& list, bool byOrder);

    // `text` with every occurrence of `search` replaced, left to right,
    // without overlaps and without searching inserted replacements. An empty
    // `search` gives the text unchanged.
    static wxString replace(const wxString& text, const wxString& search, const wxString& replacement);

    // The ordering of a character's animations before saving: by
    // AnimationDirection, then by order value.
    static bool cmpCharacterAnim(const TQuorvellanObject* a, const TQuorvellanObject* b);

    // Tests only: forgets the XML names, the field lookup table and that the
    // schema was set up, so the next game database starts the process-wide
    // state afresh.
    static void ResetForTests();

private:
    // Set once the XML names are registered (once per process).
    static bool s_xmlNamesRegistered;
    // Set once the first game database has set the schema up.
    static bool s_typeGroupsInitialised;
};

// Text collectors of the translation list.
// Appends `text` (a Texts record) when one of its language versions is not
// empty; nothing for an empty handle.
void AddNameText(TQList& list, const TQuorvellanObject& text);
// Appends, for each part of `action` by order, the record its ActionPartLink
// names when that record is a text.
void AddActionTexts(TQList& list, const TQuorvellanObject& action);
// Appends the texts of `dialog`'s parts (by order: text, alternative text,
// answer text, the texts of the dialog a part leads to, the texts of the
// part's action). Each dialog is visited once, so dialogs that lead back to
// each other end.
void AddDialogTexts(TQList& list, const TQuorvellanObject& dialog);
