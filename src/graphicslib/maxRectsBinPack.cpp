#include "graphicslib/maxRectsBinPack.h"

#include "graphicslib/rect.h"

#include "baselib/geometry.h"
#include "baselib/log.h"

#include <algorithm>
#include <climits>

namespace
{
// Removes every rectangle that lies inside another one; of equal ones the
// later stays. Rectangles are marked first and the list compacted once, in
// order.
void PruneContained(std::vector<wxRect>& rects)
{
    const size_t count = rects.size();
    std::vector<bool> removed(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        if (removed[i])
            continue;
        for (size_t j = i + 1; j < count; ++j)
        {
            if (removed[j])
                continue;
            if (IsContainedIn(rects[i], rects[j]))
            {
                removed[i] = true;
                break;
            }
            if (IsContainedIn(rects[j], rects[i]))
                removed[j] = true;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (!removed[i])
            rects[kept++] = rects[i];
    rects.resize(kept);
}

// Overlap or contact, corners included.
bool Touches(const wxRect& a, const wxRect& b)
{
    return Adjacent(a, b, 1) || RectIntersects(a, b);
}

// Moves every rectangle of `from` that touches `rect` to the end of `to`,
// keeping their order.
void MoveTouching(const wxRect& rect, std::vector<wxRect>& from, std::vector<wxRect>& to)
{
    size_t kept = 0;
    for (size_t i = 0; i < from.size(); ++i)
    {
        if (Touches(from[i], rect))
            to.push_back(from[i]);
        else
            from[kept++] = from[i];
    }
    from.resize(kept);
}

// Leftovers of a w x h rectangle in a free one: the shorter and the longer.
void Leftovers(const wxRect& free, int w, int h, int& shortSide, int& longSide)
{
    const int horizontal = free.width - w;
    const int vertical = free.height - h;
    shortSide = std::min(horizontal, vertical);
    longSide = std::max(horizontal, vertical);
}

// The search shared by every heuristic: each free rectangle in list order
// that holds the size, upright and then (when rotation is allowed) swapped,
// is offered to `isNewBest`, which keeps its own scores and says whether the
// candidate beats the best so far. The first of equals stays. Returns the
// best position with the size that won, or (0, 0, 0, 0).
template <class IsNewBest>
wxRect SearchFree(const std::vector<wxRect>& freeRects, bool rotations, int width, int height,
                  IsNewBest isNewBest)
{
    wxRect bestNode(0, 0, 0, 0);
    auto offer = [&](const wxRect& free, int w, int h) {
        if (free.width >= w && free.height >= h && isNewBest(free, w, h))
            bestNode = wxRect(free.x, free.y, w, h);
    };
    for (const wxRect& free : freeRects)
    {
        offer(free, width, height);
        if (rotations)
            offer(free, height, width);
    }
    return bestNode;
}
} // namespace

int CommonIntervalLength(int i1start, int i1end, int i2start, int i2end)
{
    if (i1end < i2start || i2end < i1start)
        return 0;
    return std::min(i1end, i2end) - std::max(i1start, i2start);
}

bool IsContainedIn(const wxRect& a, const wxRect& b)
{
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width &&
           a.y + a.height <= b.y + b.height;
}

MaxRectsBinPack::MaxRectsBinPack(int width, int height, bool rotations)
{
    Init(width, height, rotations);
}

void MaxRectsBinPack::Init(int width, int height, bool rotations)
{
    binWidth = width;
    binHeight = height;
    allowRotations = rotations;
    usedRectangles.clear();
    freeRectangles.clear();
    freeRectangles.emplace_back(0, 0, width, height);
}

void MaxRectsBinPack::Clear()
{
    usedRectangles.clear();
    freeRectangles.clear();
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestLongSideFit(int width, int height,
                                                              int& bestShortSideFit,
                                                              int& bestLongSideFit) const
{
    bestLongSideFit = INT_MAX;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int w, int h) {
                          int shortSide, longSide;
                          Leftovers(free, w, h, shortSide, longSide);
                          if (longSide > bestLongSideFit ||
                              (longSide == bestLongSideFit && shortSide >= bestShortSideFit))
                              return false;
                          bestShortSideFit = shortSide;
                          bestLongSideFit = longSide;
                          return true;
                      });
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestShortSideFit(int width, int height,
                                                               int& bestShortSideFit,
                                                               int& bestLongSideFit) const
{
    bestShortSideFit = INT_MAX;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int w, int h) {
                          int shortSide, longSide;
                          Leftovers(free, w, h, shortSide, longSide);
                          if (shortSide > bestShortSideFit ||
                              (shortSide == bestShortSideFit && longSide >= bestLongSideFit))
                              return false;
                          bestShortSideFit = shortSide;
                          bestLongSideFit = longSide;
                          return true;
                      });
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestAreaFit(int width, int height, int& bestAreaFit,
                                                          int& bestShortSideFit) const
{
    bestAreaFit = INT_MAX;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int w, int h) {
                          const int areaFit = free.width * free.height - w * h;
                          int shortSide, longSide;
                          Leftovers(free, w, h, shortSide, longSide);
                          if (areaFit > bestAreaFit ||
                              (areaFit == bestAreaFit && shortSide >= bestShortSideFit))
                              return false;
                          bestShortSideFit = shortSide;
                          bestAreaFit = areaFit;
                          return true;
                      });
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBottomLeft(int width, int height, int& bestY,
                                                         int& bestX) const
{
    bestY = INT_MAX;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int, int h) {
                          const int topSideY = free.y + h;
                          if (topSideY > bestY || (topSideY == bestY && free.x >= bestX))
                              return false;
                          bestY = topSideY;
                          bestX = free.x;
                          return true;
                      });
}

int MaxRectsBinPack::ContactPointScoreNode(int x, int y, int width, int height) const
{
    int score = 0;
    if (x == 0 || x + width == binWidth)
        score += height;
    if (y == 0 || y + height == binHeight)
        score += width;
    for (const wxRect& used : usedRectangles)
    {
        if (used.x == x + width || used.x + used.width == x)
            score += CommonIntervalLength(used.y, used.y + used.height, y, y + height);
        if (used.y == y + height || used.y + used.height == y)
            score += CommonIntervalLength(used.x, used.x + used.width, x, x + width);
    }
    return score;
}

wxRect MaxRectsBinPack::FindPositionForNewNodeContactPoint(int width, int height,
                                                           int& bestContactScore) const
{
    bestContactScore = -1;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int w, int h) {
                          const int score = ContactPointScoreNode(free.x, free.y, w, h);
                          if (score <= bestContactScore)
                              return false;
                          bestContactScore = score;
                          return true;
                      });
}

wxRect MaxRectsBinPack::FindPosition(int width, int height, FreeRectChoiceHeuristic method,
                                     int& score1, int& score2) const
{
    switch (method)
    {
    case RectBestShortSideFit:
        return FindPositionForNewNodeBestShortSideFit(width, height, score1, score2);
    case RectBestLongSideFit:
        return FindPositionForNewNodeBestLongSideFit(width, height, score2, score1);
    case RectBestAreaFit:
        return FindPositionForNewNodeBestAreaFit(width, height, score1, score2);
    case RectBottomLeft:
        return FindPositionForNewNodeBottomLeft(width, height, score1, score2);
    case RectContactPointRule:
    {
        const wxRect node = FindPositionForNewNodeContactPoint(width, height, score1);
        score1 = -score1;
        return node;
    }
    }
    return wxRect(0, 0, 0, 0);
}

wxRect MaxRectsBinPack::ScoreRect(int width, int height, FreeRectChoiceHeuristic method,
                                  int& score1, int& score2) const
{
    score1 = INT_MAX;
    score2 = INT_MAX;
    const wxRect node = FindPosition(width, height, method, score1, score2);
    if (node.height == 0)
    {
        score1 = INT_MAX;
        score2 = INT_MAX;
    }
    return node;
}

wxRect MaxRectsBinPack::Insert(int width, int height, FreeRectChoiceHeuristic method)
{
    int score1 = INT_MAX;
    int score2 = INT_MAX;
    const wxRect node = FindPosition(width, height, method, score1, score2);
    if (node.height != 0)
        PlaceRect(node);
    return node;
}

void MaxRectsBinPack::Insert(std::vector<wxRect>& rects, std::vector<wxRect>& dst,
                             FreeRectChoiceHeuristic method)
{
    dst.clear();
    while (!rects.empty())
    {
        int bestScore1 = INT_MAX;
        int bestScore2 = INT_MAX;
        size_t bestIndex = rects.size();
        wxRect bestNode;
        for (size_t i = 0; i < rects.size(); ++i)
        {
            int score1, score2;
            const wxRect node = ScoreRect(rects[i].width, rects[i].height, method, score1, score2);
            if (score1 < bestScore1 || (score1 == bestScore1 && score2 < bestScore2))
            {
                bestScore1 = score1;
                bestScore2 = score2;
                bestNode = node;
                bestIndex = i;
            }
        }
        if (bestIndex == rects.size())
            return;
        PlaceRect(bestNode);
        dst.push_back(bestNode);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
}

void MaxRectsBinPack::PlaceRect(wxRect node)
{
    size_t count = freeRectangles.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (SplitFreeNode(freeRectangles[i], node))
        {
            freeRectangles.erase(freeRectangles.begin() + static_cast<std::ptrdiff_t>(i));
            --i;
            --count;
        }
    }
    PruneFreeList();
    usedRectangles.push_back(node);
}

bool MaxRectsBinPack::SplitFreeNode(wxRect freeNode, const wxRect& usedNode)
{
    if (usedNode.x >= freeNode.x + freeNode.width || usedNode.x + usedNode.width <= freeNode.x ||
        usedNode.y >= freeNode.y + freeNode.height || usedNode.y + usedNode.height <= freeNode.y)
        return false;

    const int freeRight = freeNode.x + freeNode.width;
    const int freeBottom = freeNode.y + freeNode.height;
    const int usedRight = usedNode.x + usedNode.width;
    const int usedBottom = usedNode.y + usedNode.height;
    if (usedNode.y > freeNode.y)
        freeRectangles.emplace_back(freeNode.x, freeNode.y, freeNode.width, usedNode.y - freeNode.y);
    if (usedBottom < freeBottom)
        freeRectangles.emplace_back(freeNode.x, usedBottom, freeNode.width, freeBottom - usedBottom);
    if (usedNode.x > freeNode.x && usedNode.x < freeRight)
        freeRectangles.emplace_back(freeNode.x, freeNode.y, usedNode.x - freeNode.x, freeNode.height);
    if (usedRight < freeRight)
        freeRectangles.emplace_back(usedRight, freeNode.y, freeRight - usedRight, freeNode.height);
    return true;
}

void MaxRectsBinPack::PruneFreeList()
{
    PruneContained(freeRectangles);
}

void MaxRectsBinPack::FreeRect(const wxRect& freed)
{
    // A copy: the caller may pass an element of the used list, which is
    // erased below.
    const wxRect rect = freed;
    const auto used = std::find(usedRectangles.begin(), usedRectangles.end(), rect);
    if (used == usedRectangles.end())
    {
        QLOG_WARNING("Rectangle (%d, %d, %d x %d) is not in use in this packer; nothing is freed.",
                     rect.x, rect.y, rect.width, rect.height);
        return;
    }
    usedRectangles.erase(used);

    // The freed space and the free rectangles that touch it join; a
    // rectangle that grows brings the free rectangles touching it into the
    // join. The free rectangles far from every change stay as they are, so
    // the cost follows the space the free changes, not the page's whole
    // free list.
    std::vector<wxRect> work;
    MoveTouching(rect, freeRectangles, work);
    work.push_back(rect);

    // Stretch each rectangle over the neighbours whose full edge it shares;
    // every step stays inside free space and only grows a rectangle, so the
    // passes end.
    std::vector<wxRect> grown;
    bool changed = true;
    while (changed)
    {
        changed = false;
        grown.clear();
        for (size_t i = 0; i < work.size(); ++i)
        {
            for (size_t j = 0; j < work.size(); ++j)
            {
                if (i == j || !ExtendJoinable(work[i], work[j]))
                    continue;
                const wxRect joined = ExtendJoin(work[i], work[j]);
                if (joined != work[i])
                {
                    work[i] = joined;
                    changed = true;
                    grown.push_back(joined);
                }
            }
        }
        for (const wxRect& bigger : grown)
            MoveTouching(bigger, freeRectangles, work);
    }

    PruneContained(work);
    freeRectangles.insert(freeRectangles.end(), work.begin(), work.end());
}

wxRect MaxRectsBinPack::FindGreatestRect() const
{
    wxRect best(0, 0, 0, 0);
    long long bestArea = -1;
    for (const wxRect& free : freeRectangles)
    {
        const long long area = static_cast<long long>(free.width) * free.height;
        if (area > bestArea)
        {
            best = free;
            bestArea = area;
        }
    }
    return best;
}

float MaxRectsBinPack::Occupancy() const
{
    const long long binArea = static_cast<long long>(binWidth) * binHeight;
    if (binArea <= 0)
        return 0.0f;
    long long usedArea = 0;
    for (const wxRect& used : usedRectangles)
        usedArea += static_cast<long long>(used.width) * used.height;
    return static_cast<float>(usedArea) / static_cast<float>(binArea);
}
