// The sprite cache: sizes, eviction of unused sprites oldest first, keys
// without letter case, the console report, and emptying at shut-down.
#include "atlas_support.h"

#include "graphicslib/sprite_cache.h"

#include "baselib/log.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>

using namespace atlas_test;

namespace
{
// Drives the sprite cache through a recording renderer and checks reference counts, byte totals
// and the delete calls the renderer received. Most tests enter a sprite, drop the creator's
// reference so that the cache is its sole owner, and add another reference where a picture should
// seem to use it. That extra reference decides everything else: it moves the sprite from the
// unused to the used total and protects it from deletion. Later tests create real sprites on
// texture pages, to check that page space follows the life of the handle and not that of the cache
// entry.
constexpr int64_t kMiB = TSpriteCache::kMiB;

class SpriteCacheTest : public TAtlasTest
{
protected:
    // A sprite without parts that counts `bytes`; the creator's reference
    // is the caller's.
    static TSpriteHandle* Sprite(int64_t bytes)
    {
        auto* sprite = new TSpriteHandle;
        sprite->memorySize = static_cast<int>(bytes);
        return sprite;
    }
    // Enters the sprite under `key` and drops the creator's reference: the
    // cache alone holds it.
    TSpriteHandle* Cached(const wxString& key, int64_t bytes)
    {
        // The returned pointer stays valid only while the cache keeps the entry. The key must be
        // new: for a key already present AddToCache takes no reference, and the Release below
        // would drop the last one.
        TSpriteHandle* sprite = Sprite(bytes);
        renderer.AddToCache(key, sprite);
        // Must follow AddToCache, or the count would reach zero before the cache had its own
        // reference.
        sprite->Release();
        return sprite;
    }
    // Collects every handle deleted so far in the test, not just since the last step. The sprites
    // are gone by then, so the pointers serve only as addresses to compare, and a set hides order
    // and repeats.
    std::set<const void*> Deleted() const
    {
        std::set<const void*> deleted;
        for (const TRenderCall& call : renderer.Calls(TRenderCall::eDeleteSprite))
            deleted.insert(call.handle);
        return deleted;
    }
};

// One requested size with the limit and target expected from it, both in MB. The target is nine
// tenths of the limit, as 100 gives 90.
struct TSizeCase
{
    int megabytes;
    const char* warning; // null: none
    int limit;
    int target;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TSizeCase.
void PrintTo(const TSizeCase& c, std::ostream* os)
{
    *os << c.megabytes << " MB";
}

class CacheSize : public SpriteCacheTest, public ::testing::WithParamInterface<TSizeCase>
{
};
} // namespace

TEST_P(CacheSize, IsClampedWithAWarning)
{
    const TSizeCase& c = GetParam();
    TLogCapture log;
    renderer.SetCacheSize(c.megabytes);
    EXPECT_EQ(renderer.GetSpriteCache().GetLimit(), c.limit * kMiB);
    EXPECT_EQ(renderer.GetSpriteCache().GetTarget(), c.target * kMiB);
    if (c.warning)
    {
        EXPECT_EQ(log.Count(eLogWarning, c.warning), 1);
        // Together with the check above, this means the warning is the sole record.
        EXPECT_EQ(log.Count(-1), 1);
    }
    else
        EXPECT_EQ(log.Count(-1), 0);
}

// Tests both sides of each bound, 19 and 20, then 500 and 501; a negative size is treated like one
// that is too small.
INSTANTIATE_TEST_SUITE_P(
    SpriteCache, CacheSize,
    ::testing::Values(TSizeCase{19, "Invalid cache size. Cache size set to minimum size of 20 MB.", 20, 18},
                      TSizeCase{-3, "Invalid cache size. Cache size set to minimum size of 20 MB.", 20, 18},
                      TSizeCase{20, nullptr, 20, 18}, TSizeCase{100, nullptr, 100, 90},
                      TSizeCase{500, nullptr, 500, 450},
                      TSizeCase{501, "Invalid cache size. Cache size set to maximum size of 500 MB.", 500, 450}));

// These are the values before any SetCacheSize call. The target is three quarters of the limit
// here, not nine tenths, and the eviction and report tests count on both numbers.
TEST_F(SpriteCacheTest, StartsAtFortyMegabytesWithATargetOfThirty)
{
    EXPECT_EQ(renderer.GetSpriteCache().GetLimit(), 40 * kMiB);
    EXPECT_EQ(renderer.GetSpriteCache().GetTarget(), 30 * kMiB);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 0);
}

namespace
{
// The index sets refer to insertion order, so index 0 is the oldest sprite.
struct TEvictionCase
{
    const char* name;
    int sprites;              // of 1 MiB each, inserted in index order
    std::set<int> used;       // held by a picture as well
    std::set<int> lookedUp;   // looked up just before the update
    bool walks;               // UpdateCache's result
    std::set<int> evicted;
};

void PrintTo(const TEvictionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Half-open: Range(0, 15) holds the fifteen indices 0 to 14.
std::set<int> Range(int from, int to)
{
    std::set<int> range;
    for (int i = from; i < to; ++i)
        range.insert(i);
    return range;
}

class Eviction : public SpriteCacheTest, public ::testing::WithParamInterface<TEvictionCase>
{
};
} // namespace

TEST_P(Eviction, DeletesUnusedSpritesOldestInsertedFirstDownToTheTarget)
{
    const TEvictionCase& c = GetParam();
    std::vector<TSpriteHandle*> sprites;
    for (int i = 0; i < c.sprites; ++i)
        sprites.push_back(Cached(wxString::Format("pic%02d.png", i), kMiB));
    // A second reference beside the cache's own is what makes a sprite used.
    for (int i : c.used)
        sprites[i]->AddRef();
    // The look-up neither adds a reference nor makes the sprite newer. If it did either, sprites 0
    // to 2 would survive in the case that looks them up. The upper-case key must find the same
    // entry.
    for (int i : c.lookedUp)
        EXPECT_EQ(renderer.GetSpriteFromCache(wxString::Format("PIC%02d.PNG", i)), sprites[i]);

    // Inserting past the limit evicts nothing by itself; the deletions happen in this call.
    EXPECT_EQ(renderer.UpdateCache(), c.walks);

    std::set<const void*> expected;
    for (int i : c.evicted)
        expected.insert(sprites[i]);
    EXPECT_EQ(Deleted(), expected);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), c.sprites - static_cast<int>(c.evicted.size()));
    // After a walk the unused total must be down to the target; without one it merely has to be
    // within the limit.
    EXPECT_LE(renderer.GetSpriteCache().GetUnusedSize(), c.walks ? 30 * kMiB : 40 * kMiB);
    EXPECT_EQ(renderer.GetSpriteCache().GetUsedSize(), static_cast<int64_t>(c.used.size()) * kMiB);
    // Returns the references taken above. The cache still holds its own, so these sprites are not
    // deleted here.
    for (int i : c.used)
        renderer.ReleaseSprite(sprites[i]);
}

// With 45 unused, the total exceeds 40 and fifteen must go to reach 30. With 0, 1 and 20 in use,
// 42 are unused, so twelve go: 2 to 13. Exactly 40 is not over the limit, so nothing happens.
// Tests are named by index because GoogleTest does not accept the spaces in the case names.
INSTANTIATE_TEST_SUITE_P(
    SpriteCache, Eviction,
    ::testing::Values(TEvictionCase{"45 MiB unused", 45, {}, {}, true, Range(0, 15)},
                      TEvictionCase{"look-ups do not refresh", 45, {}, {0, 1, 2}, true, Range(0, 15)},
                      TEvictionCase{"unused total at the limit", 40, {}, {}, false, {}},
                      TEvictionCase{"used sprites neither count nor go", 45, {0, 1, 20}, {}, true, Range(2, 14)},
                      TEvictionCase{"only used sprites", 45, Range(0, 45), {}, false, {}}),
    [](const ::testing::TestParamInfo<TEvictionCase>& info) { return std::to_string(info.index); });

TEST_F(SpriteCacheTest, KeysIgnoreLetterCase)
{
    TSpriteHandle* first = Cached("Pics/Door.PNG", kMiB);
    EXPECT_EQ(renderer.GetSpriteFromCache("pics/door.png"), first);

    // The same key in other letters: the cached entry stays, the new handle
    // gets no cache reference.
    TSpriteHandle* second = Sprite(kMiB);
    renderer.AddToCache("PICS/DOOR.png", second);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 1);
    EXPECT_EQ(second->GetRefCount(), 1);
    EXPECT_EQ(renderer.GetSpriteFromCache("pics/DOOR.png"), first);
    // Drops the only reference to the second handle, so it is deleted while the first stays
    // cached.
    renderer.ReleaseSprite(second);

    EXPECT_FALSE(renderer.RemoveFromCache("pics/window.png"));
    EXPECT_TRUE(renderer.RemoveFromCache("pics/door.PNG"));
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 0);
    // The first handle went when its entry was removed, since nobody else held it.
    EXPECT_EQ(Deleted(), (std::set<const void*>{first, second}));
}

// The key order is wxString::CmpNoCase's, ASCII or not.
TEST(SpriteCacheKeys, OrderAsCmpNoCase)
{
    // The punctuation matters because "[" and "_" lie between the upper-case and lower-case ASCII
    // letters: "Z" sorts before "[" when folded to upper case but after it when folded to lower.
    // Pairs that differ only in case must compare as not less in both directions.
    const wxString keys[] = {"",          "a",          "A",           "ab",         "aB_",        "Ab[",
                             "pics/Door", "PICS/door2", "pics/door.png", "Z",        "[",          "_",
                             "@",         wxString::FromUTF8("\xC3\x84pfel"), wxString::FromUTF8("\xC3\xA4pfel"),
                             wxString::FromUTF8("\xC3\x9F"), wxString::FromUTF8("\xC3\xA9t\xC3\xA9")};
    const cmpPathStr less;
    for (const wxString& a : keys)
        for (const wxString& b : keys)
        {
            EXPECT_EQ(less(a, b), a.CmpNoCase(b) < 0) << a << " / " << b;
        }
}

TEST_F(SpriteCacheTest, RemovingAUsedSpriteKeepsItForItsHolder)
{
    TSpriteHandle* sprite = Cached("held.png", kMiB);
    sprite->AddRef();
    // Removal succeeds although the sprite is in use; it takes away just the cache's reference and
    // leaves deletion to the holder's release.
    EXPECT_TRUE(renderer.RemoveFromCache("held.png"));
    EXPECT_EQ(sprite->GetRefCount(), 1);
    EXPECT_TRUE(Deleted().empty());
    EXPECT_TRUE(renderer.ReleaseSprite(sprite));
    EXPECT_EQ(Deleted(), (std::set<const void*>{sprite}));
}

TEST_F(SpriteCacheTest, NullHandleIsNeverCached)
{
    TLogCapture log;
    renderer.AddToCache("nothing.png", nullptr);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 0);
    // The warning names the key, as there is no sprite to identify.
    EXPECT_EQ(log.Count(eLogWarning, "nothing.png"), 1);
}

TEST_F(SpriteCacheTest, ReportOfAnEmptyCache)
{
    std::list<wxString> lines;
    renderer.PrintCacheContents(lines);
    // Free is the default limit of 40 MiB in KB, 40 * 1024 = 40960. Both headings appear even with
    // nothing to list.
    EXPECT_EQ(lines, (std::list<wxString>{"Total number of sprites in cache: 0", "",
                                          "Sprites which are not used anymore but still in cache:",
                                          "Used: 0 KB, Free: 40960 KB", "", "Sprites which are currently used:"}));
}

TEST_F(SpriteCacheTest, ReportListsUnusedThenUsedSpritesNewestFirst)
{
    Cached("old.png", 2 * kMiB);
    TSpriteHandle* held = Cached("held.png", 3 * 1024);
    held->AddRef();
    Cached("new.png", 512 * 1024);
    // The report is appended, so a line already in the list must survive in front of it.
    std::list<wxString> lines{"before"};
    renderer.PrintCacheContents(lines);
    // Used counts the unused sprites alone: 2048 + 512 = 2560 KB, leaving 40960 - 2560 = 38400 KB.
    // The held sprite's 3 KB enter neither figure.
    EXPECT_EQ(lines, (std::list<wxString>{"before", "Total number of sprites in cache: 3", "",
                                          "Sprites which are not used anymore but still in cache:",
                                          "Used: 2560 KB, Free: 38400 KB", "new.png (512 KB)", "old.png (2048 KB)",
                                          "", "Sprites which are currently used:", "held.png (3 KB)"}));
    renderer.ReleaseSprite(held);
}

// Emptying the cache drops only its own references: a sprite a picture
// still holds stays usable, keeps its page space, and is named once.
TEST_F(SpriteCacheTest, HandleHeldThroughClearStaysUsable)
{
    UsePages(64);
    TPicture picture = Opaque(20, 20);
    void* out = nullptr;
    ASSERT_TRUE(renderer.CreateSprite(&out, picture.Data(), 20, 20, 4, 80, false));
    // Taken out before the next CreateSprite call overwrites the shared out variable.
    auto* held = static_cast<TSpriteHandle*>(out);
    renderer.AddToCache("Held.png", held); // the creator keeps its reference
    ASSERT_TRUE(renderer.CreateSprite(&out, picture.Data(), 20, 20, 4, 80, false));
    auto* unused = static_cast<TSpriteHandle*>(out);
    renderer.AddToCache("unused.png", unused);
    renderer.ReleaseSprite(unused);
    // Both sprites must share one page for the halved area below to mean anything.
    ASSERT_EQ(TGraphicsInterface::GetTextureCount(), 1);
    const int usedArea = TGraphicsInterface::textures[0]->usedArea;

    TLogCapture log;
    renderer.ClearCache();
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 0);
    EXPECT_EQ(Deleted(), (std::set<const void*>{unused}));
    EXPECT_EQ(log.Count(eLogWarning, "'Held.png'"), 1);
    EXPECT_EQ(log.Count(-1), 1);

    // Still placed where it was, its page space still reserved, so a new
    // sprite goes elsewhere.
    ASSERT_EQ(held->GetRefCount(), 1);
    ASSERT_EQ(held->parts.size(), 1u);
    // The two sprites are equally large, so deleting the unused one frees exactly half of the
    // area.
    EXPECT_EQ(TGraphicsInterface::textures[0]->usedArea, usedArea / 2);
    ASSERT_TRUE(renderer.CreateSprite(&out, picture.Data(), 20, 20, 4, 80, false));
    auto* next = static_cast<TSpriteHandle*>(out);
    EXPECT_NE(next->parts[0]->page, held->parts[0]->page);
    renderer.ReleaseSprite(next);

    EXPECT_TRUE(renderer.ReleaseSprite(held));
    // The last sprite on the page is gone, so its texture is freed, yet the page's entry in the
    // list remains and can still be indexed.
    EXPECT_EQ(TGraphicsInterface::textures[0]->texture, nullptr);
    EXPECT_TRUE(TSpriteHandle::s_all.empty());
}

// A renderer deleted with a full cache frees every cached sprite and page
// texture (AddressSanitizer reports any leak).
TEST_F(SpriteCacheTest, RendererDeletedWithAFullCacheFreesEverything)
{
    // Owned by pointer so that it can be destroyed in mid-test, with the static lists still there
    // to inspect.
    auto other = std::make_unique<TRecordingRenderer>();
    for (int i = 0; i < 20; ++i)
    {
        TPicture picture = Opaque(30 + i, 40);
        void* out = nullptr;
        ASSERT_TRUE(other->CreateSprite(&out, picture.Data(), picture.width, picture.height, 4, picture.width * 4,
                                        false));
        other->AddToCache(wxString::Format("sprite%d.png", i), static_cast<TSpriteHandle*>(out));
        // Leaves the cache as sole owner, so destroying the renderer has to release the sprite.
        other->ReleaseSprite(static_cast<TSpriteHandle*>(out));
    }
    // Without these two checks the empty lists at the end could pass because nothing had been
    // created.
    ASSERT_EQ(other->GetCacheSpriteCount(), 20);
    ASSERT_GT(other->LiveTextures(), 0);
    other.reset();
    EXPECT_TRUE(TSpriteHandle::s_all.empty());
    EXPECT_TRUE(TGraphicsInterface::textures.empty());
}
