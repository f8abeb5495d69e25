// Object identity and lists of object handles.
//
// TId names a database object by object number and table number; (-1,-1) is
// no object and the game record is object 1 of table -1.
//
// TQList is an ordered list of heap object handles that the list owns. A
// handle enters by push_back(const handle&) (a new uncounted copy on the
// same object) or push_back(pointer) (taken over as it is: that is how the
// database's lookups hand over a counted handle with one reference). Every
// handle that leaves the list is released exactly once by the handle release
// rule (TQuorvellanObject::LuaDecRef): an uncounted handle is deleted, a
// counted one gives back one reference. Releasing a handle never removes an
// object from the database.
#pragma once

#include <wx/string.h>

#include <cstddef>
#include <vector>

class TQuorvellanObject;

class TId
{
public:
    TId() = default;
    TId(int objectId, int tableId) : m_objectId(objectId), m_tableId(tableId) {}

    int GetObjectId() const { return m_objectId; }
    int GetTableId() const { return m_tableId; }
    void SetObjectId(int objectId) { m_objectId = objectId; }
    void SetTableId(int tableId) { m_tableId = tableId; }
    // Not (-1,-1).
    bool IsSet() const { return m_objectId != -1 || m_tableId != -1; }

    bool operator==(const TId& other) const
    {
        return m_objectId == other.m_objectId && m_tableId == other.m_tableId;
    }
    bool operator!=(const TId& other) const { return !(*this == other); }

    // "(table,object)".
    wxString ToString() const;

private:
    int m_objectId = -1;
    int m_tableId = -1;
};

// The no-object identity (-1,-1).
extern const TId NoId;
// The identity that stands for "any object" where one has to be shown (-2,-2).
extern const TId AnyId;

// One integer for an identity: the object number shifted left by 7 bits,
// or-ed with the table code (the table number's low 7 bits; table -1 is 127),
// computed in 32 bits and sign-extended. (-1,-1) packs to -1.
long PackId(const TId& id);
TId UnpackId(long packed);

class TQList
{
public:
    using iterator = std::vector<TQuorvellanObject*>::iterator;
    using const_iterator = std::vector<TQuorvellanObject*>::const_iterator;
    using reverse_iterator = std::vector<TQuorvellanObject*>::reverse_iterator;

    TQList() = default;
    // A copy holds new uncounted handles on the same objects.
    TQList(const TQList& other);
    TQList& operator=(const TQList& other);
    ~TQList();

    // Appends a new uncounted copy handle on the argument's object (an
    // any-object or empty handle for such an argument).
    void push_back(const TQuorvellanObject& handle);
    // Takes the pointer over (with one reference of a counted handle).
    void push_back(TQuorvellanObject* handle);
    // Releases every handle, first to last; keeps the capacity.
    void clear();
    // Releases the handle at the position; returns the same position.
    iterator erase(iterator position);
    void pop_back();
    void copy(const TQList& other) { *this = other; }

    TQuorvellanObject*& at(int index) { return m_items.at(static_cast<size_t>(index)); }
    TQuorvellanObject* const& at(int index) const { return m_items.at(static_cast<size_t>(index)); }
    TQuorvellanObject*& front() { return m_items.front(); }
    TQuorvellanObject*& back() { return m_items.back(); }
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    reverse_iterator rbegin() { return m_items.rbegin(); }
    reverse_iterator rend() { return m_items.rend(); }
    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    void reserve(size_t count) { m_items.reserve(count); }

private:
    std::vector<TQuorvellanObject*> m_items;
};

// Strict sorts-before predicates for handle pointers.
// By order value (the master's).
bool cmpOrder(const TQuorvellanObject* a, const TQuorvellanObject* b);
// By object number.
bool cmpId(const TQuorvellanObject* a, const TQuorvellanObject* b);
// By name, byte-wise and case-sensitive; an empty name sorts first.
bool cmpName(const TQuorvellanObject* a, const TQuorvellanObject* b);
