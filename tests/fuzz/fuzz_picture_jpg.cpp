// Arbitrary bytes as a JPG picture file (see fuzz_picture.h).
#include "fuzz_picture.h"
#include "graphicslib/picture_jpg.h"

QV_PICTURE_FUZZ_TARGET(TPictureJPG)
