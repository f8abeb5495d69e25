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
    object.SetValue(Fld::DialogPartAvailable, true, eSendEventNever);
}

namespace
{
// A dialog part's line is cut to this length in its generated name.
constexpr size_t kGeneratedTextLength = 80;
// Parent chains in file data may loop; a real dialog tree is far shallower.
constexpr int kMaxDialogDepth = 1000;
} // namespace

wxString TTDialogPart::GenerateName() const
{
    wxString numbers;
    if (IsEmpty())
        return numbers;
    TQuorvellanObject current(*this);
    TQuorvellanObject record = GetParent();
    for (int depth = 0; depth < kMaxDialogDepth && !record.IsEmpty(); ++depth)
    {
        const int table = record.GetId().GetTableId();
        if (table == eDialogParts)
            current = record;
        else if (table == eDialogs)
        {
            TQList parts;
            record.GetList(Fld::DialogDialogParts, parts);
            int number = 1;
            for (TQuorvellanObject* part : parts)
            {
                if (*part == current)
                {
                    numbers = wxString::Format("%d.", number) + numbers;
                    break;
                }
                ++number;
            }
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
