// A quadrant-splitting guillotine packer (kept beside the MAXRECTS packer;
// the player packs its atlas pages with MaxRectsBinPack).
//
// A node covers a rectangle and cuts it at (left + left width, top + top
// height) into four quadrants: top-left (where the node's own rectangle
// lies), top-right, bottom-left and bottom-right. The used-quadrant bits say
// which are taken (1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right). A
// quadrant, or a row or column of two, that is handed out and is larger than
// the request gets a child node over it, cut at the requested size. A node
// owns its children; the root belongs to the caller.
#pragma once

#include "graphicslib/rect.h"

#include <memory>

class TCutRect
{
public:
    enum
    {
        eTopLeft = 1,
        eTopRight = 2,
        eBottomLeft = 4,
        eBottomRight = 8
    };

    // A node over `rect` cut at (w, h) with its top-left quadrant used.
    TCutRect(const TRect& rect, int w, int h, TCutRect* parent);
    ~TCutRect();
    TCutRect(const TCutRect&) = delete;
    TCutRect& operator=(const TCutRect&) = delete;

    // Moves the cut to (w, h): only the top-left quadrant used, no children.
    void Cut(int w, int h);

    // Searches this node and its children for the free quadrant, row or
    // column that a w x h rectangle fills best (the largest share of its
    // area). True when one was found; `ratio` is that share. The result is
    // kept in the statics below.
    bool FindBestFit(int w, int h, float& ratio);
    // Searches like FindBestFit and takes the space found: returns the
    // rectangle handed out (the w x h rectangle at the space's top-left
    // corner when a child node was cut over a larger space), or the empty
    // rectangle when nothing fits.
    TRect CutBestFit(int w, int h);

    // Gives a rectangle handed out by CutBestFit back: the deepest node
    // holding it clears the quadrants it overlaps, and a child node left
    // with no used quadrant is removed and freed in its parent.
    void FreeRect(const TRect& rect);
    void FreeRectClearFlag(const TRect& rect);

    const TRect& GetRect() const { return m_rect; }
    int GetUsedQuadrants() const { return m_used; }
    int GetCutX() const { return m_cutX; }
    int GetCutY() const { return m_cutY; }
    TCutRect* GetChild(int index) const { return m_children[index].get(); }
    TCutRect* GetParent() const { return m_parent; }

    // The result of the last search: the best ratio, the node and the
    // quadrant bits of the chosen space.
    static float s_bestFitRatio;
    static TCutRect* s_bestFitRect;
    static int s_bestFitRectUsedFlag;

private:
    void BestFit(int w, int h, float area);
    // The space that the quadrant bits `flags` cover.
    TRect Space(int flags) const;
    bool IsFree(int quadrant) const;

    TRect m_rect;
    int m_leftWidth = 0;
    int m_rightWidth = 0;
    int m_topHeight = 0;
    int m_bottomHeight = 0;
    int m_width = 0;
    int m_height = 0;
    int m_cutX = 0;
    int m_cutY = 0;
    std::unique_ptr<TCutRect> m_children[4];
    TCutRect* m_parent = nullptr;
    int m_used = 0;
};
