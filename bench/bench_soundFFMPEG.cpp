// The streaming sound manager playing 32 looping Ogg Vorbis sounds on
// OpenAL's null device, in five rounds of 4 s. The subject is the processor
// time of the manager's streaming thread while the sounds play (decoding,
// refills, waits); the baseline of record is what the sound costs at least:
// one decoder decoding the same amount (32 x 4 s) in a tight loop. Subject
// and baseline alternate round by round (a fresh manager each round), so
// that both are timed under the same state of the machine; the median of
// the rounds' ratios is held to the target: at most 1.5 times, with no
// underrun (a source found run dry and started again) in any round. Beside
// it, in the same rounds: the ratio to the same decoding by 32 decoders in
// turn, one block each (ratio_32_decoders), and to the same decoders paced
// as real-time playback paces them (ratio_paced: each kept four 16 KiB
// buffers ahead of the time played, a pass every 40 ms), which shows what
// decoding a block at a time after a sleep costs by itself. The processor
// time of the whole process (OpenAL's mixer included) is reported too.
// While the sounds play, the main thread asks the manager something every
// 5 ms and the longest wait for the list lock is reported (one pass of the
// streaming thread at most). A second benchmark plays a 60 MB sound: the
// time Play takes to return to its caller is held to the target (under
// 20 ms, whatever the file's size: the file is read on a loading thread),
// and so is the longest hold of the list lock by Play or by the start of
// the sound, as they time it themselves (at most 5 ms: the file is read
// and its decoder opened without the lock); beside them the time until the
// sound has opened and its first buffers are queued, and the longest wait
// of another thread that takes the lock without pause (the streaming
// thread's passes count there too, and on a loaded machine a holder that
// was descheduled). A third starts ten sounds in one frame and holds the
// time until the last of them is heard (below).
#include "bench_timing.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundStream.h"
#include "toneWriter.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{

constexpr int kSounds = 32;
constexpr int kSeconds = 4;
constexpr int kRounds = 5;
constexpr double kTargetRatio = 1.5;
constexpr int kPacedPassMs = 40;

using bench_timing::ProcessSeconds;

// The same decoders paced as a real-time player paces them, on this
// thread: every 40 ms (the streaming thread's longest wait) each sound gets
// the blocks that keep it a source's four 16 KiB buffers ahead of the time
// played, from the decoding half alone (no OpenAL, no item list, no lock).
// Returns the loop's processor time, its sleeps' wake-ups included. What
// the streaming thread costs beyond this is the manager's own; what this
// costs beyond the tight loop is decoding in short bursts after a sleep.
double PacedDecoding(const std::vector<char>& bytes, const tonewriter::Tone& tone)
{
    std::vector<std::unique_ptr<soundengine::Decoder>> decoders;
    for (int i = 0; i < kSounds; ++i)
        decoders.push_back(
            std::make_unique<soundengine::Decoder>(tonewriter::ToBlock(bytes), bytes.size(), true, "bench"));
    std::vector<size_t> decoded(decoders.size(), 0);
    std::vector<uint8_t> block(soundengine::kBlockSize);
    const double bytesPerSecond = static_cast<double>(tone.rate) * tone.channels * 2;
    const auto start = std::chrono::steady_clock::now();
    return bench_timing::TimeOnce([&] {
        for (;;)
        {
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (elapsed >= kSeconds)
                break;
            const size_t due = static_cast<size_t>(elapsed * bytesPerSecond) + soundengine::kBuffers * soundengine::kBlockSize;
            for (size_t i = 0; i < decoders.size(); ++i)
                while (decoded[i] < due)
                {
                    const int n = decoders[i]->fill(block.data(), soundengine::kBlockSize);
                    if (n <= 0)
                        break;
                    decoded[i] += static_cast<size_t>(n);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(kPacedPassMs));
        }
    });
}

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

    std::vector<double> processTimes, decodersTimes, pacedTimes, sleepTimes;
    double longestWait = 0, passes = 0, underruns = 0;
    bool played = true;
    // The subject: the 32 sounds played for kSeconds by a fresh manager;
    // the streaming thread's processor time.
    const auto playRound = [&] {
        TSoundFFMPEG sounds;
        std::vector<int> ids;
        const double start = ProcessSeconds();
        const double threadStart = sounds.GetStreamingThreadSeconds();
        const uint64_t passesStart = sounds.GetStreamingPasses();
        const uint64_t underrunsStart = sounds.GetUnderruns();
        for (int i = 0; i < kSounds; ++i)
            ids.push_back(sounds.Play(wxFileName(wxString::FromUTF8(path)), 100, 0, true, eSoundTypeSound, false, 0));
        sounds.Update(); // the frame ends: the sounds start once all have opened
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
        for (size_t i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            const auto asked = std::chrono::steady_clock::now();
            played = sounds.IsPlaying(ids[i % ids.size()]) && played;
            longestWait = std::max(
                longestWait, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double seconds = sounds.GetStreamingThreadSeconds() - threadStart;
        passes += static_cast<double>(sounds.GetStreamingPasses() - passesStart);
        underruns += static_cast<double>(sounds.GetUnderruns() - underrunsStart);
        processTimes.push_back(ProcessSeconds() - start);
        return seconds;
    };
    // The baseline of record: one decoder decoding the same amount in a
    // tight loop, what the sound costs at least.
    const auto tightLoop = [&] {
        return bench_timing::TimeOnce([&] {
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
    };
    // The same work as the streaming thread's decoding: 32 decoders of
    // their own (opened untimed, as Play opens them on the main thread),
    // one buffer's block from each in turn, so that each block is decoded
    // with another decoder's tables in the cache than the last.
    const auto decoders32 = [&] {
        std::vector<std::unique_ptr<soundengine::Decoder>> decoders;
        for (int i = 0; i < kSounds; ++i)
            decoders.push_back(
                std::make_unique<soundengine::Decoder>(tonewriter::ToBlock(bytes), bytes.size(), true, "bench"));
        return bench_timing::TimeOnce([&] {
            std::vector<uint8_t> block(soundengine::kBlockSize);
            size_t total = 0;
            for (bool more = true; more && total < pcmBytes;)
                for (auto& decoder : decoders)
                {
                    const int n = decoder->fill(block.data(), soundengine::kBlockSize);
                    more = more && n > 0;
                    total += static_cast<size_t>(std::max(n, 0));
                }
            benchmark::DoNotOptimize(total);
        });
    };
    // What one bare 2 ms sleep costs this thread (its wake-up: on a virtual
    // machine easily 100 us of processor time).
    const auto bareSleep = [] {
        constexpr int kSleeps = 200;
        return bench_timing::TimeOnce([] {
                   for (int i = 0; i < kSleeps; ++i)
                       SDL_Delay(2);
               }) /
               kSleeps;
    };

    bench_timing::TPairTiming pair(state, bench_timing::TGoal::eTimeAtMost, kTargetRatio,
                                   "one decoder's tight loop over the same sound (streaming thread CPU of 32 looping "
                                   "sounds, 4 s a round)");
    for (auto _ : state)
    {
        pair.RunReported(playRound, tightLoop);
        decodersTimes.push_back(decoders32());
        pacedTimes.push_back(PacedDecoding(bytes, tone));
        sleepTimes.push_back(bareSleep());
    }
    std::filesystem::remove_all(pattern);
    if (!played || !soundengine::priv::AudioDevice::isOpen())
        state.SkipWithError("the sounds did not play (no audio device?)");
    const double managerSeconds = pair.SubjectMedian();
    const double decodersSeconds = bench_timing::Median(decodersTimes);
    const double pacedSeconds = bench_timing::Median(pacedTimes);
    const double sleepSeconds = bench_timing::Median(sleepTimes);
    const double passesPerRound = state.iterations() > 0 ? passes / static_cast<double>(state.iterations()) : 0;
    state.counters["process_cpu_ms"] = bench_timing::Median(processTimes) * 1e3;
    state.counters["decoders32_cpu_ms"] = decodersSeconds * 1e3;
    state.counters["ratio_32_decoders"] = decodersSeconds > 0 ? managerSeconds / decodersSeconds : 0;
    state.counters["paced_cpu_ms"] = pacedSeconds * 1e3;
    state.counters["ratio_paced"] = pacedSeconds > 0 ? managerSeconds / pacedSeconds : 0;
    state.counters["longest_lock_wait_ms"] = longestWait;
    // The streaming thread's processor time beyond the decoding of the 32
    // decoders, per pass (the 2 ms sleep's wake-up, the lock, the OpenAL
    // calls, the items' memory brought back into the cache).
    state.counters["passes_per_round"] = passesPerRound;
    state.counters["underruns"] = underruns;
    state.counters["beyond_decoding_per_pass_us"] =
        passesPerRound > 0 ? (managerSeconds - decodersSeconds) / passesPerRound * 1e6 : 0;
    state.counters["bare_2ms_sleep_us"] = sleepSeconds * 1e6;
    state.counters["sleeps_cpu_ms"] = passesPerRound * sleepSeconds * 1e3;
    pair.Report({{"0 underruns", underruns == 0, bench_timing::Figure(underruns)}});
}

BENCHMARK(BM_SoundManager32LoopingVorbis)->UseManualTime()->Iterations(kRounds)->Unit(benchmark::kMillisecond);

constexpr uint32_t kLargeSoundBytes = 60u << 20;
constexpr double kTargetPlayMs = 20.0;
constexpr double kTargetHoldMs = 5.0;

// The manager with its list lock in reach.
class TLockedSounds : public TSoundFFMPEG
{
public:
    std::recursive_mutex& ListMutex() { return listMutex; }
};

void BM_SoundManagerPlayLargeFile(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    char pattern[] = "/tmp/qvbenchsoundXXXXXX";
    if (!mkdtemp(pattern))
    {
        state.SkipWithError("could not make a folder");
        return;
    }
    const std::string path = std::string(pattern) + "/large.wav";
    if (!tonewriter::WriteSilentWav(path, kLargeSoundBytes))
    {
        state.SkipWithError("could not write the sound file");
        return;
    }
    double longestHold = 0, longestWait = 0, playMs = 0, startMs = 0;
    bool played = true;
    for (auto _ : state)
    {
        TLockedSounds sounds;
        std::atomic<bool> stop{false};
        double longest = 0;
        // Takes the lock without pause; a take that finds it held waits as
        // long as its holder keeps it (times of a thread that the loaded
        // machine merely held back are not counted).
        std::thread asker([&] {
            std::recursive_mutex& mutex = sounds.ListMutex();
            while (!stop)
            {
                if (mutex.try_lock())
                {
                    mutex.unlock();
                    continue;
                }
                const auto asked = std::chrono::steady_clock::now();
                mutex.lock();
                mutex.unlock();
                longest = std::max(
                    longest,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
            }
        });
        const auto start = std::chrono::steady_clock::now();
        const int id = sounds.Play(wxFileName(wxString::FromUTF8(path)), 100, 0, false, eSoundTypeSound, false, 0);
        const auto returned = std::chrono::steady_clock::now();
        sounds.Update(); // the frame ends: the sound starts once it has opened
        while (sounds.GetSoundsOpening() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto started = std::chrono::steady_clock::now();
        stop = true;
        asker.join();
        played = played && id >= 0 && sounds.IsPlaying(id);
        const double ms = std::chrono::duration<double, std::milli>(returned - start).count();
        longestHold = std::max(longestHold, sounds.GetLongestPlayLockHoldMs());
        longestWait = std::max(longestWait, longest);
        playMs = std::max(playMs, ms);
        startMs = std::max(startMs, std::chrono::duration<double, std::milli>(started - start).count());
        state.SetIterationTime(ms / 1e3);
    }
    std::filesystem::remove_all(pattern);
    if (!played)
        state.SkipWithError("the large sound did not start");
    state.counters["until_started_ms"] = startMs;
    state.counters["longest_hold_ms"] = longestHold;
    state.counters["longest_wait_ms"] = longestWait;
    bench_timing::ReportGoal(state, "play_ms", playMs, bench_timing::TGoal::eTimeAtMost, kTargetPlayMs,
                             "Play of a 60 MB sound: the time until it returns to the caller (the longest of 3), "
                             "target < 20 ms; the list lock held at most 5 ms at a time by Play or the sound's start",
                             {{"longest_hold_ms <= " + bench_timing::Figure(kTargetHoldMs),
                               longestHold <= kTargetHoldMs, bench_timing::Figure(longestHold)}});
}

BENCHMARK(BM_SoundManagerPlayLargeFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int kFrameSounds = 10;
constexpr int kFrameRounds = 9;
constexpr double kTargetHeardMs = 100.0;

// The manager with its items in reach: when each sound has started.
class TWatchedSounds : public TSoundFFMPEG
{
public:
    // Whether the sound has been handed to its stream and its source plays
    // (its first two buffers queued): from then on it is heard.
    bool Heard(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        TSoundItem* item = GetSoundItem(id);
        if (!item || !item->stream || item->stream->isOpening() || !item->stream->source())
            return false;
        ALint state = 0;
        alGetSourcei(item->stream->source(), AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    }
};

// Ten sounds started in one frame (ten different 1 s WAV files, 44100 Hz
// stereo, each Play right after the other, as a frame's actions start
// them): the time from the frame's first Play until the last of the ten is
// heard, held to the target (100 ms). A sound counts as heard once its
// stream has its first two buffers queued and its source playing, looked
// at every 0.2 ms from the frame's thread. Nine rounds on one manager (as
// the player keeps one), the sounds stopped between rounds; the median
// round is held to the target, the longest beside it. Every sound of every
// round must be heard, and in the order of their Play (a sound seen playing
// at a look before one played earlier breaks it; those that start together
// are seen at the same look, in the order of the look). The manager starts
// the ten together once all have opened, so the first is heard when the
// last is (spread_ms 0) unless one took longer than the manager's wait.
// qv_sound_onsets (bench/onsets) measures the same from the output itself.
void BM_SoundManagerTenSoundsInOneFrame(benchmark::State& state)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    char pattern[] = "/tmp/qvbenchsoundXXXXXX";
    if (!mkdtemp(pattern))
    {
        state.SkipWithError("could not make a folder");
        return;
    }
    std::vector<wxFileName> files;
    for (int i = 0; i < kFrameSounds; ++i)
    {
        tonewriter::Tone tone;
        tone.format = tonewriter::Format::Wav;
        tone.rate = 44100;
        tone.channels = 2;
        tone.frames = tone.rate;
        tone.frequency = 300.0 + 50.0 * i;
        const std::string path = std::string(pattern) + "/sound" + std::to_string(i) + ".wav";
        if (!tonewriter::WriteToneFile(tone, path))
        {
            std::filesystem::remove_all(pattern);
            state.SkipWithError("could not write the sound files");
            return;
        }
        files.emplace_back(wxString::FromUTF8(path));
    }
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    TWatchedSounds sounds;
    std::vector<double> lastHeard, firstHeard, spread, playMs;
    int missing = 0, outOfOrder = 0;
    // One frame: the ten Plays, then a look every 0.2 ms until all ten are
    // heard (at most 10 s). Returns the time from the first Play until the
    // last sound was heard.
    const auto frame = [&]() {
        std::vector<int> ids;
        std::vector<Clock::time_point> heardAt(kFrameSounds);
        std::vector<bool> heard(kFrameSounds, false);
        const auto start = Clock::now();
        for (const wxFileName& file : files)
            ids.push_back(sounds.Play(file, 100, 0, false, eSoundTypeSound, false, 0));
        sounds.Update(); // the frame ends
        const auto played = Clock::now();
        int left = kFrameSounds;
        while (left > 0 && Clock::now() - start < std::chrono::seconds(10))
        {
            for (int i = 0; i < kFrameSounds; ++i)
                if (!heard[i] && ids[i] >= 0 && sounds.Heard(ids[i]))
                {
                    heard[i] = true;
                    heardAt[i] = Clock::now();
                    --left;
                }
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        sounds.CleanUp();
        missing += left;
        for (int i = 1; i < kFrameSounds; ++i)
            if (heard[i] && (!heard[i - 1] || heardAt[i] < heardAt[i - 1]))
            {
                ++outOfOrder;
                break;
            }
        double first = 1e9, last = 0;
        for (int i = 0; i < kFrameSounds; ++i)
            if (heard[i])
            {
                first = std::min(first, ms(heardAt[i] - start));
                last = std::max(last, ms(heardAt[i] - start));
            }
        return std::array<double, 3>{first, last, ms(played - start)};
    };
    frame(); // warm: the device opened, the files in the page cache
    missing = outOfOrder = 0;
    for (auto _ : state)
    {
        const auto [first, last, play] = frame();
        firstHeard.push_back(first);
        lastHeard.push_back(last);
        spread.push_back(last - first);
        playMs.push_back(play);
        state.SetIterationTime(last / 1e3);
    }
    std::filesystem::remove_all(pattern);
    const double median = bench_timing::Median(lastHeard);
    state.counters["first_heard_ms"] = bench_timing::Median(firstHeard);
    state.counters["spread_ms"] = bench_timing::Median(spread);
    state.counters["longest_last_heard_ms"] = lastHeard.empty() ? 0 : *std::max_element(lastHeard.begin(), lastHeard.end());
    state.counters["ten_plays_ms"] = bench_timing::Median(playMs);
    bench_timing::ReportGoal(
        state, "last_heard_ms", median, bench_timing::TGoal::eTimeAtMost, kTargetHeardMs,
        "ten 1 s WAV sounds started in one frame: the last heard after the frame's first Play (median of "
        "rounds), target <= 100 ms",
        {{"every sound heard", missing == 0, bench_timing::Figure(missing) + " not heard"},
         {"heard in the order of their Play", outOfOrder == 0,
          bench_timing::Figure(outOfOrder) + " rounds out of order"},
         {"at least " + std::to_string(bench_timing::kMinimumRounds) + " rounds",
          lastHeard.size() >= static_cast<size_t>(bench_timing::kMinimumRounds), std::to_string(lastHeard.size())}});
}

BENCHMARK(BM_SoundManagerTenSoundsInOneFrame)
    ->UseManualTime()
    ->Iterations(kFrameRounds)
    ->Unit(benchmark::kMillisecond);

} // namespace
