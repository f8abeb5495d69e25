/*
 * Sets up the record type of the ActionParts table, sorts commands into kinds and builds the
 * readable texts for a part. The list names draw on the static Strings, which SetString has to
 * fill first; GetNameInList serves both as the type group's callback and as the source for
 * SetName.
 */
#include "qstables/actionPart.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <wx/filename.h>

TTypeGroup TTActionPart::typeGroup(Fld::ActionPart, eActionParts,
                                   eSaveGameDataOnly, -1, -1, -1, -1);

std::vector<TCharHolder> TTActionPart::Strings;

void TTActionPart::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTActionPart::OnCreate);
    typeGroup.SetInit(&TTActionPart::OnInit);
    typeGroup.SetNameInList(&TTActionPart::GetNameInList);
}

void TTActionPart::OnCreate(TQuorvellanObject& object)
{
    // Command 0 is neither a condition nor ELSE or END_IF, so a fresh part leaves the nesting in
    // TTAction::Format unchanged.
    object.SetValue(Fld::ActionPartCommand, 0, eSendEventNever);
    object.SetValue(Fld::ActionPartAltInt, 0, eSendEventNever);
    object.SetValue(Fld::ActionPartAltInt2, 0, eSendEventNever);
    object.SetValue(Fld::ActionPartInt, 0, eSendEventNever);
}

void TTActionPart::OnInit(TQuorvellanObject& /*object*/) {}

bool TTActionPart::IsIFActionPart(eCommand command)
{
    // TTAction::Format goes one level deeper for each command listed here. A new condition missing
    // from the list would let its END_IF lower a level that was never raised.
    switch (command)
    {
    case IF_VALUE:
    case IF_CHARACTER:
    case IF_CHARACTER_ON_SCENE:
    case IF_LANGUAGE:
    case IF_COMMAND:
    case IF_CURRENT_OBJECT:
    case IF_SAVEGAME_EXISTS:
    case IF_CONDITION: return true;
    default: return false;
    }
}

bool TTActionPart::HasSoundControls(eCommand command)
{
    return command == PLAY_SOUND || command == SET_SCENE_MUSIC || command == PLAY_SOUND_LOOP;
}

namespace
{
// " 'name'" of the record linked in the field; nothing when the link is empty.
wxString QuotedLinkName(const TQuorvellanObject& part, int field)
{
    const TQuorvellanObject linked = part.GetLink(field);
    return linked.IsEmpty() ? wxString() : " '" + wxString(linked.GetName()) + "'";
}
} // namespace

wxString TTActionPart::GetNameInList(const TQuorvellanObject& part)
{
    wxString name;
    const int command = part.GetInt(Fld::ActionPartCommand);
    // A number without a registered name adds no text, so the result may hold only the quoted
    // names, such as " 'Door'".
    if (command >= 0 && static_cast<size_t>(command) < Strings.size())
        name = Strings[static_cast<size_t>(command)];
    name += QuotedLinkName(part, Fld::ActionPartLink);
    name += QuotedLinkName(part, Fld::ActionPartAltLink);
    const wxString file = part.GetPath(Fld::ActionPartPath).GetFullName();
    if (!file.empty())
        name += " '" + file + "'";
    return name;
}

void TTActionPart::SetName()
{
    TQuorvellanObject::SetName(TCharHolder(GetNameInList(*this)));
}

wxString TTActionPart::MakeDescrLink(const wxString& before, const wxString& after) const
{
    const TQuorvellanObject linked = GetLink(Fld::ActionPartLink);
    // The quotes stay even when the link is empty: "Go to" and "now" give "Go to 'Door' now" or
    // "Go to '' now".
    return before + " '" + (linked.IsEmpty() ? wxString() : wxString(linked.GetName())) + "' " + after;
}

wxString TTActionPart::MakeDescrPath(const wxString& before) const
{
    return before + " '" + GetPath(Fld::ActionPartPath).GetFullName() + "'";
}

void TTActionPart::SetString(eCommand command, const wxString& name)
{
    // Apart from 0, the number is not used to place the name. Registering 0, 1 and 3 would put the
    // name of 3 at position 2, so no number may be left out.
    if (command == 0)
        Strings.clear();
    Strings.emplace_back(name);
}
