/*
 * Sets up new and loaded dialog parts and builds their numbered names. GenerateName climbs the
 * parent records and, at each dialog, asks TDialogPartNumbers for the place of the part it came
 * through. That class keeps a dialog's whole list from the first request on, so one instance can
 * serve many calls, but not beyond a change to a list.
 */
#include "qstables/dialogPart.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"
#include "qstables/text.h"

TTypeGroup TTDialogPart::typeGroup(Fld::DialogPart, eDialogParts, -1, -1);

void TTDialogPart::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTDialogPart::OnCreate);
    typeGroup.SetInit(&TTDialogPart::OnInit);
}

void TTDialogPart::OnCreate(TQuorvellanObject& object)
{
    object.SetValue(Fld::DialogPartReturn, static_cast<int>(eDialogReturnToSame), eSendEventOnChange);
    TQuorvellan* database = object.GetQuorvellan();
    for (int field : {Fld::DialogPartText, Fld::DialogPartAnswerText, Fld::DialogPartAltText})
        database->CreateObject(eTexts, object, field);
}

void TTDialogPart::OnInit(TQuorvellanObject& object)
{
    // Overwrites whatever the file held, without sending a change event.
    object.SetValue(Fld::DialogPartAvailable, true, eSendEventNever);
}

namespace
{
// A dialog part's line is cut to this length in its generated name.
constexpr size_t kGeneratedTextLength = 80;
// Parent chains in file data may loop; a real dialog tree is far shallower.
constexpr int kMaxDialogDepth = 1000;

// A record's table and number in one key.
long long PartKey(const TQuorvellanObject& part)
{
    // The table fills the upper 32 bits. The unsigned cast keeps a negative number from spreading
    // its sign over them: -1 sets the lower half only.
    return (static_cast<long long>(part.GetId().GetTableId()) << 32)
           | static_cast<unsigned int>(part.GetId().GetObjectId());
}
} // namespace

int TDialogPartNumbers::Number(const TQuorvellanObject& dialog, const TQuorvellanObject& part)
{
    auto found = m_places.find(dialog.GetId().GetObjectId());
    if (found == m_places.end())
    {
        std::unordered_map<long long, int>& places = m_places[dialog.GetId().GetObjectId()];
        TQList parts;
        dialog.GetList(Fld::DialogDialogParts, parts);
        // A repeated part still uses up a number: the list A, B, A, C gives A 1, B 2 and C 4.
        int number = 1;
        // A part listed twice keeps its first place.
        for (TQuorvellanObject* listed : parts)
            places.emplace(PartKey(*listed), number++);
        found = m_places.find(dialog.GetId().GetObjectId());
    }
    const auto place = found->second.find(PartKey(part));
    return place == found->second.end() ? 0 : place->second;
}

wxString TTDialogPart::GenerateName(TDialogPartNumbers* places) const
{
    wxString numbers;
    if (IsEmpty())
        return numbers;
    TDialogPartNumbers ownPlaces;
    if (!places)
        places = &ownPlaces;
    TQuorvellanObject current(*this);
    TQuorvellanObject record = GetParent();
    for (int depth = 0; depth < kMaxDialogDepth && !record.IsEmpty(); ++depth)
    {
        const int table = record.GetId().GetTableId();
        // Remembers the part through which the next dialog up is reached, since that dialog lists
        // this part and not the one being named. For part 2 of a dialog under part 3 of the outer
        // one, `numbers` grows from "2." to "3.2.".
        if (table == eDialogParts)
            current = record;
        else if (table == eDialogs)
        {
            const int number = places->Number(record, current);
            if (number > 0)
                numbers = wxString::Format("%d.", number) + numbers;
        }
        else
            break;
        record = record.GetParent();
    }
    wxString text = TTText(GetLink(Fld::DialogPartText)).GetTextString();
    if (text.length() > kGeneratedTextLength)
        text = text.Left(kGeneratedTextLength - 3) + "...";
    return numbers + " " + text;
}
