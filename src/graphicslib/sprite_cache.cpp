/*
 * Keeps sprites by key after their last user has let go, until the memory of such unused sprites
 * passes a limit. The cache holds one reference to each entry, so a count of 1 means unused.
 * Entries and ages point at each other: an entry stores its age number and m_ages maps that number
 * back to the entry, which gives eviction its oldest-first order. Adding evicts nothing; that
 * happens when UpdateCache is called.
 */
#include "graphicslib/sprite_cache.h"

#include "graphicslib/graphicsInterface.h"
#include "graphicslib/texture.h"

#include "baselib/log.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kMinMegabytes = 20;
constexpr int kMaxMegabytes = 500;
constexpr int64_t kMinTarget = 10 * TSpriteCache::kMiB;

bool IsUnused(const TSpriteHandle* sprite)
{
    return sprite->GetRefCount() == 1;
}

wxString EntryLine(const wxString& key, const TSpriteHandle* sprite)
{
    return wxString::Format("%s (%d KB)", key, sprite->GetMemorySize() / 1024);
}
} // namespace

// Compares without regard to case, so "Data/A.png" and "data/a.PNG" are the same key. The first
// pair that still differs in lower case decides, and if there is none the shorter string comes
// first. Slash and backslash stay different.
bool cmpPathStr::operator()(const wxString& a, const wxString& b) const
{
    const wxStringCharType* p = a.wx_str();
    const wxStringCharType* q = b.wx_str();
    const size_t n = std::min(a.length(), b.length());
    for (size_t i = 0; i < n; ++i)
    {
        wxUniChar::value_type c = p[i];
        wxUniChar::value_type d = q[i];
        if (c == d)
            continue;
        // Plain ASCII is folded by hand and the rest through wxTolower. Both sides need folding,
        // or "B" would sort before "a".
        c = c < 128 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : static_cast<wxUniChar::value_type>(wxTolower(c));
        d = d < 128 ? (d >= 'A' && d <= 'Z' ? d + 32 : d) : static_cast<wxUniChar::value_type>(wxTolower(d));
        if (c != d)
            return c < d;
    }
    return a.length() < b.length();
}

TSpriteCache::TSpriteCache(TGraphicsInterface& renderer) : m_renderer(renderer)
{
}

TSpriteCache::~TSpriteCache()
{
    for (auto& [key, entry] : m_entries)
    {
        // The handles are released directly, without the renderer. One that is still referenced
        // elsewhere is left alive for its other holders.
        entry.sprite->Release();
        if (entry.sprite->GetRefCount() <= 0)
            delete entry.sprite;
    }
}

void TSpriteCache::SetCacheSize(int megabytes)
{
    if (megabytes < kMinMegabytes)
    {
        QLOG_WARNING("Invalid cache size. Cache size set to minimum size of 20 MB.");
        megabytes = kMinMegabytes;
    }
    else if (megabytes > kMaxMegabytes)
    {
        QLOG_WARNING("Invalid cache size. Cache size set to maximum size of 500 MB.");
        megabytes = kMaxMegabytes;
    }
    m_limit = megabytes * kMiB;
    // Eviction stops about a tenth below the limit, so the next few unused sprites do not start it
    // again at once. The product is cut to whole megabytes: 25 gives a target of 22.
    m_target = std::max<int64_t>(static_cast<int>(megabytes * 0.9) * kMiB, kMinTarget);
}

// No reference is added, so a caller that keeps the sprite must take its own or a later
// UpdateCache may release it. A lookup does not renew the entry's age either.
TSpriteHandle* TSpriteCache::GetSprite(const wxString& key) const
{
    const auto entry = m_entries.find(key);
    return entry == m_entries.end() ? nullptr : entry->second.sprite;
}

void TSpriteCache::AddToCache(const wxString& key, TSpriteHandle* sprite)
{
    if (!sprite)
    {
        QLOG_WARNING("Sprite '%s' has no handle; it is not cached.", key);
        return;
    }
    // A key already present keeps its first sprite; the new one gets no reference and no age
    // number is used up.
    const auto [entry, inserted] = m_entries.emplace(key, TEntry{sprite, m_nextAge});
    if (!inserted)
        return;
    sprite->AddRef();
    m_ages.emplace(m_nextAge++, entry);
}

// True means the limit was exceeded. With a limit of 100 MB, a target of 90 and 105 unused,
// removing two sprites of 8 MB leaves 89 and ends the loop.
bool TSpriteCache::UpdateCache()
{
    int64_t unused = GetUnusedSize();
    if (unused <= m_limit || m_ages.empty())
        return false;
    for (auto age = m_ages.begin(); age != m_ages.end() && unused > m_target;)
    {
        // The iterator moves on first, because Remove erases the age it stood on.
        const TEntries::iterator entry = (age++)->second;
        TSpriteHandle* sprite = entry->second.sprite;
        if (!IsUnused(sprite))
            continue;
        // The size is read before Remove, which may free the handle.
        unused -= sprite->GetMemorySize();
        Remove(entry);
    }
    return true;
}

bool TSpriteCache::RemoveFromCache(const wxString& key)
{
    const auto entry = m_entries.find(key);
    if (entry == m_entries.end())
        return false;
    // Unlike UpdateCache, this does not ask whether the sprite is in use.
    Remove(entry);
    return true;
}

void TSpriteCache::Remove(TEntries::iterator entry)
{
    // The sprite pointer and the age are read from the entry before it is erased. The release
    // comes last, when neither map refers to the sprite any more.
    TSpriteHandle* sprite = entry->second.sprite;
    m_ages.erase(entry->second.age);
    m_entries.erase(entry);
    m_renderer.ReleaseSprite(sprite);
}

int64_t TSpriteCache::GetUsedSize() const
{
    int64_t size = 0;
    for (const auto& [key, entry] : m_entries)
        if (!IsUnused(entry.sprite))
            size += entry.sprite->GetMemorySize();
    return size;
}

// Summed afresh at each call, since reference counts change outside the cache.
int64_t TSpriteCache::GetUnusedSize() const
{
    int64_t size = 0;
    for (const auto& [key, entry] : m_entries)
        if (IsUnused(entry.sprite))
            size += entry.sprite->GetMemorySize();
    return size;
}

void TSpriteCache::PrintCacheContents(std::list<wxString>& lines) const
{
    const int64_t unused = GetUnusedSize();
    lines.push_back(wxString::Format("Total number of sprites in cache: %d", GetSpriteCount()));
    lines.push_back(wxString());
    lines.push_back("Sprites which are not used anymore but still in cache:");
    // The free figure is negative while unused sprites exceed the limit.
    lines.push_back(wxString::Format("Used: %lld KB, Free: %lld KB", static_cast<long long>(unused / 1024),
                                     static_cast<long long>((m_limit - unused) / 1024)));
    // Newest first.
    std::vector<wxString> used;
    // One walk serves both sections: unused sprites are listed at once, used ones wait for their
    // own heading.
    for (auto age = m_ages.rbegin(); age != m_ages.rend(); ++age)
    {
        const auto& [key, entry] = *age->second;
        if (IsUnused(entry.sprite))
            lines.push_back(EntryLine(key, entry.sprite));
        else
            used.push_back(EntryLine(key, entry.sprite));
    }
    lines.push_back(wxString());
    lines.push_back("Sprites which are currently used:");
    lines.insert(lines.end(), used.begin(), used.end());
}

void TSpriteCache::Clear()
{
    wxString held;
    int heldCount = 0;
    for (auto& [key, entry] : m_entries)
    {
        // A false result is taken to mean that someone still holds the sprite. Its key is noted
        // now, since the entries are dropped right after the loop whether held or not.
        if (!m_renderer.ReleaseSprite(entry.sprite))
        {
            held += (heldCount++ ? ", '" : "'") + key + "'";
        }
    }
    m_entries.clear();
    m_ages.clear();
    if (heldCount)
        QLOG_WARNING("The sprite cache was emptied while %d of its sprites are still in use: %s.",
                     heldCount, held);
}
