#include "qstables/text.h"

#include "datastruct/id.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTText::typeGroup(Fld::Text, eTexts, eSaveGameDataOnly, -1, -1, -1, -1);

void TTText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTText::OnCreate);
    typeGroup.SetInit(&TTText::OnInit);
}

void TTText::OnCreate(TQuorvellanObject& /*object*/) {}

void TTText::OnInit(TQuorvellanObject& /*object*/) {}

int TTText::languageId = -1;

void TTText::SetLanguage(const TQuorvellanObject& language)
{
    if (!language.IsEmpty() && language.GetId().GetTableId() == eLanguages)
        languageId = language.GetId().GetObjectId();
}

TQuorvellanObject TTText::GetTextLanguage() const
{
    return GetTextLanguage(languageId);
}

TQuorvellanObject TTText::GetTextLanguage(int language) const
{
    TQList versions;
    if (IsEmpty() || !GetLinks(Fld::TextAll, eTypeOrderUnsorted, versions))
        return TQuorvellanObject();
    for (TQuorvellanObject* version : versions)
    {
        const TQuorvellanObject linked = version->GetLink(Fld::TextLanguageLanguage);
        const int number = linked.IsEmpty() ? -1 : linked.GetId().GetObjectId();
        if (number == language)
            return *version;
    }
    return TQuorvellanObject();
}

wxString TTText::GetTextString() const
{
    const TQuorvellanObject version = GetTextLanguage();
    return version.IsEmpty() ? wxString() : version.GetStr(Fld::TextLanguageText);
}

TTypeGroup TSText::typeGroup(Fld::ActiveText, eActiveTexts, eSaveGameOnly, -1, -1, -1, -1);

void TSText::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSText::OnCreate);
    typeGroup.SetInit(&TSText::OnInit);
}

void TSText::OnCreate(TQuorvellanObject& /*object*/) {}

void TSText::OnInit(TQuorvellanObject& /*object*/) {}
