// One picture of the game: file, decoded pixels and sprite on the graphics
// card. Only the process-wide current paint control stands here so far: the
// area whose origin and scroll position every picture drawn now is placed
// against.
#pragma once

class TPaintControl;

class TPictureIO
{
public:
    // The paint control that is drawing (null when none): set by
    // TPaintControl::SetCurrent, cleared when that control is destroyed.
    static TPaintControl* s_pPaintControl;
};
