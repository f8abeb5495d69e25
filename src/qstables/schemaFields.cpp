/*
 * Turns the rows of the constant field table into field definitions and puts them into a record
 * type's group. AddDeclaredFields finds the rows by the group's own number and passes them one by
 * one through MakeTypeData, which picks the constructor that fits the row.
 */
#include "qstables/schemaFields.h"

TTypeData MakeTypeData(const TFieldDecl& declaration)
{
    // The savegame bounds of a data-only row are not passed on, because neither constructor used
    // in this branch takes them.
    if (declaration.kind == eSaveGameDataOnly)
    {
        // A row that names a target table needs the longer form, or the definition would not know
        // where its links point.
        if (declaration.linkTable != eNoLinkTable)
            return TTypeData(declaration.field, declaration.type, declaration.linkTable,
                             declaration.versionIn, declaration.versionOut);
        return TTypeData(declaration.field, declaration.type, declaration.versionIn,
                         declaration.versionOut);
    }
    // Other kinds can occur in savegames, so the kind itself and both version windows go into the
    // definition.
    return TTypeData(declaration.field, declaration.type, declaration.kind, declaration.versionIn,
                     declaration.versionOut, declaration.saveGameVersionIn,
                     declaration.saveGameVersionOut);
}

void AddDeclaredFields(TTypeGroup& group)
{
    // A group number without declarations gives an empty list, and the group then stays as it was.
    for (const TFieldDecl& declaration : GetFieldDeclarations(group.GetDescription()))
        group.AddType(MakeTypeData(declaration));
}
