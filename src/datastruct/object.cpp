#include "datastruct/object.h"

#include <algorithm>

TCharHolder TQuorvellanObject::s_NameNewObject("Unnamed");

namespace
{
const TCharHolder kEmptyName;
} // namespace

// --- construction, attaching, clearing -------------------------------------------

TQuorvellanObject::TQuorvellanObject() = default;

TQuorvellanObject::TQuorvellanObject(bool any) : m_any(any) {}

TQuorvellanObject::TQuorvellanObject(const TQuorvellanObject& other)
{
    *this = &other;
}

TQuorvellanObject::TQuorvellanObject(TQuorvellanObject* other)
{
    if (other)
        *this = other->GetMaster();
}

TQuorvellanObject& TQuorvellanObject::operator=(const TQuorvellanObject& other)
{
    return *this = &other;
}

TQuorvellanObject& TQuorvellanObject::operator=(const TQuorvellanObject* other)
{
    if (!other)
    {
        Clear(true);
        return *this;
    }
    const TQuorvellanObject* master = other->GetMasterConst();
    // Already a copy on that object: the registration stays as it is.
    if (m_master && m_master == master)
        return *this;
    Clear(true);
    if (master->m_any)
    {
        m_any = true;
        return *this;
    }
    if (other->IsEmpty())
        return *this;

    m_master = const_cast<TQuorvellanObject*>(master);
    master->AddReference(this);
    m_id = master->m_id;
    m_order = master->m_order;
    m_parentId = master->m_parentId;
    m_parentField = master->m_parentField;
    m_database = master->m_database;
    m_any = master->m_any;
    m_data = master->m_data;
    return *this;
}

TQuorvellanObject::~TQuorvellanObject()
{
    // A parked counted copy must not delete itself a second time from Clear.
    if (m_luaRefCount >= 0)
        m_luaRefCount = -2;
    Clear(true);
}

void TQuorvellanObject::Clear(bool unregister)
{
    // Empty and any-object handles stay as they are.
    if (!m_database)
        return;

    if (m_master)
    {
        if (unregister)
            m_master->RemoveReference(this);
        m_master = nullptr;
        m_data = nullptr;
        m_database = nullptr;
        m_id = TId();
        m_parentId = TId();
        m_parentField = -1;
        m_any = false;
        if (m_luaRefCount == 0)
        {
            m_luaRefCount = -2;
            delete this;
        }
        return;
    }

    m_parentId = TId();
    m_database = nullptr;
    m_any = false;
}

// --- identity ------------------------------------------------------------------------

bool TQuorvellanObject::IsEmpty() const
{
    return GetMasterConst()->m_id.GetObjectId() == -1 || m_data == nullptr;
}

bool TQuorvellanObject::IsAnyObject() const
{
    return GetMasterConst()->m_any;
}

bool TQuorvellanObject::operator==(const TQuorvellanObject& other) const
{
    const bool anyA = IsAnyObject();
    const bool anyB = other.IsAnyObject();
    if (anyA || anyB)
        return anyA && anyB;
    const bool emptyA = IsEmpty();
    const bool emptyB = other.IsEmpty();
    if (emptyA || emptyB)
        return emptyA && emptyB;
    return GetId() == other.GetId();
}

const TId& TQuorvellanObject::GetId() const
{
    return GetMasterConst()->m_id;
}

int TQuorvellanObject::GetOrder() const
{
    return GetMasterConst()->m_order;
}

void TQuorvellanObject::SetOrder(int order)
{
    GetMaster()->m_order = order;
}

TQuorvellanObject* TQuorvellanObject::GetMaster()
{
    return m_master ? m_master : this;
}

const TQuorvellanObject* TQuorvellanObject::GetMasterConst() const
{
    return m_master ? m_master : this;
}

const TId& TQuorvellanObject::GetParentId() const
{
    return GetMasterConst()->m_parentId;
}

void TQuorvellanObject::AddReference(TQuorvellanObject* copy) const
{
    if (std::find(m_copies.begin(), m_copies.end(), copy) == m_copies.end())
        m_copies.push_back(copy);
}

void TQuorvellanObject::RemoveReference(TQuorvellanObject* copy) const
{
    const auto found = std::find(m_copies.begin(), m_copies.end(), copy);
    if (found != m_copies.end())
        m_copies.erase(found);
}

// --- script reference counts -------------------------------------------------------------

TQuorvellanObject* TQuorvellanObject::GetLuaRefCountObject() const
{
    if (m_luaRefCount >= 0)
    {
        ++m_luaRefCount;
        return const_cast<TQuorvellanObject*>(this);
    }
    const TQuorvellanObject* master = GetMasterConst();
    for (TQuorvellanObject* copy : master->m_copies)
    {
        if (copy->m_luaRefCount >= 0)
        {
            ++copy->m_luaRefCount;
            return copy;
        }
    }
    TQuorvellanObject* counted = new TQuorvellanObject();
    *counted = master;
    counted->m_luaRefCount = 1;
    return counted;
}

void TQuorvellanObject::LuaDecRef()
{
    if (m_luaRefCount == -2)
        return;
    if (m_luaRefCount == -1)
    {
        m_luaRefCount = -2;
        delete this;
        return;
    }
    if (m_luaRefCount > 0)
        --m_luaRefCount;
    if (m_luaRefCount == 0 && m_master == nullptr)
    {
        m_luaRefCount = -2;
        delete this;
    }
}

// --- names ---------------------------------------------------------------------------------

const TCharHolder& TQuorvellanObject::GetName() const
{
    return kEmptyName;
}

TCharHolder& TQuorvellanObject::GetNameNewObject()
{
    return s_NameNewObject;
}

void TQuorvellanObject::SetNameNewObject(const TCharHolder& name)
{
    s_NameNewObject = name;
}
