#include "qstables/language.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTLanguage::typeGroup(Fld::Language, eLanguages, eSaveGameDataOnly, 23, -1, -1, -1);

void TTLanguage::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetForbidRemove(&TTLanguage::ForbidRemove);
    typeGroup.SetCreate(&TTLanguage::OnCreate);
    typeGroup.SetInit(&TTLanguage::OnInit);
}

void TTLanguage::OnCreate(TQuorvellanObject& /*object*/) {}

void TTLanguage::OnInit(TQuorvellanObject& /*object*/) {}

bool TTLanguage::ForbidRemove(const TQuorvellanObject& language, wxString& reason)
{
    // A game keeps at least one language. Only the game record lists
    // languages; any other parent counts as listing none.
    const TQuorvellanObject parent = language.GetParent();
    if (!parent.IsEmpty() && parent.GetId().GetTableId() == eGame &&
        parent.GetLinksListSize(Fld::GameLanguages) > 1)
        return false;
    reason = "MFORBLAN";
    return true;
}
