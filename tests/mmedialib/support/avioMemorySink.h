// A seekable in-memory output for the muxers of the test-data writers (WAV
// and Matroska go back to fill in sizes).
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace avsink
{

struct Sink
{
    std::vector<char> bytes;
    int64_t position = 0;
};

// Overwrites in place and grows the vector only when a write ends past its size, so a muxer that
// seeks back to patch a size field keeps the bytes after it. Growing zero-fills any gap left by a
// seek beyond the end.
inline int WritePacket(void* opaque, uint8_t* data, int size)
{
    auto* sink = static_cast<Sink*>(opaque);
    const size_t end = static_cast<size_t>(sink->position) + static_cast<size_t>(size);
    if (sink->bytes.size() < end)
        sink->bytes.resize(end);
    memcpy(sink->bytes.data() + sink->position, data, static_cast<size_t>(size));
    sink->position = static_cast<int64_t>(end);
    return size;
}

inline int64_t SeekSink(void* opaque, int64_t offset, int whence)
{
    auto* sink = static_cast<Sink*>(opaque);
    // AVSEEK_FORCE is a flag that may be combined with the mode, so it is masked off first.
    // AVSEEK_SIZE answers the length without moving the position.
    switch (whence & ~AVSEEK_FORCE)
    {
    case AVSEEK_SIZE: return static_cast<int64_t>(sink->bytes.size());
    case SEEK_SET: sink->position = offset; break;
    case SEEK_CUR: sink->position += offset; break;
    case SEEK_END: sink->position = static_cast<int64_t>(sink->bytes.size()) + offset; break;
    default: return -1;
    }
    return sink->position;
}

} // namespace avsink
