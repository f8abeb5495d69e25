// Arbitrary bytes as a WEBP picture file (see fuzz_picture.h).
#include "fuzz_picture.h"
#include "graphicslib/picture_webp.h"

QV_PICTURE_FUZZ_TARGET(TPictureWebP)
