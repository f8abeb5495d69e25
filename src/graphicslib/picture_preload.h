// Picture preloading: decoding pictures on worker threads before they are
// needed, so that a long animation shows without decoding its frames on the
// main thread.
//
// TPreloadedPicManager keeps a queue of pictures waiting to be decoded and a
// list of pictures decoded and not yet collected. A worker
// (TPicturePreloader) takes the next queued picture, decodes it into its own
// fixed memory block (LoadPicture, decode only) and reports it; the main
// thread collects the decoded pictures once a frame and makes their sprites
// (TPictureIO::CreateSprite), which releases the worker for its next
// picture. Animations queue their frames and withdraw them; a picture that
// loses its sprite withdraws itself.
//
// The renderer owns the one manager. The player asks for no worker: queued
// pictures then stay queued until they are withdrawn, nothing is ever
// collected, and pictures are decoded on the main thread when first drawn.
//
// A picture's preloading status moves 0 (none), 1 (queued), 2 (a worker
// decodes it), 3 (decoded), 4 (collected by the main thread), 5 (withdrawn
// or released); removing its sprite sets 0 again. Status writes happen under
// the picture's own mutex. The queue and the loaded list have a recursive
// mutex each; no operation holds both at once. The queue, the loaded list
// and the status together say where every picture is: a picture whose
// status is 1 is in the queue, one whose status is 3 is in the loaded list.
#pragma once

#include "graphicslib/picture_mem.h"

#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

class TPictureIO;
class TPreloadedPicManager;

// One worker thread with its own decoding block.
class TPicturePreloader : public wxThread
{
public:
    // A joinable thread (not yet created or run) with a block of blockSize
    // bytes.
    TPicturePreloader(TPreloadedPicManager* manager, int64_t blockSize);
    ~TPicturePreloader() override;

    // Ends the worker's loop after its current step; wakes it when it waits
    // for a release.
    void StopPreloading();
    // The picture the worker decoded last is released: its block is free.
    void NotifyPictureReleased();

    TPictureMemBlock* GetMemoryBlock() { return &m_block; }

protected:
    ExitCode Entry() override;

private:
    // Sleeps `ms` milliseconds, or less once the stop flag is set.
    void Pause(int ms) const;

    TPreloadedPicManager* m_manager;
    std::atomic<bool> m_stop{false};
    TPictureMemBlock m_block;
    wxSemaphore m_semaphore{0, 0};
};

class TPreloadedPicManager
{
public:
    TPreloadedPicManager();
    // Stops every worker and waits for it (StopWorkers).
    ~TPreloadedPicManager();
    TPreloadedPicManager(const TPreloadedPicManager&) = delete;
    TPreloadedPicManager& operator=(const TPreloadedPicManager&) = delete;

    // Creates and runs `count` workers, each decoding into a block of
    // `blockSize` bytes. Count 0 or less creates none.
    void InitPicPreloaders(int count, int64_t blockSize);
    // Stops every worker, waits for its thread to end and deletes it.
    // Decoded pictures not yet collected lose their pixels (status 5).
    void StopWorkers();

    // Queues the picture unless it finds its sprite in the cache (then it
    // takes it at once) or is preloading already.
    void PreloadPicture(TPictureIO* picture);
    // Queues the pictures in the given order, as PreloadPicture does.
    void PreloadPictures(const std::vector<TPictureIO*>& pictures);
    // Moves a queued picture to the front of the queue; nothing otherwise.
    void SetHighestPriority(TPictureIO* picture);

    // For the workers: takes the front picture (status 2); null when the
    // queue is empty.
    TPictureIO* GetPictureToPreload();
    // For the workers: the picture is decoded (status 3, loaded list).
    void PicturePreloaded(TPictureIO* picture);

    // The decoded pictures (status 4), in the order they were decoded; the
    // loaded list is empty afterwards.
    std::deque<TPictureIO*> GetPreloadedPictures();

    // Withdraws a picture: out of the queue, or out of the loaded list once
    // its worker has finished with it (waiting while it decodes), its worker
    // released. Status 5. A collected picture only releases its worker.
    void StopPreloading(TPictureIO* picture);
    void StopPreloading(const std::vector<TPictureIO*>& pictures);
    // The main thread is done with a collected picture: its worker may
    // decode the next one (status 5). A picture still in the loaded list is
    // withdrawn; any other status: nothing.
    void ReleasePicture(TPictureIO* picture);

    // The block size the workers were set up with (0 before).
    int64_t GetBlockSize() const { return m_blockSize; }
    int GetWorkerCount() const { return static_cast<int>(m_workers.size()); }
    // Copies of the queue and of the loaded list.
    std::deque<TPictureIO*> GetQueue() const;
    std::deque<TPictureIO*> GetLoadedList() const;

private:
    // A withdrawn or released picture lets go of its worker: the pixels in
    // the worker's block are dropped and the worker is told.
    static void Detach(TPictureIO* picture);
    // Drops the picture's pixels when they lie in its worker's block and
    // forgets the worker, which is returned (null when none).
    static TPicturePreloader* DropWorkerPixels(TPictureIO* picture);

    std::deque<TPictureIO*> m_queue;
    std::deque<TPictureIO*> m_loaded;
    mutable wxMutex m_queueMutex{wxMUTEX_RECURSIVE};
    mutable wxMutex m_loadedMutex{wxMUTEX_RECURSIVE};
    std::vector<TPicturePreloader*> m_workers;
    int64_t m_blockSize = 0;
};
