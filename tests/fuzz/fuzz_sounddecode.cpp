// Arbitrary bytes as a sound file through the decoding half of the sound
// streams (the Opus, Vorbis or FFmpeg path, chosen as the player chooses it).
//
// Checks: no crash, hang or unbounded allocation; the decoder opens no file
// and no socket (the media door: the process holds as many descriptors
// with the decoder open and used as before it); an unopened decoder is
// finished and gives nothing; every fill gives whole frames within the room
// it was given; a finished decoder stays finished; a seek inside the
// reported length lands on its time or finishes the decoder; a looping
// decoder either gives sound or ends.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "mmedialib/soundStream.h"

extern "C" {
#include <libavutil/log.h>
}

#include <wx/init.h>
#include <wx/log.h>

#include <dirent.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

struct Setup
{
    Setup()
    {
        fuzzcheck::DiscardLog();
        av_log_set_level(AV_LOG_QUIET);
    }
};

// Fills per phase at most: enough to pass every page of an input of
// libFuzzer's sizes, few enough to stay fast when a codec expands much.
constexpr int kMaxFills = 64;
// Fills of the looping phase: several passes of a short input.
constexpr int kLoopFills = 8;

using fuzzcheck::Check;

// The descriptors the process holds now.
int OpenDescriptors()
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int count = 0;
    while (readdir(fds))
        ++count;
    closedir(fds);
    return count;
}

// Fills until the end or `maxFills`; checks every result.
int Drain(soundengine::Decoder& decoder, uint8_t* block, int capacity, int maxFills = kMaxFills)
{
    int fills = 0;
    for (; fills < maxFills; ++fills)
    {
        const int n = decoder.fill(block, capacity);
        Check(n <= capacity);
        if (n <= 0)
        {
            Check(decoder.finished());
            Check(decoder.fill(block, capacity) == 0);
            break;
        }
        Check(n % decoder.frameBytes() == 0);
        Check(decoder.offset() >= 0);
    }
    return fills;
}

} // namespace

// LeakSanitizer records the full stack of every allocation: the leak of
// vorbisfile's that sounddecode-lsan.supp names is told by a function of
// that library that the fast unwinding never reaches (the library keeps no
// frame pointers, so it stops inside it). It costs the target speed. An
// option given in LSAN_OPTIONS or ASAN_OPTIONS still overrides this.
extern "C" const char* __lsan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    if (size)
        memcpy(block.get(), data, size);
    const int descriptors = OpenDescriptors();
    soundengine::Decoder decoder(std::move(block), size, false, "fuzz.snd");
    // A small, odd room: fills must still give whole frames, and the
    // decoders are asked often for little (as many passes, less PCM).
    constexpr int capacity = 4093;
    static std::vector<uint8_t> out(capacity);

    if (!decoder.isOpen())
    {
        Check(OpenDescriptors() == descriptors);
        Check(decoder.finished());
        Check(decoder.fill(out.data(), capacity) == 0);
        Check(!decoder.seek(0));
        return 0;
    }
    Check(decoder.channels() == 1 || decoder.channels() == 2);
    Check(decoder.frequency() > 0);

    Drain(decoder, out.data(), capacity);
    Check(OpenDescriptors() == descriptors);

    const int length = decoder.duration();
    if (length > 0)
    {
        const int middle = length / 2;
        if (decoder.seek(middle))
        {
            Check(!decoder.finished());
            Check(decoder.offset() == middle);
            Drain(decoder, out.data(), capacity);
        }
        else
            Check(decoder.finished());
    }

    // Looping from the start again; a file that decodes to nothing ends.
    if (decoder.seek(0))
    {
        decoder.setLooping(true);
        Drain(decoder, out.data(), capacity, kLoopFills);
    }
    return 0;
}
