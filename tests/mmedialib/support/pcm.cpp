/*
 * Turns captured or rendered audio into interleaved float samples and measures them. Samples
 * arrive either by parsing a RIFF WAVE file or by mixing blocks from an OpenAL loopback device;
 * both fill the same capture structure, which the measuring functions only read. Those functions
 * address a sample as frame times channels plus channel and clamp the end of the window to the
 * frames present. The loopback part shares a device and a render function pointer in file-level
 * state, so the device has to be opened before anything is rendered.
 */
#include "pcm.h"

#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pcm
{

namespace
{

// Assembles little-endian bytes without needing alignment. The top byte is widened to unsigned
// first, so that shifting it by 24 cannot reach the sign bit of an int.
uint32_t U32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t U16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Returns false so a parser can fail in one statement; `error` may be null.
bool Error(std::string* error, const char* text)
{
    if (error)
        *error = text;
    return false;
}

ALCdevice* s_loopback = nullptr;
LPALCRENDERSAMPLESSOFT s_render = nullptr;

} // namespace

// Walks the chunks until the first data chunk and ignores whatever follows it. A fmt chunk must
// come earlier, because the sample layout is needed to decode the data. `out` is reset at the
// start, so after a failure it holds only what was parsed in this call.
bool ParseWave(const std::vector<char>& bytes, Capture& out, std::string* error)
{
    out = Capture();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0)
        return Error(error, "not a RIFF WAVE file");
    out.sizesOpen = U32(p + 4) == 0xFFFFFFFFu;
    int tag = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint32_t chunkSize = U32(p + at + 4);
        const unsigned char* body = p + at + 8;
        const size_t available = size - at - 8;
        if (memcmp(p + at, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || available < 16)
                return Error(error, "short fmt chunk");
            tag = U16(body);
            out.channels = U16(body + 2);
            out.rate = static_cast<int>(U32(body + 4));
            out.bits = U16(body + 14);
            if (tag == 0xFFFE)
            {
                // The extensible form keeps the real format in a sub-format field at offset 24, so
                // the body must have its full 40 bytes.
                if (chunkSize < 40 || available < 40)
                    return Error(error, "short extensible fmt chunk");
                tag = U16(body + 24); // the sub-format GUID starts with the format tag
            }
            if (tag != 1 && tag != 3)
                return Error(error, "neither PCM nor float");
            out.isFloat = tag == 3;
        }
        else if (memcmp(p + at, "data", 4) == 0)
        {
            if (!out.channels || (out.bits != 16 && out.bits != 32))
                return Error(error, "data before a usable fmt chunk");
            size_t length = chunkSize;
            if (chunkSize == 0xFFFFFFFFu)
                out.sizesOpen = true;
            // A file still being written has no final size, so everything present is taken. The
            // length is then cut to whole frames: 1003 bytes of 16-bit stereo, at 4 bytes a frame,
            // become 1000 bytes or 500 samples.
            if (chunkSize == 0xFFFFFFFFu || length > available)
                length = available;
            const size_t sampleBytes = out.bits / 8;
            const size_t frameBytes = sampleBytes * out.channels;
            length -= length % frameBytes;
            out.samples.resize(length / sampleBytes);
            for (size_t i = 0; i < out.samples.size(); ++i)
            {
                const unsigned char* s = body + i * sampleBytes;
                // Dividing by 32768 maps -32768 to exactly -1 and 32767 to just below 1. Float
                // samples are copied bit for bit and not rescaled, so they may lie outside that
                // range.
                if (out.bits == 16)
                    out.samples[i] = static_cast<int16_t>(U16(s)) / 32768.0f;
                else if (out.isFloat)
                {
                    const uint32_t raw = U32(s);
                    float value;
                    memcpy(&value, &raw, sizeof value);
                    out.samples[i] = value;
                }
                else
                    out.samples[i] = static_cast<float>(static_cast<int32_t>(U32(s)) / 2147483648.0);
            }
            return true;
        }
        if (chunkSize > available)
            break;
        // Chunks are padded to an even length: a 5-byte body takes 8 + 5 + 1 = 14 bytes. The check
        // above keeps `at` from being moved by a size that runs past the file.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return Error(error, "no data chunk");
}

bool ReadWave(const std::string& path, Capture& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Error(error, "cannot open the capture");
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseWave(bytes, out, error);
}

// An empty window gives 0 and avoids a division by zero.
double Rms(const Capture& capture, int channel, size_t from, size_t to)
{
    to = std::min(to, capture.Frames());
    if (from >= to)
        return 0.0;
    double sum = 0.0;
    for (size_t f = from; f < to; ++f)
    {
        const double v = capture.samples[f * capture.channels + channel];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(to - from));
}

// A tone changes sign twice per period, so 880 changes in one second mean 440 Hz. Zero counts as
// positive, so a sample of exactly 0 between two signs is one crossing, not two.
double ZeroCrossingHz(const Capture& capture, int channel, size_t from, size_t to)
{
    to = std::min(to, capture.Frames());
    if (from + 1 >= to || capture.rate <= 0)
        return 0.0;
    int crossings = 0;
    for (size_t f = from + 1; f < to; ++f)
    {
        const float a = capture.samples[(f - 1) * capture.channels + channel];
        const float b = capture.samples[f * capture.channels + channel];
        if ((a < 0.0f) != (b < 0.0f))
            ++crossings;
    }
    return crossings / 2.0 * capture.rate / static_cast<double>(to - from);
}

// Runs a two-state recurrence over the window and takes the magnitude from the final states. A
// tone of amplitude 0.5 over 44100 frames of whole periods gives a magnitude of 11025, and 2 *
// 11025 / 44100 returns 0.5.
double ToneAmplitude(const Capture& capture, int channel, size_t from, size_t to, double hz)
{
    to = std::min(to, capture.Frames());
    if (from >= to || capture.rate <= 0)
        return 0.0;
    const double coefficient = 2.0 * std::cos(2.0 * M_PI * hz / capture.rate);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < to; ++i)
    {
        const double s = capture.samples[i * capture.channels + channel] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // Rounding can leave a tiny negative power when the tone is absent, which would make the
    // square root NaN.
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

// `first` and `last` are left unchanged when nothing exceeds the threshold, so use them only after
// a true result.
bool AudibleRange(const Capture& capture, float threshold, size_t& first, size_t& last)
{
    bool found = false;
    for (size_t f = 0; f < capture.Frames(); ++f)
        for (int c = 0; c < capture.channels; ++c)
            if (std::fabs(capture.samples[f * capture.channels + c]) > threshold)
            {
                if (!found)
                    first = f;
                last = f;
                found = true;
            }
    return found;
}

// Key and value pairs ended by 0. RenderLoopback hard-codes the same stereo, 16-bit, 44100 Hz
// layout, so the two must change together.
const ALCint kLoopbackAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                     ALC_SHORT_SOFT, ALC_FREQUENCY, 44100, 0};

// Returns null when the extension or one of its functions is unavailable, or when the device
// cannot be opened.
ALCdevice* OpenLoopbackDevice()
{
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
        return nullptr;
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !s_render)
        return nullptr;
    s_loopback = open(nullptr);
    return s_loopback;
}

// Appends to `into`, so repeated calls build one continuous capture. Needs a device opened by
// OpenLoopbackDevice with a context made from kLoopbackAttributes, as the block is sized for two
// 16-bit samples per frame.
void RenderLoopback(int frames, Capture& into)
{
    into.channels = 2;
    into.rate = 44100;
    into.bits = 16;
    std::vector<int16_t> block(static_cast<size_t>(frames) * 2);
    s_render(s_loopback, block.data(), frames);
    for (int16_t v : block)
        into.samples.push_back(v / 32768.0f);
}

double AudibleSeconds(const Capture& capture, float threshold, size_t from, size_t to)
{
    constexpr size_t kGap = 100;
    size_t audible = 0;
    bool inRun = false;
    size_t runFirst = 0, runLast = 0;
    for (size_t f = from; f < std::min(to, capture.Frames()); ++f)
    {
        bool loud = false;
        for (int channel = 0; channel < capture.channels && !loud; ++channel)
            loud = std::abs(capture.samples[f * capture.channels + channel]) > threshold;
        if (!loud)
            continue;
        // A run is closed only when the next loud frame shows the gap was too long. Loud frames 0
        // to 50 and 200 to 250 are 150 apart, so they count as two runs of 51 frames, 102 in
        // total.
        if (inRun && f - runLast > kGap)
        {
            audible += runLast - runFirst + 1;
            inRun = false;
        }
        if (!inRun)
        {
            runFirst = f;
            inRun = true;
        }
        runLast = f;
    }
    // The last run has no later loud frame to close it, so it is added here.
    audible += inRun ? runLast - runFirst + 1 : 0;
    return capture.rate > 0 ? static_cast<double>(audible) / capture.rate : 0.0;
}

} // namespace pcm
