// Reading what the audio device played: OpenAL Soft's wave-file captures
// (WAVE_FORMAT_EXTENSIBLE, 16-bit or float, header sizes 0xFFFFFFFF until
// the device is closed), renders of a loopback device, and measures of
// interleaved PCM.
#pragma once

#include <AL/alc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pcm
{

// Interleaved samples scaled to -1..1.
struct Capture
{
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool isFloat = false;
    bool sizesOpen = false; // RIFF or data size was 0xFFFFFFFF (device still open)
    std::vector<float> samples;

    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Parses a RIFF WAVE file (format 1, 3 or 0xFFFE with a PCM or float
// sub-format). A data size of 0xFFFFFFFF or past the end reads to the end.
bool ReadWave(const std::string& path, Capture& out, std::string* error = nullptr);
bool ParseWave(const std::vector<char>& bytes, Capture& out, std::string* error = nullptr);

// Root mean square of one channel over frames [from, to) (to clamped).
double Rms(const Capture& capture, int channel, size_t from = 0, size_t to = SIZE_MAX);
// The frequency of one channel from its zero crossings over [from, to).
double ZeroCrossingHz(const Capture& capture, int channel, size_t from = 0, size_t to = SIZE_MAX);
// The amplitude (full scale 1) of a tone of `hz` in one channel over frames
// [from, to) (Goertzel's single-frequency transform); a window of whole
// periods of two tones measures each without the other.
double ToneAmplitude(const Capture& capture, int channel, size_t from, size_t to, double hz);
// The first and last frame where any channel exceeds `threshold`; false when none does.
bool AudibleRange(const Capture& capture, float threshold, size_t& first, size_t& last);
// Seconds of frames [from, to) in which sound is heard: the stretches from a
// sample of either channel that exceeds `threshold` to the last such sample
// before 100 frames (about one period of a 440 Hz tone) pass without one.
// Unlike the span from the first to the last sound, a moment in which a
// sound held back on a loaded machine ran dry does not count, however often
// that happens.
double AudibleSeconds(const Capture& capture, float threshold, size_t from = 0, size_t to = SIZE_MAX);

// A loopback device (ALC_SOFT_loopback), mixed only when RenderLoopback asks:
// the audio device's opener and the attributes of its context (stereo 16-bit
// at 44100 Hz).
ALCdevice* OpenLoopbackDevice();
extern const ALCint kLoopbackAttributes[];
// Mixes `frames` more frames of the last loopback device opened.
void RenderLoopback(int frames, Capture& into);

} // namespace pcm
