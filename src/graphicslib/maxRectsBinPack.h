// MAXRECTS rectangle packer of the texture atlas.
//
// The packer keeps the used rectangles and a list of free rectangles that may
// overlap one another: every maximal rectangle of the free space, so a size
// fits the list exactly when some place holds it clear of the used
// rectangles. Placing a rectangle splits every free rectangle it touches into
// the up to four maximal rectangles around it and prunes free rectangles that
// lie inside others; freeing one makes the maximal rectangles through the
// freed space from it and the free rectangles touching it, so a page can
// become whole again and the cost follows the neighbourhood. All
// rectangles are wxRect with exclusive right (x + width) and bottom
// (y + height) edges.
//
// An atlas page fills the members itself (size T x T, no rotation, one free
// rectangle over the page); Init does the same for other owners. A packer
// belongs to one owner on the main thread.
#pragma once

#include <wx/gdicmn.h>

#include <vector>

class MaxRectsBinPack
{
public:
    enum FreeRectChoiceHeuristic
    {
        RectBestShortSideFit = 0, // the smallest leftover on the shorter side
        RectBestLongSideFit = 1,  // the smallest leftover on the longer side
        RectBestAreaFit = 2,      // the smallest free rectangle by area
        RectBottomLeft = 3,       // the lowest bottom edge, then the leftmost
        RectContactPointRule = 4  // the longest contact with edges and used space
    };

    int binWidth = 0;
    int binHeight = 0;
    bool allowRotations = false;
    std::vector<wxRect> usedRectangles;
    std::vector<wxRect> freeRectangles;

    MaxRectsBinPack() = default;
    MaxRectsBinPack(int width, int height, bool allowRotations = false);

    // Sets the bin size and rotation flag, empties both lists and makes the
    // whole bin one free rectangle.
    void Init(int width, int height, bool allowRotations = false);
    // Empties both lists: no search finds a place until space is freed again.
    void Clear();

    // Best long side fit: the free rectangle with the smallest longer
    // leftover, then the smallest shorter one, the first of equals. Returns
    // the position with the requested size (the swapped size when that won
    // and rotation is allowed), or (0, 0, 0, 0) when nothing fits. A new best
    // stores its leftovers in bestShortSideFit and bestLongSideFit.
    wxRect FindPositionForNewNodeBestLongSideFit(int width, int height, int& bestShortSideFit,
                                                 int& bestLongSideFit) const;
    wxRect FindPositionForNewNodeBestShortSideFit(int width, int height, int& bestShortSideFit,
                                                  int& bestLongSideFit) const;
    wxRect FindPositionForNewNodeBestAreaFit(int width, int height, int& bestAreaFit,
                                             int& bestShortSideFit) const;
    wxRect FindPositionForNewNodeBottomLeft(int width, int height, int& bestY, int& bestX) const;
    wxRect FindPositionForNewNodeContactPoint(int width, int height, int& bestContactScore) const;

    // Records the rectangle as used and splits the free space around it.
    void PlaceRect(wxRect node);
    // Gives a used rectangle back: the free list gains the maximal free
    // rectangles through it and loses those they contain. A rectangle that
    // is not in the used list is refused with a warning and nothing
    // changes.
    void FreeRect(const wxRect& rect);

    // Finds a place with the heuristic and, when there is one, places the
    // rectangle there. Returns the place, (0, 0, 0, 0) when nothing fits.
    wxRect Insert(int width, int height, FreeRectChoiceHeuristic method);
    // Places the rectangles of `rects` (their sizes) best-scoring first
    // until none fits; placed ones move from `rects` to `dst`.
    void Insert(std::vector<wxRect>& rects, std::vector<wxRect>& dst,
                FreeRectChoiceHeuristic method);

    // The free rectangle of largest area (the first of equals); (0, 0, 0, 0)
    // when there is none.
    wxRect FindGreatestRect() const;
    // The used share of the bin (0 for a bin of no area).
    float Occupancy() const;

    // Scores of one size under a heuristic (lower is better; both the
    // largest int when it does not fit) and the place found.
    wxRect ScoreRect(int width, int height, FreeRectChoiceHeuristic method, int& score1,
                     int& score2) const;
    // The length of edge the rectangle would share with the bin's borders
    // and the used rectangles.
    int ContactPointScoreNode(int x, int y, int width, int height) const;

private:
    wxRect FindPosition(int width, int height, FreeRectChoiceHeuristic method, int& score1,
                        int& score2) const;
    bool SplitFreeNode(wxRect freeNode, const wxRect& usedNode);
    void PruneFreeList();
};

// The length the intervals [i1start, i1end] and [i2start, i2end] have in
// common (0 when they are apart).
int CommonIntervalLength(int i1start, int i1end, int i2start, int i2end);
// True when a lies inside b (edges may coincide).
bool IsContainedIn(const wxRect& a, const wxRect& b);
