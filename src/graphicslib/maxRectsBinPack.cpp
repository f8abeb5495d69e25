/*
 * Packs rectangles into a bin by keeping two lists in step: the used rectangles and the free ones,
 * which may overlap. The searches are const and only rank candidates: SearchFree walks the free
 * list, a scoring lambda per heuristic picks the winner, and FindPosition puts the scores into one
 * order where lower is better. PlaceRect then splits and prunes the free list, and FreeRect
 * rebuilds the maximal free rectangles around a returned one on a small grid of cells. Everything
 * depends on the free list holding all maximal free rectangles, so neither list may be changed
 * without the other.
 */
#include "graphicslib/maxRectsBinPack.h"

#include "graphicslib/rect.h"

#include "baselib/geometry.h"
#include "baselib/log.h"

#include <algorithm>
#include <climits>
#include <cstdint>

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
        // Skipping a removed rectangle loses nothing: whatever lies inside it also lies inside the
        // one that caused its removal.
        if (removed[i])
            continue;
        for (size_t j = i + 1; j < count; ++j)
        {
            if (removed[j])
                continue;
            // This test comes before the reverse one, so of two equal rectangles the earlier is
            // dropped. Once rects[i] is gone, the rest of its comparisons are left to the
            // rectangle that contains it.
            if (IsContainedIn(rects[i], rects[j]))
            {
                removed[i] = true;
                break;
            }
            // No break here, since rects[i] may contain several later rectangles.
            if (IsContainedIn(rects[j], rects[i]))
                removed[j] = true;
        }
    }
    // `kept` never runs ahead of `i`, so compacting in place never overwrites a rectangle that is
    // still to be read.
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (!removed[i])
            rects[kept++] = rects[i];
    rects.resize(kept);
}

// Overlap or contact, corners included.
bool Touches(const wxRect& a, const wxRect& b)
{
    // Contact has to count as well as overlap: free space never overlaps a used rectangle, so the
    // free neighbours of one being freed only meet it at its border.
    return Adjacent(a, b, 1) || RectIntersects(a, b);
}

// Moves every rectangle of `from` that touches `rect` to the end of `to`,
// keeping their order.
void MoveTouching(const wxRect& rect, std::vector<wxRect>& from, std::vector<wxRect>& to)
{
    // `from` and `to` must be different vectors, because `from` is compacted and shortened while
    // `to` grows.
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

// Every maximal rectangle of the space the rectangles of `region` cover
// together that overlaps `target` (which lies inside that space). The
// space is cut into cells at the edges of its rectangles; for each band of
// cell rows the columns free all along it form runs, and a run that meets
// `target` and cannot grow up or down is a maximal rectangle.
std::vector<wxRect> MaximalRectanglesMeeting(const std::vector<wxRect>& region,
                                             const wxRect& target)
{
    // The distinct edge coordinates become the grid lines, so the grid's size depends on the
    // number of rectangles and not on their pixel sizes. `region` must not be empty, or the cell
    // counts below would wrap around.
    std::vector<int> xs;
    std::vector<int> ys;
    xs.reserve(region.size() * 2);
    ys.reserve(region.size() * 2);
    for (const wxRect& r : region)
    {
        xs.push_back(r.x);
        xs.push_back(r.x + r.width);
        ys.push_back(r.y);
        ys.push_back(r.y + r.height);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Turns a coordinate into its grid index. This is exact only for a coordinate that is an edge
    // in `region`, which is why FreeRect puts the target itself into the region.
    const auto column = [&](int x) {
        return static_cast<size_t>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin());
    };
    const auto row = [&](int y) {
        return static_cast<size_t>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin());
    };
    const size_t columns = xs.size() - 1;
    const size_t rows = ys.size() - 1;
    // Rounded up to whole 64-bit words: 64 columns take one word, 65 take two.
    const size_t words = (columns + 63) / 64;

    // One bit a cell: set where the cell is inside the space.
    std::vector<uint64_t> cells(rows * words, 0);
    const auto setBits = [&](uint64_t* line, size_t from, size_t to) {
        for (size_t c = from; c < to; ++c)
            line[c / 64] |= uint64_t{1} << (c % 64);
    };
    for (const wxRect& r : region)
    {
        // Overlapping rectangles simply set the same bits again, so the cells describe the union
        // of the region.
        const size_t left = column(r.x);
        const size_t right = column(r.x + r.width);
        for (size_t y = row(r.y); y < row(r.y + r.height); ++y)
            setBits(cells.data() + y * words, left, right);
    }
    const auto isSet = [](const uint64_t* line, size_t c) {
        return (line[c / 64] >> (c % 64) & 1) != 0;
    };
    const auto allSet = [&](const uint64_t* line, size_t from, size_t to) {
        for (size_t c = from; c < to; ++c)
            if (!isSet(line, c))
                return false;
        return true;
    };

    const size_t targetLeft = column(target.x);
    const size_t targetRight = column(target.x + target.width);
    const size_t targetTop = row(target.y);
    const size_t targetBottom = row(target.y + target.height);
    std::vector<uint64_t> band(words);
    std::vector<wxRect> found;
    // `top` and `bottom` are grid lines, with `bottom` exclusive. A band that starts at or below
    // the target's bottom edge cannot meet it, so `top` stops there.
    for (size_t top = 0; top < targetBottom; ++top)
    {
        // `band` holds the columns free in all rows from `top` to `bottom`. It starts as the top
        // row, and each deeper row is ANDed in, so no row is read twice for the same `top`.
        std::copy_n(cells.data() + top * words, words, band.begin());
        for (size_t bottom = top + 1; bottom <= rows; ++bottom)
        {
            if (bottom > top + 1)
                for (size_t w = 0; w < words; ++w)
                    band[w] &= cells[(bottom - 1) * words + w];
            // The band's free columns must still reach the target's
            // columns; a deeper band only loses columns.
            size_t c = targetLeft;
            while (c < targetRight && !isSet(band.data(), c))
                ++c;
            if (c == targetRight)
                break;
            // The band ends above the target, so it yields nothing yet, but it had to be built up
            // because deeper bands continue from it.
            if (bottom <= targetTop)
                continue;
            // Example: a free (0, 0, 10, 4) lies above a freed (0, 4, 4, 6). The lines are x 0, 4,
            // 10 and y 0, 4, 10. The band over both rows keeps only the first column and gives (0,
            // 0, 4, 10). The band of the lower row alone has the same run but can grow up, so it
            // is not reported.
            while (c < targetRight)
            {
                // The run may extend past the target on both sides; only its starting column has
                // to lie within the target's columns.
                size_t left = c;
                while (left > 0 && isSet(band.data(), left - 1))
                    --left;
                size_t right = c + 1;
                while (right < columns && isSet(band.data(), right))
                    ++right;
                // A run that can take in the whole row above or below is part of a taller
                // rectangle, which another band reports. Sideways the run is already as wide as it
                // can be, so these two tests settle that it is maximal.
                const bool growsUp = top > 0 && allSet(cells.data() + (top - 1) * words, left, right);
                const bool growsDown =
                    bottom < rows && allSet(cells.data() + bottom * words, left, right);
                if (!growsUp && !growsDown)
                    found.emplace_back(xs[left], ys[top], xs[right] - xs[left],
                                       ys[bottom] - ys[top]);
                // Continues behind this run at the next free column within the target, so each run
                // of a band is visited once.
                c = right;
                while (c < targetRight && !isSet(band.data(), c))
                    ++c;
            }
        }
    }
    return found;
}

// Leftovers of a w x h rectangle in a free one: the shorter and the longer.
void Leftovers(const wxRect& free, int w, int h, int& shortSide, int& longSide)
{
    // Both are zero or more when the size fits, which SearchFree checks before any score is taken.
    // A 6 x 6 size in a 10 x 8 rectangle leaves 4 and 2, so the shorter is 2 and the longer 4.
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
        // The fit test must stay first: isNewBest stores its scores when it accepts, so a size
        // that does not fit would spoil the best so far. The place is the free rectangle's top
        // left corner.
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
    // Intervals that only meet at an end pass this test and still give 0: for [0, 4] and [4, 9]
    // the result is 4 - 4.
    if (i1end < i2start || i2end < i1start)
        return 0;
    return std::min(i1end, i2end) - std::max(i1start, i2start);
}

bool IsContainedIn(const wxRect& a, const wxRect& b)
{
    // Equal rectangles contain each other, so a caller that removes contained ones has to take
    // care to keep one of them.
    return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width &&
           a.y + a.height <= b.y + b.height;
}

MaxRectsBinPack::MaxRectsBinPack(int width, int height, bool rotations)
{
    Init(width, height, rotations);
}

void MaxRectsBinPack::Init(int width, int height, bool rotations)
{
    // Starting over forgets every placement; rectangles handed out before are no longer known to
    // FreeRect.
    binWidth = width;
    binHeight = height;
    allowRotations = rotations;
    usedRectangles.clear();
    freeRectangles.clear();
    freeRectangles.emplace_back(0, 0, width, height);
}

void MaxRectsBinPack::Clear()
{
    // The bin size and the rotation flag stay. With no free rectangle left, each search returns
    // (0, 0, 0, 0) until Init or a direct change of the list.
    usedRectangles.clear();
    freeRectangles.clear();
}

wxRect MaxRectsBinPack::FindPositionForNewNodeBestLongSideFit(int width, int height,
                                                              int& bestShortSideFit,
                                                              int& bestLongSideFit) const
{
    // Only the main score is reset. The shorter leftover is a tie-break, first stored by an
    // accepted candidate, and it keeps the caller's value when nothing fits.
    bestLongSideFit = INT_MAX;
    return SearchFree(freeRectangles, allowRotations, width, height,
                      [&](const wxRect& free, int w, int h) {
                          int shortSide, longSide;
                          Leftovers(free, w, h, shortSide, longSide);
                          // Equal in both scores counts as no improvement, which keeps the first
                          // candidate. For a square size the swapped try is therefore refused.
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
                          // The mirror image of the long side rule: the shorter leftover decides
                          // and the longer one breaks ties. Leftovers of 2 and 9 beat 3 and 3
                          // here, while the long side rule prefers the latter.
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
                          // The requested area is the same for every candidate, so this ranks by
                          // the free rectangle's area. The shorter leftover decides between free
                          // rectangles of equal area.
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
                          // Ranks by the bottom edge the placed rectangle would get, so the height
                          // matters too. With rotation, an 8 x 4 size in a free rectangle at y 0
                          // ends at 4 upright and at 8 swapped, and upright wins.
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
    // Each pair of opposite bin borders counts once, even when the rectangle spans the bin from
    // one to the other.
    if (x == 0 || x + width == binWidth)
        score += height;
    if (y == 0 || y + height == binHeight)
        score += width;
    for (const wxRect& used : usedRectangles)
    {
        // Edges must lie at the same coordinate to count, and then only the stretch they share
        // adds to the score. Used rectangles that meet at a corner add 0.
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
    // Contact is better when larger, unlike the other scores. Starting at -1 lets a place with no
    // contact at all still be accepted.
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
        // The arguments are swapped on purpose: the longer leftover has to arrive in score1, the
        // score that callers compare first.
        return FindPositionForNewNodeBestLongSideFit(width, height, score2, score1);
    case RectBestAreaFit:
        return FindPositionForNewNodeBestAreaFit(width, height, score1, score2);
    case RectBottomLeft:
        return FindPositionForNewNodeBottomLeft(width, height, score1, score2);
    case RectContactPointRule:
    {
        const wxRect node = FindPositionForNewNodeContactPoint(width, height, score1);
        // Negated so that lower is better here too. A failed search turns -1 into 1, which looks
        // like a real score; ScoreRect therefore resets the scores by the returned height. score2
        // is not touched by this rule.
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
    // Height 0 marks a failed search. Both scores at INT_MAX can never beat the starting values in
    // the list Insert, so such a size is never chosen there.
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
    // `dst` must not be the same vector as `rects`, since it is emptied before anything is read.
    // It is filled in the order of placement, not in the order of the input.
    dst.clear();
    while (!rects.empty())
    {
        int bestScore1 = INT_MAX;
        int bestScore2 = INT_MAX;
        size_t bestIndex = rects.size();
        wxRect bestNode;
        // All remaining sizes are scored again in each round, because every placement changes the
        // free list and so the best place of the others.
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
        // No size improved on INT_MAX, so none fits. What is left in `rects` tells the caller
        // which sizes were not placed.
        if (bestIndex == rects.size())
            return;
        PlaceRect(bestNode);
        dst.push_back(bestNode);
        // Must follow the scoring loop, as it shifts the indices behind the chosen one. The node
        // in `dst` may have width and height swapped against the size erased here.
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bestIndex));
    }
}

void MaxRectsBinPack::PlaceRect(wxRect node)
{
    // Only the rectangles present at the start are visited. SplitFreeNode appends its parts behind
    // them, and those parts lie clear of the node and need no split.
    size_t count = freeRectangles.size();
    for (size_t i = 0; i < count; ++i)
    {
        if (SplitFreeNode(freeRectangles[i], node))
        {
            freeRectangles.erase(freeRectangles.begin() + static_cast<std::ptrdiff_t>(i));
            // The next rectangle has moved into this slot. At index 0 the unsigned value wraps and
            // the loop's increment brings it back to 0.
            --i;
            --count;
        }
    }
    // Pruning waits until all splits are done, because a part of one free rectangle can lie inside
    // a part of another.
    PruneFreeList();
    usedRectangles.push_back(node);
}

// freeNode is taken by value because PlaceRect passes an element of freeRectangles, and the
// appends below may move that vector's storage.
bool MaxRectsBinPack::SplitFreeNode(wxRect freeNode, const wxRect& usedNode)
{
    if (usedNode.x >= freeNode.x + freeNode.width || usedNode.x + usedNode.width <= freeNode.x ||
        usedNode.y >= freeNode.y + freeNode.height || usedNode.y + usedNode.height <= freeNode.y)
        return false;

    const int freeRight = freeNode.x + freeNode.width;
    const int freeBottom = freeNode.y + freeNode.height;
    const int usedRight = usedNode.x + usedNode.width;
    const int usedBottom = usedNode.y + usedNode.height;
    // Each part keeps the free rectangle's full extent in the other direction, so parts overlap at
    // the corners. A 4 x 4 node at the corner (0, 0) of a free 10 x 10 leaves (0, 4, 10, 6) and
    // (4, 0, 6, 10), which share (4, 4, 6, 6).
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
    // Position and size must both match exactly; a part of a used rectangle cannot be freed.
    const auto used = std::find(usedRectangles.begin(), usedRectangles.end(), rect);
    if (used == usedRectangles.end())
    {
        QLOG_WARNING("Rectangle (%d, %d, %d x %d) is not in use in this packer; nothing is freed.",
                     rect.x, rect.y, rect.width, rect.height);
        return;
    }
    usedRectangles.erase(used);

    // The free list holds every maximal free rectangle (placing keeps that:
    // each part of a split that lies inside no other is maximal). After the
    // free, a maximal rectangle that misses the freed space was maximal
    // before and stays; one that overlaps it lies inside the freed space and
    // the free rectangles touching it, since each of its parts outside the
    // freed space is free space lying against the freed space, and so inside
    // one maximal free rectangle that touches it. So only the neighbours
    // take part, whatever the page's whole free list holds.
    std::vector<wxRect> neighbours;
    MoveTouching(rect, freeRectangles, neighbours);
    // Added last so that it can be popped again below. It also puts the target's edges on the grid
    // and keeps the region from being empty.
    neighbours.push_back(rect);
    std::vector<wxRect> joined = MaximalRectanglesMeeting(neighbours, rect);

    // A neighbour inside a new rectangle is no longer maximal.
    neighbours.pop_back();
    // Neighbours that survive return at the end of the list, followed by the new rectangles. The
    // order of the list changes, and with it which of several equally good places a later search
    // takes.
    for (const wxRect& old : neighbours)
    {
        const bool inside = std::any_of(joined.begin(), joined.end(), [&](const wxRect& grown) {
            return IsContainedIn(old, grown);
        });
        if (!inside)
            freeRectangles.push_back(old);
    }
    freeRectangles.insert(freeRectangles.end(), joined.begin(), joined.end());
}

wxRect MaxRectsBinPack::FindGreatestRect() const
{
    wxRect best(0, 0, 0, 0);
    // Below any real area, so the first free rectangle is always taken. Only a strictly larger one
    // replaces it.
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
    // Areas are summed in 64 bits, as the product of two int sides can exceed an int. A 4 x 4
    // rectangle in a 10 x 10 bin gives 0.16.
    const long long binArea = static_cast<long long>(binWidth) * binHeight;
    if (binArea <= 0)
        return 0.0f;
    long long usedArea = 0;
    for (const wxRect& used : usedRectangles)
        usedArea += static_cast<long long>(used.width) * used.height;
    return static_cast<float>(usedArea) / static_cast<float>(binArea);
}
