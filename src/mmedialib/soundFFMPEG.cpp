#include "mmedialib/soundFFMPEG.h"

#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "mmedialib/soundStream.h"

#include <SDL2/SDL.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <new>

using soundengine::Stream;
using TLock = std::lock_guard<std::recursive_mutex>;

// What a sound that is opening shares between its item and whoever opens
// it (a loading thread, or a caller asking for its length).
struct TSoundOpening
{
    // Set when the item goes: its file is no longer read.
    std::atomic<bool> cancelled{false};
    // Under LoadControl::mutex: set once the decoder is open, before the
    // sound is handed to its stream; the length in milliseconds (-1:
    // unknown, or the sound cannot play).
    bool lengthKnown = false;
    int length = -1;
};

// One sound to read and open: where its bytes lie (a window of a disk file:
// the file itself, or a container entry), what its stream was made for,
// and what has been read of it so far.
struct TSoundLoad
{
    int id = -1;
    wxString path; // the item's path, for the log
    wxString name; // the file's full path, the decoder's name in the log
    wxFileName disk;
    wxString key;
    long offset = 0;
    long length = 0;
    bool loop = false;
    int startMs = 0;
    std::shared_ptr<TSoundOpening> opening;
    // Open only while the sound is being read.
    std::unique_ptr<TFile> file;
    std::unique_ptr<char[]> bytes;
    long got = 0;

    long Left() const { return length - got; }
};

// A sound played and not started yet, kept in the order of the Plays: the
// pass of its Play and, once it has opened (or failed, or was given up),
// what it opened to.
struct TSoundStart
{
    int id = -1;
    uint64_t pass = 0;
    bool opened = false;
    std::chrono::steady_clock::time_point openedAt;
    soundengine::OpenedSound sound; // without decoder: given up, nothing to hand over
    // Still opening when the others of its pass stopped waiting for it: it
    // starts as soon as it has opened, and holds nobody.
    bool late = false;

    // Opened with a decoder that plays: it waits for the rest of its pass.
    bool Playable() const { return opened && sound.decoder && sound.decoder->isOpen(); }
};

// ---------------------------------------------------------------------------
// TFFMPEGSoundItem

TFFMPEGSoundItem::TFFMPEGSoundItem() : opening(std::make_shared<TSoundOpening>())
{
}

// The stream goes first: its destructor stops and releases the source. A
// file still being read for it is given up.
TFFMPEGSoundItem::~TFFMPEGSoundItem()
{
    opening->cancelled.store(true);
    stream.reset();
}

void TFFMPEGSoundItem::Play()
{
    if (stream)
        stream->play();
}

void TFFMPEGSoundItem::Stop()
{
    if (stream)
        stream->stop();
}

void TFFMPEGSoundItem::Pause()
{
    if (stream)
        stream->pause();
}

void TFFMPEGSoundItem::SetPosition(long)
{
}

void TFFMPEGSoundItem::UpdateVolume()
{
    if (stream)
        stream->setGain(effectiveVolume / 100.0f);
}

void TFFMPEGSoundItem::ResetVolume()
{
    if (stream)
        stream->setGain(0.0f);
}

void TFFMPEGSoundItem::ScaleVolume(float factor)
{
    if (stream)
        stream->setGain(factor * effectiveVolume / 100.0f);
}

int TFFMPEGSoundItem::GetVolume()
{
    return static_cast<int>(effectiveVolume);
}

int TFFMPEGSoundItem::GetPan()
{
    return static_cast<int>(std::lround(balance * 100.0f));
}

bool TFFMPEGSoundItem::IsPlaying()
{
    // The stream's own state: a sound whose buffers ran dry for a moment
    // still counts as playing.
    return stream && stream->state() == Stream::kPlaying;
}

bool TFFMPEGSoundItem::IsSeekable()
{
    return false;
}

int TFFMPEGSoundItem::GetOffset()
{
    return stream ? stream->getPlayingOffset() : -1;
}

int TFFMPEGSoundItem::GetDuration()
{
    return stream ? stream->getDuration() : -1;
}

bool TFFMPEGSoundItem::IsLoop()
{
    return stream && stream->getLoop();
}

// ---------------------------------------------------------------------------
// TSoundFFMPEG

TSoundFFMPEG::TSoundFFMPEG()
    : threadControl(std::make_unique<ThreadControl>()), loadControl(std::make_unique<LoadControl>())
{
    threadControl->items = &items;
    threadControl->listMutex = &listMutex;
    threadControl->startWaiting = [this] { StartReady(); };
    thread = SDL_CreateThread(ReadThread, nullptr, threadControl.get());
    if (!thread)
    {
        QLOG_ERROR("The sound streaming thread cannot be started: %s", TextFromUtf8(SDL_GetError()));
        // Nothing would end a sound's wait for the rest of its pass: each
        // starts as soon as it has opened.
        loadControl->startWait = std::chrono::milliseconds(0);
    }
    // Sounds started together open side by side. Opening a sound costs
    // about 1 ms of processor time, a 16-bit PCM WAV file about 10 ms
    // whatever its length: FFmpeg looks through its first 128 KiB for
    // compressed sound labelled as PCM, a verdict that decides what plays.
    for (int i = 0; i < kLoadingThreads; ++i)
    {
        SDL_Thread* loader = SDL_CreateThread(LoadThread, nullptr, this);
        if (!loader)
        {
            QLOG_ERROR("The sound loading thread cannot be started: %s", TextFromUtf8(SDL_GetError()));
            break;
        }
        loadThreads.push_back(loader);
    }
}

TSoundFFMPEG::~TSoundFFMPEG()
{
    // All threads reach the items: they end before any item goes. The
    // loading threads first, since they wake the streaming thread. A
    // loading thread gives up the sound it reads after the current block
    // and opens none after that; the sounds still queued are dropped with
    // the loading control.
    {
        std::lock_guard<std::mutex> lock(loadControl->mutex);
        loadControl->running = false;
    }
    loadControl->changed.notify_all();
    for (SDL_Thread* loader : loadThreads)
        SDL_WaitThread(loader, nullptr);
    loadThreads.clear();
    threadControl->running = false;
    WakeStreamingThread();
    if (thread)
        SDL_WaitThread(thread, nullptr);
    thread = nullptr;
    threadControl.reset();
    CleanUp();
    finishedStreams.clear();
    loadControl.reset();
}

namespace
{
// Bounds of the streaming thread's wait between passes, and the time a
// refill must come before a source would run dry.
constexpr int kMinWaitMs = 2;
constexpr int kMaxWaitMs = 40;
constexpr int kRefillMarginMs = 50;
} // namespace

int TSoundFFMPEG::ReadThread(void* data)
{
    ThreadControl* control = static_cast<ThreadControl*>(data);
    // What the sources play must be decoded in time whatever else runs: the
    // thread asks for a higher priority, as OpenAL's own mixing thread does
    // (a nice value of -10 where the system allows it, or through the
    // desktop's real-time service). Where it is refused the thread runs at
    // the normal priority and its sources' four buffers are the margin.
    if (SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) != 0)
        QLOG_INFO("The sound streaming thread runs at normal priority: %s", TextFromUtf8(SDL_GetError()));
    using Clock = std::chrono::steady_clock;
    const auto startDue = [control] {
        const int64_t due = control->startDue.load();
        return due == ThreadControl::kNoStartDue ? Clock::time_point::max()
                                                 : Clock::time_point(std::chrono::nanoseconds(due));
    };
    while (control->running)
    {
        // Sounds whose wait for the rest of their pass has run out start
        // now, and their first refill follows in this pass.
        if (startDue() <= Clock::now())
            control->startWaiting();
        // The shortest time a playing source goes on with what it has queued.
        int ahead = INT_MAX;
        {
            TLock lock(*control->listMutex);
            for (auto& item : *control->items)
            {
                Stream* stream = item->stream.get();
                if (!stream)
                    continue;
                // A source that ran dry (or never started) while its stream
                // plays is started again once its buffers are refilled.
                if (stream->update() && stream->sourceNeedsRestart())
                {
                    control->underruns.fetch_add(1);
                    stream->playback();
                }
                const int queued = stream->queuedMs();
                if (queued >= 0)
                    ahead = std::min(ahead, queued);
            }
        }
        control->passes.fetch_add(1);
        // The next pass when a third of the shortest queue has been heard,
        // and a margin before it would run dry; at once when woken.
        const int wait = ahead == INT_MAX ? kMaxWaitMs
                                          : std::clamp(std::min(ahead / 3, ahead - kRefillMarginMs), kMinWaitMs,
                                                       kMaxWaitMs);
        const Clock::time_point until = std::min(Clock::now() + std::chrono::milliseconds(wait), startDue());
        std::unique_lock<std::mutex> lock(control->wakeMutex);
        control->wake.wait_until(lock, until, [control] { return control->wakeRequested || !control->running; });
        control->wakeRequested = false;
    }
    return 0;
}

namespace
{

// Sound files are read in blocks of this size: a sound given up meanwhile
// stops the read, and a smaller sound waiting is read, within one block.
constexpr long kReadBlock = 1L << 20;

// Reads the next block of the sound's file into its memory, opening the
// file first when it is not open (at the place the last block ended); false
// when the file cannot be opened or read, or the memory not reserved.
bool ReadBlock(TSoundLoad& load)
{
    if (!load.file)
    {
        auto file = std::make_unique<TFile>();
        // A file that is no longer what Play found is not read.
        if (!file->OpenReadFromComposedFile(load.disk, load.key, load.offset, load.length) ||
            file->GetFileLength() != load.length)
            return false;
        file->Seek(static_cast<unsigned long>(load.got));
        load.file = std::move(file);
    }
    if (!load.bytes)
    {
        load.bytes.reset(new (std::nothrow) char[static_cast<size_t>(load.length)]);
        if (!load.bytes)
        {
            QLOG_ERROR("Memory for memory file '%s' with length %d could not be reserved", load.name,
                       static_cast<int>(load.length));
            return false;
        }
    }
    const long block = std::min(kReadBlock, load.Left());
    const unsigned long n = load.file->ReadMem(load.bytes.get() + load.got, static_cast<unsigned long>(block));
    load.got += static_cast<long>(n);
    return n > 0;
}

} // namespace

std::unique_ptr<TSoundLoad> TSoundFFMPEG::TakeNext(LoadControl& control)
{
    // Sounds of one block are read at once; what they cost is their
    // opening, so they are opened in the order they were played: a sound
    // started before another starts opening no later. A larger sound waits
    // for them, and the one with least left to read goes first.
    auto next = std::find_if(control.queue.begin(), control.queue.end(),
                             [](const auto& waiting) { return waiting->Left() <= kReadBlock; });
    if (next == control.queue.end())
        next = std::min_element(control.queue.begin(), control.queue.end(),
                                [](const auto& a, const auto& b) { return a->Left() < b->Left(); });
    std::unique_ptr<TSoundLoad> load = std::move(*next);
    control.queue.erase(next);
    return load;
}

int TSoundFFMPEG::LoadThread(void* data)
{
    TSoundFFMPEG* manager = static_cast<TSoundFFMPEG*>(data);
    LoadControl& control = *manager->loadControl;
    // The sounds of a frame are heard once the last of them has opened: on
    // a busy machine a loading thread at the normal priority waits its turn
    // between the pieces of an opening, and the frame's sounds would be
    // heard late. The threads ask for the streaming thread's priority
    // (refused, they open at the normal one; said once).
    const bool raised = SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0;
    if (!raised && !control.priorityRefusalLogged.exchange(true))
        QLOG_INFO("The sound loading threads run at normal priority: %s", TextFromUtf8(SDL_GetError()));
    for (;;)
    {
        std::unique_ptr<TSoundLoad> load;
        {
            std::unique_lock<std::mutex> lock(control.mutex);
            ++control.idle;
            control.changed.wait(lock, [&control] { return !control.running || !control.queue.empty(); });
            --control.idle;
            if (!control.running)
                return 0;
            load = TakeNext(control);
        }
        // A file of more than one block (a music track) is read and opened
        // at the normal priority: at the higher one, the thread that Play
        // woke would keep the processor from the game's thread for the
        // whole read, where that thread shares its processor.
        const bool large = raised && load->Left() > kReadBlock;
        if (large)
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_NORMAL);
        manager->Advance(std::move(load), true);
        if (large)
            SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    }
}

void TSoundFFMPEG::Advance(std::unique_ptr<TSoundLoad> load, bool makeWay)
{
    LoadControl& control = *loadControl;
    std::function<void(int, long, long)> hook;
    {
        std::lock_guard<std::mutex> lock(control.mutex);
        hook = control.readHook;
    }
    while (load->Left() > 0)
    {
        if (load->opening->cancelled.load() || !control.running)
            break;
        if (hook)
            hook(load->id, load->got, load->length);
        if (!ReadBlock(*load))
            break;
        if (!makeWay || load->Left() == 0)
            continue;
        // Making way helps only a smaller sound that no other loading
        // thread is free to take.
        std::lock_guard<std::mutex> lock(control.mutex);
        const auto smallerWaiting = std::count_if(control.queue.begin(), control.queue.end(),
                                                  [&load](const auto& other) { return other->Left() < load->Left(); });
        if (smallerWaiting > control.idle)
        {
            load->file.reset();
            control.queue.push_back(std::move(load));
            control.changed.notify_all();
            return;
        }
    }
    Complete(*load, load->Left() == 0);
}

void TSoundFFMPEG::Complete(TSoundLoad& load, bool read)
{
    LoadControl& control = *loadControl;
    load.file.reset();
    soundengine::OpenedSound opened;
    if (!load.opening->cancelled.load() && control.running)
    {
        if (!read)
            QLOG_ERROR("Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.",
                       load.path);
        opened = soundengine::OpenSound(read ? std::move(load.bytes) : nullptr, static_cast<size_t>(load.length),
                                        load.loop, load.name, load.startMs);
    }
    // The device opens (once) here rather than under the list lock.
    if (opened.decoder && opened.decoder->isOpen())
        soundengine::priv::AudioDevice::ensure();
    {
        // Published before the list lock is taken: a caller waiting for the
        // length goes on, even one that holds the list lock itself.
        std::lock_guard<std::mutex> lock(control.mutex);
        load.opening->length = opened.decoder ? opened.decoder->duration() : -1;
        load.opening->lengthKnown = true;
        for (auto& start : control.starts)
            if (start->id == load.id)
            {
                start->opened = true;
                start->openedAt = std::chrono::steady_clock::now();
                start->sound = std::move(opened);
                break;
            }
    }
    control.changed.notify_all();
    StartReady();
}

std::chrono::steady_clock::time_point TSoundFFMPEG::TakeStartable(
    LoadControl& control, std::chrono::steady_clock::time_point now, std::vector<std::unique_ptr<TSoundStart>>& ready)
{
    using Clock = std::chrono::steady_clock;
    constexpr Clock::time_point kNever = Clock::time_point::max();
    std::deque<std::unique_ptr<TSoundStart>>& starts = control.starts;
    // Which sounds start now: those of a pass that have opened when the
    // pass has ended (an Update came) and none of its sounds is still
    // opening (a late one aside), or when the first of them that opened
    // has waited long enough, and then those still opening are late; a
    // late sound as soon as it has opened; a sound that cannot play at once
    // (its stream finishes silent). Passes only grow along `starts`: the
    // sounds of a pass lie side by side.
    std::vector<bool> take(starts.size(), false);
    Clock::time_point due = kNever;
    for (size_t first = 0, end = 0; first < starts.size(); first = end)
    {
        // More of the pass may still come (no Update yet) or be opening.
        bool incomplete = starts[first]->pass == control.pass;
        Clock::time_point earliest = kNever;
        for (end = first; end < starts.size() && starts[end]->pass == starts[first]->pass; ++end)
        {
            const TSoundStart& start = *starts[end];
            incomplete = incomplete || (!start.opened && !start.late);
            if (start.Playable() && !start.late)
                earliest = std::min(earliest, start.openedAt);
        }
        const bool waited = earliest != kNever && now - earliest >= control.startWait;
        if (incomplete && !waited && earliest != kNever)
            due = std::min(due, earliest + control.startWait);
        for (size_t at = first; at < end; ++at)
        {
            TSoundStart& start = *starts[at];
            if (!incomplete || waited)
                start.late = !start.opened;
            take[at] = start.opened && (!incomplete || waited || start.late || !start.Playable());
        }
    }
    std::deque<std::unique_ptr<TSoundStart>> waiting;
    for (size_t at = 0; at < starts.size(); ++at)
    {
        if (take[at])
            ready.push_back(std::move(starts[at]));
        else
            waiting.push_back(std::move(starts[at]));
    }
    starts = std::move(waiting);
    return due;
}

void TSoundFFMPEG::StartReady()
{
    LoadControl& control = *loadControl;
    std::vector<std::unique_ptr<TSoundStart>> ready;
    {
        // Taken from `starts` and started under the list lock: the sounds
        // one thread finds ready start before those another finds ready
        // after it.
        TLock lock(listMutex);
        const auto lockedAt = std::chrono::steady_clock::now();
        bool dueEarlier = false;
        {
            std::lock_guard<std::mutex> queued(control.mutex);
            // The manager is going: nothing starts any more.
            const auto due = control.running ? TakeStartable(control, lockedAt, ready)
                                             : std::chrono::steady_clock::time_point::max();
            const int64_t dueNs =
                due == std::chrono::steady_clock::time_point::max()
                    ? ThreadControl::kNoStartDue
                    : std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch()).count();
            dueEarlier = threadControl->startDue.exchange(dueNs) > dueNs;
        }
        if (ready.empty())
        {
            // The streaming thread's wait ends when the new wait does.
            if (dueEarlier)
                WakeStreamingThread();
            return;
        }
        // Those that are to play start together, in one call.
        std::vector<ALuint> sources;
        for (const auto& start : ready)
        {
            if (!start->sound.decoder)
                continue;
            for (auto& item : items)
                if (item->id == start->id)
                {
                    if (item->stream)
                        item->stream->attach(std::move(start->sound), &sources);
                    break;
                }
        }
        if (!sources.empty())
            alSourcePlayv(static_cast<ALsizei>(sources.size()), sources.data());
        longestPlayHoldMs = std::max(
            longestPlayHoldMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lockedAt).count());
    }
    WakeStreamingThread();
    {
        std::lock_guard<std::mutex> lock(control.mutex);
        control.opening.fetch_sub(static_cast<int>(ready.size()));
    }
    control.changed.notify_all();
    // Sounds that went meanwhile leave their decoders here, freed without
    // the lock.
}

int TSoundFFMPEG::GetDuration(int id)
{
    std::shared_ptr<TSoundOpening> opening;
    {
        TLock lock(listMutex);
        TSoundItem* item = GetSoundItem(id);
        if (!item)
            return -1;
        if (!item->stream || !item->stream->isOpening())
            return item->GetDuration();
        // Every item of this manager is one of ours.
        opening = static_cast<TFFMPEGSoundItem*>(item)->opening;
    }
    LoadControl& control = *loadControl;
    std::unique_ptr<TSoundLoad> load;
    {
        std::unique_lock<std::mutex> lock(control.mutex);
        for (;;)
        {
            if (opening->lengthKnown)
                return opening->length;
            // Waiting in the queue: read and opened here, now.
            auto queued = std::find_if(control.queue.begin(), control.queue.end(),
                                       [&opening](const auto& waiting) { return waiting->opening == opening; });
            if (queued != control.queue.end())
            {
                load = std::move(*queued);
                control.queue.erase(queued);
                break;
            }
            if (!control.running)
                return -1;
            // Being read or opened by a loading thread, which goes on with
            // it until the length is known (or puts it back in the queue).
            control.changed.wait(lock);
        }
    }
    Advance(std::move(load), false);
    std::lock_guard<std::mutex> lock(control.mutex);
    return opening->length;
}

void TSoundFFMPEG::SetReadHookForTests(std::function<void(int, long, long)> hook)
{
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->readHook = std::move(hook);
}

void TSoundFFMPEG::SetStartWaitForTests(std::chrono::milliseconds wait)
{
    std::lock_guard<std::mutex> lock(loadControl->mutex);
    loadControl->startWait = wait;
}

int TSoundFFMPEG::GetSoundsOpening() const
{
    return loadControl ? loadControl->opening.load() : 0;
}

void TSoundFFMPEG::WakeStreamingThread()
{
    if (!threadControl)
        return;
    {
        std::lock_guard<std::mutex> lock(threadControl->wakeMutex);
        threadControl->wakeRequested = true;
    }
    threadControl->wake.notify_one();
}

double TSoundFFMPEG::GetLongestPlayLockHoldMs()
{
    TLock lock(listMutex);
    return longestPlayHoldMs;
}

uint64_t TSoundFFMPEG::GetUnderruns() const
{
    return threadControl ? threadControl->underruns.load() : 0;
}

float TSoundFFMPEG::GetSourceGain(int id)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(id);
    ALfloat gain = -1.0f;
    if (item && item->stream && item->stream->source())
        alGetSourcef(item->stream->source(), AL_GAIN, &gain);
    return gain;
}

double TSoundFFMPEG::GetStreamingThreadSeconds() const
{
    clockid_t clock;
    timespec used{};
    if (!thread || pthread_getcpuclockid(static_cast<pthread_t>(SDL_GetThreadID(thread)), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return 0;
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

uint64_t TSoundFFMPEG::GetStreamingPasses() const
{
    return threadControl ? threadControl->passes.load() : 0;
}

int TSoundFFMPEG::GetNextUniqueId()
{
    static std::atomic<int> s_uniqueID{0};
    return s_uniqueID.fetch_add(1);
}

int TSoundFFMPEG::Play(const wxFileName& file, int volume, int balance, bool loop, bool reuse, bool fadeIn,
                       TSoundTypeEnum type, int offset)
{
    const wxString path = SoundPath(file);
    std::unique_lock<std::recursive_mutex> lock(listMutex, std::defer_lock);
    // Each stretch under the lock is timed (GetLongestPlayLockHoldMs).
    std::chrono::steady_clock::time_point lockedAt;
    const auto take = [&] {
        lock.lock();
        lockedAt = std::chrono::steady_clock::now();
    };
    const auto release = [&] {
        longestPlayHoldMs = std::max(
            longestPlayHoldMs,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lockedAt).count());
        lock.unlock();
    };
    TSoundItem* item = nullptr;
    if (reuse)
    {
        take();
        item = GetFreeSoundItem(path);
    }
    std::unique_ptr<TFFMPEGSoundItem> created;
    std::unique_ptr<TSoundLoad> load;
    if (!item)
    {
        // Looking the file up is quick; reading it whole and opening its
        // decoder take long for a large sound: a loading thread does
        // both, and the sound starts once its first buffers are decoded.
        // Nothing of the file is held meanwhile: the loading thread opens
        // the window of the disk file noted here.
        if (lock.owns_lock())
            release();
        load = std::make_unique<TSoundLoad>();
        {
            TFile probe;
            const bool opened = TComposedFileManager::Open(probe, file);
            load->length = opened ? probe.GetFileLength() : 0;
            load->disk = probe.GetPath();
            load->key = probe.GetKey();
            load->offset = probe.GetCurrentPos();
        }
        if (load->length > kMaxSoundFileSize)
            LogAboveMemoryLimit(file, load->length, kMaxSoundFileSize);
        if (load->length <= 0 || load->length > kMaxSoundFileSize)
        {
            QLOG_ERROR("Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.",
                       path);
            return -1;
        }
        created = std::make_unique<TFFMPEGSoundItem>();
        created->id = GetNextUniqueId();
        // The stream starts at the gain the sound is to have: silent while
        // it fades in or the manager is muted.
        const int startVolume = AdjustToGeneralVolume(std::clamp(volume, 0, 100), type);
        const float gain = fadeIn || muted ? 0.0f : static_cast<float>(startVolume) / 100.0f;
        created->stream = std::make_unique<Stream>(file.GetFullPath(), loop, gain, offset);
        load->id = created->id;
        load->path = path;
        load->name = file.GetFullPath();
        load->loop = loop;
        load->startMs = offset;
        load->opening = created->opening;
        take();
        item = created.get();
    }
    item->paused = item->stopped = item->ended = false;
    item->reusable = reuse;
    item->path = path;
    item->volume = volume;
    item->effectiveVolume = static_cast<float>(AdjustToGeneralVolume(volume, type));
    item->balance = static_cast<float>(balance) / 100.0f;
    item->soundType = type;
    item->startOffset = offset;
    if (!item->stream)
    {
        QLOG_ERROR("Failed to open soundfile '%s'. Audio format is probably not supported or file is corrupt.",
                   item->path);
        release();
        return -1;
    }

    SetStats(item, volume, balance, type, loop, offset);
    if (fadeIn)
    {
        // Silent until the scene sound fade raises it; a reused item waits
        // for the fade to start it.
        item->fade = eFadeIn;
        item->ResetVolume();
    }
    else
    {
        item->fade = eFadeNo;
        if (muted)
            item->ResetVolume();
        else
            item->UpdateVolume();
        if (!created)
            item->Play();
    }
    if (created)
        items.push_back(std::move(created));
    const int id = item->id;
    release();
    if (load)
    {
        {
            // Its place among the sounds of this pass, in the order of the
            // Plays, before any thread can open it.
            std::lock_guard<std::mutex> queued(loadControl->mutex);
            auto start = std::make_unique<TSoundStart>();
            start->id = id;
            start->pass = loadControl->pass;
            loadControl->starts.push_back(std::move(start));
            loadControl->opening.fetch_add(1);
            if (!loadThreads.empty())
                loadControl->queue.push_back(std::move(load));
        }
        if (load)
            Advance(std::move(load), false); // without loading threads the caller waits
        else
            loadControl->changed.notify_all();
    }
    WakeStreamingThread();
    return id;
}

bool TSoundFFMPEG::SetStats(TSoundItem* item, int volume, int balance, TSoundTypeEnum type, bool loop, int offset)
{
    if (!item)
        return false;
    TLock lock(listMutex);
    item->volume = std::clamp(volume, 0, 100);
    balance = std::clamp(balance, -100, 100);
    // The type chooses the setting; the item's own type stays.
    item->effectiveVolume = static_cast<float>(AdjustToGeneralVolume(item->volume, type));
    item->balance = static_cast<float>(balance) / 100.0f;
    Stream* stream = item->stream.get();
    if (!stream)
        return true;
    // A stream that is still opening keeps them for its source.
    stream->setGain(muted ? 0.0f : item->effectiveVolume / 100.0f);
    stream->setBalance(item->balance);
    // Looping is only ever switched on: callers that change volume or
    // balance pass false and rely on looping sounds going on.
    if (loop && !stream->getLoop())
        stream->setLoop(true);
    if (offset != 0)
    {
        item->startOffset = offset;
        stream->setPlayingOffset(offset);
    }
    WakeStreamingThread();
    return true;
}

bool TSoundFFMPEG::SetProperties(int id, const TSoundProperties& properties, TSoundTypeEnum type)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(id);
    if (!item)
        return false;
    if (properties.volume)
    {
        item->volume = std::clamp(*properties.volume, 0, 100);
        item->effectiveVolume = static_cast<float>(AdjustToGeneralVolume(item->volume, type));
    }
    if (properties.balance)
        item->balance = static_cast<float>(std::clamp(*properties.balance, -100, 100)) / 100.0f;
    Stream* stream = item->stream.get();
    if (!stream)
        return true;
    if (properties.volume)
        stream->setGain(muted ? 0.0f : item->effectiveVolume / 100.0f);
    if (properties.balance)
        stream->setBalance(item->balance);
    if (properties.loop)
        stream->setLoop(*properties.loop);
    if (properties.offset)
    {
        item->startOffset = *properties.offset;
        stream->setPlayingOffset(*properties.offset);
    }
    WakeStreamingThread();
    return true;
}

void TSoundFFMPEG::AdjustVolume(int music, int sound, int speech, int movie, int global)
{
    (void)movie; // the cut-scene player reads the movie setting itself
    TLock lock(listMutex);
    for (auto& item : items)
    {
        int setting = -1;
        switch (item->soundType)
        {
        case eSoundTypeMusic: setting = music; break;
        case eSoundTypeSound:
        case eSoundTypeWalkingSound: setting = sound; break;
        case eSoundTypeSpeech: setting = speech; break;
        default: break; // movie and global sounds are never re-scaled
        }
        if (setting == -1)
            continue;
        item->effectiveVolume = static_cast<float>(item->volume * setting / 100);
        if (!muted)
            item->UpdateVolume();
    }
    if (global != -1)
        globalGain = static_cast<float>(global);
    if (!muted && soundengine::priv::ensureALInit())
        alListenerf(AL_GAIN, globalGain * 0.01f);
    WakeStreamingThread();
}

void TSoundFFMPEG::UpdateStreamEnded()
{
    TLock lock(listMutex);
    for (auto& item : items)
    {
        if (item->stream && !item->ended && !item->reusable && item->stream->hasFinished())
        {
            item->ended = true;
            finishedStreams.push_back(item->id);
        }
    }
}

void TSoundFFMPEG::Update()
{
    if (loadControl)
    {
        bool waiting = false;
        {
            // The sounds played from now on are the next pass.
            std::lock_guard<std::mutex> lock(loadControl->mutex);
            ++loadControl->pass;
            waiting = !loadControl->starts.empty();
        }
        // The pass that ended starts now if all of it has opened (most
        // frames play nothing and have nothing to start).
        if (waiting)
            StartReady();
    }
    TLock lock(listMutex);
    for (int id : finishedStreams)
    {
        auto found = std::find_if(items.begin(), items.end(),
                                  [id](const std::unique_ptr<TSoundItem>& item) { return item->id == id; });
        if (found != items.end())
            items.erase(found);
    }
    finishedStreams.clear();
    UpdateStreamEnded();
}
