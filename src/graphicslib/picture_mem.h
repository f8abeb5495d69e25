// Picture memory.
//
// A TPictureMemBlock is a fixed block of bytes that somebody reserved once
// (the renderer's main decoding block, its light-map block and its
// screenshot block; each preloading worker's own block). A picture decodes
// straight into a block instead of taking a heap buffer per picture. The
// reserver owns the block and frees it; pictures only borrow it, one picture
// at a time: the next picture decoded into a block overwrites the previous
// one.
#pragma once

#include <cstdint>

struct TPictureMemBlock
{
    char* data = nullptr;
    int64_t size = 0;
};
