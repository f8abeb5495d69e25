/*
 * Decodes pictures on worker threads ahead of their use. A picture goes from the manager's queue
 * to a worker, which decodes it, puts it on the loaded list and then sleeps, because the pixels
 * may lie in the worker's only memory block. GetPreloadedPictures hands the decoded pictures over,
 * and ReleasePicture must follow for each so that its worker can go on. The picture's status
 * records how far it has come; the queue and the loaded list each have their own mutex.
 */
#include "graphicslib/picture_preload.h"

#include "graphicslib/picture.h"

#include "baselib/log.h"

#include <wx/utils.h>

#include <algorithm>
#include <new>

namespace
{
using TStatus = TPictureIO::ePreloadingStatus;

// Removes the picture from the list; false when it is not there.
bool Remove(std::deque<TPictureIO*>& list, TPictureIO* picture)
{
    const auto found = std::find(list.begin(), list.end(), picture);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

// Queued, being decoded, decoded or collected: the picture is preloading.
bool IsPreloading(TStatus status)
{
    // Relies on the enumerators from queued to collected being consecutive, with decoding and
    // decoded between them.
    return status >= TPictureIO::ePreloadQueued && status <= TPictureIO::ePreloadCollected;
}

// What StopPreloading has to act on: everything in flight, and a collected
// picture whose worker still waits for it.
bool NeedsStop(const TPictureIO* picture)
{
    const TStatus status = picture->GetPreloadingStatus();
    return (IsPreloading(status) && status != TPictureIO::ePreloadCollected) ||
           (status == TPictureIO::ePreloadCollected && picture->GetPreloader());
}
} // namespace

// --- the worker ---

TPicturePreloader::TPicturePreloader(TPreloadedPicManager* manager, int64_t blockSize)
    : wxThread(wxTHREAD_JOINABLE), m_manager(manager)
{
    if (blockSize > 0)
    {
        // The nothrow form gives null instead of throwing, so a failed allocation is logged and
        // the constructor still completes. The size is set only when the block exists.
        m_block.data = new (std::nothrow) char[static_cast<size_t>(blockSize)];
        if (m_block.data)
            m_block.size = blockSize;
        else
            QLOG_ERROR("Could not reserve the preloading block of %lld KB.", static_cast<long long>(blockSize / 1024));
    }
}

TPicturePreloader::~TPicturePreloader()
{
    delete[] m_block.data;
}

void TPicturePreloader::StopPreloading()
{
    // The flag is set before the post, so a worker woken from its wait finds it and leaves the
    // loop instead of fetching another picture.
    m_stop = true;
    m_semaphore.Post();
}

void TPicturePreloader::NotifyPictureReleased()
{
    m_semaphore.Post();
}

void TPicturePreloader::Pause(int ms) const
{
    // Sleeps in slices of at most 10 ms so that a stop is noticed soon: 25 ms become 10, 10 and 5.
    for (int slept = 0; slept < ms && !m_stop; slept += 10)
        wxMilliSleep(static_cast<unsigned long>(std::min(10, ms - slept)));
}

wxThread::ExitCode TPicturePreloader::Entry()
{
    while (!m_stop)
    {
        TPictureIO* picture = m_manager->GetPictureToPreload();
        if (!picture)
        {
            Pause(50);
            continue;
        }
        // Block and preloader are set before the picture is published by PicturePreloaded; from
        // then on another thread may release it and needs both to find this worker.
        picture->SetMemoryBlock(&m_block);
        picture->SetPreloader(this);
        picture->LoadPicture(picture->GetPath(), TPictureIO::eLoadDecodeOnly);
        m_manager->PicturePreloaded(picture);
        // The block holds the pixels until the main thread has made the
        // sprite and released the picture (or the worker is stopped).
        m_semaphore.Wait();
        Pause(200);
    }
    return nullptr;
}

// --- the manager ---

TPreloadedPicManager::TPreloadedPicManager() = default;

TPreloadedPicManager::~TPreloadedPicManager()
{
    StopWorkers();
}

// A worker enters the list only once it runs, so StopWorkers waits for started threads alone. If
// one of three fails to start, the other two still work.
void TPreloadedPicManager::InitPicPreloaders(int count, int64_t blockSize)
{
    m_blockSize = blockSize;
    for (int i = 0; i < count; ++i)
    {
        auto* worker = new TPicturePreloader(this, blockSize);
        if (worker->Create() != wxTHREAD_NO_ERROR || worker->Run() != wxTHREAD_NO_ERROR)
        {
            QLOG_ERROR("Could not start picture preloading thread %d.", i);
            delete worker;
            continue;
        }
        m_workers.push_back(worker);
    }
}

void TPreloadedPicManager::StopWorkers()
{
    // All workers are told to stop before the first wait, so they wind down side by side. A
    // picture still being decoded is finished and reaches the loaded list, where the loop below
    // finds it.
    for (TPicturePreloader* worker : m_workers)
        worker->StopPreloading();
    for (TPicturePreloader* worker : m_workers)
        worker->Wait();
    // Decoded pictures nobody collected lose the pixels that lay in the
    // workers' blocks.
    {
        wxMutexLocker lock(m_loadedMutex);
        for (TPictureIO* picture : m_loaded)
        {
            DropWorkerPixels(picture);
            picture->SetPreloadingStatus(TPictureIO::ePreloadStopped);
        }
        m_loaded.clear();
    }
    // The workers go last, because their destructors free the blocks that the pictures' pixels lay
    // in.
    for (TPicturePreloader* worker : m_workers)
        delete worker;
    m_workers.clear();
}

void TPreloadedPicManager::PreloadPicture(TPictureIO* picture)
{
    // The cache is asked last, and only for a picture not yet under way; if it supplies the
    // sprite, no decoding is needed.
    if (!picture || IsPreloading(picture->GetPreloadingStatus()) || picture->LoadSpriteFromCache())
        return;
    wxMutexLocker lock(m_queueMutex);
    picture->SetPreloadingStatus(TPictureIO::ePreloadQueued);
    m_queue.push_back(picture);
}

void TPreloadedPicManager::PreloadPictures(const std::vector<TPictureIO*>& pictures)
{
    // One lock for the whole list keeps its pictures together and in order. A picture listed twice
    // is queued once, since its status is already queued the second time.
    wxMutexLocker lock(m_queueMutex);
    for (TPictureIO* picture : pictures)
    {
        if (!picture || IsPreloading(picture->GetPreloadingStatus()) || picture->LoadSpriteFromCache())
            continue;
        picture->SetPreloadingStatus(TPictureIO::ePreloadQueued);
        m_queue.push_back(picture);
    }
}

void TPreloadedPicManager::SetHighestPriority(TPictureIO* picture)
{
    // Affects only a picture still waiting in the queue. Of two pictures raised in turn, the later
    // one comes first.
    wxMutexLocker lock(m_queueMutex);
    if (Remove(m_queue, picture))
        m_queue.push_front(picture);
}

TPictureIO* TPreloadedPicManager::GetPictureToPreload()
{
    wxMutexLocker lock(m_queueMutex);
    if (m_queue.empty())
        return nullptr;
    TPictureIO* picture = m_queue.front();
    m_queue.pop_front();
    // Changed under the same lock as the removal, so StopPreloading cannot see a queued picture
    // that has left the queue.
    picture->SetPreloadingStatus(TPictureIO::ePreloadDecoding);
    return picture;
}

void TPreloadedPicManager::PicturePreloaded(TPictureIO* picture)
{
    // Status and list change under one lock. StopPreloading may see the new status early, but it
    // then waits for this mutex and finds the picture in the list.
    wxMutexLocker lock(m_loadedMutex);
    picture->SetPreloadingStatus(TPictureIO::ePreloadDecoded);
    m_loaded.push_back(picture);
}

std::deque<TPictureIO*> TPreloadedPicManager::GetPreloadedPictures()
{
    wxMutexLocker lock(m_loadedMutex);
    std::deque<TPictureIO*> collected;
    // The swap empties the list, so each picture is handed out once. Its worker stays blocked
    // until the picture is released.
    collected.swap(m_loaded);
    for (TPictureIO* picture : collected)
        picture->SetPreloadingStatus(TPictureIO::ePreloadCollected);
    return collected;
}

void TPreloadedPicManager::StopPreloading(TPictureIO* picture)
{
    // Every picture that loses its sprite comes here: the common case of a
    // picture that never preloaded takes no lock.
    if (picture && NeedsStop(picture))
        StopPreloading(std::vector<TPictureIO*>{picture});
}

void TPreloadedPicManager::StopPreloading(const std::vector<TPictureIO*>& pictures)
{
    {
        // The steps follow the order in which a picture advances: queued, decoding, decoded,
        // collected. One that moves on during the call is caught by a later step. The two mutexes
        // are held one after the other, not together.
        wxMutexLocker lock(m_queueMutex);
        if (std::none_of(pictures.begin(), pictures.end(), [](TPictureIO* p) { return p && NeedsStop(p); }))
            return;
        // Under the queue mutex a queued picture is in the queue.
        for (TPictureIO* picture : pictures)
            if (picture && picture->GetPreloadingStatus() == TPictureIO::ePreloadQueued && Remove(m_queue, picture))
                picture->SetPreloadingStatus(TPictureIO::ePreloadStopped);
    }
    // A picture being decoded cannot be stopped before its worker is done.
    auto decoding = [](TPictureIO* p) { return p && p->GetPreloadingStatus() == TPictureIO::ePreloadDecoding; };
    // Blocks the caller, looking again every 5 ms, until none of the pictures is being decoded.
    while (std::any_of(pictures.begin(), pictures.end(), decoding))
        wxMilliSleep(5);
    {
        wxMutexLocker lock(m_loadedMutex);
        for (TPictureIO* picture : pictures)
            if (picture && picture->GetPreloadingStatus() == TPictureIO::ePreloadDecoded && Remove(m_loaded, picture))
            {
                Detach(picture);
                picture->SetPreloadingStatus(TPictureIO::ePreloadStopped);
            }
    }
    for (TPictureIO* picture : pictures)
        if (picture && picture->GetPreloadingStatus() == TPictureIO::ePreloadCollected && picture->GetPreloader())
            ReleasePicture(picture);
}

void TPreloadedPicManager::ReleasePicture(TPictureIO* picture)
{
    if (!picture)
        return;
    const TStatus status = picture->GetPreloadingStatus();
    // A decoded picture is still in the loaded list and must be taken out under its lock, which
    // StopPreloading does. A collected one is in no list and is detached directly. Other states
    // are left alone.
    if (status == TPictureIO::ePreloadDecoded)
        StopPreloading(picture);
    else if (status == TPictureIO::ePreloadCollected)
    {
        Detach(picture);
        picture->SetPreloadingStatus(TPictureIO::ePreloadStopped);
    }
}

TPicturePreloader* TPreloadedPicManager::DropWorkerPixels(TPictureIO* picture)
{
    TPicturePreloader* worker = picture->GetPreloader();
    // Pixels are dropped only if they lie in the worker's own block; a picture that uses other
    // memory keeps them.
    if (worker && picture->GetMemoryBlock() == worker->GetMemoryBlock())
    {
        picture->ClearMemData();
        picture->SetMemoryBlock(nullptr);
    }
    // Clearing the link makes a second release do nothing. A second post would let the worker pass
    // its next wait early and overwrite pixels still in use.
    picture->SetPreloader(nullptr);
    return worker;
}

void TPreloadedPicManager::Detach(TPictureIO* picture)
{
    // The worker is woken only after the pixels are dropped, since it reuses the block for its
    // next picture.
    if (TPicturePreloader* worker = DropWorkerPixels(picture))
        worker->NotifyPictureReleased();
}

std::deque<TPictureIO*> TPreloadedPicManager::GetQueue() const
{
    // The caller gets a copy that may be out of date once the lock is gone.
    wxMutexLocker lock(m_queueMutex);
    return m_queue;
}

std::deque<TPictureIO*> TPreloadedPicManager::GetLoadedList() const
{
    // Unlike GetPreloadedPictures, this leaves the list and the statuses as they are.
    wxMutexLocker lock(m_loadedMutex);
    return m_loaded;
}
