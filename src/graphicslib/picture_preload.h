// Picture preloading: decoding pictures on worker threads before they are
// needed.
//
// The renderer owns the one manager and asks it for its workers at
// construction. The player asks for none, so pictures are decoded on the
// main thread when they are first drawn. Only the set-up stands so far: the
// queue, the hand-over of decoded pictures and the workers come with the
// pictures themselves.
#pragma once

#include <cstdint>

class TPreloadedPicManager
{
public:
    TPreloadedPicManager() = default;
    TPreloadedPicManager(const TPreloadedPicManager&) = delete;
    TPreloadedPicManager& operator=(const TPreloadedPicManager&) = delete;

    // Sets up `count` workers, each decoding into a block of `blockSize`
    // bytes. Only the block size is kept for now: no worker thread exists
    // yet, whatever the count.
    void InitPicPreloaders(int count, int64_t blockSize);

    // The block size the workers were set up with (0 before).
    int64_t GetBlockSize() const { return m_blockSize; }
    int GetWorkerCount() const { return 0; }

private:
    int64_t m_blockSize = 0;
};
