/*
 * Keeps raw owning pointers, so copying clones each polygon, and clearing or erasing deletes the
 * polygon along with its entry.
 */
#include "baselib/polygonlist.h"

#include <stdexcept>

TPolygonList& TPolygonList::operator=(const TPolygonList& other)
{
    // Without this test, clear() would delete the very polygons about to be copied.
    if (this == &other)
        return *this;
    clear();
    m_polygons.reserve(other.m_polygons.size());
    for (const Polygon* p : other.m_polygons)
        m_polygons.push_back(new Polygon(*p));
    return *this;
}

TPolygonList::~TPolygonList()
{
    clear();
}

void TPolygonList::clear()
{
    for (Polygon* p : m_polygons)
        delete p;
    m_polygons.clear();
}

TPolygonList::iterator TPolygonList::erase(iterator position)
{
    // Deleted first, because the vector's erase drops only the pointer.
    delete *position;
    return m_polygons.erase(position);
}

TPolygonList::Polygon* TPolygonList::at(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size())
        throw std::out_of_range("TPolygonList::at");
    return m_polygons[static_cast<size_t>(index)];
}

const TPolygonList::Polygon* TPolygonList::at(int index) const
{
    // Casting const away is harmless here: the other overload only reads.
    return const_cast<TPolygonList*>(this)->at(index);
}
