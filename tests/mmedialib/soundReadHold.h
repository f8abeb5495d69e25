// Holding the streaming sound manager's loading threads back: the manager's
// read hook blocks a loading thread before each 1 MiB block of a sound file
// until the test allows that block, so a test knows which sounds are being
// read (one on each loading thread) and which wait in the queue.
#pragma once

#include "soundManagerTestSupport.h"
#include "support/hangBound.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace soundtest
{

// Holds the reads of the files longer than `above` bytes (every file with
// 0) before each block until the test allows that block; the reads of
// smaller files go on. It lives as long as the manager's read hook.
class TReadHold
{
public:
    static constexpr long kBlock = 1L << 20;

    explicit TReadHold(long above) : m_above(above) {}

    void Hook(int id, long read, long length)
    {
        if (length <= m_above)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_held[id] = read;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return read / kBlock < Allowed(id); });
        m_held.erase(id);
        m_changed.notify_all();
    }
    // Waits (up to the bound on a hang) until the read of sound `id` stands
    // before the block that begins at `read`.
    bool WaitUntilHeldAt(int id, long read)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, hangbound::kBound, [&] {
            const auto held = m_held.find(id);
            return held != m_held.end() && held->second == read && Blocked(id, read);
        });
    }
    // Waits (up to the bound on a hang) until `count` reads are held; the
    // sounds held then (a wrong set is seen at once, not after the bound).
    std::set<int> WaitUntilHeld(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, hangbound::kBound, [&] { return HeldNow().size() >= count; });
        return HeldNow();
    }
    // Lets every held file be read up to `blocks` blocks.
    void Allow(long blocks)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_allowed = blocks;
        m_changed.notify_all();
    }
    void AllowAll() { Allow(LONG_MAX); }
    // Lets the files of these sounds be read whole.
    void AllowWhole(const std::set<int>& ids)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int id : ids)
            m_allowedFor[id] = LONG_MAX;
        m_changed.notify_all();
    }

private:
    long Allowed(int id) const
    {
        const auto own = m_allowedFor.find(id);
        return std::max(m_allowed, own == m_allowedFor.end() ? 0L : own->second);
    }
    bool Blocked(int id, long read) const { return read / kBlock >= Allowed(id); }
    // The sounds whose reads are held and not yet let go.
    std::set<int> HeldNow() const
    {
        std::set<int> ids;
        for (const auto& [id, read] : m_held)
            if (Blocked(id, read))
                ids.insert(id);
        return ids;
    }

    const long m_above;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, long> m_held; // sound id -> where its read stands
    long m_allowed = 0;
    std::map<int, long> m_allowedFor;
};

// A manager whose loading threads the test holds back (the reads of files
// longer than `above` bytes); everything is let go before the manager goes
// (its destructor waits for the loading threads).
struct THeldManager
{
    explicit THeldManager(long above = TReadHold::kBlock) : hold(std::make_shared<TReadHold>(above))
    {
        sounds.SetReadHookForTests([hold = hold](int id, long read, long length) { hold->Hook(id, read, length); });
    }
    ~THeldManager() { hold->AllowAll(); }

    bool Opening(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
        TSoundItem* item = sounds.Item(id);
        return item && item->stream && item->stream->isOpening();
    }
    // The sound's source now, opened or not.
    ALuint Source(int id)
    {
        std::lock_guard<std::recursive_mutex> lock(sounds.ListMutex());
        TSoundItem* item = sounds.Item(id);
        return item && item->stream ? item->stream->source() : 0;
    }

    std::shared_ptr<TReadHold> hold;
    TTestSoundManager sounds;
};

} // namespace soundtest
