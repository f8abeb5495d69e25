// Sounds started together: the streaming sound manager opens them side by
// side on its loading threads, in the order they were started, each once;
// stopping or deleting a sound, or the manager, while sounds open is safe.
// The loading threads are held before they read (soundReadHold.h), so what
// each thread has in hand is known without waiting on time; what is heard
// comes from the loopback device's mix.
#include "soundManagerTestSupport.h"
#include "soundReadHold.h"

#include "baselib/file_test_support.h"
#include "support/hangBound.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace soundtest;

namespace
{

constexpr int kRate = 44100; // the loopback device's
constexpr size_t kPeriods = 441; // frames holding whole periods of every multiple of 100 Hz

// Sounds of their own frequency (300, 400, ... Hz: whole periods in
// kPeriods frames), each heard at a tenth of full volume.
class SoundOpeningTest : public SoundManagerTest
{
public:
    static double Frequency(int i) { return 300.0 + 100.0 * i; }

    // A mono 22050 Hz WAV tone (opened through FFmpeg).
    wxFileName ToneWav(const std::string& name, double hz, double seconds)
    {
        Tone tone = MakeTone(Format::Wav, 22050, 1, static_cast<int>(seconds * 22050));
        tone.frequency = hz;
        EXPECT_TRUE(tonewriter::WriteToneFile(tone, dir.Path(name)));
        return dir.Name(name);
    }

    // Tones 0, 1, ... `count` - 1, each of its own frequency and length.
    std::vector<wxFileName> Tones(int count, const std::function<double(int)>& seconds)
    {
        std::vector<wxFileName> files;
        for (int i = 0; i < count; ++i)
            files.push_back(ToneWav("tone" + std::to_string(i) + ".wav", Frequency(i), seconds(i)));
        return files;
    }
    // Plays each file at a tenth of full volume; their ids.
    static std::vector<int> PlayEach(TTestSoundManager& sounds, const std::vector<wxFileName>& files)
    {
        std::vector<int> ids;
        for (const wxFileName& file : files)
        {
            ids.push_back(sounds.Play(file, 10, 0, false, eSoundTypeSound, false, 0));
            EXPECT_GE(ids.back(), 0);
        }
        return ids;
    }

    // The amplitude of the tone of `hz` on the left channel over [from, to)
    // seconds, the window cut to whole periods.
    static double Heard(const pcm::Capture& capture, double hz, double from, double to)
    {
        const size_t first = (static_cast<size_t>(from * kRate) + kPeriods - 1) / kPeriods * kPeriods;
        const size_t last = std::min(static_cast<size_t>(to * kRate), capture.Frames()) / kPeriods * kPeriods;
        return last > first ? pcm::ToneAmplitude(capture, 0, first, last, hz) : 0.0;
    }
};

// Heard: a tone at a tenth of full volume is 0.035 to 0.05 in the mix.
constexpr double kHeard = 0.02;
constexpr double kSilent = 0.003;

} // namespace

// Ten sounds started in one frame open side by side, one on each loading
// thread, in the order they were started: the first sounds taken are the
// first started, and no sound started later is taken while an earlier one
// waits, although the later ones are shorter (smaller files). Each is
// opened once and heard once, from the start of the mix to its end.
TEST_F(SoundOpeningTest, TenSoundsStartedTogetherOpenSideBySideInTheirOrder)
{
    constexpr int kSounds = 10;
    const auto seconds = [](int i) { return 0.6 - 0.04 * i; };
    const std::vector<wxFileName> files = Tones(kSounds, seconds);
    THeldManager held(0);
    TTestSoundManager& sounds = held.sounds;
    const std::vector<int> ids = PlayEach(sounds, files);
    EXPECT_EQ(sounds.GetSoundsOpening(), kSounds);

    // The loading threads take the sounds in groups, each group as soon as
    // the one before has opened.
    for (int next = 0; next < kSounds;)
    {
        const int group = std::min(TSoundFFMPEG::kLoadingThreads, kSounds - next);
        const std::set<int> expected(ids.begin() + next, ids.begin() + next + group);
        const std::set<int> taken = held.hold->WaitUntilHeld(static_cast<size_t>(group));
        ASSERT_EQ(taken, expected) << "the sounds taken after the first " << next << " started";
        held.hold->AllowWhole(taken);
        next += group;
    }
    sounds.WaitForOpen();
    ASSERT_EQ(sounds.Count(), static_cast<size_t>(kSounds));

    pcm::Capture capture;
    sounds.Render(static_cast<int>(0.8 * kRate), capture);
    std::vector<double> amplitudes;
    for (int i = 0; i < kSounds; ++i)
    {
        SCOPED_TRACE("sound " + std::to_string(i));
        const double amplitude = Heard(capture, Frequency(i), 0.05, seconds(i) - 0.05);
        EXPECT_GT(amplitude, kHeard) << "not heard";
        EXPECT_LT(Heard(capture, Frequency(i), seconds(i) + 0.05, 0.8), kSilent) << "heard after its end";
        amplitudes.push_back(amplitude);
    }
    // Heard once each: none louder than the others (a sound started twice
    // would be twice as loud).
    const auto [quietest, loudest] = std::minmax_element(amplitudes.begin(), amplitudes.end());
    EXPECT_LT(*loudest, 1.25 * *quietest);
    sounds.Update();
    sounds.Update();
    EXPECT_EQ(sounds.Count(), 0u) << "every sound ended";
}

// Ten sounds played in one pass (between two Updates, as one frame of the
// game plays them) are heard together, whatever order their files open in:
// a sound whose file has opened waits until its pass has ended (the next
// Update) and every sound of it has opened or failed, and then all of them
// start in one start. Four sounds played in the next pass start when those
// four have opened, before or after the first pass; four more in a third
// pass keep the loading threads busy (so a step ends when the thread that
// was let go has taken another sound) and are let go last, all of them
// opened a step before the Update that ends their pass. The loading
// threads are let go one sound at a time in the row's order; after each
// step a stretch of the loopback device's mix is rendered, and every sound
// of a pass must start (its source playing, its tone heard) at the step at
// which the last sound of its pass has been let go, all of them begun
// within the first 10 ms of what that step mixed. A file that cannot be
// opened, and a sound stopped while it is read, hold their pass only until
// they are let go. The wait for the rest of a pass is set longer than the
// test, which lets the sounds go at its own pace.
TEST_F(SoundOpeningTest, SoundsPlayedInOnePassStartTogether)
{
    constexpr int kFirst = 10, kSecond = 4, kThird = 4;
    constexpr int kLetGo = kFirst + kSecond; // sounds let go one by one
    constexpr int kSounds = kLetGo + kThird;
    constexpr double kSeconds = 2.5;
    constexpr int kStepFrames = 10 * static_cast<int>(kPeriods); // 0.1 s of whole periods
    const auto passOf = [](int i) { return i < kFirst ? 0 : i < kLetGo ? 1 : 2; };
    struct Row
    {
        const char* name;
        std::vector<int> letGo; // the order the sounds' reads are let go
        int broken = -1;        // a file that cannot be opened
        int stopped = -1;       // stopped while its read is held
    };
    const std::vector<Row> rows = {
        {"opened in the order of their Play", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"the later sounds opened first", {3, 4, 5, 6, 7, 8, 9, 2, 1, 0, 12, 13, 11, 10}},
        {"the next pass opened before the last sound of the first",
         {1, 0, 3, 2, 5, 4, 7, 6, 8, 10, 11, 12, 13, 9}},
        {"a stopped sound, and a broken file let go last", {0, 2, 3, 4, 5, 6, 7, 8, 9, 1, 10, 11, 12, 13}, 1, 2},
    };
    const std::vector<wxFileName> files = Tones(kSounds, [](int) { return kSeconds; });
    filetest::WriteFile(dir.Path("broken.wav"), filetest::Bytes(4000, 'x'));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TLogCapture log;
        THeldManager held(0);
        TTestSoundManager& sounds = held.sounds;
        sounds.SetStartWaitForTests(std::chrono::hours(1));
        std::vector<int> ids;
        for (int i = 0; i < kSounds; ++i)
        {
            if (i > 0 && passOf(i) != passOf(i - 1))
                sounds.Update(); // the next pass
            ids.push_back(sounds.Play(i == row.broken ? dir.Name("broken.wav") : files[static_cast<size_t>(i)], 10, 0,
                                      false, eSoundTypeSound, false, 0));
            ASSERT_GE(ids.back(), 0);
        }
        // The third pass ends at the last step.
        ASSERT_EQ(held.hold->WaitUntilHeld(4), (std::set<int>{ids[0], ids[1], ids[2], ids[3]}));
        if (row.stopped >= 0)
        {
            EXPECT_TRUE(sounds.Stop(ids[static_cast<size_t>(row.stopped)]));
        }

        // The step at which each sound is to start: when the last sound of
        // its pass has been let go (the third pass at the last step, when
        // its pass ends).
        std::vector<int> letGoAt(kSounds, kLetGo + 2);
        for (size_t step = 0; step < row.letGo.size(); ++step)
            letGoAt[static_cast<size_t>(row.letGo[step])] = static_cast<int>(step) + 1;
        std::vector<int> expected(kSounds, 0);
        for (int i = 0; i < kSounds; ++i)
            for (int j = 0; j < kSounds; ++j)
                if (passOf(j) == passOf(i))
                    expected[static_cast<size_t>(i)] =
                        std::max(expected[static_cast<size_t>(i)], letGoAt[static_cast<size_t>(j)]);

        // Step 0 lets nothing go; steps 1 to 14 let one sound go each, step
        // 15 the third pass's sounds, and step 16 ends their pass.
        std::vector<int> sourceStarted(kSounds, -1), toneHeard(kSounds, -1), heardFromTheStart(kSounds, -1);
        pcm::Capture capture;
        for (int step = 0; step <= kLetGo + 2; ++step)
        {
            if (step >= 1 && step <= kLetGo)
            {
                const int id = ids[static_cast<size_t>(row.letGo[static_cast<size_t>(step - 1)])];
                held.hold->AllowWhole({id});
                // The loading thread has finished with it once it holds the
                // next sound of the queue.
                const std::set<int> now = held.hold->WaitUntilHeld(4);
                ASSERT_EQ(now.size(), 4u) << "step " << step;
                ASSERT_EQ(now.count(id), 0u) << "step " << step;
            }
            else if (step == kLetGo + 1)
            {
                held.hold->AllowAll();
                // Waits until it has opened (its length is known then).
                for (int i = kLetGo; i < kSounds; ++i)
                    EXPECT_NEAR(sounds.GetDuration(ids[static_cast<size_t>(i)]), kSeconds * 1000, 1);
            }
            else if (step == kLetGo + 2)
            {
                sounds.Update();
                sounds.WaitForOpen();
            }
            const size_t from = capture.Frames();
            for (int done = 0; done < kStepFrames;)
            {
                const int frames = std::min(TTestSoundManager::kRenderBlock, kStepFrames - done);
                pcm::RenderLoopback(frames, capture);
                sounds.WaitForPasses();
                done += frames;
            }
            for (int i = 0; i < kSounds; ++i)
            {
                const size_t at = static_cast<size_t>(i);
                const ALuint source = held.Source(ids[at]);
                ALint state = AL_INITIAL;
                if (source)
                    alGetSourcei(source, AL_SOURCE_STATE, &state);
                if (state == AL_PLAYING && sourceStarted[at] < 0)
                    sourceStarted[at] = step;
                const double amplitude =
                    pcm::ToneAmplitude(capture, 0, from, from + static_cast<size_t>(kStepFrames), Frequency(i));
                if (amplitude > kHeard && toneHeard[at] < 0)
                {
                    toneHeard[at] = step;
                    // Begun within the stretch's first 10 ms (the mixer
                    // eases a new sound in over its first samples).
                    if (pcm::ToneAmplitude(capture, 0, from + kPeriods, from + 2 * kPeriods, Frequency(i)) > kHeard)
                        heardFromTheStart[at] = step;
                }
            }
        }
        for (int i = 0; i < kSounds; ++i)
        {
            SCOPED_TRACE("sound " + std::to_string(i) + " of pass " + std::to_string(passOf(i)));
            const size_t at = static_cast<size_t>(i);
            const int step = i != row.broken && i != row.stopped ? expected[at] : -1;
            EXPECT_EQ(sourceStarted[at], step) << "the step its source started";
            EXPECT_EQ(toneHeard[at], step) << "the step it was first heard";
            EXPECT_EQ(heardFromTheStart[at], step) << "begun in the first 10 ms of that step";
        }
        if (row.broken >= 0)
        {
            EXPECT_TRUE(log.Has(eLogError, "couldn't probe input format"));
        }
    }
}

// A sound whose file is slow to open holds the others of its pass for a
// bounded time only: with its read held for as long as the test likes, the
// nine others start while it is still opening (the manager's own wait, not
// one the test sets), and it starts late, once it has opened.
TEST_F(SoundOpeningTest, ASlowSoundHoldsItsPassForABoundedTime)
{
    constexpr int kSounds = 10;
    constexpr int kSlow = 3;
    THeldManager held(0);
    TTestSoundManager& sounds = held.sounds;
    const std::vector<int> ids = PlayEach(sounds, Tones(kSounds, [](int) { return 0.6; }));
    sounds.Update(); // the frame ends
    std::set<int> others(ids.begin(), ids.end());
    others.erase(ids[kSlow]);
    held.hold->AllowWhole(others);
    ASSERT_EQ(held.hold->WaitUntilHeld(1), std::set<int>{ids[kSlow]});
    // Up to the bound on a hang for the others to start (it only ends a wait
    // for a start that never comes: nine opens on a busy machine may take
    // long).
    const auto started = [&](int id) {
        const ALuint source = held.Source(id);
        ALint state = AL_INITIAL;
        if (source)
            alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    };
    const auto othersStarted = [&] {
        return sounds.GetSoundsOpening() == 1 && std::all_of(others.begin(), others.end(), started);
    };
    const auto startsBound = hangbound::Deadline();
    while (!othersStarted() && std::chrono::steady_clock::now() < startsBound)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(othersStarted()) << "the others wait for the slow sound";
    EXPECT_TRUE(held.Opening(ids[kSlow])) << "the slow sound opened while its read was held";

    pcm::Capture capture;
    for (int done = 0; done < 4 * TTestSoundManager::kRenderBlock; done += TTestSoundManager::kRenderBlock)
    {
        pcm::RenderLoopback(TTestSoundManager::kRenderBlock, capture);
        sounds.WaitForPasses();
    }
    const size_t lateFrom = capture.Frames();
    held.hold->AllowAll();
    sounds.WaitForOpen();
    EXPECT_TRUE(started(ids[kSlow]));
    sounds.Render(static_cast<int>(0.4 * kRate), capture);
    for (int i = 0; i < kSounds; ++i)
    {
        SCOPED_TRACE("sound " + std::to_string(i));
        const double early = Heard(capture, Frequency(i), 0.0, static_cast<double>(lateFrom) / kRate);
        const double late = Heard(capture, Frequency(i), static_cast<double>(lateFrom) / kRate,
                                  static_cast<double>(capture.Frames()) / kRate);
        if (i == kSlow)
        {
            EXPECT_LT(early, kSilent) << "heard before it opened";
            EXPECT_GT(late, kHeard) << "not heard once it opened";
        }
        else
        {
            EXPECT_GT(early, kHeard) << "not heard while the slow sound opened";
        }
    }
}

// A sound played twice is opened and heard twice; a walking sound stopped
// and played again while it opens is opened and heard once.
TEST_F(SoundOpeningTest, ASoundPlayedTwiceIsOpenedTwiceAReusedOneOnce)
{
    const wxFileName twice = ToneWav("twice.wav", 400, 0.5);
    const wxFileName steps = ToneWav("steps.wav", 700, 0.5);
    THeldManager held(0);
    TTestSoundManager& sounds = held.sounds;
    const int first = sounds.Play(twice, 10, 0, false, eSoundTypeSound, false, 0);
    const int second = sounds.Play(twice, 10, 0, false, eSoundTypeSound, false, 0);
    EXPECT_NE(first, second);
    const int walking = sounds.Play(steps, 10, 0, true, eSoundTypeWalkingSound, false, 0);
    sounds.Stop(steps);
    EXPECT_EQ(sounds.Play(steps, 10, 0, true, eSoundTypeWalkingSound, false, 0), walking) << "reused";
    EXPECT_EQ(sounds.GetSoundsOpening(), 3);
    EXPECT_EQ(held.hold->WaitUntilHeld(3), (std::set<int>{first, second, walking}));
    held.hold->AllowAll();
    sounds.WaitForOpen();
    EXPECT_EQ(sounds.Count(), 3u);

    pcm::Capture capture;
    sounds.Render(static_cast<int>(0.6 * kRate), capture);
    const double doubled = Heard(capture, 400, 0.05, 0.45);
    const double once = Heard(capture, 700, 0.05, 0.45);
    EXPECT_GT(once, kHeard);
    EXPECT_NEAR(doubled, 2 * once, 0.25 * once);
}

// Sounds stopped or deleted while they open, whether a loading thread reads
// them, has opened their decoder and waits for the list lock to hand it
// over, or they wait in the queue: they are never heard, hold no source,
// and the others play as if nothing happened.
TEST_F(SoundOpeningTest, StoppingOrDeletingSoundsWhileTheyOpenIsSafe)
{
    constexpr int kSounds = 6; // four being read, two waiting
    struct Row
    {
        const char* name;
        // Acts on the sounds (ids) while the first four are held before
        // their reads and the last two wait in the queue.
        std::function<void(THeldManager& held, const std::vector<int>& ids)> act;
        std::set<int> heard; // indices
    };
    const std::vector<Row> rows = {
        {"one being read and one waiting stopped",
         [](THeldManager& held, const std::vector<int>& ids) {
             EXPECT_TRUE(held.sounds.Stop(ids[1]));
             EXPECT_TRUE(held.sounds.Stop(ids[5]));
         },
         {0, 2, 3, 4}},
        {"every sound deleted (CleanUp)",
         [](THeldManager& held, const std::vector<int>&) { held.sounds.CleanUp(); },
         {}},
        {"two stopped after their decoders opened, before they join their streams",
         [](THeldManager& held, const std::vector<int>& ids) {
             TTestSoundManager& sounds = held.sounds;
             std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
             held.hold->AllowWhole({ids[0], ids[1], ids[2], ids[3]});
             // Their lengths are published right before the loading
             // threads take the list lock, which the test holds.
             for (int i = 0; i < 4; ++i)
                 EXPECT_NEAR(sounds.GetDuration(ids[i]), 400, 1);
             for (int i = 0; i < 4; ++i)
                 EXPECT_TRUE(held.Opening(ids[i])) << "joined its stream under the test's lock";
             EXPECT_TRUE(sounds.Stop(ids[0]));
             EXPECT_TRUE(sounds.Stop(ids[2]));
         },
         {1, 3, 4, 5}},
    };
    const std::vector<wxFileName> files = Tones(kSounds, [](int) { return 0.4; });
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        THeldManager held(0);
        TTestSoundManager& sounds = held.sounds;
        const std::vector<int> ids = PlayEach(sounds, files);
        ASSERT_EQ(held.hold->WaitUntilHeld(4), (std::set<int>{ids[0], ids[1], ids[2], ids[3]}));
        row.act(held, ids);
        held.hold->AllowAll();
        sounds.WaitForOpen();
        EXPECT_EQ(sounds.Count(), row.heard.size());
        pcm::Capture capture;
        sounds.Render(static_cast<int>(0.5 * kRate), capture);
        for (int i = 0; i < kSounds; ++i)
        {
            const double amplitude = Heard(capture, Frequency(i), 0.05, 0.35);
            if (row.heard.count(i))
                EXPECT_GT(amplitude, kHeard) << "sound " << i << " is not heard";
            else
                EXPECT_LT(amplitude, kSilent) << "stopped sound " << i << " is heard";
        }
    }
}

// The player quits while many sounds open: the manager's destructor ends
// the loading threads, which open nothing more (the sounds they were
// reading are given up after their block, those waiting are dropped), and
// every sound that had opened goes with its source.
TEST_F(SoundOpeningTest, QuitWhileManySoundsOpen)
{
    constexpr int kSounds = 10;
    std::vector<wxFileName> files = Tones(kSounds - 1, [](int) { return 0.4; });
    // The last one waits in the queue: opening it would log an error.
    filetest::WriteFile(dir.Path("broken.wav"), filetest::Bytes(4000, 'x'));
    files.push_back(dir.Name("broken.wav"));

    auto hold = std::make_shared<TReadHold>(0);
    auto sounds = std::make_unique<TTestSoundManager>();
    sounds->SetReadHookForTests([hold](int id, long read, long length) { hold->Hook(id, read, length); });
    std::vector<int> ids;
    for (const wxFileName& file : files)
    {
        ids.push_back(sounds->Play(file, 10, 0, false, eSoundTypeSound, false, 0));
        // The first two, a frame of their own, start once both have opened.
        if (ids.size() == 2)
            sounds->Update();
    }
    // The first two open; the next four are held in the loading threads.
    ASSERT_EQ(hold->WaitUntilHeld(4), (std::set<int>{ids[0], ids[1], ids[2], ids[3]}));
    hold->AllowWhole({ids[0], ids[1]});
    ASSERT_EQ(hold->WaitUntilHeld(4), (std::set<int>{ids[2], ids[3], ids[4], ids[5]}));
    std::vector<ALuint> sources;
    {
        std::lock_guard<std::recursive_mutex> lock(sounds->ListMutex());
        for (int i = 0; i < 2; ++i)
            sources.push_back(sounds->Item(ids[i])->stream->source());
    }
    for (ALuint source : sources)
        ASSERT_TRUE(alIsSource(source));
    EXPECT_EQ(sounds->GetSoundsOpening(), kSounds - 2);

    TLogCapture log;
    // Lets the held reads go once the destructor has told the loading
    // threads to end (it cannot finish before: it waits for them).
    const std::atomic<bool>& running = sounds->LoadingRunning();
    std::thread release([&] {
        const auto endBound = hangbound::Deadline();
        while (running.load() && std::chrono::steady_clock::now() < endBound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hold->AllowAll();
    });
    sounds.reset();
    release.join();
    for (ALuint source : sources)
        EXPECT_FALSE(alIsSource(source));
    EXPECT_FALSE(log.Has(eLogError, "couldn't probe input format")) << "a sound was opened after the quit";
}
