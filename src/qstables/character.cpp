/*
 * Describes character records, sets their defaults and run-time start values, and manages the
 * items a character carries. The item methods read the whole list, change the local copy and write
 * it back in one call. AddItem can then scroll an interface so that the new item shows. The last
 * method lists the characters as text for the console.
 */
#include "qstables/character.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/button.h"
#include "qstables/consoleListing.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <wx/gdicmn.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

TTypeGroup TTCharacter::typeGroup(Fld::Character, eCharacters, -1, -1);

void TTCharacter::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCharacter::OnCreate);
    typeGroup.SetInit(&TTCharacter::OnInit);
}

void TTCharacter::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    if (database == nullptr)
        return;
    database->CreateObject(eTexts, object, Fld::CharacterName);
    const TQuorvellanObject outfit = database->CreateObject(eOutfits, object, Fld::CharacterOutfits);
    // The outfit has to exist before it can be linked, so this follows its creation. Child and
    // current outfit are the same record.
    object.SetLink(Fld::CharacterCurrentOutfit, outfit, true);
    object.SetValue(Fld::CharacterScale, true, eSendEventNever);
    object.SetValue(Fld::CharacterScaleFactor, 100, eSendEventNever);
    object.SetValue(Fld::CharacterDialogVerticalSpace, 10, eSendEventNever);
    object.SetValue(Fld::CharacterActionDestPosition, wxPoint(-1, -1), eSendEventNever);
}

void TTCharacter::OnInit(TQuorvellanObject& object)
{
    object.SetValue(Fld::CharacterActive, true, eSendEventNever);
    // These values describe the running game, so whatever the data file holds for them is
    // overwritten. Add a field here if it must start afresh after loading.
    const struct
    {
        int field;
        int value;
    } resets[] = {{Fld::CharacterAnimIndex, 0},
                  {Fld::CharacterVisibility, 100},
                  {Fld::CharacterDestVisibility, 100},
                  {Fld::CharacterTimeToDestVisibility, 0},
                  {Fld::CharacterDirection, 0},
                  {Fld::CharacterFollowReachDistance, -1},
                  {Fld::CharacterTint, -1},
                  {Fld::CharacterSize, 100}};
    for (const auto& reset : resets)
        object.SetValue(reset.field, reset.value, eSendEventNever);
}

namespace
{
// Compares the objects, not the pointers, since the list has its own pointers and two handles can
// stand for one record.
bool Holds(const TQList& items, const TQuorvellanObject& item)
{
    return std::any_of(items.begin(), items.end(),
                       [&item](const TQuorvellanObject* held) { return *held == item; });
}

// The number of item places (buttons of type "item place") of an interface.
int ItemPlaces(const TQuorvellanObject& interface)
{
    TQList buttons;
    interface.GetLinks(Fld::InterfaceButtons, eTypeOrderUnsorted, buttons);
    return static_cast<int>(std::count_if(buttons.begin(), buttons.end(), [](const TQuorvellanObject* button) {
        return button->GetInt(Fld::ButtonType) == eButtonPlaceholder;
    }));
}

// The smallest scroll position, a whole number of `step`s above `position`,
// at which `places` places show the last of `count` items; 64-bit, so no
// value a file holds overflows, and at most the largest int.
int64_t ScrolledPosition(int64_t position, int64_t places, int64_t count, int64_t step)
{
    // The caller makes sure that `step` is above zero and that items are missing from view. With
    // position 0, 8 places, 10 items and step 4, 2 items are missing; that rounds up to 1 step,
    // and the new position is 4.
    const int64_t missing = count - places - position;
    const int64_t steps = (missing + step - 1) / step;
    return std::min<int64_t>(position + steps * step, INT_MAX);
}

// Scrolls the first of the character's interfaces that has item places so
// that the last of `count` items is in view.
void ScrollToLastItem(const TQuorvellanObject& character, size_t count)
{
    TQList interfaces;
    character.GetLinks(Fld::CharacterInterfaces, eTypeOrderUnsorted, interfaces);
    for (TQuorvellanObject* interface : interfaces)
    {
        const int places = ItemPlaces(*interface);
        // Interfaces without item places are passed over; the search ends at the first one that
        // has some, even if it needs no scrolling.
        if (places == 0)
            continue;
        // Widened before the absolute value is taken, because the smallest int has no positive
        // counterpart in 32 bits. A negative step size counts by its magnitude.
        const int64_t step = std::llabs(static_cast<int64_t>(interface->GetInt(Fld::InterfaceScrollStepSize)));
        const int64_t position = interface->GetInt(Fld::InterfaceItemsScrollPosition);
        const int64_t items = static_cast<int64_t>(count);
        // A step of 0 would divide by zero in ScrolledPosition. If the last item is already in
        // view, the position stays as it is.
        if (step > 0 && position + places < items)
            interface->SetValue(Fld::InterfaceItemsScrollPosition,
                                static_cast<int>(ScrolledPosition(position, places, items, step)),
                                eSendEventOnChange);
        return;
    }
}
} // namespace

bool TTCharacter::AddItem(const TQuorvellanObject& item, bool scroll)
{
    if (IsEmpty() || item.IsEmpty())
        return false;
    TQList items;
    GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
    if (Holds(items, item))
        return false;
    items.push_back(item);
    SetValue(Fld::CharacterItems, items, true);
    // The list already contains the new item, so its size is the position to bring into view.
    if (scroll)
        ScrollToLastItem(*this, items.size());
    return true;
}

void TTCharacter::AddItems(const TQList& additions)
{
    TQList items;
    GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
    for (const TQuorvellanObject* item : additions)
    {
        // Tested against the growing list, so an item that occurs twice in `additions` is appended
        // once.
        if (!item->IsEmpty() && !Holds(items, *item))
            items.push_back(*item);
    }
    SetValue(Fld::CharacterItems, items, true);
}

bool TTCharacter::RemoveItem(const TQuorvellanObject& item)
{
    TQList items;
    GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&item](const TQuorvellanObject* held) { return *held == item; });
    // Returning here avoids both erasing the end iterator and a needless write.
    if (found == items.end())
        return false;
    items.erase(found);
    SetValue(Fld::CharacterItems, items, true);
    return true;
}

void TTCharacter::PrintCharacters(std::list<wxString>& lines, const TQuorvellan& game)
{
    // Gives AppendTableListing the heading, the text for a game without characters, and a function
    // that writes three lines per character, the last one blank as a separator.
    AppendTableListing(lines, game, eCharacters, "This Game Has No Characters", "All Characters:",
                       [](const TQuorvellanObject& character, std::list<wxString>& out) {
                           const TQuorvellanObject scene = character.GetLink(Fld::CharacterScene);
                           out.push_back(wxString::Format(
                               "Character: \"%s\" (Id: %d), Current Scene: \"%s\" (Id: %d)",
                               wxString(character.GetName()), character.GetId().GetObjectId(),
                               wxString(scene.GetName()), scene.GetId().GetObjectId()));
                           out.push_back(wxString::Format(
                               "Active: %s, Visibility: %d%%",
                               character.GetBool(Fld::CharacterActive) ? "True" : "False",
                               character.GetInt(Fld::CharacterVisibility)));
                           out.push_back(wxString());
                       });
}
