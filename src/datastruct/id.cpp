/*
 * Converts object identities to text and to a single packed integer and back, and manages lists
 * that own heap handles. The list stores raw pointers, so copying builds new handles, and clear,
 * erase and pop_back end in LuaDecRef, which decides whether the handle is deleted. The predicates
 * compare handles by order value, object number or name.
 */
#include "datastruct/id.h"

#include "datastruct/object.h"

#include <cstdint>

const TId NoId(-1, -1);
const TId AnyId(-2, -2);

wxString TId::ToString() const
{
    return wxString::Format("(%d,%d)", m_tableId, m_objectId);
}

long PackId(const TId& id)
{
    const uint32_t table = static_cast<uint32_t>(id.GetTableId());
    const uint32_t code = (table & 0xFFu) == 0xFFu ? 127u : (table & 0x7Fu);
    // Object 3 of table 5 gives 3 * 128 + 5 = 389. Only tables -1 to 126 and object numbers that
    // fit in 25 signed bits come back unchanged from UnpackId; table 127 shares its code with -1.
    const uint32_t packed = (static_cast<uint32_t>(id.GetObjectId()) << 7) | code;
    return static_cast<long>(static_cast<int32_t>(packed));
}

TId UnpackId(long packed)
{
    const uint32_t low = static_cast<uint32_t>(packed);
    // Arithmetic shift of the signed 32-bit value, written out.
    const uint32_t shifted = (low >> 7) | ((low & 0x80000000u) ? 0xFE000000u : 0u);
    const uint32_t code = low & 0x7Fu;
    return TId(static_cast<int32_t>(shifted), code == 127u ? -1 : static_cast<int>(code));
}

// --- TQList ------------------------------------------------------------------------

TQList::TQList(const TQList& other)
{
    *this = other;
}

TQList& TQList::operator=(const TQList& other)
{
    // Without this test, clear would release the very handles about to be copied.
    if (this == &other)
        return *this;
    clear();
    m_items.reserve(other.m_items.size());
    for (const TQuorvellanObject* handle : other.m_items)
        m_items.push_back(new TQuorvellanObject(*handle));
    return *this;
}

TQList::~TQList()
{
    clear();
}

void TQList::push_back(const TQuorvellanObject& handle)
{
    m_items.push_back(new TQuorvellanObject(handle));
}

void TQList::push_back(TQuorvellanObject* handle)
{
    m_items.push_back(handle);
}

void TQList::clear()
{
    for (TQuorvellanObject* handle : m_items)
    {
        if (handle)
            handle->LuaDecRef();
    }
    m_items.clear(); // keeps the capacity for refilling
}

TQList::iterator TQList::erase(iterator position)
{
    // Pointer and index are taken first because erasing the element invalidates the iterator. The
    // handle is released once the list no longer holds it.
    TQuorvellanObject* handle = *position;
    const auto index = position - m_items.begin();
    m_items.erase(position);
    if (handle)
        handle->LuaDecRef();
    return m_items.begin() + index;
}

void TQList::pop_back()
{
    if (m_items.empty())
        return;
    TQuorvellanObject* handle = m_items.back();
    m_items.pop_back();
    if (handle)
        handle->LuaDecRef();
}

// --- ordering predicates ----------------------------------------------------------------

bool cmpOrder(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return a->GetOrder() < b->GetOrder();
}

bool cmpId(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return a->GetId().GetObjectId() < b->GetId().GetObjectId();
}

bool cmpName(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return a->GetName().Cmp(b->GetName()) < 0;
}
