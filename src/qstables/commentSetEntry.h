#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

// A CommentSetEntries record: one comment text and the command it
// answers.
class TTCommentSetEntry : public TQuorvellanObject
{
public:
    // An empty handle.
    TTCommentSetEntry() = default;
    // A handle on the same record as `object`.
    explicit TTCommentSetEntry(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTCommentSetEntry(const TTCommentSetEntry& other) = default;
    TTCommentSetEntry& operator=(const TTCommentSetEntry& other) = default;
    ~TTCommentSetEntry() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: the comment text as a child.
    static void OnCreate(TQuorvellanObject& object);
    // Runs on every record read from a data file (not from a savegame).
    static void OnInit(TQuorvellanObject& object);

    static TTypeGroup typeGroup;
};
