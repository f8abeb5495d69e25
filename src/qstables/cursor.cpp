#include "qstables/cursor.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTCursor::typeGroup(Fld::Cursor, eCursors, eSaveGameDataOnly, 15, -1, -1, -1);

void TTCursor::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCursor::OnCreate);
    typeGroup.SetInit(&TTCursor::OnInit);
}

void TTCursor::OnCreate(TQuorvellanObject& /*object*/) {}

void TTCursor::OnInit(TQuorvellanObject& /*object*/) {}
