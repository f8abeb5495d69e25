#pragma once

#include "baselib/charholder.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"
#include "qstables/actionCommand.h"

#include <wx/string.h>

#include <vector>

// An ActionParts record: one command of an action with its arguments.
class TTActionPart : public TQuorvellanObject
{
public:
    // An empty handle.
    TTActionPart() = default;
    // A handle on the same record as `object`.
    explicit TTActionPart(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTActionPart(const TTActionPart& other) = default;
    TTActionPart& operator=(const TTActionPart& other) = default;
    ~TTActionPart() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks (with the list-name callback).
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: command and the three numbers 0.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    // The conditional commands (IF_...), which open an if/else block.
    static bool IsIFActionPart(eCommand command);
    // The commands whose Int and AltInt are a volume and a balance.
    static bool HasSoundControls(eCommand command);

    // The list name of a part: its command's display name, then the names
    // of the records in ActionPartLink and ActionPartAltLink and the file
    // name of ActionPartPath, each between single quotes.
    static wxString GetNameInList(const TQuorvellanObject& part);
    // The record's name becomes its list name.
    void SetName();
    using TQuorvellanObject::SetName;
    // `before`, the name of the record in ActionPartLink between " '" and
    // "' ", then `after`.
    wxString MakeDescrLink(const wxString& before, const wxString& after) const;
    // `before`, then the file name of ActionPartPath between " '" and "'".
    wxString MakeDescrPath(const wxString& before) const;

    // Registers the display name of a command. Names are registered in
    // command order from 0, which empties the list first, so a command's
    // number is its position.
    static void SetString(eCommand command, const wxString& name);

    // Display names of the commands by number (empty until registered).
    static std::vector<TCharHolder> Strings;

    static TTypeGroup typeGroup;
};
