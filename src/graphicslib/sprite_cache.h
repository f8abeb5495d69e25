// The sprite cache: sprite handles by picture key.
//
// A picture is decoded and uploaded only once as long as its sprite stays
// here: a picture that needs its sprite again finds it by key and takes a
// reference instead of reading the file. Keys differing only in letter case
// are the same key. The cache holds one reference on every handle it maps;
// an entry whose handle has no other holder (count 1) is unused. Unused
// sprites may pile up to the limit; UpdateCache then deletes the oldest
// inserted (a look-up does not refresh an entry) until the unused total is
// back at the target. Used sprites are never evicted and do not count
// against the limit.
//
// The cache belongs to one renderer and deletes sprites through it. Main
// thread only.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <list>
#include <map>

class TGraphicsInterface;
class TSpriteHandle;

// Orders picture keys ignoring letter case, as wxString::CmpNoCase does
// (ASCII letters are folded here directly, other characters through
// wxTolower).
struct cmpPathStr
{
    bool operator()(const wxString& a, const wxString& b) const;
};

class TSpriteCache
{
public:
    static constexpr int64_t kMiB = 1048576;

    explicit TSpriteCache(TGraphicsInterface& renderer);
    // The renderer empties the cache while its slots still work
    // (TGraphicsInterface::ClearCache in the concrete renderer's
    // destructor). Whatever is left here then only loses the cache's
    // references; handles reaching 0 are deleted as objects, their pages
    // going with the renderer.
    ~TSpriteCache();
    TSpriteCache(const TSpriteCache&) = delete;
    TSpriteCache& operator=(const TSpriteCache&) = delete;

    // Limit := megabytes (clamped to 20..500 with a warning) MiB; target :=
    // int(megabytes x 0.9) MiB, at least 10 MiB.
    void SetCacheSize(int megabytes);
    int64_t GetLimit() const { return m_limit; }
    int64_t GetTarget() const { return m_target; }

    int GetSpriteCount() const { return static_cast<int>(m_entries.size()); }
    // The cached handle of the key (letter case ignored), null when none.
    // Takes no reference and does not refresh the entry.
    TSpriteHandle* GetSprite(const wxString& key) const;
    // Takes a reference on the handle and enters it as the newest entry.
    // Nothing when the key is cached already (the caller keeps its own
    // reference on its handle) or the handle is null.
    void AddToCache(const wxString& key, TSpriteHandle* sprite);
    // When the unused total is above the limit, deletes unused sprites,
    // oldest inserted first, until it is at the target or below. True when
    // that walk ran.
    bool UpdateCache();
    // Drops the key's entry and its reference (the sprite is deleted when
    // that was the last one). False when the key is not cached.
    bool RemoveFromCache(const wxString& key);

    // Memory sizes of the entries in use elsewhere (count above 1) and of
    // the unused ones.
    int64_t GetUsedSize() const;
    int64_t GetUnusedSize() const;

    // The developer console's report (see the source for the lines).
    void PrintCacheContents(std::list<wxString>& lines) const;

    // Empties the cache (shut-down): every entry loses the cache's
    // reference; sprites reaching 0 are deleted, their page space freed.
    // Sprites that pictures still hold stay valid with them and are named
    // in one warning.
    void Clear();

private:
    struct TEntry
    {
        TSpriteHandle* sprite;
        uint64_t age; // insertion number; larger is newer
    };
    using TEntries = std::map<wxString, TEntry, cmpPathStr>;

    void Remove(TEntries::iterator entry);

    TGraphicsInterface& m_renderer;
    TEntries m_entries;
    // Insertion number -> entry: begin() is the oldest.
    std::map<uint64_t, TEntries::iterator> m_ages;
    uint64_t m_nextAge = 0;
    int64_t m_limit = 40 * kMiB;
    int64_t m_target = 30 * kMiB;
};
