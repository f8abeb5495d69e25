// qv_sound_onsets: when ten sounds played in one frame are heard, measured
// from what the audio device played. The streaming sound manager plays ten
// different 1 s WAV tones (44100 Hz stereo, 400, 600, ... 2200 Hz, each at
// a tenth of full volume) in one pass, as a frame's actions play them, on
// OpenAL Soft's wave writer; after a warm-up round (the device opened, the
// files in the page cache) it does so `runs` times, each round on its own
// with silence between rounds. The wave file is then read back and in each
// round the onset of every tone is found: the first 0.25 ms step at which
// its amplitude over the next 10 ms (whole periods of every tone, so each
// is measured apart from the others) reaches half of what it is once it
// plays. Printed per round: the spread from the first onset to the last in
// ms, whether the onsets come in the order of the Plays (onsets within 2 ms
// count as together, so in order), the time the ten Plays took, the time from the first Play
// until the manager had started all ten (as this program's thread saw it),
// and the machine's load at the round's start and end
// (/proc/loadavg: the one-minute average and the tasks runnable then).
//
// Usage: qv_sound_onsets [runs]   (default 10)
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundStream.h"
#include "pcm.h"
#include "toneWriter.h"

#include <wx/filename.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kSounds = 10;
constexpr int kRate = 44100;
constexpr size_t kWindow = 441; // 10 ms: whole periods of every multiple of 100 Hz
constexpr size_t kStep = 11;    // 0.25 ms
constexpr double kTogether = 88; // 2 ms

double Frequency(int i)
{
    return 400.0 + 200.0 * i;
}

// /proc/loadavg's one-minute average and runnable count, as "19.4 17".
std::string Load()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen, tasks;
    in >> one >> five >> fifteen >> tasks;
    return one + " " + tasks.substr(0, tasks.find('/'));
}

struct Round
{
    std::string loadBefore, loadAfter;
    double playsMs = 0;   // the ten Plays
    double startedMs = 0; // first Play until none was opening
    bool started = false;
};

// Rounds of sound in the capture: stretches of sound separated by at least
// 0.3 s of silence, as [first, last] frames.
std::vector<std::pair<size_t, size_t>> Bursts(const pcm::Capture& capture)
{
    std::vector<std::pair<size_t, size_t>> bursts;
    const size_t gap = static_cast<size_t>(0.3 * kRate);
    size_t start = 0, last = 0;
    bool in = false;
    for (size_t frame = 0; frame < capture.Frames(); ++frame)
    {
        const float l = capture.samples[frame * 2], r = capture.samples[frame * 2 + 1];
        if (std::max(std::abs(l), std::abs(r)) < 0.002f)
            continue;
        if (in && frame - last > gap)
        {
            bursts.emplace_back(start, last);
            in = false;
        }
        if (!in)
        {
            start = frame;
            in = true;
        }
        last = frame;
    }
    if (in)
        bursts.emplace_back(start, last);
    return bursts;
}

// The frame at which tone `hz` sets in within [from, to): the first step
// whose 10 ms window holds half the tone's amplitude at full play.
double Onset(const pcm::Capture& capture, size_t from, size_t to, double hz)
{
    const size_t begin = from > kRate / 10 ? from - kRate / 10 : 0;
    double full = 0;
    for (size_t at = from; at + kWindow <= std::min(to, from + kRate / 2); at += kWindow)
        full = std::max(full, pcm::ToneAmplitude(capture, 0, at, at + kWindow, hz));
    for (size_t at = begin; at + kWindow <= to; at += kStep)
        if (pcm::ToneAmplitude(capture, 0, at, at + kWindow, hz) >= 0.5 * full)
            return static_cast<double>(at);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    char pattern[] = "/tmp/qvonsetsXXXXXX";
    if (!mkdtemp(pattern))
    {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    const std::string wave = dir + "/capture.wav";
    const std::string conf = dir + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\nchannels = stereo\nfrequency = " << kRate
                        << "\nsample-type = int16\n[wave]\nfile = " << wave << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    std::vector<wxFileName> files;
    for (int i = 0; i < kSounds; ++i)
    {
        tonewriter::Tone tone;
        tone.format = tonewriter::Format::Wav;
        tone.rate = kRate;
        tone.channels = 2;
        tone.frames = kRate;
        tone.frequency = Frequency(i);
        const std::string path = dir + "/sound" + std::to_string(i) + ".wav";
        if (!tonewriter::WriteToneFile(tone, path))
        {
            std::fprintf(stderr, "could not write %s\n", path.c_str());
            return 1;
        }
        files.emplace_back(wxString::FromUTF8(path));
    }

    using Clock = std::chrono::steady_clock;
    std::vector<Round> rounds;
    {
        TSoundFFMPEG sounds;
        for (int round = 0; round <= runs; ++round)
        {
            Round measured;
            measured.loadBefore = Load();
            const auto start = Clock::now();
            for (const wxFileName& file : files)
                sounds.Play(file, 10, 0, false, eSoundTypeSound, false, 0);
            sounds.Update(); // the frame ends
            measured.playsMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            while (sounds.GetSoundsOpening() > 0 && Clock::now() - start < std::chrono::seconds(10))
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            measured.started = sounds.GetSoundsOpening() == 0;
            measured.startedMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            measured.loadAfter = Load();
            // Heard whole, then silence before the next round.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            sounds.CleanUp();
            sounds.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            if (round > 0)
                rounds.push_back(measured);
        }
    }
    soundengine::priv::AudioDevice::close(); // the wave file's sizes are written

    pcm::Capture capture;
    std::string error;
    if (!pcm::ReadWave(wave, capture, &error) || capture.channels != 2 || capture.rate != kRate)
    {
        std::fprintf(stderr, "cannot read the capture %s: %s\n", wave.c_str(), error.c_str());
        return 1;
    }
    const auto bursts = Bursts(capture);
    if (bursts.size() != static_cast<size_t>(runs) + 1)
    {
        std::fprintf(stderr, "%zu rounds of sound heard, %d played (capture kept in %s)\n", bursts.size(), runs + 1,
                     dir.c_str());
        return 1;
    }
    std::printf("round  spread_ms  in_order  plays_ms  all_started_ms  load_before(1min runnable)  load_after  "
                "onsets_ms\n");
    int outOfOrder = 0;
    double widest = 0;
    for (int round = 0; round < runs; ++round)
    {
        const auto [from, to] = bursts[static_cast<size_t>(round) + 1];
        std::vector<double> onsets;
        for (int i = 0; i < kSounds; ++i)
            onsets.push_back(Onset(capture, from, to, Frequency(i)));
        const auto [first, last] = std::minmax_element(onsets.begin(), onsets.end());
        const double spread = (*last - *first) * 1000.0 / kRate;
        // Onsets within 2 ms count as together: the mixer starts sounds
        // at the start of one of its updates (1024 frames, 23 ms, by
        // default), and the search finds onsets of one update up to 0.5 ms
        // apart (each tone meets its neighbours' onsets in its window).
        bool ordered = *first >= 0;
        for (int i = 1; i < kSounds; ++i)
            ordered = ordered && onsets[static_cast<size_t>(i)] + kTogether >= onsets[static_cast<size_t>(i) - 1];
        outOfOrder += ordered ? 0 : 1;
        widest = std::max(widest, spread);
        const Round& r = rounds[static_cast<size_t>(round)];
        std::printf("%5d  %9.1f  %8s  %8.1f  %14.1f  %26s  %10s ", round + 1, spread, ordered ? "yes" : "NO",
                    r.playsMs, r.started ? r.startedMs : -1.0, r.loadBefore.c_str(), r.loadAfter.c_str());
        for (double onset : onsets)
            std::printf(" %.1f", (onset - *first) * 1000.0 / kRate);
        std::printf("\n");
    }
    std::printf("widest spread %.1f ms, %d of %d rounds out of order\n", widest, outOfOrder, runs);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
