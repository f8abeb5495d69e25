// Picture preloading: the queue, the loaded list and the statuses without a
// worker (as the player runs), and real workers decoding plain files off the
// main thread, withdrawn pictures and the joining of workers.
#include "pictureio_support.h"

#include "graphicslib/picture_preload.h"
#include "support/hangBound.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace pictureio_test;

namespace
{
using TStatus = TPictureIO::ePreloadingStatus;

// Polls `done` until it holds or the bound on a hang has passed (the
// loading threads end however slow the machine).
bool WaitFor(const std::function<bool()>& done)
{
    // The deadline is fixed once, before the loop, so it bounds the whole wait and not each poll.
    const auto end = hangbound::Deadline();
    while (!done())
    {
        // The clock is read only after `done` has failed, so a condition that already holds gives
        // true even when the deadline has passed. `done` runs again on each poll, and callers use
        // that to collect pictures as they arrive.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PicturePreloadTest : public TPictureIOTest
{
protected:
    TPreloadedPicManager& Manager() { return renderer.GetPreloadedPicManager(); }
};

// A table of cases, each run on three new pictures and then compared with the queue, the loaded
// list and the statuses it expects. InitPicPreloaders is not called here, so a picture leaves the
// queue only through the case's own calls.
TEST_F(PicturePreloadTest, WithoutWorkers)
{
    const wxFileName path = WritePng("a.png");
    const wxFileName cachedPath = WritePng("c.png");
    {
        // The owner lives only in this block; its sprite stays in the renderer's cache after it is
        // gone, which the count below confirms. The cases that expect picture c to get a sprite at
        // once depend on it.
        TPictureIO owner(Description(cachedPath), false);
        ASSERT_TRUE(owner.LoadPicture(cachedPath, TPictureIO::eLoadUseCache));
    }
    ASSERT_EQ(renderer.GetCacheSpriteCount(), 1);

    // Pictures a and b are of a file not cached, c of the cached one.
    struct Pictures
    {
        TPictureIO a, b, c;
        // The order fixes the indices used by the table: 0 is a, 1 is b, 2 is c. The pointers hold
        // only as long as this struct does.
        std::vector<TPictureIO*> All() { return {&a, &b, &c}; }
    };
    struct Case
    {
        const char* name;
        std::function<void(TPreloadedPicManager&, Pictures&)> act;
        // In the expected order, front first: {1, 0} means that b is taken before a.
        std::vector<int> queue;  // indices into a, b, c
        std::vector<int> loaded;
        // One entry for each of a, b and c, since the check below indexes it by picture.
        std::vector<TStatus> statuses;
    };
    using M = TPreloadedPicManager;
    const TStatus none = TPictureIO::ePreloadNone, queued = TPictureIO::ePreloadQueued,
                  decoding = TPictureIO::ePreloadDecoding, decoded = TPictureIO::ePreloadDecoded,
                  collected = TPictureIO::ePreloadCollected, stopped = TPictureIO::ePreloadStopped;
    // Takes `p` as a worker would and reports it decoded.
    auto decode = [](M& m, TPictureIO& p) {
        // GetPictureToPreload hands out the front of the queue, so `p` must be first in line. A
        // failed ASSERT leaves only this lambda, and the case goes on to its own checks.
        ASSERT_EQ(m.GetPictureToPreload(), &p);
        // Nothing is decoded here: the call only reports the end of the work, which moves the
        // picture to the loaded list.
        m.PicturePreloaded(&p);
    };
    const Case cases[] = {
        {"queued in order; a cached picture takes its sprite",
         [](M& m, Pictures& p) {
             m.PreloadPictures(p.All());
             EXPECT_NE(p.c.GetSpriteHandle(), nullptr);
         },
         {0, 1}, {}, {queued, queued, none}},
        {"a cached picture alone",
         [](M& m, Pictures& p) {
             m.PreloadPicture(&p.c);
             EXPECT_NE(p.c.GetSpriteHandle(), nullptr);
         },
         {}, {}, {none, none, none}},
        {"queued once", [](M& m, Pictures& p) { m.PreloadPicture(&p.a); m.PreloadPicture(&p.a); }, {0}, {},
         {queued, none, none}},
        {"stays queued with no worker",
         [](M& m, Pictures& p) {
             m.PreloadPictures({&p.a, &p.b});
             EXPECT_TRUE(m.GetPreloadedPictures().empty());
         },
         {0, 1}, {}, {queued, queued, none}},
        {"priority of a queued picture",
         [](M& m, Pictures& p) {
             m.PreloadPictures({&p.a, &p.b});
             // The picture moves to the front and the others keep their place behind it: a, b
             // becomes b, a.
             m.SetHighestPriority(&p.b);
         },
         {1, 0}, {}, {queued, queued, none}},
        {"priority of a picture not queued",
         [](M& m, Pictures& p) {
             m.PreloadPicture(&p.a);
             // Raising a picture that was never queued does not add it: b keeps the status none.
             m.SetHighestPriority(&p.b);
         },
         {0}, {}, {queued, none, none}},
        {"the first in line is taken",
         [](M& m, Pictures& p) {
             m.PreloadPictures({&p.a, &p.b});
             m.SetHighestPriority(&p.b);
             // A taken picture is in neither list until it is reported decoded; only its status
             // shows where it is.
             EXPECT_EQ(m.GetPictureToPreload(), &p.b);
         },
         {0}, {}, {queued, decoding, none}},
        {"decoded", [decode](M& m, Pictures& p) { m.PreloadPictures({&p.a, &p.b}); decode(m, p.a); }, {1}, {0},
         {decoded, queued, none}},
        {"collected once",
         [decode](M& m, Pictures& p) {
             m.PreloadPicture(&p.a);
             decode(m, p.a);
             EXPECT_EQ(m.GetPreloadedPictures(), std::deque<TPictureIO*>{&p.a});
             // Collecting empties the loaded list, so the second call finds nothing.
             EXPECT_TRUE(m.GetPreloadedPictures().empty());
         },
         {}, {}, {collected, none, none}},
        {"stopping a queued picture",
         [](M& m, Pictures& p) {
             m.PreloadPictures({&p.a, &p.b});
             m.StopPreloading(&p.a);
         },
         {1}, {}, {stopped, queued, none}},
        {"stopping a decoded picture",
         [decode](M& m, Pictures& p) {
             m.PreloadPicture(&p.a);
             decode(m, p.a);
             m.StopPreloading(&p.a);
         },
         {}, {}, {stopped, none, none}},
        {"stopping a collected picture does nothing",
         [decode](M& m, Pictures& p) {
             m.PreloadPicture(&p.a);
             decode(m, p.a);
             // The result is dropped on purpose: the call is needed for its effect, the step from
             // decoded to collected.
             m.GetPreloadedPictures();
             m.StopPreloading(&p.a);
         },
         {}, {}, {collected, none, none}},
        {"releasing a collected picture",
         [decode](M& m, Pictures& p) {
             m.PreloadPicture(&p.a);
             decode(m, p.a);
             m.GetPreloadedPictures();
             // Unlike StopPreloading, which leaves a collected picture as it is, this takes it to
             // stopped.
             m.ReleasePicture(&p.a);
         },
         {}, {}, {stopped, none, none}},
        {"stopping several",
         [decode](M& m, Pictures& p) {
             m.PreloadPictures(p.All());
             decode(m, p.a);
             // The three pictures are in different states: a is decoded, b still queued, and c
             // took its sprite from the cache. The first two become stopped, while c was never
             // under way and stays at none.
             m.StopPreloading(p.All());
         },
         {}, {}, {stopped, stopped, none}},
        {"a queued picture that loses its sprite withdraws itself",
         [](M& m, Pictures& p) {
             m.PreloadPictures({&p.a, &p.b});
             // The call goes to the picture, not to the manager, yet the manager's queue must lose
             // it too.
             p.a.RemoveSprite();
         },
         {1}, {}, {stopped, queued, none}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pictures pictures;
        for (TPictureIO* picture : pictures.All())
            picture->Set(Description(picture == &pictures.c ? cachedPath : path));
        c.act(Manager(), pictures);
        const std::vector<TPictureIO*> all = pictures.All();
        std::deque<TPictureIO*> queue, loaded;
        for (int i : c.queue)
            queue.push_back(all[i]);
        for (int i : c.loaded)
            loaded.push_back(all[i]);
        EXPECT_EQ(Manager().GetQueue(), queue);
        EXPECT_EQ(Manager().GetLoadedList(), loaded);
        for (size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i]->GetPreloadingStatus(), c.statuses[i]) << "picture " << "abc"[i];
        // Whatever is left is withdrawn before the next case; a picture
        // "being decoded" is finished first, as its worker would.
        for (TPictureIO* picture : all)
            if (picture->GetPreloadingStatus() == decoding)
                Manager().PicturePreloaded(picture);
        // Clears the queue and the loaded list, including a picture reported just above. The
        // manager is shared by all cases and the pictures die at the end of this pass, so a
        // pointer left behind would dangle and spoil the next case.
        Manager().StopPreloading(all);
        Manager().GetPreloadedPictures();
    }
    EXPECT_TRUE(Manager().GetQueue().empty());
    EXPECT_TRUE(Manager().GetLoadedList().empty());
}

TEST_F(PicturePreloadTest, WorkerDecodesOffTheMainThread)
{
    const Bytes rgba = picturedata::TestPattern(24, 16);
    std::vector<std::unique_ptr<TPictureIO>> pictures;
    std::vector<TPictureIO*> queue;
    for (const char* name : {"one.png", "two.png", "three.png"})
    {
        const wxFileName path = Write(name, picturedata::EncodePngRgba(24, 16, rgba));
        pictures.push_back(std::make_unique<TPictureIO>(Description(path, eTransparencyAlpha), false));
        queue.push_back(pictures.back().get());
    }
    // One worker makes the order of the results predictable. A picture here needs 24 x 16 x 4 =
    // 1536 bytes, far below 1 << 20.
    Manager().InitPicPreloaders(1, 1 << 20);
    ASSERT_EQ(Manager().GetWorkerCount(), 1);
    Manager().PreloadPictures(queue);

    // The main thread collects each decoded picture, makes its sprite and
    // so releases the worker for the next one.
    std::vector<TPictureIO*> done;
    // The predicate does the main thread's work as well as the check: `done` grows over several
    // polls, until all three pictures have been through.
    ASSERT_TRUE(WaitFor([&] {
        for (TPictureIO* picture : Manager().GetPreloadedPictures())
        {
            EXPECT_EQ(picture->GetPreloadingStatus(), TPictureIO::ePreloadCollected);
            EXPECT_NE(picture->GetPreloader(), nullptr);
            // The picture has no memory of its own at this point; it uses the block of the worker
            // that decoded it.
            EXPECT_EQ(picture->GetMemoryBlock(), picture->GetPreloader()->GetMemoryBlock());
            // The last pixel shows that the whole picture was decoded: (15 * 24 + 23) * 4 = 1532
            // is the start of the final four of 1536 bytes.
            EXPECT_EQ(picturetest::PixelAt(*picture, 23, 15)[0], rgba[(15 * 24 + 23) * 4]);
            // Checked before CreateSprite: the sprites made so far are those of the pictures
            // already done, so 0, 1 and 2 in turn.
            EXPECT_EQ(Created(), static_cast<int>(done.size())) << "decoded without the main thread";
            // Making the sprite ends the picture's use of the worker's block, hence the status
            // stopped and the null block after it.
            EXPECT_TRUE(picture->CreateSprite(false));
            EXPECT_EQ(picture->GetPreloadingStatus(), TPictureIO::ePreloadStopped);
            EXPECT_EQ(picture->GetMemoryBlock(), nullptr);
            done.push_back(picture);
        }
        return done.size() == 3;
    }));
    EXPECT_EQ(done, queue);
    for (TPictureIO* picture : done)
        EXPECT_NE(picture->GetSpriteHandle(), nullptr);
    EXPECT_EQ(renderer.GetCacheSpriteCount(), 3);
}

TEST_F(PicturePreloadTest, StoppingAPictureWhileItDecodes)
{
    // Large enough that the worker is seen decoding it most of the time; the
    // outcome is the same when it has already finished.
    const wxFileName big = Write("big.png", picturedata::EncodePngRgba(1200, 1200, picturedata::TestPattern(1200, 1200)));
    const wxFileName small = WritePng("small.png");
    TPictureIO first(Description(big), false);
    TPictureIO second(Description(small), false);
    // The large picture needs 1200 x 1200 x 4 = 5,760,000 bytes, more than the 1 << 20 of the
    // other tests but within 8 << 20 = 8,388,608.
    Manager().InitPicPreloaders(1, 8 << 20);
    Manager().PreloadPictures({&first, &second});
    // The comparison relies on the order of the enum, in which the later states follow decoding;
    // waiting for decoding alone could miss it if the worker finishes between two polls.
    ASSERT_TRUE(WaitFor([&] { return first.GetPreloadingStatus() >= TPictureIO::ePreloadDecoding; }));
    Manager().StopPreloading(&first);
    EXPECT_EQ(first.GetPreloadingStatus(), TPictureIO::ePreloadStopped);
    EXPECT_EQ(first.GetMemoryBlock(), nullptr) << "the worker's block is not the picture's any more";
    EXPECT_EQ(first.GetPreloader(), nullptr);
    // The released worker may already have decoded the second picture, so both an empty list and
    // that picture at its front are right; the stopped one must not be there.
    EXPECT_TRUE(Manager().GetLoadedList().empty() || Manager().GetLoadedList().front() == &second);

    // The worker was released and goes on with the next picture.
    std::deque<TPictureIO*> collected;
    // Each poll overwrites `collected`, which loses nothing because the wait ends at the first
    // result that is not empty.
    ASSERT_TRUE(WaitFor([&] {
        collected = Manager().GetPreloadedPictures();
        return !collected.empty();
    }));
    EXPECT_EQ(collected, std::deque<TPictureIO*>{&second});
    // Destroyed after collection, before its sprite: the worker is let go.
    second.Clear();
    EXPECT_EQ(second.GetPreloadingStatus(), TPictureIO::ePreloadStopped);
}

TEST_F(PicturePreloadTest, DestructionJoinsTheWorkers)
{
    const wxFileName path = WritePng("a.png");
    // Declared outside the inner block so that it outlives the manager and can be examined after
    // the manager's destruction.
    TPictureIO waiting(Description(path), false);
    {
        // A manager of the test's own, not the renderer's, so that the end of the block destroys
        // it while a worker still holds a decoded picture.
        auto manager = std::make_unique<TPreloadedPicManager>();
        manager->InitPicPreloaders(2, 1 << 20);
        ASSERT_EQ(manager->GetWorkerCount(), 2);
        manager->PreloadPicture(&waiting);
        // One worker waits for the release of its picture, the other idles.
        ASSERT_TRUE(WaitFor([&] { return !manager->GetLoadedList().empty(); }));
        EXPECT_NE(waiting.GetMemoryData(), nullptr);
    }
    // The manager's destructor must withdraw the picture as well as join the threads: otherwise
    // the picture would keep pointers into a block that went with its worker.
    EXPECT_EQ(waiting.GetPreloadingStatus(), TPictureIO::ePreloadStopped);
    EXPECT_EQ(waiting.GetMemoryData(), nullptr);
    EXPECT_EQ(waiting.GetMemoryBlock(), nullptr);

    TPreloadedPicManager none;
    // Zero workers is a valid setting: no thread is started, and the manager must still be
    // destroyed without waiting for one.
    none.InitPicPreloaders(0, 1 << 20);
    EXPECT_EQ(none.GetWorkerCount(), 0);
}
} // namespace
