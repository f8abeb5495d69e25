// An owning list of polygons (each a heap-allocated list of points).
//
// The data model stores polygons as one flat point list divided by the point
// (-10000,-10000); the game-object layer splits such a list into a
// TPolygonList and joins it back. This class only owns and hands out the
// polygons; it knows nothing of the dividing point.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class TPolygonList
{
public:
    using Polygon = std::vector<wxPoint>;
    using Storage = std::vector<Polygon*>;
    using iterator = Storage::iterator;
    using const_iterator = Storage::const_iterator;
    using reverse_iterator = Storage::reverse_iterator;
    using const_reverse_iterator = Storage::const_reverse_iterator;

    TPolygonList() = default;
    TPolygonList(const TPolygonList& other) { *this = other; }
    TPolygonList& operator=(const TPolygonList& other);
    ~TPolygonList();

    void clear();
    // Takes ownership of the point list.
    void push_back(Polygon* polygon) { m_polygons.push_back(polygon); }
    // Appends a heap copy of the points.
    void push_back(const Polygon& polygon) { m_polygons.push_back(new Polygon(polygon)); }
    // Deletes the polygon at `position`; later entries move up by one.
    iterator erase(iterator position);

    size_t size() const { return m_polygons.size(); }
    bool empty() const { return m_polygons.empty(); }
    Polygon* operator[](size_t index) { return m_polygons[index]; }
    const Polygon* operator[](size_t index) const { return m_polygons[index]; }
    // Range-checked access: throws std::out_of_range for a negative index or
    // one not below size().
    Polygon* at(int index);
    const Polygon* at(int index) const;
    Polygon* front() { return m_polygons.front(); }
    Polygon* back() { return m_polygons.back(); }

    iterator begin() { return m_polygons.begin(); }
    iterator end() { return m_polygons.end(); }
    const_iterator begin() const { return m_polygons.begin(); }
    const_iterator end() const { return m_polygons.end(); }
    reverse_iterator rbegin() { return m_polygons.rbegin(); }
    reverse_iterator rend() { return m_polygons.rend(); }
    const_reverse_iterator rbegin() const { return m_polygons.rbegin(); }
    const_reverse_iterator rend() const { return m_polygons.rend(); }

private:
    Storage m_polygons;
};
