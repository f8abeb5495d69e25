// Field values by value type.
//
// A field value lives in an object's data block as untyped memory whose
// meaning is given by its eTypeData. TData gathers everything that depends on
// the value type: storage size and alignment, constructing, destroying and
// resetting a value in place, copying, comparing, the text form, a memory
// estimate, and the hand-over to the project-file writers and from XML
// attribute text.
//
// Stored representation per type: Bool bool; Int int32; String and Path
// TCharHolder (UTF-8); Float float; VRect/VPoint/VInt/VFloat/VSprite
// std::vector of wxRect/wxPoint/int/float/TSprite; VString and VPath
// std::vector<TCharHolder>; Point wxPoint; Rect wxRect; Sprite TSprite; Link
// TLink; Links std::vector<TLink>. VBool has no storage and no operations.
//
// The typed accessors (GetRefInt ...) turn an untyped pointer into a typed
// one and are the one place where a missing value (null: the field has no
// storage) is caught: they log a message and hand out a process-wide scratch
// value, reset first, so a failed read gives 0, empty text or an empty list.
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "datastruct/link.h"
#include "datastruct/typegrp.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <vector>

class TDataGroup;
class TProjectFileWriter;
class TQuorvellan;

class TData
{
public:
    TData() = delete;

    // Storage size of one value; 0 for NoType, VBool and anything outside
    // the value types.
    static size_t GetDataSize(eTypeData type);
    // Alignment the storage of one value needs (1 for types without storage).
    static size_t GetDataAlignment(eTypeData type);
    static bool IsValidType(eTypeData type);

    // Constructs the created value in place on raw storage.
    static void CreateDataInstance(eTypeData type, void* value);
    // Destroys the value in place; Link and Links values first leave the
    // database's link index (unless the owner's database is being cleared).
    static void DeleteDataInstance(eTypeData type, void* value, TDataGroup* owner);
    // Puts the cleared value in place (Links entries leave no index).
    static void ClearDataInstance(eTypeData type, void* value);
    // Copies a plain value of the type into the stored one; nothing for
    // Link, Links and VBool (links change only through the link operations).
    static void Assign(eTypeData type, void* destination, const void* source);
    // 0 when equal, -1 when different (also for a type outside the value
    // types).
    static int Compare(eTypeData type, const void* a, const void* b);
    static int CompareDataWithValue(eTypeData type, const void* stored, const void* value);
    // The text form of the value; link targets are named through `database`
    // (null: not found).
    static wxString ToString(eTypeData type, const void* value, const TQuorvellan* database);
    // Heap memory the value holds beyond its storage, in bytes (estimate).
    static long GetSizeMemory(eTypeData type, const void* value, bool shallow,
                              const TQuorvellan* database);
    static long SizePath(const TCharHolder& path);

    // Sets a scalar value from the bytes of an XML attribute [begin, end).
    static void SerializeParam(const char* begin, const char* end, eTypeData type, void* value);
    // Writes a scalar value as an attribute named `field`.
    static void SerializeParam(TProjectFileWriter& writer, eTypeData type, int field,
                               const void* value);
    // Writes a non-scalar value as an element named `field`. Always true.
    static bool SerializeContent(TProjectFileWriter& writer, eTypeData type, int field,
                                 const void* value);
    // The integer rule of the XML documents: an optional leading "-", then
    // every character c makes value = value * 10 + (c - '0'), wrapping in 32
    // bits; no check of the characters.
    static int ParseDocumentInt(const char* begin, const char* end);

    // Typed accessors: the same pointer typed, or the reset scratch value
    // (with a message) when it is null.
    static bool* GetRefBool(const void* value);
    static int* GetRefInt(const void* value);
    static float* GetRefFloat(const void* value);
    static TCharHolder* GetRefString(const void* value);
    static TCharHolder* GetRefPath(const void* value);
    static wxPoint* GetRefPoint(const void* value);
    static wxRect* GetRefRect(const void* value);
    static TSprite* GetRefSprite(const void* value);
    static TLink* GetRefLink(const void* value);
    static std::vector<TLink>* GetRefLinks(const void* value);
    static std::vector<wxRect>* GetRefVRect(const void* value);
    static std::vector<wxPoint>* GetRefVPoint(const void* value);
    static std::vector<TCharHolder>* GetRefVString(const void* value);
    static std::vector<TCharHolder>* GetRefVPath(const void* value);
    static std::vector<int>* GetRefVInt(const void* value);
    static std::vector<float>* GetRefVFloat(const void* value);
    static std::vector<TSprite>* GetRefVSprite(const void* value);
};

// One memory estimate of an object together with the objects below it
// (its parent-linked children, theirs, and so on). While the outermost scope
// is open, every object is counted once however often file data links it (a
// child listed twice, parent links that form a cycle), and the walk follows
// at most kMaxDepth parent links in a row. Scopes nest: an inner scope joins
// the walk of the outermost one. Main thread only, like the whole database.
class TMemoryEstimateScope
{
public:
    static constexpr int kMaxDepth = 1000;

    // `root`: the object whose estimate starts here, counted as visited
    // (NoId for none).
    explicit TMemoryEstimateScope(const TId& root);
    ~TMemoryEstimateScope();
    TMemoryEstimateScope(const TMemoryEstimateScope&) = delete;
    TMemoryEstimateScope& operator=(const TMemoryEstimateScope&) = delete;

private:
    bool m_outermost;
};
