// Helpers of the sound stream and decoder tests.
#pragma once

#include "mmedialib/soundStream.h"
#include "pcm.h"
#include "toneWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace soundtest
{

using tonewriter::Format;
using tonewriter::Tone;

// The frame count does not depend on the channel count: one second at 44100 Hz is 44100 frames for
// mono and stereo alike.
inline Tone MakeTone(Format format, int rate, int channels, int frames, int toneChannel = -1)
{
    Tone tone;
    tone.format = format;
    tone.rate = rate;
    tone.channels = channels;
    tone.frames = frames;
    tone.toneChannel = toneChannel;
    return tone;
}

inline std::unique_ptr<soundengine::Decoder> MakeDecoder(const std::vector<char>& bytes, bool loop = false)
{
    return std::make_unique<soundengine::Decoder>(tonewriter::ToBlock(bytes), bytes.size(), loop,
                                                  wxString::FromUTF8("test.snd"));
}

// Everything the decoder gives, as a capture (at most `maxBytes`).
inline pcm::Capture DecodeAll(soundengine::Decoder& decoder, size_t maxBytes = 64u << 20)
{
    pcm::Capture capture;
    capture.channels = decoder.channels();
    capture.rate = decoder.frequency();
    capture.bits = 16;
    std::vector<uint8_t> block(soundengine::kBlockSize);
    size_t total = 0;
    for (;;)
    {
        const int n = decoder.fill(block.data(), soundengine::kBlockSize);
        // The limit ends the loop for a decoder that never runs dry. It is tested before the new
        // block is added, so the capture can pass maxBytes by up to one block.
        if (n <= 0 || total > maxBytes)
            break;
        total += static_cast<size_t>(n);
        const auto* samples = reinterpret_cast<const int16_t*>(block.data());
        // The block holds 16-bit samples, so n bytes are n / 2 values with the channels
        // interleaved. Dividing by 32768 maps -32768 to -1 and 16384 to 0.5.
        for (int i = 0; i < n / 2; ++i)
            capture.samples.push_back(samples[i] / 32768.0f);
    }
    return capture;
}

} // namespace soundtest
