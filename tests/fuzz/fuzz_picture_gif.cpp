// Arbitrary bytes as a GIF picture file (see fuzz_picture.h).
#include "fuzz_picture.h"
#include "graphicslib/picture_format.h"

QV_PICTURE_FUZZ_TARGET(TPictureGIF)
