/*
 * Implements the operations on one stored value, given as an untyped address plus an eTypeData
 * tag: a switch on the tag picks the concrete type and the GetRef accessors turn the address into
 * a typed pointer. A value's storage is sized and aligned by GetDataSize and GetDataAlignment,
 * must pass through CreateDataInstance before it is read, assigned or cleared, and ends with
 * DeleteDataInstance. Nothing checks that tag and address belong together, so the caller must keep
 * them paired. Link values also reach into the database, for its link index, target names and
 * target sizes. The memory estimate recurses through parent links and keeps its progress in one
 * global walk shared by nested calls.
 */
#include "datastruct/data.h"

#include "baselib/log.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/projectwriter.h"
#include "datastruct/quorvellan.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <set>
#include <utility>

namespace
{
using TRects = std::vector<wxRect>;
using TPoints = std::vector<wxPoint>;
using TTexts = std::vector<TCharHolder>;
using TInts = std::vector<int>;
using TFloats = std::vector<float>;
using TSprites = std::vector<TSprite>;
using TLinks = std::vector<TLink>;

// Strips const so that one set of accessors serves both readers and writers. Whoever passes in a
// const value must therefore not write through the result. A null address comes back as null.
template <class T>
T* Typed(const void* value)
{
    return static_cast<T*>(const_cast<void*>(value));
}

// Placement new into memory the caller owns, which must have at least the size and alignment
// reported for the type. Null is skipped, so a failed allocation passed straight in does no harm
// here.
template <class T>
void Construct(void* value)
{
    if (value)
        new (value) T();
}

// Runs the destructor only; the memory stays with the caller. There is no null test here because
// DeleteDataInstance makes it once for all types.
template <class T>
void Destroy(void* value)
{
    static_cast<T*>(value)->~T();
}

// --- services of the database (link index and target lookups) ---------------

// Takes one plain link of `owner` out of the database's link index, unless
// the database is being cleared or destroyed.
void LeaveIndex(TDataGroup* owner, const TLink& link)
{
    if (!owner)
        return;
    TQuorvellan* database = owner->GetDatabase();
    if (!database || database->IsClearing())
        return;
    // The index entry is found by owner id, target id and target field, so this has to run while
    // the link still holds its target, before it is cleared or destroyed.
    database->RemoveLink(owner->GetId(), link.GetId(), link.GetField());
}

// The name of the object `id`, when the database finds it.
bool TargetName(const TQuorvellan* database, const TId& id, wxString& name)
{
    TQuorvellanObject* found = nullptr;
    if (!database || !database->GetObjectById(id, &found, false))
        return false;
    // The text is taken before LuaDecRef gives back the reference obtained by the lookup, since
    // the object may not outlive that call. When the lookup fails, `name` keeps what the caller
    // had in it.
    name = found->GetName().c_str();
    found->LuaDecRef();
    return true;
}

// The memory estimate of the object `id`; -1 when the database does not
// find it.
long TargetMemory(const TQuorvellan* database, const TId& id)
{
    TQuorvellanObject* found = nullptr;
    if (!database || !database->GetObjectById(id, &found, false))
        return -1;
    // This can lead back into TData::GetSizeMemory for the object's own fields, which is how the
    // estimate recurses. The reference from the lookup is held until the size is known.
    const long size = found->GetSizeMemory(true, false);
    found->LuaDecRef();
    return size;
}

// --- helpers -------------------------------------------------------------------

long TextLength(const TCharHolder& text)
{
    // Counts bytes up to the first zero byte, not characters: a UTF-8 letter that takes two bytes
    // adds 2. A text that is not set counts as 0.
    return text.IsOk() ? static_cast<long>(std::strlen(text.mb_str())) : 0;
}

wxString RectText(const wxRect& r)
{
    // Both corners are inclusive, hence the -1. x 10, y 20, width 30, height 40 gives
    // "10,20-39,59", while an empty rectangle at the origin gives "0,0--1,-1".
    return wxString::Format("%d,%d-%d,%d", r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
}

// Same length and every link of `a` matched by its own link of `b`: the two
// lists hold the same links, in any order, with the same repetitions.
bool SameLinks(const TLinks& a, const TLinks& b)
{
    if (a.size() != b.size())
        return false;
    // Marks the links of `b` already paired off, so that repetitions count. With a = {X, X, Y} and
    // b = {X, Y, Y} the second X finds no unused partner and the lists differ, although each link
    // of `a` occurs somewhere in `b`. The search is quadratic in the list length.
    std::vector<bool> used(b.size(), false);
    for (const TLink& link : a)
    {
        bool matched = false;
        for (size_t i = 0; i < b.size(); ++i)
        {
            if (!used[i] && b[i] == link)
            {
                used[i] = true;
                matched = true;
                break;
            }
        }
        if (!matched)
            return false;
    }
    return true;
}

// The separator goes in front of each item but the first, so an empty list gives an empty string
// and there is no trailing comma. `format` turns one item into text.
template <class T, class F>
wxString Join(const std::vector<T>& list, F format)
{
    wxString text;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (i > 0)
            text += ", ";
        text += format(list[i]);
    }
    return text;
}

// The memory estimate under way (see TMemoryEstimateScope): the objects it
// has counted, as (table, object), and how many parent links deep it is.
struct TMemoryWalk
{
    bool open = false;
    int depth = 0;
    std::set<std::pair<int, int>> visited;
};
// One walk for the whole program, without a lock: estimates must run on one thread, and a nested
// estimate joins the walk already open instead of starting its own.
TMemoryWalk g_memoryWalk;

// True the first time the running walk meets the object.
bool FirstVisit(const TId& id)
{
    // The insertion is both test and mark: emplace reports false when the pair is already in the
    // set, so a second call for the same object gives false.
    return g_memoryWalk.visited.emplace(id.GetTableId(), id.GetObjectId()).second;
}

// The estimate of a parent link's child, counted once per walk: file data
// may link a child twice or form cycles of parent links, which would
// otherwise be walked again and again (exponentially often when they branch).
long LinkTargetMemory(const TLink& link, bool withOverhead, const TQuorvellan* database)
{
    if (!link.IsParentLink() || !link.GetId().IsSet())
        return 0;
    // Opens a walk when the caller has none, so a lone link value can be estimated too. Inside a
    // running walk it leaves the visited set and the depth alone.
    const TMemoryEstimateScope walk(NoId);
    // The depth is tested before FirstVisit on purpose: an object refused for being too deep is
    // not marked, so a shorter path met later in the walk can still count it.
    if (g_memoryWalk.depth >= TMemoryEstimateScope::kMaxDepth || !FirstVisit(link.GetId()))
        return 0;
    // Raised only around the descent, so depth measures the current chain of parent links and not
    // the number of objects seen. Each increment needs its decrement, or later siblings would
    // reach the limit too early.
    ++g_memoryWalk.depth;
    const long size = TargetMemory(database, link.GetId());
    --g_memoryWalk.depth;
    // A target the database does not find is reported as -1. It counts as nothing here, so that it
    // cannot lower the sum.
    if (size < 0)
        return 0;
    return size + (withOverhead ? 30 : 0);
}

// Equality of two values of one type; -1 for a type without values.
int CompareValues(eTypeData type, const void* a, const void* b)
{
    // The result is only 0 for equal or -1 for different; it gives no order and cannot serve for
    // sorting. A null operand is replaced by the accessor's reset scratch value, so a null Int
    // equals a stored 0 but differs from a freshly created Int, which holds -1. Two nulls of a
    // type listed here compare equal.
    bool same = false;
    switch (type)
    {
    case eTypeData::Bool:
        same = *TData::GetRefBool(a) == *TData::GetRefBool(b);
        break;
    case eTypeData::Int:
        same = *TData::GetRefInt(a) == *TData::GetRefInt(b);
        break;
    case eTypeData::String:
        same = TData::GetRefString(a)->SameAs(*TData::GetRefString(b));
        break;
    case eTypeData::Path:
        same = TData::GetRefPath(a)->SameAs(*TData::GetRefPath(b));
        break;
    case eTypeData::Float:
        // A NaN is never equal.
        same = *TData::GetRefFloat(a) == *TData::GetRefFloat(b);
        break;
    case eTypeData::VRect:
        same = SameList(*TData::GetRefVRect(a), *TData::GetRefVRect(b));
        break;
    case eTypeData::VSprite:
        same = SameList(*TData::GetRefVSprite(a), *TData::GetRefVSprite(b));
        break;
    case eTypeData::VPoint:
        same = SameList(*TData::GetRefVPoint(a), *TData::GetRefVPoint(b));
        break;
    case eTypeData::VString:
        same = SameList(*TData::GetRefVString(a), *TData::GetRefVString(b));
        break;
    case eTypeData::VInt:
        same = SameList(*TData::GetRefVInt(a), *TData::GetRefVInt(b));
        break;
    case eTypeData::VPath:
        same = SameList(*TData::GetRefVPath(a), *TData::GetRefVPath(b));
        break;
    case eTypeData::VFloat:
        same = SameList(*TData::GetRefVFloat(a), *TData::GetRefVFloat(b));
        break;
    case eTypeData::Point:
        same = *TData::GetRefPoint(a) == *TData::GetRefPoint(b);
        break;
    case eTypeData::Rect:
    {
        const wxRect& ra = *TData::GetRefRect(a);
        const wxRect& rb = *TData::GetRefRect(b);
        same = ra.x == rb.x && ra.y == rb.y && ra.width == rb.width && ra.height == rb.height;
        break;
    }
    case eTypeData::Sprite:
        same = *TData::GetRefSprite(a) == *TData::GetRefSprite(b);
        break;
    case eTypeData::Link:
        same = *TData::GetRefLink(a) == *TData::GetRefLink(b);
        break;
    case eTypeData::Links:
        // Unlike a plain element-by-element test, the order of the links does not matter here.
        same = SameLinks(*TData::GetRefLinks(a), *TData::GetRefLinks(b));
        break;
    default:
        return -1;
    }
    return same ? 0 : -1;
}
} // namespace

// --- sizes ---------------------------------------------------------------------

size_t TData::GetDataSize(eTypeData type)
{
    // Must name the same C++ type that CreateDataInstance constructs and DeleteDataInstance
    // destroys for each tag; a new value type has to be added to all of these switches together.
    // Zero means that the type has no storage, and IsValidType relies on exactly that, so a usable
    // type may never report 0.
    switch (type)
    {
    case eTypeData::Bool: return sizeof(bool);
    case eTypeData::Int: return sizeof(int32_t);
    case eTypeData::String:
    case eTypeData::Path: return sizeof(TCharHolder);
    case eTypeData::Float: return sizeof(float);
    case eTypeData::VRect: return sizeof(TRects);
    case eTypeData::VSprite: return sizeof(TSprites);
    case eTypeData::VPoint: return sizeof(TPoints);
    case eTypeData::VString:
    case eTypeData::VPath: return sizeof(TTexts);
    case eTypeData::VInt: return sizeof(TInts);
    case eTypeData::VFloat: return sizeof(TFloats);
    case eTypeData::Point: return sizeof(wxPoint);
    case eTypeData::Rect: return sizeof(wxRect);
    case eTypeData::Sprite: return sizeof(TSprite);
    case eTypeData::Link: return sizeof(TLink);
    case eTypeData::Links: return sizeof(TLinks);
    default: return 0;
    }
}

// Unknown types report 1, not 0, because 1 is a valid alignment that leaves any offset as it is,
// whereas rounding up to a multiple of 0 would divide by zero.
size_t TData::GetDataAlignment(eTypeData type)
{
    switch (type)
    {
    case eTypeData::Bool: return alignof(bool);
    case eTypeData::Int: return alignof(int32_t);
    case eTypeData::String:
    case eTypeData::Path: return alignof(TCharHolder);
    case eTypeData::Float: return alignof(float);
    case eTypeData::VRect: return alignof(TRects);
    case eTypeData::VSprite: return alignof(TSprites);
    case eTypeData::VPoint: return alignof(TPoints);
    case eTypeData::VString:
    case eTypeData::VPath: return alignof(TTexts);
    case eTypeData::VInt: return alignof(TInts);
    case eTypeData::VFloat: return alignof(TFloats);
    case eTypeData::Point: return alignof(wxPoint);
    case eTypeData::Rect: return alignof(wxRect);
    case eTypeData::Sprite: return alignof(TSprite);
    case eTypeData::Link: return alignof(TLink);
    case eTypeData::Links: return alignof(TLinks);
    default: return 1;
    }
}

bool TData::IsValidType(eTypeData type)
{
    return GetDataSize(type) != 0;
}

// --- lifecycle -------------------------------------------------------------------

void TData::CreateDataInstance(eTypeData type, void* value)
{
    // The storage is taken as raw memory: class types are built in place without destroying what
    // was there, so calling this on a live value would lose whatever it owns. Int and Float start
    // at -1, not 0. A null address is harmless, since Construct skips it and the scalar cases
    // write into the accessor's scratch value.
    switch (type)
    {
    case eTypeData::Bool: *GetRefBool(value) = false; break;
    case eTypeData::Int: *GetRefInt(value) = -1; break;
    case eTypeData::Float: *GetRefFloat(value) = -1.0f; break;
    case eTypeData::String:
    case eTypeData::Path: Construct<TCharHolder>(value); break;
    case eTypeData::VRect: Construct<TRects>(value); break;
    case eTypeData::VSprite: Construct<TSprites>(value); break;
    case eTypeData::VPoint: Construct<TPoints>(value); break;
    case eTypeData::VString:
    case eTypeData::VPath: Construct<TTexts>(value); break;
    case eTypeData::VInt: Construct<TInts>(value); break;
    case eTypeData::VFloat: Construct<TFloats>(value); break;
    case eTypeData::Point:
        if (value)
            new (value) wxPoint(0, 0);
        break;
    case eTypeData::Rect:
        if (value)
            new (value) wxRect(0, 0, 0, 0);
        break;
    case eTypeData::Sprite: Construct<TSprite>(value); break;
    case eTypeData::Link: Construct<TLink>(value); break;
    case eTypeData::Links: Construct<TLinks>(value); break;
    default: break;
    }
}

// Ends the value's life but does not free its memory. Afterwards the storage may only be used
// again through CreateDataInstance. `owner` matters only for links, and a null owner means that
// the link index is not touched.
void TData::DeleteDataInstance(eTypeData type, void* value, TDataGroup* owner)
{
    if (!value)
        return;
    switch (type)
    {
    case eTypeData::String:
    case eTypeData::Path: Destroy<TCharHolder>(value); break;
    case eTypeData::VRect: Destroy<TRects>(value); break;
    case eTypeData::VSprite: Destroy<TSprites>(value); break;
    case eTypeData::VPoint: Destroy<TPoints>(value); break;
    case eTypeData::VString:
    case eTypeData::VPath: Destroy<TTexts>(value); break;
    case eTypeData::VInt: Destroy<TInts>(value); break;
    case eTypeData::VFloat: Destroy<TFloats>(value); break;
    case eTypeData::Sprite: Destroy<TSprite>(value); break;
    case eTypeData::Link:
    {
        TLink* link = static_cast<TLink*>(value);
        // Only plain links are taken out of the index; parent links are skipped. This comes before
        // Destroy because the link's id and field are the key of the entry.
        if (link->GetId().IsSet() && !link->IsParentLink())
            LeaveIndex(owner, *link);
        Destroy<TLink>(value);
        break;
    }
    case eTypeData::Links:
    {
        TLinks* links = static_cast<TLinks*>(value);
        // The entries are removed one by one while the list is still intact; destroying it first
        // would lose the targets needed to find them.
        for (const TLink& link : *links)
        {
            if (!link.IsParentLink())
                LeaveIndex(owner, link);
        }
        Destroy<TLinks>(value);
        break;
    }
    default: break; // scalars, point, rectangle: nothing to destroy
    }
}

// Resets a value that stays constructed and usable, so the storage must already have been through
// CreateDataInstance. There is no owner here, so clearing a Link or Links value does not take its
// entries out of the database's link index; only DeleteDataInstance does that in this class.
void TData::ClearDataInstance(eTypeData type, void* value)
{
    switch (type)
    {
    case eTypeData::Bool: *GetRefBool(value) = false; break;
    case eTypeData::Int: *GetRefInt(value) = -1; break;
    case eTypeData::Float: *GetRefFloat(value) = -1.0f; break;
    case eTypeData::String: GetRefString(value)->Clear(); break;
    case eTypeData::Path: GetRefPath(value)->Clear(); break;
    case eTypeData::VRect: GetRefVRect(value)->clear(); break;
    case eTypeData::VSprite: GetRefVSprite(value)->clear(); break;
    case eTypeData::VPoint: GetRefVPoint(value)->clear(); break;
    case eTypeData::VString: GetRefVString(value)->clear(); break;
    case eTypeData::VPath: GetRefVPath(value)->clear(); break;
    case eTypeData::VInt: GetRefVInt(value)->clear(); break;
    case eTypeData::VFloat: GetRefVFloat(value)->clear(); break;
    // The cleared state is not the created one for these two types: a new point is (0,0) and a new
    // rectangle all zeros, while clearing sets every member to -1.
    case eTypeData::Point: *GetRefPoint(value) = wxPoint(-1, -1); break;
    case eTypeData::Rect: *GetRefRect(value) = wxRect(-1, -1, -1, -1); break;
    case eTypeData::Sprite: GetRefSprite(value)->Clear(); break;
    case eTypeData::Link: GetRefLink(value)->Clear(); break;
    case eTypeData::Links: GetRefLinks(value)->clear(); break;
    default: break;
    }
}

void TData::Assign(eTypeData type, void* destination, const void* source)
{
    // A null source leaves the destination as it was instead of resetting it. Both sides must be
    // constructed values of the same type. Link and Links values are not copied at all, so a
    // caller must not take a return from here as proof that a link has been assigned.
    if (!source)
        return;
    switch (type)
    {
    case eTypeData::Bool: *GetRefBool(destination) = *Typed<bool>(source); break;
    case eTypeData::Int: *GetRefInt(destination) = *Typed<int>(source); break;
    case eTypeData::Float: *GetRefFloat(destination) = *Typed<float>(source); break;
    case eTypeData::String: *GetRefString(destination) = *Typed<TCharHolder>(source); break;
    case eTypeData::Path: *GetRefPath(destination) = *Typed<TCharHolder>(source); break;
    case eTypeData::VRect: *GetRefVRect(destination) = *Typed<TRects>(source); break;
    case eTypeData::VSprite: *GetRefVSprite(destination) = *Typed<TSprites>(source); break;
    case eTypeData::VPoint: *GetRefVPoint(destination) = *Typed<TPoints>(source); break;
    case eTypeData::VString: *GetRefVString(destination) = *Typed<TTexts>(source); break;
    case eTypeData::VPath: *GetRefVPath(destination) = *Typed<TTexts>(source); break;
    case eTypeData::VInt: *GetRefVInt(destination) = *Typed<TInts>(source); break;
    case eTypeData::VFloat: *GetRefVFloat(destination) = *Typed<TFloats>(source); break;
    case eTypeData::Point: *GetRefPoint(destination) = *Typed<wxPoint>(source); break;
    case eTypeData::Rect: *GetRefRect(destination) = *Typed<wxRect>(source); break;
    case eTypeData::Sprite: GetRefSprite(destination)->Set(*Typed<TSprite>(source)); break;
    default: break; // Link, Links, VBool
    }
}

int TData::Compare(eTypeData type, const void* a, const void* b)
{
    return CompareValues(type, a, b);
}

int TData::CompareDataWithValue(eTypeData type, const void* stored, const void* value)
{
    // A plain value has the stored representation of its type.
    return CompareValues(type, stored, value);
}

// --- text form and memory estimate ---------------------------------------------------

wxString TData::ToString(eTypeData type, const void* value, const TQuorvellan* database)
{
    switch (type)
    {
    case eTypeData::Bool: return *GetRefBool(value) ? "true" : "false";
    case eTypeData::Int: return wxString::Format("%d", *GetRefInt(value));
    case eTypeData::String: return GetRefString(value)->c_str();
    case eTypeData::Path: return GetRefPath(value)->GetFullPath();
    case eTypeData::Float: return wxString::Format("%f", static_cast<double>(*GetRefFloat(value)));
    case eTypeData::VRect:
        return Join(*GetRefVRect(value), [](const wxRect& r) {
            return wxString::Format("(%d,%d)-(%d,%d)", r.x, r.y, r.x + r.width - 1,
                                    r.y + r.height - 1);
        });
    case eTypeData::VSprite:
        return Join(*GetRefVSprite(value), [](const TSprite& s) { return s.ToLuaString(); });
    case eTypeData::VPoint:
        return Join(*GetRefVPoint(value),
                    [](const wxPoint& p) { return wxString::Format("(%d,%d)", p.x, p.y); });
    case eTypeData::VString:
        return Join(*GetRefVString(value), [](const TCharHolder& t) { return t.c_str(); });
    case eTypeData::VPath:
        // Paths are UTF-8 like every text of the data model.
        return Join(*GetRefVPath(value), [](const TCharHolder& t) { return t.GetFullPath(); });
    case eTypeData::VInt:
        return Join(*GetRefVInt(value), [](int i) { return wxString::Format("%d", i); });
    // Lists round to two decimals while a single Float keeps the six of "%f": 1.5 reads "1.50" in
    // a list and "1.500000" alone.
    case eTypeData::VFloat:
        return Join(*GetRefVFloat(value), [](float f) {
            return wxString::Format("%.2f", static_cast<double>(f));
        });
    case eTypeData::Point:
    {
        const wxPoint& p = *GetRefPoint(value);
        return wxString::Format("%d,%d", p.x, p.y);
    }
    case eTypeData::Rect: return RectText(*GetRefRect(value));
    case eTypeData::Sprite: return GetRefSprite(value)->ToLuaString();
    case eTypeData::Link:
    {
        const TLink& link = *GetRefLink(value);
        // Tested before the id, so such a link reads "[any]" even if its id is not set.
        if (link.IsAnyLink())
            return "[any]";
        if (!link.GetId().IsSet())
            return "[empty]";
        wxString name;
        // The result is ignored because `name` stays empty when the target is not found; a
        // dangling link therefore gives an empty text, distinct from "[empty]" for a link without
        // a target.
        TargetName(database, link.GetId(), name);
        return name;
    }
    case eTypeData::Links:
    {
        wxString text;
        const TLinks& links = *GetRefLinks(value);
        for (size_t i = 0; i < links.size(); ++i)
        {
            // The line break is written before it is known whether the link yields a name, so line
            // n always belongs to link n. The links Door, an unset one and one whose target is
            // missing give "Door", "[empty]" and a blank line.
            if (i > 0)
                text += "\n";
            if (!links[i].GetId().IsSet())
            {
                text += "[empty]";
                continue;
            }
            wxString name;
            if (TargetName(database, links[i].GetId(), name))
                text += name;
        }
        return text;
    }
    default: return wxString();
    }
}

long TData::GetSizeMemory(eTypeData type, const void* value, bool shallow,
                          const TQuorvellan* database)
{
    // Approximate byte counts built from fixed costs per item. A VInt with 3 entries gives 24 + 3
    // * 14 = 66. Bool, Int, Float, Point and Rect fall to the default and add 0. `shallow` affects
    // only the link types, where it stops the estimate from following targets.
    switch (type)
    {
    case eTypeData::String: return TextLength(*GetRefString(value));
    case eTypeData::Path: return TextLength(*GetRefPath(value));
    case eTypeData::VRect: return 26L * static_cast<long>(GetRefVRect(value)->size());
    case eTypeData::VSprite:
    {
        // 24 for the list plus 80 and the path length for each sprite: two sprites with paths of
        // 10 and 0 bytes give 24 + 90 + 80 = 194. The const_cast is there only to call
        // GetPathNonConst; the path is just measured.
        long size = 24;
        for (const TSprite& sprite : *GetRefVSprite(value))
            size += TextLength(const_cast<TSprite&>(sprite).GetPathNonConst()) + 80;
        return size;
    }
    case eTypeData::VPoint: return 8L * static_cast<long>(GetRefVPoint(value)->size());
    case eTypeData::VString:
    case eTypeData::VPath:
    {
        const TTexts& list =
            type == eTypeData::VString ? *GetRefVString(value) : *GetRefVPath(value);
        long size = 0;
        for (const TCharHolder& text : list)
            size += TextLength(text) + 16;
        return size;
    }
    case eTypeData::VInt: return 24 + 14L * static_cast<long>(GetRefVInt(value)->size());
    case eTypeData::VFloat: return 24 + 14L * static_cast<long>(GetRefVFloat(value)->size());
    case eTypeData::Sprite:
        return TextLength(GetRefSprite(value)->GetPathNonConst()) + 80;
    case eTypeData::Link:
    {
        const TLink& link = *GetRefLink(value);
        // Shallow counts a parent link as a flat 30 without a lookup. Otherwise the target's size
        // is added to the 30: a child of 500 gives 530 the first time, and 0 when the same walk
        // meets it again.
        if (shallow)
            return link.IsParentLink() ? 30 : 0;
        return LinkTargetMemory(link, true, database);
    }
    case eTypeData::Links:
    {
        if (shallow)
            return 0;
        // The per-link 30 is left out here, as the 24 stands for the whole list. Two parent links
        // to one child of 500 give 24 + 500 + 0 = 524.
        long size = 24;
        for (const TLink& link : *GetRefLinks(value))
            size += LinkTargetMemory(link, false, database);
        return size;
    }
    default: return 0;
    }
}

// `m_outermost` is settled before the body sets `open`, so only the scope that starts a walk sees
// itself as outermost and resets the shared state. Scopes must nest, as local variables do.
TMemoryEstimateScope::TMemoryEstimateScope(const TId& root) : m_outermost(!g_memoryWalk.open)
{
    if (m_outermost)
    {
        g_memoryWalk.open = true;
        g_memoryWalk.depth = 0;
        g_memoryWalk.visited.clear();
    }
    // Done for nested scopes as well. Marking the root up front makes a chain of parent links that
    // leads back to it add 0 instead of counting the object a second time.
    if (root.IsSet())
        FirstVisit(root);
}

TMemoryEstimateScope::~TMemoryEstimateScope()
{
    // An inner scope must leave the visited set alone: LinkTargetMemory opens one for each link,
    // and clearing there would make the walk forget what it has counted and follow cycles again.
    if (!m_outermost)
        return;
    g_memoryWalk.open = false;
    g_memoryWalk.visited.clear();
}

long TData::SizePath(const TCharHolder& path)
{
    return TextLength(path);
}

// --- documents -------------------------------------------------------------------

int TData::ParseDocumentInt(const char* begin, const char* end)
{
    // Missing or empty text gives 0, not the -1 that a newly created Int holds.
    if (!begin || begin >= end)
        return 0;
    bool negative = false;
    if (*begin == '-')
    {
        negative = true;
        ++begin;
    }
    // Unsigned arithmetic makes overflow wrap instead of being undefined: "4294967297" ends as 1.
    // It also lets the smallest int through, since 2147483648 fits in 32 unsigned bits. "-12" runs
    // through 1 and 12, then 0 - 12 wraps to 4294967284, which converts to -12.
    uint32_t value = 0;
    for (const char* c = begin; c < end; ++c)
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(*c) - 48);
    if (negative)
        value = 0u - value;
    return static_cast<int32_t>(value);
}

void TData::SerializeParam(const char* begin, const char* end, eTypeData type, void* value)
{
    // Reads the text from `begin` up to but not including `end`; it need not end in a zero byte.
    // Types that are not stored as attributes leave `value` untouched.
    switch (type)
    {
    case eTypeData::Bool: *GetRefBool(value) = ConvertToBool(begin, end); break;
    case eTypeData::Int: *GetRefInt(value) = ParseDocumentInt(begin, end); break;
    case eTypeData::String: GetRefString(value)->Assign(begin, end); break;
    case eTypeData::Path:
    {
        TCharHolder* path = GetRefPath(value);
        path->Assign(begin, end);
        // Separators are unified in place, so "maps\town.txt" is kept as "maps/town.txt" and paths
        // written either way compare equal later. data() is only used once the text is known to be
        // set.
        if (path->IsOk())
        {
            char* bytes = path->data();
            for (size_t i = 0; i < path->size(); ++i)
            {
                if (bytes[i] == '\\')
                    bytes[i] = '/';
            }
        }
        break;
    }
    case eTypeData::Float: *GetRefFloat(value) = ConvertToFloat(begin, end); break;
    default: break; // element-valued types are read as elements
    }
}

void TData::SerializeParam(TProjectFileWriter& writer, eTypeData type, int field,
                           const void* value)
{
    // The writing counterpart, split with SerializeContent: the five types handled here are
    // exactly the ones SerializeContent skips, so calling both for a field writes it once.
    // Attributes sit in an XML element's start tag, so they have to be written before any content
    // of that element.
    switch (type)
    {
    case eTypeData::Bool: writer.AddAttribute(field, *GetRefBool(value)); break;
    case eTypeData::Int: writer.AddAttribute(field, *GetRefInt(value)); break;
    case eTypeData::String: writer.AddAttributeS(field, *GetRefString(value)); break;
    case eTypeData::Path: writer.AddAttributeS(field, *GetRefPath(value)); break;
    case eTypeData::Float: writer.AddAttribute(field, *GetRefFloat(value)); break;
    default: break;
    }
}

bool TData::SerializeContent(TProjectFileWriter& writer, eTypeData type, int field,
                             const void* value)
{
    // Returns true for every type, including those for which nothing is written, so the result
    // does not tell whether an element was produced.
    switch (type)
    {
    case eTypeData::VRect: writer.Serialize(field, *GetRefVRect(value)); break;
    case eTypeData::VSprite: writer.Serialize(field, *GetRefVSprite(value)); break;
    case eTypeData::VPoint: writer.Serialize(field, *GetRefVPoint(value)); break;
    case eTypeData::VString: writer.Serialize(field, *GetRefVString(value)); break;
    case eTypeData::VPath: writer.Serialize(field, *GetRefVPath(value)); break;
    case eTypeData::VInt: writer.Serialize(field, *GetRefVInt(value)); break;
    case eTypeData::VFloat: writer.Serialize(field, *GetRefVFloat(value)); break;
    case eTypeData::Point: writer.Serialize(field, *GetRefPoint(value)); break;
    case eTypeData::Rect: writer.Serialize(field, *GetRefRect(value)); break;
    case eTypeData::Sprite: writer.Serialize(field, *GetRefSprite(value)); break;
    case eTypeData::Link: GetRefLink(value)->Serialize(writer, field); break;
    case eTypeData::Links: TLink::Serialize(writer, field, *GetRefLinks(value)); break;
    default: break; // scalars are attributes; VBool is never written
    }
    return true;
}

// --- typed accessors -------------------------------------------------------------------

#define QV_TYPED_ACCESSOR(Name, Type, Message, Reset)                                       \
    Type* TData::Name(const void* value)                                                    \
    {                                                                                       \
        if (value)                                                                          \
            return Typed<Type>(value);                                                      \
        QLOG_MESSAGE(Message);                                                              \
        static Type scratch;                                                                \
        Reset;                                                                              \
        return &scratch;                                                                    \
    }

// Each accessor returns a usable pointer even for null, so the switches above dereference without
// a test. For null it logs a message and hands out a static scratch value of its own, reset on
// each such call. What is written there is lost, and two null calls of one accessor share the same
// address, so the pointer must not be kept. The type of a non-null address is not checked.
QV_TYPED_ACCESSOR(GetRefBool, bool, "value for bool is NULL", scratch = false)
QV_TYPED_ACCESSOR(GetRefInt, int, "value for int is NULL", scratch = 0)
QV_TYPED_ACCESSOR(GetRefFloat, float, "value for float is NULL", scratch = 0.0f)
QV_TYPED_ACCESSOR(GetRefString, TCharHolder, "value for string is NULL", scratch.Clear())
QV_TYPED_ACCESSOR(GetRefPath, TCharHolder, "value for path is NULL", scratch.Clear())
QV_TYPED_ACCESSOR(GetRefPoint, wxPoint, "value for point is NULL", scratch = wxPoint(0, 0))
QV_TYPED_ACCESSOR(GetRefRect, wxRect, "value for rect is NULL", scratch = wxRect(0, 0, 0, 0))
QV_TYPED_ACCESSOR(GetRefSprite, TSprite, "value for sprite is NULL", scratch.Clear())
QV_TYPED_ACCESSOR(GetRefLink, TLink, "value for TLink is NULL", scratch.Clear())
QV_TYPED_ACCESSOR(GetRefLinks, TLinks, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVRect, TRects, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVPoint, TPoints, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVString, TTexts, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVPath, TTexts, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVInt, TInts, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVFloat, TFloats, "value for list is NULL", scratch.clear())
QV_TYPED_ACCESSOR(GetRefVSprite, TSprites, "value for list is NULL", scratch.clear())

#undef QV_TYPED_ACCESSOR
