// TGWaySystem: finds and walks a character's way across a scene.
//
// A way system (a WaySystems record) is a walkable border (WaySystemBorder,
// outlines in the point-list form) and way points (WaySystemPoints, Points
// records) linked into a directed graph by their PointRelations. A character
// walks straight to its destination when the straight line crosses no
// border; otherwise it walks to the nearest visible way point, along the
// shortest chain of way points to a target point, and from the first way
// point that sees the destination straight on to it.
//
// The shortest chain is the one with the smallest sum of edge lengths, each
// the Euclidean distance truncated to an integer. Among equally short chains
// the one taken is the first in the order of a depth-first walk that tries a
// point's relations nearest to the target first (by Manhattan distance,
// relations of equal distance in their stored order): the chain the games
// were made with. It is found without walking all chains: a shortest-path
// search gives every point's distance to the target, and the walk then only
// follows relations that lie on a shortest chain.
//
// Each character owns one way system, which also holds the character's
// perspective size table. Main thread only.
#pragma once

#include "baselib/polygonlist.h"
#include "datastruct/id.h"
#include "qscommon/pointSize.h"
#include "qstables/point.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <vector>

class TGWaySystem
{
public:
    TGWaySystem() = default;
    ~TGWaySystem();

    // Reads the way points (stored order) and the borders of a WaySystems
    // record and abandons any way. True when the border field holds more
    // than 2 points (dividing points counted). The size table is not rebuilt.
    bool SetWaySystem(const TQuorvellanObject& waySystem);

    // The way point nearest to p (squared distance; the first wins a tie),
    // or an empty handle when there is none.
    TTPoint GetPointNextTo(const wxPoint& p) const;
    // Appends every way point whose straight line from p crosses no border
    // (in list order) to `visible` and returns the nearest of them, or an
    // empty handle when none is visible.
    TTPoint GetAllPointsNextTo(const wxPoint& p, std::vector<TTPoint>& visible) const;
    // True when the straight line from a to b crosses a border.
    bool CheckCrossBorders(const wxPoint& a, const wxPoint& b) const;

    // Builds the way from `start` to `target`: from the nearest way point
    // visible from `start` along the shortest chain to `target`, shortened at
    // the start to the furthest way entry visible from `start`, and at the
    // end to the first entry that sees `destination` (then walked to
    // straight). A destination with -1 in x or y ends the walk at `target`.
    // False when no way point is visible, `target` cannot be reached, or a
    // destination is given and no way entry is left.
    bool CalculateWay(const TTPoint& target, const wxPoint& start, const wxPoint& destination);
    // The shortest chain from the way point `from` to `target` alone,
    // without visibility or shortening; the walk ends at `target`. False
    // when `target` cannot be reached.
    bool FindWay(const TTPoint& from, const TTPoint& target);
    // True when b can be reached from a along relations (a equal to b too).
    bool IsConnected(const TQuorvellanObject& a, const TQuorvellanObject& b) const;
    // Searches on from p, which the partial way reaches at the running
    // length: records the best chain from p to the target point (avoiding
    // the points of the partial way) when it is shorter than the best way so
    // far, and says whether it did.
    bool SearchWay(const TTPoint& p);
    // True when a's position is strictly nearer to destinationForCmp than
    // b's (Manhattan distance): the order in which relations are tried.
    static bool ClosestPoint(const TQuorvellanObject* a, const TQuorvellanObject* b);

    // Moves `position` one step of length `step` towards the current goal
    // and writes the walking direction to *direction when it changes. True
    // when the walk is finished. A step that is not a number, or 0 or less,
    // leaves the position; one reaching the goal or beyond it (infinity too)
    // ends on the goal.
    bool GetNextPosition(wxRealPoint& position, int* direction, float step);
    // The shortest step that moves `position` on towards its goal: a
    // shorter one is lost in the precision of the coordinates and leaves
    // the position as it is. 0 when any step gets on (the position stands
    // on its goal, or the walk is over).
    double GetShortestStep(const wxRealPoint& position) const;
    // Walks straight to p, without way points.
    void SetDestination(const wxPoint& p);
    // Where the walk ends: the last way entry ((-1,-1) without one) or the
    // destination walked to straight.
    wxPoint GetDestination() const;
    // The direction from p to GetDestination().
    int GetDirectionToNextDestination(const wxPoint& p) const;
    // True when the walk ends at a way point.
    bool IsWalkingToWayPoint() const { return m_endsAtWayPoint; }

    // The size table: SetNoLines sets the line count and rebuilds the
    // table from the way points; UpdateSizeSystem rebuilds it.
    void SetNoLines(int lines);
    void UpdateSizeSystem();
    int GetNoLines() const { return m_sizes.GetNoLines(); }
    int16_t GetCalculatedSize(const wxPoint& p) const { return m_sizes.GetCalculatedSize(p); }

    // The way points still to walk through and the position of the one
    // walked to now (-1 for none).
    const std::vector<TTPoint>& GetWay() const { return m_way; }
    int GetWayIndex() const { return m_index; }
    const TQList& GetWayPoints() const { return m_wayPoints; }
    const TPolygonList& GetBorders() const { return m_borders; }

    // The position of the current search's target point.
    static wxPoint destinationForCmp;

private:
    // Clears the way and the search state and sets the target point.
    void BeginSearch(const TTPoint& target);
    // The way points visible from p (appended) and the nearest of them.
    const TQuorvellanObject* VisiblePoints(const wxPoint& p,
                                           std::vector<const TQuorvellanObject*>& visible) const;
    // The goal of a step from `position`: the current one, or, when the
    // position stands on it and way entries follow, the next entry (`index`
    // moves on to it). True when the position stands on the current goal.
    bool StepGoal(const wxRealPoint& position, int& index, wxPoint& goal) const;

    TPointSize m_sizes;
    TPolygonList m_borders;
    TQList m_wayPoints;
    std::vector<TTPoint> m_way;
    int m_index = -1;
    bool m_directionFixed = false;
    // Sums of truncated edge lengths; -1 for no way found.
    int64_t m_bestLength = -1;
    int64_t m_runningLength = 0;
    TTPoint m_targetPoint;
    // The partial way leading to the point searched from.
    std::vector<TTPoint> m_searchStack;
    wxPoint m_freeDestination;
    bool m_freeWalking = false;
    bool m_endsAtWayPoint = true;
    // Scratch of CalculateWay, kept for its memory.
    std::vector<const TQuorvellanObject*> m_visibleScratch;
};
