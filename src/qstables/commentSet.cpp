/*
 * Describes comment set records. InitType refills the type group and registers both callbacks,
 * which are empty, so records keep the values they were created or loaded with.
 */
#include "qstables/commentSet.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTCommentSet::typeGroup(Fld::CommentSet, eCommentSets,
                                   eSaveGameDataOnly, 23, -1, -1, -1);

void TTCommentSet::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCommentSet::OnCreate);
    typeGroup.SetInit(&TTCommentSet::OnInit);
}

void TTCommentSet::OnCreate(TQuorvellanObject& /*object*/) {}

void TTCommentSet::OnInit(TQuorvellanObject& /*object*/) {}
