/*
 * Defines the interface record type, its starting values and the stepping through its command
 * buttons. InitType hooks OnCreate and OnInit into the shared type group; the first sets up new
 * records, the second resets the display state of loaded ones. SetNextCommand works on the
 * record's own button list and active command link.
 */
#include "qstables/interface.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/button.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTInterface::typeGroup(Fld::Interface, eInterfaces, eSaveGameBoth, 1, -1, 100, -1);

void TTInterface::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTInterface::OnCreate);
    typeGroup.SetInit(&TTInterface::OnInit);
}

void TTInterface::OnCreate(TQuorvellanObject& object)
{
    object.SetValue(Fld::InterfaceDisplacement, static_cast<int>(eInterfaceDisplacementBottom),
                    eSendEventNever);
    object.SetValue(Fld::InterfaceScrollStepSize, 1, eSendEventNever);
    object.SetValue(Fld::InterfaceVisible, true, eSendEventNever);
    TQuorvellan* database = object.GetQuorvellan();
    // The plain defaults above hold even without a database; only the class link needs one. A game
    // without classes leaves the link unset.
    if (database == nullptr)
        return;
    TQList classes;
    database->GetGame().GetList(Fld::GameInterfaceClasses, classes);
    if (!classes.empty())
        object.SetLink(Fld::InterfaceInterfaceClass, *classes.front(), false);
}

void TTInterface::OnInit(TQuorvellanObject& object)
{
    object.SetValue(Fld::InterfaceVisible, true, eSendEventNever);
    object.SetValue(Fld::InterfaceVisibility, 100, eSendEventNever);
    // Current and target visibility are equal with no time remaining, so no fade is left to run.
    object.SetValue(Fld::InterfaceDestVisibility, 100, eSendEventNever);
    object.SetValue(Fld::InterfaceTimeToDestVisibility, 0, eSendEventNever);
    object.SetValue(Fld::InterfaceItemsScrollPosition, 0, eSendEventNever);
}

void TTInterface::SetNextCommand()
{
    const TQuorvellanObject current = GetLink(Fld::InterfaceActiveCommand);
    if (current.IsEmpty())
        return;
    TQList buttons;
    GetList(Fld::InterfaceButtons, buttons);
    size_t position = 0;
    while (position < buttons.size() && *buttons.at(static_cast<int>(position)) != current)
        ++position;
    if (position == buttons.size())
        return;
    auto usable = [&buttons, &current](size_t index) {
        const TTButton button(*buttons.at(static_cast<int>(index)));
        return button != current && button.IsCommand() && button.IsActive();
    };
    // After the current command to the end, then from the start up to it.
    for (size_t step = 1; step < buttons.size(); ++step)
    {
        const size_t index = (position + step) % buttons.size();
        if (usable(index))
        {
            SetLink(Fld::InterfaceActiveCommand, *buttons.at(static_cast<int>(index)), true);
            return;
        }
    }
}
