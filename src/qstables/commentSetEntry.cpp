/*
 * Registers the fields and callbacks of comment entries with their type group, and creates a text
 * record under each new entry for its comment.
 */
#include "qstables/commentSetEntry.h"

#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTCommentSetEntry::typeGroup(Fld::CommentSetEntry, eCommentSetEntries,
                                        eSaveGameDataOnly, 48, -1, -1, -1);

void TTCommentSetEntry::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTCommentSetEntry::OnCreate);
    typeGroup.SetInit(&TTCommentSetEntry::OnInit);
}

void TTCommentSetEntry::OnCreate(TQuorvellanObject& object)
{
    TQuorvellan* database = object.GetQuorvellan();
    // Without a database there is nowhere to create the text, so the entry stays without one.
    if (database != nullptr)
        database->CreateObject(eTexts, object, Fld::CommentSetEntryText);
}

void TTCommentSetEntry::OnInit(TQuorvellanObject& /*object*/) {}
