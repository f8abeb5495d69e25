// Sound fixtures written at test time with libavformat and libavcodec: sine
// tones as Ogg Opus, Ogg Vorbis, PCM WAV, Matroska (a video stream first,
// then PCM audio), MP3 (LAME), FLAC or M4A (AAC in MP4), Opus in Matroska,
// FLAC or Speex in Ogg, or Ogg Opus behind a skeleton stream, in any channel
// count the encoder takes; and large silent WAV files written directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tonewriter
{

enum class Format
{
    OggOpus,
    OggVorbis,
    Wav,
    MatroskaVideoFirst,
    Mp3,
    Flac,
    M4a,
    MatroskaOpus,   // Opus in Matroska: the codec's pre-roll is a header field
    OggFlac,
    OggSpeex,       // Speex takes 8000, 16000 or 32000 Hz mono
    OggOpusSkeleton // an Ogg skeleton stream first, then the Opus stream
};

struct Tone
{
    Format format = Format::Wav;
    int rate = 44100;
    int channels = 1;
    int frames = 22050;      // samples per channel
    double frequency = 440.0;
    double sweepTo = 0.0;    // > 0: the frequency rises evenly to this at the end (no two places alike)
    double amplitude = 0.5;  // of full scale
    int toneChannel = -1;    // -1: every channel; else only this one carries the tone
};

// The encoded file; empty on failure (the reason is written to stderr).
std::vector<char> WriteTone(const Tone& tone);
// The same written to a file; false on failure.
bool WriteToneFile(const Tone& tone, const std::string& path);

// A WAV file of `bytes` bytes of silent 44100 Hz stereo 16-bit samples,
// written in 1 MiB blocks (a large sound without its size in memory);
// false when it cannot be written.
bool WriteSilentWav(const std::string& path, uint32_t bytes);

// A copy of the bytes in a block allocated with new[], as the sound streams take it.
std::unique_ptr<char[]> ToBlock(const std::vector<char>& bytes);

} // namespace tonewriter
