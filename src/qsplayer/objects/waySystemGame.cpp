#include "qsplayer/objects/waySystemGame.h"

#include "datastruct/data.h"
#include "datastruct/link.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "qscommon/geometryFunctions.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

wxPoint TGWaySystem::destinationForCmp(0, 0);

namespace
{
constexpr int64_t kUnreachable = INT64_MAX;

int64_t KeyOf(const TId& id)
{
    return (static_cast<int64_t>(id.GetTableId()) << 32) | static_cast<uint32_t>(id.GetObjectId());
}

// The relations of a Points record, in stored order.
void ReadRelations(const TQuorvellanObject& record, TQList& relations)
{
    relations.clear();
    record.GetLinks(Fld::PointRelations, eTypeOrderUnsorted, relations);
}

bool IsPointRecord(const TQuorvellanObject* record)
{
    return record && !record->IsEmpty() && record->GetId().GetTableId() == ePoints;
}

// The part of the relation graph a search can use: the points reachable
// from the point searched from, without the points of the partial way
// (a way never returns to them) and without going on past the target.
// Every point's edges lie together, in stored order.
class TWayGraph
{
public:
    struct Node
    {
        TQuorvellanObject* record = nullptr;
        wxPoint position;
        // Manhattan distance to destinationForCmp: the order relations are tried in.
        int64_t order = 0;
        size_t firstEdge = 0;
        size_t endEdge = 0;
    };
    struct Edge
    {
        int to = 0;
        int64_t length = 0;
    };

    // Node 0 is `from`. False when `from` is no record of the database.
    // The containers keep their memory from one search to the next.
    bool Build(const TQuorvellanObject& from, const TId& target,
               const std::unordered_set<int64_t>& blocked)
    {
        m_nodes.clear();
        m_edges.clear();
        m_index.clear();
        m_database = from.GetConstQuorvellan();
        if (!m_database || AddNode(from.GetId()) != 0)
            return false;
        for (size_t u = 0; u < m_nodes.size(); ++u)
        {
            m_nodes[u].firstEdge = m_edges.size();
            const void* stored = m_nodes[u].record->GetValue(Fld::PointRelations, eTypeData::Links);
            if (stored && (u == 0 || m_nodes[u].record->GetId() != target))
            {
                for (const TLink& link : *TData::GetRefLinks(stored))
                {
                    const TId& id = link.GetId();
                    if (link.IsAnyLink() || id.GetTableId() != ePoints || blocked.count(KeyOf(id)))
                        continue;
                    const int to = AddNode(id);
                    if (to > 0)
                        m_edges.push_back({to, TruncatedDistance(m_nodes[u].position, m_nodes[static_cast<size_t>(to)].position)});
                }
            }
            m_nodes[u].endEdge = m_edges.size();
        }
        return true;
    }

    int Find(const TId& id) const
    {
        const auto found = m_index.find(KeyOf(id));
        return found == m_index.end() ? -1 : found->second;
    }

    // Every point's distance to `target` along relations (kUnreachable
    // where there is none), with the reversed edges kept for later.
    void ComputeDistances(int target)
    {
        const size_t n = m_nodes.size();
        // The reversed edges: for each point the edges that lead to it.
        m_reverseStart.assign(n + 1, 0);
        for (const Edge& edge : m_edges)
            ++m_reverseStart[static_cast<size_t>(edge.to) + 1];
        for (size_t i = 0; i < n; ++i)
            m_reverseStart[i + 1] += m_reverseStart[i];
        m_reverse.resize(m_edges.size());
        m_fill.assign(m_reverseStart.begin(), m_reverseStart.end() - 1);
        for (size_t u = 0; u < n; ++u)
        {
            for (size_t e = m_nodes[u].firstEdge; e < m_nodes[u].endEdge; ++e)
                m_reverse[m_fill[static_cast<size_t>(m_edges[e].to)]++] = {static_cast<int>(u), m_edges[e].length};
        }

        m_distance.assign(n, kUnreachable);
        m_distance[static_cast<size_t>(target)] = 0;
        m_queue.clear();
        m_queue.push_back({0, target});
        while (!m_queue.empty())
        {
            std::pop_heap(m_queue.begin(), m_queue.end(), std::greater<TQueueEntry>());
            const auto [distance, v] = m_queue.back();
            m_queue.pop_back();
            if (distance != m_distance[static_cast<size_t>(v)])
                continue;
            for (size_t e = m_reverseStart[static_cast<size_t>(v)]; e < m_reverseStart[static_cast<size_t>(v) + 1]; ++e)
            {
                const Edge& edge = m_reverse[e];
                const int64_t through = distance + edge.length;
                if (through < m_distance[static_cast<size_t>(edge.to)])
                {
                    m_distance[static_cast<size_t>(edge.to)] = through;
                    m_queue.push_back({through, edge.to});
                    std::push_heap(m_queue.begin(), m_queue.end(), std::greater<TQueueEntry>());
                }
            }
        }
    }

    int64_t Distance(int node) const { return m_distance[static_cast<size_t>(node)]; }

    // The first shortest way from node 0 to `target` in the order of the
    // depth-first walk: from each point the first relation (nearest to the
    // target first, stored order among equals) that lies on a shortest way
    // from there and reaches the target without returning to a point
    // already on the way.
    std::vector<int> FirstShortestWay(int target)
    {
        const size_t n = m_nodes.size();
        // Along the edges of shortest ways the distance to the target never
        // grows, and it shrinks on every edge of positive length. So a point
        // reached by such an edge lies nearer to the target than every point
        // of the way and can never lead back to one; only an edge of length
        // 0 (two points at one position) stays at the distance of the way's
        // last points and needs the check that the target can be reached.
        m_leavesLevel.assign(n, false);
        m_leavesLevel[static_cast<size_t>(target)] = true;
        for (size_t u = 0; u < n; ++u)
        {
            for (size_t e = m_nodes[u].firstEdge; e < m_nodes[u].endEdge && !m_leavesLevel[u]; ++e)
                m_leavesLevel[u] = m_edges[e].length > 0 && OnShortestWay(static_cast<int>(u), m_edges[e]);
        }
        m_seen.assign(n, 0);
        m_seenStamp = 0;

        std::vector<int> way{0};
        std::vector<bool> onWay(n, false);
        onWay[0] = true;
        std::vector<size_t> tried;
        int u = 0;
        while (u != target)
        {
            const Node& node = m_nodes[static_cast<size_t>(u)];
            tried.clear();
            for (size_t e = node.firstEdge; e < node.endEdge; ++e)
                tried.push_back(e);
            std::stable_sort(tried.begin(), tried.end(), [this](size_t a, size_t b) {
                return m_nodes[static_cast<size_t>(m_edges[a].to)].order < m_nodes[static_cast<size_t>(m_edges[b].to)].order;
            });
            int next = -1;
            for (size_t e : tried)
            {
                const Edge& edge = m_edges[e];
                if (!onWay[static_cast<size_t>(edge.to)] && OnShortestWay(u, edge)
                    && (edge.length > 0 || LeavesLevelAround(edge.to, onWay)))
                {
                    next = edge.to;
                    break;
                }
            }
            if (next == -1) // cannot happen while the distances hold
                return {};
            way.push_back(next);
            onWay[static_cast<size_t>(next)] = true;
            u = next;
        }
        return way;
    }

    TQuorvellanObject* Record(int node) const { return m_nodes[static_cast<size_t>(node)].record; }

private:
    // Adds the point once; its index, or -1 when it is no record.
    int AddNode(const TId& id)
    {
        const auto found = m_index.find(KeyOf(id));
        if (found != m_index.end())
            return found->second;
        TQuorvellanObject* record = nullptr;
        if (!m_database->GetObjectByIdNoCopy(id, &record, false))
            return -1;
        Node node;
        node.record = record;
        node.position = record->GetPoint(Fld::PointPosition);
        node.order = ManhattanDistance(node.position, TGWaySystem::destinationForCmp);
        m_nodes.push_back(node);
        const int index = static_cast<int>(m_nodes.size()) - 1;
        m_index.emplace(KeyOf(id), index);
        return index;
    }

    bool OnShortestWay(int from, const Edge& edge) const
    {
        const int64_t here = m_distance[static_cast<size_t>(from)];
        const int64_t rest = m_distance[static_cast<size_t>(edge.to)];
        return here != kUnreachable && rest != kUnreachable && here - edge.length == rest;
    }

    // True when `from` reaches, through edges of length 0 on shortest ways
    // and points not on the way, the target or a point with an edge of
    // positive length on a shortest way: from there the target can be
    // reached without meeting the way again.
    bool LeavesLevelAround(int from, const std::vector<bool>& onWay)
    {
        const int stamp = ++m_seenStamp;
        m_pending.assign(1, from);
        m_seen[static_cast<size_t>(from)] = stamp;
        while (!m_pending.empty())
        {
            const size_t v = static_cast<size_t>(m_pending.back());
            m_pending.pop_back();
            if (m_leavesLevel[v])
                return true;
            for (size_t e = m_nodes[v].firstEdge; e < m_nodes[v].endEdge; ++e)
            {
                const Edge& edge = m_edges[e];
                const size_t to = static_cast<size_t>(edge.to);
                if (edge.length != 0 || onWay[to] || m_seen[to] == stamp || !OnShortestWay(static_cast<int>(v), edge))
                    continue;
                m_seen[to] = stamp;
                m_pending.push_back(edge.to);
            }
        }
        return false;
    }

    const TQuorvellan* m_database = nullptr;
    std::vector<Node> m_nodes;
    std::vector<Edge> m_edges;
    std::unordered_map<int64_t, int> m_index;
    // Reversed edges by the point they lead to; Edge::to is their start.
    std::vector<size_t> m_reverseStart;
    std::vector<Edge> m_reverse;
    std::vector<int64_t> m_distance;
    // Scratch of ComputeDistances.
    std::vector<size_t> m_fill;
    using TQueueEntry = std::pair<int64_t, int>;
    std::vector<TQueueEntry> m_queue;
    // Scratch of FirstShortestWay: which points have an edge of positive
    // length on a shortest way (or are the target), and the walk at one
    // distance.
    std::vector<bool> m_leavesLevel;
    std::vector<int> m_seen;
    int m_seenStamp = 0;
    std::vector<int> m_pending;
};
} // namespace

TGWaySystem::~TGWaySystem()
{
    m_sizes.ClearSizeSystem();
}

bool TGWaySystem::SetWaySystem(const TQuorvellanObject& waySystem)
{
    m_wayPoints.clear();
    waySystem.GetLinks(Fld::WaySystemPoints, eTypeOrderUnsorted, m_wayPoints);
    std::vector<wxPoint> border;
    waySystem.GetPoints(Fld::WaySystemBorder, border);
    CreatePolygonsFromPointList(border, m_borders);
    m_way.clear();
    m_index = -1;
    return border.size() > 2;
}

TTPoint TGWaySystem::GetPointNextTo(const wxPoint& p) const
{
    const TQuorvellanObject* nearest = nullptr;
    int64_t best = 0;
    for (const TQuorvellanObject* point : m_wayPoints)
    {
        const int64_t distance = SquaredDistance(p, point->GetPoint(Fld::PointPosition));
        if (!nearest || distance < best)
        {
            nearest = point;
            best = distance;
        }
    }
    return nearest ? TTPoint(*nearest) : TTPoint();
}

const TQuorvellanObject* TGWaySystem::VisiblePoints(const wxPoint& p,
                                                    std::vector<const TQuorvellanObject*>& visible) const
{
    const TQuorvellanObject* nearest = nullptr;
    int64_t best = 0;
    for (const TQuorvellanObject* point : m_wayPoints)
    {
        const wxPoint& position = point->GetPoint(Fld::PointPosition);
        if (LineCuts(p, position, m_borders))
            continue;
        visible.push_back(point);
        const int64_t distance = SquaredDistance(p, position);
        if (!nearest || distance < best)
        {
            nearest = point;
            best = distance;
        }
    }
    return nearest;
}

TTPoint TGWaySystem::GetAllPointsNextTo(const wxPoint& p, std::vector<TTPoint>& visible) const
{
    std::vector<const TQuorvellanObject*> found;
    const TQuorvellanObject* nearest = VisiblePoints(p, found);
    for (const TQuorvellanObject* point : found)
        visible.emplace_back(*point);
    return nearest ? TTPoint(*nearest) : TTPoint();
}

bool TGWaySystem::CheckCrossBorders(const wxPoint& a, const wxPoint& b) const
{
    return LineCuts(a, b, m_borders);
}

void TGWaySystem::BeginSearch(const TTPoint& target)
{
    m_bestLength = -1;
    m_runningLength = 0;
    m_searchStack.clear();
    m_way.clear();
    m_index = -1;
    m_targetPoint = target;
    destinationForCmp = target.GetPoint(Fld::PointPosition);
    m_directionFixed = false;
    m_freeWalking = false;
}

bool TGWaySystem::CalculateWay(const TTPoint& target, const wxPoint& start, const wxPoint& destination)
{
    BeginSearch(target);
    // The visible points as plain pointers into the way point list: a large
    // way system would otherwise make and drop a handle on each of them.
    std::vector<const TQuorvellanObject*>& visible = m_visibleScratch;
    visible.clear();
    const TQuorvellanObject* nearest = VisiblePoints(start, visible);
    if (!nearest)
        return false;
    // Finds nothing when the target cannot be reached from the start point.
    SearchWay(TTPoint(*nearest));

    if (!m_way.empty())
    {
        // Begin at the furthest way entry that can be seen from the start.
        if (visible.size() >= 2 && m_way.size() >= 2)
        {
            std::unordered_map<int64_t, size_t> firstAt;
            for (size_t j = 1; j < m_way.size(); ++j)
                firstAt.emplace(KeyOf(m_way[j].GetId()), j);
            size_t furthest = 0;
            for (const TQuorvellanObject* point : visible)
            {
                const auto found = firstAt.find(KeyOf(point->GetId()));
                if (found != firstAt.end())
                    furthest = std::max(furthest, found->second);
            }
            m_way.erase(m_way.begin(), m_way.begin() + static_cast<std::ptrdiff_t>(furthest));
        }
        if (m_way.front().GetPoint(Fld::PointPosition) == start)
            m_way.erase(m_way.begin());
    }
    m_index = 0;

    if (destination.x == -1 || destination.y == -1)
    {
        m_endsAtWayPoint = true;
        return !m_way.empty();
    }
    if (m_way.empty())
    {
        m_endsAtWayPoint = false;
        return false;
    }
    // Walk straight on from the first way entry that sees the destination.
    m_endsAtWayPoint = true;
    for (size_t i = 0; i < m_way.size(); ++i)
    {
        if (!LineCuts(m_way[i].GetPoint(Fld::PointPosition), destination, m_borders))
        {
            m_way.erase(m_way.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_way.end());
            m_freeDestination = destination;
            m_endsAtWayPoint = false;
            break;
        }
    }
    return true;
}

bool TGWaySystem::FindWay(const TTPoint& from, const TTPoint& target)
{
    BeginSearch(target);
    SearchWay(from);
    m_index = 0;
    m_endsAtWayPoint = true;
    return !m_way.empty();
}

bool TGWaySystem::IsConnected(const TQuorvellanObject& a, const TQuorvellanObject& b) const
{
    if (a == b)
        return true;
    const TQuorvellan* database = a.GetConstQuorvellan();
    if (a.IsEmpty() || !database)
        return false;
    std::vector<TId> queue;
    std::unordered_set<int64_t> queued;
    TQList relations;
    const auto append = [&](const TQuorvellanObject& record) {
        ReadRelations(record, relations);
        for (const TQuorvellanObject* relation : relations)
        {
            if (IsPointRecord(relation) && queued.insert(KeyOf(relation->GetId())).second)
                queue.push_back(relation->GetId());
        }
    };
    append(a);
    const TId& wanted = b.GetId();
    for (size_t i = 0; i < queue.size(); ++i)
    {
        if (!b.IsEmpty() && queue[i] == wanted)
            return true;
        TQuorvellanObject* record = nullptr;
        if (database->GetObjectByIdNoCopy(queue[i], &record, false))
            append(*record);
    }
    return false;
}

bool TGWaySystem::SearchWay(const TTPoint& p)
{
    if (p.IsEmpty() || m_targetPoint.IsEmpty())
        return false;
    std::unordered_set<int64_t> blocked;
    for (const TTPoint& point : m_searchStack)
        blocked.insert(KeyOf(point.GetId()));
    if (blocked.count(KeyOf(p.GetId())))
        return false;

    // One graph serves every search (the player searches on the main thread
    // only), so its memory is not taken and given back for each one.
    static TWayGraph graph;
    if (!graph.Build(p, m_targetPoint.GetId(), blocked))
        return false;
    const int target = graph.Find(m_targetPoint.GetId());
    if (target == -1)
        return false;
    graph.ComputeDistances(target);
    if (graph.Distance(0) == kUnreachable)
        return false;
    const int64_t length = m_runningLength + graph.Distance(0);
    if (m_bestLength != -1 && length >= m_bestLength)
        return false;
    const std::vector<int> way = graph.FirstShortestWay(target);
    if (way.empty())
        return false;

    m_bestLength = length;
    m_way = m_searchStack;
    for (int node : way)
        m_way.emplace_back(*graph.Record(node));
    return true;
}

bool TGWaySystem::ClosestPoint(const TQuorvellanObject* a, const TQuorvellanObject* b)
{
    return ManhattanDistance(a->GetPoint(Fld::PointPosition), destinationForCmp)
           < ManhattanDistance(b->GetPoint(Fld::PointPosition), destinationForCmp);
}

bool TGWaySystem::StepGoal(const wxRealPoint& position, int& index, wxPoint& goal) const
{
    goal = m_freeWalking ? m_freeDestination : m_way[static_cast<size_t>(index)].GetPoint(Fld::PointPosition);
    if (TruncateToInt(position.x) != goal.x || TruncateToInt(position.y) != goal.y)
        return false;
    if (index < static_cast<int>(m_way.size()) - 1)
    {
        ++index;
        goal = m_way[static_cast<size_t>(index)].GetPoint(Fld::PointPosition);
    }
    return true;
}

bool TGWaySystem::GetNextPosition(wxRealPoint& position, int* direction, float step)
{
    // Nothing to walk to (no way was built): the walk is over.
    if (!m_freeWalking && (m_index < 0 || static_cast<size_t>(m_index) >= m_way.size()))
        return true;
    const int last = static_cast<int>(m_way.size()) - 1;
    wxPoint goal;
    const bool newGoal = StepGoal(position, m_index, goal);
    const float dx = static_cast<float>(goal.x - position.x);
    const float dy = static_cast<float>(goal.y - position.y);
    if ((newGoal || !m_directionFixed) && direction)
        *direction = GetAngle(dx, dy);
    const float length = std::sqrt(dx * dx + dy * dy);

    // A step that is not a number, or not forward, leaves the position as
    // it is; one as long as the rest of the way to the goal or longer (an
    // infinite one too) ends on the goal. Only a finite step shorter than
    // the rest is added, so the position stays finite.
    bool reached = dx == 0.0f && dy == 0.0f;
    if (!reached && step > 0.0f)
    {
        if (step >= length)
            reached = true;
        else
        {
            const float factor = step / length;
            position.x += dx * factor;
            position.y += dy * factor;
            reached = (dx > 0 && position.x >= goal.x) || (dx < 0 && position.x <= goal.x)
                      || (dy > 0 && position.y >= goal.y) || (dy < 0 && position.y <= goal.y);
        }
    }
    if (!reached)
    {
        m_directionFixed = true;
        return false;
    }
    position = wxRealPoint(goal.x, goal.y);
    if (m_index < last)
    {
        m_directionFixed = true;
        return false;
    }
    if (m_endsAtWayPoint || goal == m_freeDestination)
        return true;
    // The last way entry is reached: walk straight on to the destination.
    m_freeWalking = true;
    m_directionFixed = false;
    return false;
}

double TGWaySystem::GetShortestStep(const wxRealPoint& position) const
{
    if (!m_freeWalking && (m_index < 0 || static_cast<size_t>(m_index) >= m_way.size()))
        return 0.0;
    int index = m_index;
    wxPoint goal;
    StepGoal(position, index, goal);
    const float dx = static_cast<float>(goal.x - position.x);
    const float dy = static_cast<float>(goal.y - position.y);
    const float length = std::sqrt(dx * dx + dy * dy);
    const double along = std::max(std::fabs(dx), std::fabs(dy));
    if (along == 0.0 || length == 0.0f)
        return 0.0;
    // The step's share along the axis it moves most on has to change a
    // coordinate as large as any on this stretch of the walk (at least 1):
    // twice the spacing of doubles there, for the single-precision
    // arithmetic of the step.
    const double largest = std::max({1.0, std::fabs(position.x), std::fabs(position.y),
                                     std::fabs(static_cast<double>(goal.x)), std::fabs(static_cast<double>(goal.y))});
    const double spacing = std::nextafter(largest, std::numeric_limits<double>::infinity()) - largest;
    return 2.0 * spacing * static_cast<double>(length) / along;
}

void TGWaySystem::SetDestination(const wxPoint& p)
{
    m_freeWalking = true;
    m_endsAtWayPoint = false;
    m_freeDestination = p;
    m_way.clear();
    m_index = -1;
    m_directionFixed = false;
}

wxPoint TGWaySystem::GetDestination() const
{
    if (!m_endsAtWayPoint)
        return m_freeDestination;
    if (m_way.empty())
        return wxPoint(-1, -1);
    return m_way.back().GetPoint(Fld::PointPosition);
}

int TGWaySystem::GetDirectionToNextDestination(const wxPoint& p) const
{
    const wxPoint destination = GetDestination();
    return GetAngle(static_cast<float>(int64_t{destination.x} - p.x), static_cast<float>(int64_t{destination.y} - p.y));
}

void TGWaySystem::SetNoLines(int lines)
{
    m_sizes.SetNoLines(lines);
    UpdateSizeSystem();
}

void TGWaySystem::UpdateSizeSystem()
{
    m_sizes.UpdateSizeSystem(m_wayPoints);
}
