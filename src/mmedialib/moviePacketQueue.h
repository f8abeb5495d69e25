// The thread-safe packet queues between a movie's read thread and its
// decoding threads. Each queue is a first-in first-out list of FFmpeg packets
// under one SDL mutex and condition. A flush marker (a node with the flush
// flag) tells a decoder to flush; putting one raises the queue's serial, and
// every node carries the serial the queue had when it was appended, so a
// decoder can tell packets from before a flush from those after it.
#pragma once

#include <SDL2/SDL_mutex.h>

#include <atomic>

struct AVPacket;

struct MyAVPacketList
{
    AVPacket* pkt = nullptr;
    MyAVPacketList* next = nullptr;
    int serial = 0;
    bool flush = false;
};

struct PacketQueue
{
    MyAVPacketList* first_pkt = nullptr;
    MyAVPacketList* last_pkt = nullptr;
    // Written under the mutex; atomic for the read-ahead and end tests of
    // the other threads, which read them without it.
    std::atomic<int> nb_packets{0};
    // Sum of the packets' data sizes plus the node sizes.
    std::atomic<int> size{0};
    std::atomic<int> abort_request{1};
    int serial = 0;
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
};

// Creates the mutex and condition; the queue starts aborted. False when SDL
// could not make them.
bool packet_queue_init(PacketQueue* q);
// Clears the abort flag and appends a flush marker.
void packet_queue_start(PacketQueue* q);
// Takes the packet's reference over (made counted first) and appends it;
// the caller's packet is left blank. -1 when the queue is aborted or out of
// memory; the packet is released then.
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
// Appends a flush marker and raises the serial; -1 when aborted.
int packet_queue_put_flush(PacketQueue* q);
// Appends an empty packet of the stream (end of file: the decoder gives up
// the frames it holds back).
int packet_queue_put_nullpacket(PacketQueue* q, int streamIndex);
// Takes the first packet into `pkt` (which must be blank): 1 when one was
// taken, 0 when the queue is empty and `block` is 0, -1 when it is aborted.
// With `block` it waits for a packet or the abort. `serial` and `flush`
// (either may be null) receive the node's serial and flush flag.
int packet_queue_get(PacketQueue* q, AVPacket* pkt, int block, int* serial, bool* flush = nullptr);
// Sets the abort flag and wakes a waiting get.
void packet_queue_abort(PacketQueue* q);
// Frees every node; the serial stays.
void packet_queue_flush(PacketQueue* q);
// Flushes, then destroys the mutex and condition.
void packet_queue_destroy(PacketQueue* q);
