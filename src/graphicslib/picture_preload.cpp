#include "graphicslib/picture_preload.h"

void TPreloadedPicManager::InitPicPreloaders(int, int64_t blockSize)
{
    m_blockSize = blockSize;
}
