// The streaming sound manager: the sound manager the player uses.
//
// TSoundFFMPEG completes the sound base with everything that touches
// decoding and output. Play opens the sound file (a plain file or a
// container entry, up to kMaxSoundFileSize bytes), makes a
// TFFMPEGSoundItem over an opening soundengine::Stream and returns: a
// loading thread reads the file whole, opens its decoder and decodes the
// first two buffers, then hands them to the stream under listMutex, and the
// sound starts. Until then the sound counts as playing and takes every
// request (pause, stop, volume, position, looping), which it follows once
// it has opened. One streaming thread keeps every stream's two OpenAL
// buffers filled in passes over all items under listMutex; between passes
// it waits until a third of the shortest queue has been heard, 50 ms before
// it would run dry (2 to 40 ms), and it is woken at once by Play, Stop,
// pause, resume, volume changes and a sound that has opened. Update
// collects the sounds that have played to their end (flagged in one frame,
// deleted in the next).
#pragma once

#include "mmedialib/soundBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct SDL_Thread;
struct TSoundLoad;

// One sound over one stream. Without a stream every operation does nothing
// and the queries answer their "none" value.
class TFFMPEGSoundItem : public TSoundItem
{
public:
    TFFMPEGSoundItem();
    ~TFFMPEGSoundItem() override;

    void Play() override;
    void Stop() override;
    void SetPosition(long position) override;
    void UpdateVolume() override;
    void ResetVolume() override;
    void ScaleVolume(float factor) override;
    int GetVolume() override;
    int GetPan() override;
    bool IsPlaying() override;
    bool IsSeekable() override;
    int GetOffset() override;
    int GetDuration() override;
    bool IsLoop() override;
    void Pause() override;

    // Set when the item goes: the loading thread stops reading its file.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

class TSoundFFMPEG : public TSoundBase
{
public:
    // The largest sound file Play reads whole: 256 MiB.
    static constexpr long kMaxSoundFileSize = 256L << 20;

    // Starts the streaming and the loading thread.
    TSoundFFMPEG();
    // Stops and joins both threads before any item goes.
    ~TSoundFFMPEG() override;

    using TSoundBase::Play;
    using TSoundBase::SetStats;

    // Deletes the items found ended at the previous Update, then flags the
    // items that have played to their end now.
    void Update() override;
    // Starts a sound (or plays a stopped reusable one again); its id, or -1
    // when the file cannot be opened or is larger than kMaxSoundFileSize.
    // Returns before the file is read: the sound starts once the loading
    // thread has opened it. A file that then cannot be read or decoded is
    // logged and the sound ends (the next Update flags it ended).
    int Play(const wxFileName& file, int volume, int balance, bool loop, bool reuse, bool fadeIn,
             TSoundTypeEnum type, int offset) override;
    // Re-scales the sounds whose setting changed (-1: unchanged) and sets the
    // listener gain from the global volume unless muted.
    void AdjustVolume(int music, int sound, int speech, int movie, int global) override;
    // Volume (clamped to 0..100, scaled by the setting of `type`), balance
    // (clamped to -100..100), looping (switched on only) and a start offset
    // (when not 0) of one item; false for a null item.
    bool SetStats(TSoundItem* item, int volume, int balance, TSoundTypeEnum type, bool loop,
                  int offset) override;
    // Only what is given changes: looping both ways, any offset (0 too).
    bool SetProperties(int id, const TSoundProperties& properties, TSoundTypeEnum type) override;
    // The sound's length in milliseconds (-1: no such sound, or unknown).
    // Only the file can tell: for a sound that is still opening the caller
    // waits until it has opened (at most kLengthWaitMs, then -1).
    int GetDuration(int id) override;
    static constexpr int kLengthWaitMs = 10000;

    // Flags the items whose streams have finished (reusable ones excepted)
    // as ended and notes them for the next Update.
    void UpdateStreamEnded();
    // The next sound id of the process: 0, 1, 2, ... never reused.
    static int GetNextUniqueId();

    // The global volume in percent the listener gain comes from.
    float GetGlobalGain() const { return globalGain; }
    // The gain of the sound's OpenAL source (what is heard before the
    // listener gain), -1 when there is no such sound or it has no source.
    float GetSourceGain(int id);
    // The processor time the streaming thread has used, in seconds (0
    // without the thread).
    double GetStreamingThreadSeconds() const;
    // Passes the streaming thread has completed; tests wait on it.
    uint64_t GetStreamingPasses() const;
    // Sources the streaming thread found run dry and started again.
    uint64_t GetUnderruns() const;
    // The longest time one Play, or the start of a sound that has opened,
    // has held the list lock so far, in milliseconds (the file is read and
    // its decoder opened without it).
    double GetLongestPlayLockHoldMs();
    // Sounds whose files are waiting to be read or being opened.
    int GetSoundsOpening() const;
    // Ends the streaming thread's wait: a pass follows at once.
    void WakeStreamingThread();

protected:
    // What the streaming thread shares with the manager.
    struct ThreadControl
    {
        TItemList* items = nullptr;
        std::recursive_mutex* listMutex = nullptr;
        std::atomic<bool> running{true};
        std::atomic<uint64_t> passes{0};
        std::atomic<uint64_t> underruns{0};
        // The wait between passes, ended early by WakeStreamingThread.
        std::mutex wakeMutex;
        std::condition_variable wake;
        bool wakeRequested = false;
    };

    // What the loading thread shares with the manager: the sounds to open,
    // in the order they were played.
    struct LoadControl
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::unique_ptr<TSoundLoad>> queue;
        std::atomic<bool> running{true};
        std::atomic<int> opening{0}; // queued or being opened
        // Sounds the thread has finished with, and the signal of each.
        uint64_t done = 0;
        std::condition_variable finished;
    };

    void StreamsChanged() override { WakeStreamingThread(); }

    static int ReadThread(void* data);
    static int LoadThread(void* data);
    // Reads the file, opens its decoder and hands it to its item's stream.
    void Load(TSoundLoad& load);

    float globalGain = 100.0f;
    std::unique_ptr<ThreadControl> threadControl;
    SDL_Thread* thread = nullptr;
    std::unique_ptr<LoadControl> loadControl;
    SDL_Thread* loadThread = nullptr;
    // Ids of the items flagged ended at the last Update. Ids, not streams: an
    // entry whose item went meanwhile (CleanUp, a fade-out) matches nothing
    // later, since ids are never reused.
    std::vector<int> finishedStreams;
    // GetLongestPlayLockHoldMs's figure (written and read under the list
    // lock).
    double longestPlayHoldMs = 0.0;
};
