/*
 * Registers the cursor fields and callbacks with their type group, and creates two animation
 * records under each new cursor, one for each of its two states.
 */
#include "qstables/cursor.h"

#include "datastruct/quorvellan.h"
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

void TTCursor::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    // Without a database there is nowhere to create the animations, so neither is made.
    if (database == nullptr)
        return;
    database->CreateObject(eAnimations, object, Fld::CursorActiveAnimation);
    database->CreateObject(eAnimations, object, Fld::CursorInactiveAnimation);
}

void TTCursor::OnInit(TQuorvellanObject& /*object*/) {}
