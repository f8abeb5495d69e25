// The streaming sound manager: the sound manager the player uses.
//
// TSoundFFMPEG completes the sound base with everything that touches
// decoding and output. Play looks the sound file up (a plain file or a
// container entry, up to kMaxSoundFileSize bytes; it notes where its bytes
// lie and closes it again), makes a TFFMPEGSoundItem over an opening
// soundengine::Stream and returns. One of a few loading threads reads the
// file whole, opens its decoder and decodes the first two buffers, then
// hands them to the stream under listMutex, and the sound starts. Sounds
// started together open side by side, one on each loading thread; those
// of at most one 1 MiB block are taken in the order they were played, a
// larger one only when none of them waits (the one with least left to read
// first), and a large file being read makes way for a smaller sound after
// each block when no loading thread is free, so a click or a line of
// speech never waits for a long music track to load. The loading threads
// ask for the streaming thread's higher priority (a file of more than one
// block is read at the normal one), so that on a busy machine the sounds
// of a frame open about as fast as on an idle one. Sounds played in one
// pass (between two Updates: one frame of the game) are heard together: a
// sound that has opened waits until its pass has ended (the next Update)
// and every sound of it has opened (or failed), and then all of them start
// at once, in the order of their Play, in one alSourcePlayv (the mixer
// starts them at the same sample). The wait is bounded: once the first of
// them has waited kStartWaitMs, the sounds that have opened start without
// the others, which are late: each starts as soon as it has opened, and
// holds nobody. So one slow file holds the rest for at most that long, and
// so does a pass that no Update ends; a sound that cannot be played holds
// none. A sound of a later pass waits for none of an earlier one. Until it
// has opened a sound counts as playing and takes every request (pause,
// stop, volume, position, looping), which it follows once it has opened.
// One streaming thread, at a higher priority where the system allows it,
// keeps every stream's four OpenAL buffers filled in passes over all items
// under listMutex; between passes it waits until a third of the shortest
// queue has been heard, 50 ms before it would run dry (2 to 40 ms), and it
// is woken at once by Play, Stop, pause, resume, volume changes and a
// sound that has opened. It also starts the sounds whose wait for the rest
// of their pass has run out. Update collects the sounds that have played
// to their end (flagged in one frame, deleted in the next).
#pragma once

#include "mmedialib/soundBase.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SDL_Thread;
struct TSoundLoad;
struct TSoundOpening;
struct TSoundStart;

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

    // What the item shares with whoever opens its sound: given up when the
    // item goes (the file is no longer read), and its length once known.
    std::shared_ptr<TSoundOpening> opening;
};

class TSoundFFMPEG : public TSoundBase
{
public:
    // The largest sound file Play reads whole: 256 MiB.
    static constexpr long kMaxSoundFileSize = 256L << 20;

    // Starts the streaming thread and the loading threads.
    TSoundFFMPEG();
    // Stops and joins the loading threads and the streaming thread before
    // any item goes.
    ~TSoundFFMPEG() override;

    using TSoundBase::Play;
    using TSoundBase::SetStats;

    // Ends the pass: its sounds start once all of them have opened (at
    // once when they have). Deletes the items found ended at the previous
    // Update, then flags the items that have played to their end now. The
    // sounds played after it are a pass of their own: they start together,
    // in the order of their Play, and none waits for a sound played before
    // this Update.
    void Update() override;
    // Starts a sound (or plays a stopped reusable one again); its id, or -1
    // when the file cannot be opened or is larger than kMaxSoundFileSize.
    // Returns before the file is read (and holds no descriptor of it): the
    // sound starts with its pass, once a loading thread has opened it. A
    // file that then cannot be read or decoded is logged and its stream
    // finishes silent: the next Update flags the sound ended, unless it is
    // reusable, which stays in the list as one that has played to its end
    // does.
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
    // Only the file can tell. For a sound still waiting to be read the
    // caller reads and opens it itself, at once, rather than wait for the
    // sounds before it; for one a loading thread is reading it waits until
    // that thread has opened it (the length is published before the
    // loading thread takes listMutex, so a caller holding listMutex does
    // not lock it out). It never waits for another sound.
    int GetDuration(int id) override;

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
    // Sounds whose files are waiting to be read or being opened, or that
    // have opened and wait for the rest of their pass.
    int GetSoundsOpening() const;
    // Tests only: called with (id, bytes read so far, file length) before
    // each block of a sound file is read, on the thread that reads it,
    // without any lock held; a test holds a read back by blocking in it.
    // Set it before the first Play.
    void SetReadHookForTests(std::function<void(int, long, long)> hook);
    // The loading threads that open sounds side by side.
    static constexpr int kLoadingThreads = 4;
    // The longest a sound that has opened waits for the end of its pass
    // and the sounds of it still opening, in milliseconds: ten WAV sounds
    // played in one frame had all opened 50 to 180 ms after the first Play
    // at load 15 to 40 on 8 cores, a large music file may take seconds.
    static constexpr int kStartWaitMs = 150;
    // Tests only: that wait, from now on (a test that lets sounds open one
    // by one at its own pace sets it long).
    void SetStartWaitForTests(std::chrono::milliseconds wait);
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
        // When the earliest wait of an opened sound for the rest of its
        // pass runs out (steady clock, nanoseconds; kNoStartDue: none
        // waits), and what starts the sounds then (StartReady).
        static constexpr int64_t kNoStartDue = INT64_MAX;
        std::atomic<int64_t> startDue{kNoStartDue};
        std::function<void()> startWaiting;
    };

    // What the loading threads share with the manager: the sounds waiting
    // to be read (in the order they were played; a partly read one that
    // made way for a smaller sound is put back at the end) and the number
    // of loading threads waiting for one, under `mutex` with the lengths of
    // TSoundOpening. A sound waiting is in the queue, one being read or
    // opened in the hands of exactly one thread: it is opened once. `changed`
    // is signalled when a sound is queued or put back, when a length is
    // known and when a sound has started. `starts` holds every sound not yet
    // started, in the order they were played, with the pass of its Play and,
    // once it has opened (or failed), its decoder and when it opened.
    struct LoadControl
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::unique_ptr<TSoundLoad>> queue;
        std::deque<std::unique_ptr<TSoundStart>> starts;
        uint64_t pass = 0; // counted by Update
        int idle = 0; // loading threads waiting for a sound
        std::atomic<bool> running{true};
        std::atomic<int> opening{0}; // not started yet: queued, being read, opening or waiting to start
        std::function<void(int, long, long)> readHook;
        std::chrono::milliseconds startWait{kStartWaitMs};
        std::atomic<bool> priorityRefusalLogged{false};
    };

    void StreamsChanged() override { WakeStreamingThread(); }

    static int ReadThread(void* data);
    static int LoadThread(void* data);
    // Takes the next sound to read from the queue (under its mutex): the
    // first played of those with at most one block left to read, else the
    // one with least left (the first played of equals).
    static std::unique_ptr<TSoundLoad> TakeNext(LoadControl& control);
    // Reads the sound's file on, block by block, until it is read whole,
    // then opens it (Complete). With `makeWay` a sound that has more left
    // to read than a sound waiting in the queue, for which no loading
    // thread is free, goes back to the queue after the block, its file
    // closed.
    void Advance(std::unique_ptr<TSoundLoad> load, bool makeWay);
    // Opens the decoder over the bytes read (a read that failed is logged),
    // publishes the length, and starts the sounds that may start now
    // (StartReady).
    void Complete(TSoundLoad& load, bool read);
    // Hands the decoders of the sounds that may start now to their items'
    // streams and starts those that are to play, all in one alSourcePlayv:
    // the sounds of a pass once it has ended and every sound of it has
    // opened or failed, or once the first of them has waited startWait;
    // late sounds and those that cannot play as soon as they have opened.
    // Sounds are taken from `starts` and started under listMutex, in the
    // order of their Play, whichever thread finds them ready. Notes for the
    // streaming thread when the next wait runs out.
    void StartReady();
    // Takes from `starts` (under the loading control's mutex) the sounds
    // that may start at `now`, in the order of their Play; answers when
    // the earliest wait of those left runs out (time_point::max: none).
    static std::chrono::steady_clock::time_point TakeStartable(LoadControl& control,
                                                               std::chrono::steady_clock::time_point now,
                                                               std::vector<std::unique_ptr<TSoundStart>>& ready);

    float globalGain = 100.0f;
    std::unique_ptr<ThreadControl> threadControl;
    SDL_Thread* thread = nullptr;
    std::unique_ptr<LoadControl> loadControl;
    // The loading threads that could be started (none: Play opens the
    // sound itself).
    std::vector<SDL_Thread*> loadThreads;
    // Ids of the items flagged ended at the last Update. Ids, not streams: an
    // entry whose item went meanwhile (CleanUp, a fade-out) matches nothing
    // later, since ids are never reused.
    std::vector<int> finishedStreams;
    // GetLongestPlayLockHoldMs's figure (written and read under the list
    // lock).
    double longestPlayHoldMs = 0.0;
};
