// Orders 32-bit float keys by value and hands out the order as a list of
// indices, without moving the keys.
//
// The keys lie in an array of records, one key every `stride` floats; an
// entry of the index list is the position of an element's key in that array
// (k * stride for element k). Four counting passes over the key bytes, least
// significant first; the sign is handled in the last pass. When the keys are
// still in the order of the previous result, Sort returns at once and keeps
// that order, which makes sorting frame after frame cheap.
//
// Result order: ascending by value; every key with the sign bit set (also
// -0.0) before every other key; equal non-negative keys keep their previous
// order, equal negative keys come out in the reverse of it.
#pragma once

#include <cstdint>

class RadixSort
{
public:
    RadixSort() = default;
    ~RadixSort();
    RadixSort(const RadixSort&) = delete;
    RadixSort& operator=(const RadixSort&) = delete;

    // Reallocates both index arrays for `capacity` entries (nothing happens
    // when all three values equal the current ones) and, for a capacity
    // above 0, rebuilds the index list in element order for `count`
    // elements (at most `capacity`).
    void Resize(unsigned capacity, unsigned count, unsigned stride);
    // Rebuilds the index list in element order for `count` elements (at
    // most the capacity). Nothing happens without arrays.
    void ResetIndices(unsigned count);
    // Makes room for `capacity` elements of `stride` floats and covers
    // `count` of them. True when the index list was rebuilt in element
    // order; false for a capacity of 0, or when only the count was given and
    // it equals the current one (the previous order stays).
    bool Grow(unsigned capacity, unsigned count, unsigned stride);
    // Orders the index list by the keys keys[0], keys[stride], ... of the
    // first `count` elements. False when the list was already in order (it
    // stays unchanged), when count * stride is 0, or when `count` exceeds the
    // capacity (a caller's fault, logged); true otherwise, also for a count
    // below 2. Allocates nothing.
    bool Sort(const float* keys, unsigned count);

    // The index list: GetCount() positions in ascending key order after a
    // Sort. Null before the first Resize.
    const uint32_t* GetIndices() const { return m_indices; }
    unsigned GetCapacity() const { return m_capacity; }
    unsigned GetCount() const { return m_count; }
    unsigned GetStride() const { return m_stride; }

private:
    void FillIndices(unsigned count);
    void FreeArrays();

    uint32_t m_capacity = 0;
    uint32_t m_count = 0;
    uint32_t m_stride = 0;
    uint32_t* m_indices = nullptr;
    uint32_t* m_work = nullptr;
    uint32_t m_histograms[4][256] = {};
    uint32_t m_offsets[256] = {};
};
