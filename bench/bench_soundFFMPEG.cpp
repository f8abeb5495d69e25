// The streaming sound manager playing 32 looping Ogg Vorbis sounds for 10 s
// on OpenAL's null device, beside the decoding half of the sound streams
// decoding the same amount of sound (32 x 10 s) in one loop. The subject is
// the processor time of the manager's streaming thread while the sounds play
// (decoding, refills, the 2 ms polls), the baseline the processor time of
// the bare decoding; the target is at most 1.5 times. The processor time of
// the whole process (OpenAL's mixer included) is reported beside it.
// While the sounds play, the main thread asks the manager something every
// 5 ms and the longest wait for the list lock is reported (one pass of the
// streaming thread at most).
#include "bench_timing.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundStream.h"
#include "toneWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kSounds = 32;
constexpr int kSeconds = 10;
constexpr double kTargetRatio = 1.5;

using bench_timing::ProcessSeconds;

void BM_SoundManager32LoopingVorbis(benchmark::State& state)
{
    // The null device plays in real time without a sound card (a setting
    // given by the caller stays).
    setenv("ALSOFT_DRIVERS", "null", 0);
    tonewriter::Tone tone;
    tone.format = tonewriter::Format::OggVorbis;
    tone.rate = 44100;
    tone.channels = 2;
    tone.frames = 2 * tone.rate;
    const std::vector<char> bytes = tonewriter::WriteTone(tone);
    char pattern[] = "/tmp/qvbenchsoundXXXXXX";
    if (bytes.empty() || !mkdtemp(pattern))
    {
        state.SkipWithError("could not write the sound file");
        return;
    }
    const std::string path = std::string(pattern) + "/loop.ogg";
    if (!tonewriter::WriteToneFile(tone, path))
    {
        state.SkipWithError("could not write the sound file");
        return;
    }
    const size_t pcmBytes = static_cast<size_t>(kSounds) * kSeconds * tone.rate * tone.channels * 2;

    double managerSeconds = 0, processSeconds = 0, decoderSeconds = 0, longestWait = 0;
    bool played = true;
    for (auto _ : state)
    {
        {
            TSoundFFMPEG sounds;
            std::vector<int> ids;
            const double start = ProcessSeconds();
            const double threadStart = sounds.GetStreamingThreadSeconds();
            for (int i = 0; i < kSounds; ++i)
                ids.push_back(sounds.Play(wxFileName(wxString::FromUTF8(path)), 100, 0, true, eSoundTypeSound, false, 0));
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
            for (size_t i = 0; std::chrono::steady_clock::now() < end; ++i)
            {
                const auto asked = std::chrono::steady_clock::now();
                played = sounds.IsPlaying(ids[i % ids.size()]) && played;
                longestWait = std::max(
                    longestWait,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            managerSeconds = sounds.GetStreamingThreadSeconds() - threadStart;
            processSeconds = ProcessSeconds() - start;
        }
        decoderSeconds = bench_timing::TimeOnce([&] {
            soundengine::Decoder decoder(tonewriter::ToBlock(bytes), bytes.size(), true, "bench");
            std::vector<uint8_t> block(soundengine::kBlockSize);
            size_t total = 0;
            while (total < pcmBytes)
            {
                const int n = decoder.fill(block.data(), soundengine::kBlockSize);
                if (n <= 0)
                    break;
                total += static_cast<size_t>(n);
            }
            benchmark::DoNotOptimize(total);
        });
        state.SetIterationTime(managerSeconds);
    }
    std::filesystem::remove_all(pattern);
    if (!played || !soundengine::priv::AudioDevice::isOpen())
        state.SkipWithError("the sounds did not play (no audio device?)");
    state.counters["thread_cpu_ms"] = managerSeconds * 1e3;
    state.counters["process_cpu_ms"] = processSeconds * 1e3;
    state.counters["decoder_cpu_ms"] = decoderSeconds * 1e3;
    state.counters["longest_lock_wait_ms"] = longestWait;
    bench_timing::ReportFigure(state, "ratio", decoderSeconds > 0 ? managerSeconds / decoderSeconds : 0,
                               bench_timing::TGoal::eTimeAtMost, kTargetRatio);
    state.SetLabel("streaming thread CPU of 32 looping sounds for 10 s vs decoding them, target <= 1.5x");
}

BENCHMARK(BM_SoundManager32LoopingVorbis)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
