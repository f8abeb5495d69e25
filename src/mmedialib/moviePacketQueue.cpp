/*
 * Passes packets from the threads that put them to the one that gets them, through a linked list
 * guarded by one mutex and condition. packet_queue_init must come first and leaves the queue
 * aborted, so puts fail until packet_queue_start clears the flag. The put functions append through
 * PutLocked, and packet_queue_get unlinks from the front. packet_queue_abort stops both sides but
 * keeps the queued nodes for a later flush, destroy or restart.
 */
#include "mmedialib/moviePacketQueue.h"

extern "C" {
#include <libavcodec/packet.h>
}

#include <new>

bool packet_queue_init(PacketQueue* q)
{
    q->first_pkt = q->last_pkt = nullptr;
    q->nb_packets = 0;
    q->size = 0;
    q->serial = 0;
    q->abort_request = 1;
    q->mutex = SDL_CreateMutex();
    q->cond = SDL_CreateCond();
    return q->mutex && q->cond;
}

namespace
{

// Appends under the lock; takes the reference of `pkt` (null for a flush
// marker).
int PutLocked(PacketQueue* q, AVPacket* pkt, bool flush)
{
    if (q->abort_request)
        return -1;
    auto* node = new (std::nothrow) MyAVPacketList;
    if (!node)
        return -1;
    node->pkt = av_packet_alloc();
    if (!node->pkt)
    {
        delete node;
        return -1;
    }
    // Comes after both allocations, so a failed call leaves pkt untouched for the caller to
    // release.
    if (pkt)
        av_packet_move_ref(node->pkt, pkt);
    node->flush = flush;
    // Raised before the node takes it, so the marker itself carries the new serial: after packets
    // of serial 1, the marker and what follows it carry 2.
    if (flush)
        q->serial++;
    node->serial = q->serial;
    if (q->last_pkt)
        q->last_pkt->next = node;
    else
        q->first_pkt = node;
    q->last_pkt = node;
    q->nb_packets++;
    q->size += node->pkt->size + static_cast<int>(sizeof(*node));
    SDL_CondSignal(q->cond);
    return 0;
}

void FreeNode(MyAVPacketList* node)
{
    av_packet_free(&node->pkt);
    delete node;
}

} // namespace

int packet_queue_put(PacketQueue* q, AVPacket* pkt)
{
    // A packet whose data is not reference-counted gets its own copy here, so the node does not
    // depend on a buffer the caller may reuse.
    if (av_packet_make_refcounted(pkt) < 0)
    {
        av_packet_unref(pkt);
        return -1;
    }
    SDL_LockMutex(q->mutex);
    const int result = PutLocked(q, pkt, false);
    SDL_UnlockMutex(q->mutex);
    if (result < 0)
        av_packet_unref(pkt);
    return result;
}

int packet_queue_put_flush(PacketQueue* q)
{
    SDL_LockMutex(q->mutex);
    const int result = PutLocked(q, nullptr, true);
    SDL_UnlockMutex(q->mutex);
    return result;
}

int packet_queue_put_nullpacket(PacketQueue* q, int streamIndex)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt)
        return -1;
    pkt->stream_index = streamIndex;
    SDL_LockMutex(q->mutex);
    const int result = PutLocked(q, pkt, false);
    SDL_UnlockMutex(q->mutex);
    av_packet_free(&pkt);
    return result;
}

void packet_queue_start(PacketQueue* q)
{
    SDL_LockMutex(q->mutex);
    q->abort_request = 0;
    PutLocked(q, nullptr, true);
    SDL_UnlockMutex(q->mutex);
}

int packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial, bool* flush)
{
    int result;
    SDL_LockMutex(q->mutex);
    for (;;)
    {
        // Tested ahead of the list, so an abort wins over packets still queued.
        if (q->abort_request)
        {
            result = -1;
            break;
        }
        MyAVPacketList* node = q->first_pkt;
        if (node)
        {
            q->first_pkt = node->next;
            if (!q->first_pkt)
                q->last_pkt = nullptr;
            q->nb_packets--;
            // Must run before the move below, which resets the size in node->pkt; the sum has to
            // equal what PutLocked added.
            q->size -= node->pkt->size + static_cast<int>(sizeof(*node));
            av_packet_move_ref(pkt, node->pkt);
            if (serial)
                *serial = node->serial;
            if (flush)
                *flush = node->flush;
            FreeNode(node);
            result = 1;
            break;
        }
        if (!block)
        {
            result = 0;
            break;
        }
        // Releases the mutex while waiting and holds it again on return. The loop then tests the
        // flag and the list afresh, since a wake-up alone promises neither.
        SDL_CondWait(q->cond, q->mutex);
    }
    SDL_UnlockMutex(q->mutex);
    return result;
}

void packet_queue_abort(PacketQueue* q)
{
    SDL_LockMutex(q->mutex);
    q->abort_request = 1;
    SDL_CondSignal(q->cond);
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_flush(PacketQueue* q)
{
    // The mutex is null after packet_queue_destroy, so a second destroy does nothing.
    if (!q->mutex)
        return;
    SDL_LockMutex(q->mutex);
    for (MyAVPacketList* node = q->first_pkt; node;)
    {
        MyAVPacketList* next = node->next;
        FreeNode(node);
        node = next;
    }
    q->first_pkt = q->last_pkt = nullptr;
    q->nb_packets = 0;
    q->size = 0;
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_destroy(PacketQueue* q)
{
    packet_queue_flush(q);
    if (q->mutex)
        SDL_DestroyMutex(q->mutex);
    if (q->cond)
        SDL_DestroyCond(q->cond);
    q->mutex = nullptr;
    q->cond = nullptr;
}
