// Way systems built for tests and benchmarks through the game database's
// own calls (CreateObject, SetValue, SetLink), every field they use set.
//
// A way system is given by its border (the point-list form, outlines divided
// by PolygonDivider) and its points, each by position, size (-1: an
// ordinary way point, else a scaling point) and relations (indexes into the
// same point list, directed, in the order they are stored).
#pragma once

#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/tableids.h"
#include "qstables/fieldNumbers.h"
#include "qstables/point.h"
#include "qstables/quorvellanGame.h"

#include <wx/gdicmn.h>

#include <vector>

namespace wayfixture
{

struct TPointSpec
{
    wxPoint position;
    int size = -1;
    std::vector<int> relations;
};

struct TBuiltWaySystem
{
    TQuorvellanObject record;
    // The Points records in the order given.
    std::vector<TTPoint> points;
};

// One Points record with its position and size (no relations).
inline TTPoint MakePoint(TQuorvellanGame& game, const TQuorvellanObject& parent, int parentField,
                         const wxPoint& position, int size)
{
    TTPoint point(game.CreateObject(ePoints, parent, parentField));
    point.SetValue(Fld::PointPosition, position, eSendEventNever);
    point.SetValue(Fld::PointSize, size, eSendEventNever);
    return point;
}

// A WaySystems record holding the border and the points.
inline TBuiltWaySystem MakeWaySystem(TQuorvellanGame& game, const std::vector<wxPoint>& border,
                                     const std::vector<TPointSpec>& points)
{
    TBuiltWaySystem built;
    built.record = game.CreateObject(eWaySystems, TQuorvellanObject(), -1);
    built.record.SetValue(Fld::WaySystemBorder, border, eSendEventNever);
    for (const TPointSpec& spec : points)
        built.points.push_back(MakePoint(game, built.record, Fld::WaySystemPoints, spec.position, spec.size));
    for (size_t i = 0; i < points.size(); ++i)
    {
        for (int to : points[i].relations)
            built.points[i].SetLink(Fld::PointRelations, built.points[static_cast<size_t>(to)], false);
    }
    return built;
}

struct TBox
{
    int left, top, right, bottom;
};

// The border point list of axis-parallel boxes, one polygon each.
inline std::vector<wxPoint> BoxBorder(const std::vector<TBox>& boxes)
{
    std::vector<wxPoint> border;
    for (const TBox& b : boxes)
    {
        if (!border.empty())
            border.emplace_back(-10000, -10000);
        border.insert(border.end(), {wxPoint(b.left, b.top), wxPoint(b.right, b.top),
                                     wxPoint(b.right, b.bottom), wxPoint(b.left, b.bottom)});
    }
    return border;
}

} // namespace wayfixture
