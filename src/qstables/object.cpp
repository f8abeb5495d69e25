/*
 * Sets up the Objects table and gives its records a display name and a sort order. OnCreate adds
 * child records and scroll defaults, while OnInit resets visibility on loading. SetNewObjectOrder
 * stores the key that cmpY later compares.
 */
#include "qstables/object.h"

#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"
#include "qstables/text.h"

TTypeGroup TTObject::typeGroup(Fld::Object, eObjects, eSaveGameBoth, 1, -1, 100, -1);

void TTObject::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTObject::OnCreate);
    typeGroup.SetInit(&TTObject::OnInit);
}

void TTObject::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    database->CreateObject(eTexts, object, Fld::ObjectName);
    database->CreateObject(eSprites, object, Fld::ObjectSprite);
    object.SetValue(Fld::ObjectScrollFactorX, 100, eSendEventOnChange);
    object.SetValue(Fld::ObjectScrollFactorY, 100, eSendEventOnChange);
}

void TTObject::OnInit(TQuorvellanObject& object)
{
    // Overwrites whatever visibility the file held, current and destination alike.
    object.SetValue(Fld::ObjectVisibility, 100, eSendEventOnChange);
    object.SetValue(Fld::ObjectDestVisibility, 100, eSendEventOnChange);
}

wxString TTObject::GetLanguageName() const
{
    if (IsEmpty())
        return wxString();
    const wxString text = TTText(GetLink(Fld::ObjectName)).GetTextString();
    return text.empty() ? wxString(GetName()) : text;
}

void TTObject::SetNewObjectOrder()
{
    // Since cmpY reads this stored order and not ObjectCenter, a later change of the center line
    // counts only once the order is set again.
    SetOrder(GetInt(Fld::ObjectCenter));
}

bool TTObject::cmpY(const TQuorvellanObject* first, const TQuorvellanObject* second)
{
    // Strict comparison: equal orders give false both ways, as standard sorting requires.
    return first->GetOrder() < second->GetOrder();
}
