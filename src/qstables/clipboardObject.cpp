/*
 * Describes the root record of a clipboard database; InitType adds the declared fields and
 * registers no callbacks.
 */
#include "qstables/clipboardObject.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTClipboardObject::typeGroup(Fld::Clipboard, eGame, -1, -1);

void TTClipboardObject::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
}
