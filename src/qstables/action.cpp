/*
 * Sets up the record type of the Actions table, gives new records their defaults and rewrites the
 * names of an action's parts as an indented listing. InitType registers OnCreate and OnInit in the
 * static type group that all actions share, so it has to run before anything relies on these
 * callbacks. Format follows the nesting with the help of TTActionPart::IsIFActionPart.
 */
#include "qstables/action.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "qstables/actionPart.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAction::typeGroup(Fld::Action, eActions, eSaveGameDataOnly, -1, -1, -1, -1);

const char* const TTAction::strAction = "Action";
const char* const TTAction::strRightClickAction = "Action";
const char* const TTAction::strStartAction = "Action";

void TTAction::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAction::OnCreate);
    typeGroup.SetInit(&TTAction::OnInit);
}

void TTAction::OnCreate(TQuorvellanObject& object)
{
    const TQuorvellanObject parent = object.GetParent();
    // A record without a parent is not asked for its id; -2 takes the place of the table number in
    // the tests below.
    const int parentTable = parent.IsEmpty() ? -2 : parent.GetId().GetTableId();
    const int parentField = object.GetParentField();
    if (parentTable == eCharacters)
        object.SetName(TCharHolder(strAction));
    if (parentTable == eGame && parentField == Fld::GameRightClickAction)
        object.SetName(TCharHolder(strRightClickAction));
    if (parentTable == eGame && parentField == Fld::GameStartAction)
        object.SetName(TCharHolder(strStartAction));
    if (parentTable == eObjects)
        object.SetValue(Fld::ActionExecutionType, static_cast<int>(eExecutionTypeActionCommand),
                        eSendEventNever);
}

void TTAction::OnInit(TQuorvellanObject& /*object*/) {}

TQuorvellanObject TTAction::GetCommand() const
{
    return GetLink(Fld::ActionCommand);
}

TQuorvellanObject TTAction::GetFixture() const
{
    return GetLink(Fld::ActionFixture);
}

int TTAction::GetTypeAction() const
{
    return GetInt(Fld::ActionExecutionType);
}

bool TTAction::IsImmediateExecutionType(TypeActionExecution type)
{
    switch (type)
    {
    case eExecutionTypeMouseEntersArea:
    case eExecutionTypeMouseLeavesArea:
    case eExecutionTypeLeftMouseClickIm:
    case eExecutionTypeLeftMouseDblClickIm:
    case eExecutionTypeLeftMouseHoldIm:
    case eExecutionTypeRightMouseClickIm:
    case eExecutionTypeCommandMouseClickIm:
    case eExecutionTypeCombinedCommandMouseClickIm:
    case eExecutionTypeFixtureDroppedIm:
    case eExecutionTypeActionCommandImBoth:
    case eExecutionTypeActionCommandImOther:
    case eExecutionTypeFixtureDroppedImBoth:
    case eExecutionTypeFixtureDroppedImOther: return true;
    default: return false;
    }
}

namespace
{
// The name without the run of blanks and digits an earlier Format put in
// front of it; a name made only of blanks and digits stays as it is.
wxString WithoutListPrefix(const wxString& name)
{
    // With " 3   Pause" the scan stops at index 5 and "Pause" remains. If it reaches the end, the
    // full name is returned instead of an empty one.
    size_t start = 0;
    while (start < name.length() && (name[start] == ' ' || (name[start] >= '0' && name[start] <= '9')))
        ++start;
    return start < name.length() ? name.Mid(start) : name;
}
} // namespace

void TTAction::Format(bool numbered)
{
    TQList parts;
    if (!GetList(Fld::ActionActionParts, parts))
        return;
    int number = 1;
    int level = 0;
    for (TQuorvellanObject* part : parts)
    {
        const int command = part->GetInt(Fld::ActionPartCommand);
        wxString name;
        if (numbered)
            name = wxString::Format("%2d ", number);
        // ELSE lines up with its IF, one level out from the block's body: no blanks at level 1,
        // two at level 2. A negative indent, from an ELSE outside a block, just skips the loop.
        const int indent = command == ELSE ? level - 1 : level;
        for (int i = 0; i < indent; ++i)
            name += "  ";
        // The old prefix has to go before the name is joined, or repeated runs would pile up
        // numbers and blanks.
        name += WithoutListPrefix(wxString(part->GetName()));
        part->SetName(TCharHolder(name));
        // The level changes only after the part is named, so an IF keeps the outer depth and the
        // parts after it move in.
        if (TTActionPart::IsIFActionPart(static_cast<eCommand>(command)))
            ++level;
        else if (command == END_IF)
            --level;
        ++number;
    }
}
