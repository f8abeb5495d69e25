// Helpers of the streaming sound manager tests: the manager with its items
// and lock in reach, tone files written at test time, and a loopback device
// that is mixed only when a test renders it, so the streaming thread's work
// is checked without waiting for real time.
#pragma once

#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "mmedialib/soundFFMPEG.h"
#include "mmedialib/soundStream.h"
#include "soundOpening.h"
#include "sound_test_support.h"
#include "support/hangBound.h"

#include <AL/al.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace soundtest
{

// The manager with its list, lock and per-item source state open to tests.
class TTestSoundManager : public TSoundFFMPEG
{
public:
    using TSoundFFMPEG::Play;
    using TSoundFFMPEG::SetStats;

    TItemList& Items() { return items; }
    std::recursive_mutex& ListMutex() { return listMutex; }
    size_t Count()
    {
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        return items.size();
    }
    TSoundItem* Item(int id)
    {
        for (auto& item : items)
            if (item->id == id)
                return item.get();
        return nullptr;
    }
    // The gain and the source of a sound, once every sound has opened.
    float Gain(int id)
    {
        WaitForOpen();
        return GetSourceGain(id);
    }
    ALuint Source(int id)
    {
        WaitForOpen();
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        TSoundItem* item = Item(id);
        return item && item->stream ? item->stream->source() : 0;
    }

    // True until the manager's destructor tells the loading threads to end
    // (it lives until they have ended).
    const std::atomic<bool>& LoadingRunning() const { return loadControl->running; }

    // Waits (up to the bound on a hang) until the loading threads have
    // opened every sound played so far and handed it to its stream.
    void WaitForOpen() { ASSERT_TRUE(soundtest::WaitForOpen(*this)) << "a sound is still opening"; }

    // Waits until the streaming thread has completed `passes` more passes
    // (so every stream was looked at after the caller's last change). The
    // bound on a hang only ends the wait for a thread that stands still.
    void WaitForPasses(uint64_t passes = 2)
    {
        const uint64_t target = GetStreamingPasses() + passes;
        const auto deadline = hangbound::Deadline();
        while (GetStreamingPasses() < target && std::chrono::steady_clock::now() < deadline)
        {
            // The thread waits longer while every source has enough queued.
            WakeStreamingThread();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(GetStreamingPasses(), target) << "the streaming thread stands still";
    }

    // Once every sound has opened, mixes `frames` frames of the loopback
    // device in blocks, letting the streaming thread refill between blocks;
    // stops early once `id` has no sound left to play (when id >= 0).
    void Render(int frames, pcm::Capture& into, int id = -1)
    {
        WaitForOpen();
        for (int done = 0; done < frames && !::testing::Test::HasFatalFailure(); done += kRenderBlock)
        {
            pcm::RenderLoopback(kRenderBlock, into);
            WaitForPasses();
            if (id >= 0 && Finished(id))
                return;
        }
    }
    bool Finished(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(listMutex);
        TSoundItem* item = Item(id);
        return !item || !item->stream || item->stream->hasFinished();
    }

    static constexpr int kRenderBlock = 1024;
};

inline float ListenerGain()
{
    ALfloat gain = -1.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

// The loopback device as the process's audio device, and a folder for the
// tone files of one test.
class SoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        soundengine::priv::AudioDevice::setOpener(pcm::OpenLoopbackDevice, pcm::kLoopbackAttributes);
        ASSERT_TRUE(soundengine::priv::AudioDevice::ensure()) << "no loopback device";
    }
    void TearDown() override { soundengine::priv::AudioDevice::setOpener(nullptr); }

public:
    // Writes a mono tone file (written once per name) and answers its path.
    wxFileName ToneFile(const std::string& name, Format format, int rate, double seconds, int channels = 1)
    {
        const std::string path = dir.Path(name);
        if (!std::filesystem::exists(path))
        {
            EXPECT_TRUE(tonewriter::WriteToneFile(
                MakeTone(format, rate, channels, static_cast<int>(seconds * rate)), path));
        }
        return dir.Name(name);
    }

protected:
    filetest::TempDir dir{"qvsound"};
};

} // namespace soundtest
