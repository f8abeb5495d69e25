#include "graphicslib/picture.h"

TPaintControl* TPictureIO::s_pPaintControl = nullptr;
