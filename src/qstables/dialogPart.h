#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <unordered_map>

// Where a conversation goes after a dialog part that opens no sub-dialog
// (DialogPartReturn).
enum TDialogReturnEnum : int
{
    eDialogReturnToSame = 0,
    eDialogReturnToUpper = 1,
    eDialogReturnToEnd = 2
};

// The places of dialog parts in their dialogs' lists by order value (1 for
// the first), each dialog's list read once. Valid while no dialog list and no
// order value changes: naming every part of a game in one pass then reads
// each dialog once instead of once per part.
class TDialogPartNumbers
{
public:
    // 0 when the dialog does not list the part.
    int Number(const TQuorvellanObject& dialog, const TQuorvellanObject& part);

private:
    // Dialog number -> part (table and number) -> place.
    std::unordered_map<int, std::unordered_map<long long, int>> m_places;
};

// A DialogParts record: one line the player can choose in a dialog.
class TTDialogPart : public TQuorvellanObject
{
public:
    // An empty handle.
    TTDialogPart() = default;
    // A handle on the same record as `object`.
    explicit TTDialogPart(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTDialogPart(const TTDialogPart& other) = default;
    TTDialogPart& operator=(const TTDialogPart& other) = default;
    ~TTDialogPart() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: back to the same dialog afterwards, and three
    // new texts as children (the line, the answer, the alternative line).
    static void OnCreate(TQuorvellanObject& object);
    // Every load of the data file offers every part again.
    static void OnInit(TQuorvellanObject& object);

    // The part's generated display name: its number in every dialog on the
    // way up the dialog tree, outermost first, each followed by a point;
    // then a blank and its line in the current language, cut to 77
    // characters and "..." when longer than 80. With `numbers`, the places
    // are taken from (and kept in) it.
    wxString GenerateName(TDialogPartNumbers* numbers = nullptr) const;

    static TTypeGroup typeGroup;
};
