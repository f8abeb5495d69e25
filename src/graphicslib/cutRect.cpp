/*
 * Packs rectangles by cutting free space into quadrants, as a tree whose nodes own the children
 * laid over their partly filled spaces. A request runs from CutBestFit through FindBestFit into
 * the recursive BestFit, which leaves the winning node and quadrant bits in the statics;
 * CutBestFit marks those bits used and cuts a child over a larger space. FreeRect walks down to
 * the node concerned and lets emptied children collapse into their parents. All trees share the
 * statics, so a result must be read before the next search.
 */
#include "graphicslib/cutRect.h"

float TCutRect::s_bestFitRatio = 0.0f;
TCutRect* TCutRect::s_bestFitRect = nullptr;
int TCutRect::s_bestFitRectUsedFlag = 0;

namespace
{
bool Contains(const TRect& outer, const TRect& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}
} // namespace

TCutRect::TCutRect(const TRect& rect, int w, int h, TCutRect* parent)
    : m_rect(rect), m_parent(parent)
{
    Cut(w, h);
}

TCutRect::~TCutRect()
{
    // The last search result may name this node; clearing it keeps s_bestFitRect from dangling
    // once FreeRect has removed a child.
    if (s_bestFitRect == this)
        s_bestFitRect = nullptr;
}

void TCutRect::Cut(int w, int h)
{
    // The size is not checked: a cut beyond the node gives negative right or bottom lengths.
    // CutBestFit passes only sizes that fit the space.
    m_width = m_rect.Width();
    m_height = m_rect.Height();
    m_leftWidth = w;
    m_rightWidth = m_width - w;
    m_topHeight = h;
    m_bottomHeight = m_height - h;
    m_cutX = m_rect.left + w;
    m_cutY = m_rect.top + h;
    m_used = eTopLeft;
    for (std::unique_ptr<TCutRect>& child : m_children)
        child.reset();
}

TRect TCutRect::Space(int flags) const
{
    // A side lies on the node's edge when a quadrant there is included, otherwise on the cut. For
    // a 100 x 100 node at the origin cut at (60, 40), bits 2 | 8 give (60, 0, 100, 100).
    const bool left = flags & (eTopLeft | eBottomLeft);
    const bool right = flags & (eTopRight | eBottomRight);
    const bool top = flags & (eTopLeft | eTopRight);
    const bool bottom = flags & (eBottomLeft | eBottomRight);
    return TRect(left ? m_rect.left : m_cutX, top ? m_rect.top : m_cutY,
                 right ? m_rect.right : m_cutX, bottom ? m_rect.bottom : m_cutY);
}

bool TCutRect::IsFree(int quadrant) const
{
    if (m_used & quadrant)
        return false;
    if (quadrant == eTopLeft)
        return true;
    // A cut on the right or bottom edge leaves quadrants without area, which must not count as
    // free.
    const TRect space = Space(quadrant);
    return space.Width() > 0 && space.Height() > 0;
}

void TCutRect::BestFit(int w, int h, float area)
{
    // Children lie over spaces already marked used here, so the remainder of such a space can only
    // be found through them.
    for (const std::unique_ptr<TCutRect>& child : m_children)
    {
        if (child && child->m_width >= w && child->m_height >= h)
            child->BestFit(w, h, area);
    }

    // Weighs one space made of the quadrants in `flags`; true when it is
    // free and large enough.
    auto weigh = [&](int flags, bool fits) {
        if (!fits)
            return false;
        for (int quadrant : {eTopLeft, eTopRight, eBottomLeft, eBottomRight})
        {
            if ((flags & quadrant) && !IsFree(quadrant))
                return false;
        }
        const TRect space = Space(flags);
        const float ratio = area / (static_cast<float>(space.Width()) * static_cast<float>(space.Height()));
        // On a tie the first space found stays, and children are searched before this node's own
        // quadrants.
        if (ratio > s_bestFitRatio)
        {
            s_bestFitRatio = ratio;
            s_bestFitRect = this;
            s_bestFitRectUsedFlag = flags;
        }
        return true;
    };

    // A quadrant inside a free row or column that fits is not weighed alone. In a 100 x 100 node
    // cut at (60, 40) with only top-left used, a 30 x 50 request gets 1500 / 4000 = 0.375 from the
    // right column and 1500 / 6000 = 0.25 from the bottom row, so the column wins.
    int tried = 0;
    if (weigh(eTopLeft | eBottomLeft, m_leftWidth >= w))
        tried |= eTopLeft | eBottomLeft;
    if (weigh(eTopLeft | eTopRight, m_topHeight >= h))
        tried |= eTopLeft | eTopRight;
    if (weigh(eTopRight | eBottomRight, m_rightWidth >= w))
        tried |= eTopRight | eBottomRight;
    if (weigh(eBottomLeft | eBottomRight, m_bottomHeight >= h))
        tried |= eBottomLeft | eBottomRight;
    if (!(tried & eTopLeft))
        weigh(eTopLeft, m_leftWidth >= w && m_topHeight >= h);
    if (!(tried & eTopRight))
        weigh(eTopRight, m_rightWidth >= w && m_topHeight >= h);
    if (!(tried & eBottomRight))
        weigh(eBottomRight, m_rightWidth >= w && m_bottomHeight >= h);
    if (!(tried & eBottomLeft))
        weigh(eBottomLeft, m_leftWidth >= w && m_bottomHeight >= h);
}

bool TCutRect::FindBestFit(int w, int h, float& ratio)
{
    s_bestFitRatio = 0.0f;
    s_bestFitRect = nullptr;
    s_bestFitRectUsedFlag = 0;
    // A node smaller than the request holds no space for it (the rows and
    // columns weighed below span the whole node).
    if (w > 0 && h > 0 && m_width >= w && m_height >= h)
        BestFit(w, h, static_cast<float>(w) * static_cast<float>(h));
    ratio = s_bestFitRatio;
    return s_bestFitRect != nullptr;
}

TRect TCutRect::CutBestFit(int w, int h)
{
    float ratio = 0.0f;
    if (!FindBestFit(w, h, ratio))
        return TRect::Empty();
    TCutRect* node = s_bestFitRect;
    const int flags = s_bestFitRectUsedFlag;
    node->m_used |= flags;
    const TRect space = node->Space(flags);
    if (space.Width() > w || space.Height() > h)
    {
        for (std::unique_ptr<TCutRect>& child : node->m_children)
        {
            if (!child)
            {
                child = std::make_unique<TCutRect>(space, w, h, node);
                return TRect(space.left, space.top, space.left + w, space.top + h);
            }
        }
    }
    // An exact fit, or no child slot left: the whole space is handed out.
    return space;
}

void TCutRect::FreeRect(const TRect& rect)
{
    TCutRect* node = this;
    for (;;)
    {
        TCutRect* next = nullptr;
        for (const std::unique_ptr<TCutRect>& child : node->m_children)
        {
            if (child && Contains(child->m_rect, rect))
            {
                next = child.get();
                break;
            }
        }
        if (!next)
            break;
        node = next;
    }
    node->FreeRectClearFlag(rect);
}

void TCutRect::FreeRectClearFlag(const TRect& rect)
{
    // Strict comparisons keep quadrants that the rectangle merely touches. Giving back (60, 0, 90,
    // 50) to a child over (60, 0, 100, 100) cut at (90, 50) clears only its top-left bit; the
    // child is then empty and goes, and its parent clears the right column in turn.
    if (rect.left < m_cutX && rect.top < m_cutY)
        m_used &= ~eTopLeft;
    if (rect.right > m_cutX && rect.top < m_cutY)
        m_used &= ~eTopRight;
    if (rect.right > m_cutX && rect.bottom > m_cutY)
        m_used &= ~eBottomRight;
    if (rect.left < m_cutX && rect.bottom > m_cutY)
        m_used &= ~eBottomLeft;
    if (!m_parent || m_used != 0)
        return;
    for (std::unique_ptr<TCutRect>& slot : m_parent->m_children)
    {
        if (slot.get() == this)
        {
            TCutRect* parent = m_parent;
            const TRect own = m_rect;
            slot.reset(); // deletes this node: only locals are used below
            parent->FreeRectClearFlag(own);
            return;
        }
    }
}
