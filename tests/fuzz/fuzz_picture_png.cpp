// Arbitrary bytes as a PNG picture file (see fuzz_picture.h).
#include "fuzz_picture.h"
#include "graphicslib/picture_png.h"

QV_PICTURE_FUZZ_TARGET(TPicturePNG)
