/*
 * Sorts an index list by float keys, one byte per pass from the lowest to the highest, leaving the
 * keys themselves in place. The list survives between calls, so a later Sort with the same count
 * starts from the previous order and returns early when that still holds. Each pass scatters the
 * entries into a second array of equal size and swaps the two pointers. Resize or Grow must
 * provide the arrays before two or more keys can be sorted.
 */
#include "baselib/radixsort.h"

#include "baselib/log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

// Copies the bits with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
inline uint32_t KeyBits(const float* keys, uint32_t position)
{
    uint32_t bits;
    std::memcpy(&bits, keys + position, sizeof bits);
    return bits;
}

inline unsigned KeyByte(uint32_t bits, unsigned byte)
{
    return (bits >> (8 * byte)) & 0xFF;
}

} // namespace

RadixSort::~RadixSort()
{
    FreeArrays();
}

// Nulls the pointers as well, because Sort and ResetIndices test `m_indices` to see whether arrays
// exist.
void RadixSort::FreeArrays()
{
    delete[] m_indices;
    delete[] m_work;
    m_indices = nullptr;
    m_work = nullptr;
}

// Entries are offsets into the key array, already multiplied by the stride: a stride of 3 gives 0,
// 3, 6. Sort can therefore use an entry directly as a key position.
void RadixSort::FillIndices(unsigned count)
{
    m_count = std::min(count, m_capacity);
    for (uint32_t k = 0; k < m_count; ++k)
        m_indices[k] = k * m_stride;
}

void RadixSort::Resize(unsigned capacity, unsigned count, unsigned stride)
{
    if (capacity == m_capacity && count == m_count && stride == m_stride)
        return;
    FreeArrays();
    m_capacity = capacity;
    m_stride = stride;
    if (capacity == 0)
        return;
    m_indices = new uint32_t[capacity];
    m_work = new uint32_t[capacity];
    FillIndices(count);
}

void RadixSort::ResetIndices(unsigned count)
{
    if (m_indices)
        FillIndices(count);
}

// True means the index list was refilled in memory order and the previous sort order is lost.
// Capacity never shrinks here: with room for 100, asking for 50 at a new stride reallocates 100.
bool RadixSort::Grow(unsigned capacity, unsigned count, unsigned stride)
{
    if (capacity == 0)
        return false;
    if (m_capacity < capacity || stride != m_stride)
    {
        Resize(std::max(capacity, m_capacity), count, stride);
        return true;
    }
    if (count == m_count)
        return false;
    FillIndices(count);
    return true;
}

bool RadixSort::Sort(const float* keys, unsigned count)
{
    if (count < 2)
        return true;
    if (count > m_capacity || !m_indices)
    {
        QLOG_ERROR("Radix sort of %u keys with room for %u.", count, m_capacity);
        return false;
    }
    if (count != m_count)
        FillIndices(count);

    std::memset(m_histograms, 0, sizeof m_histograms);
    // With a stride of 0 every entry names the same key, so there is nothing to order. The 64-bit
    // product cannot wrap to 0.
    if (static_cast<uint64_t>(count) * m_stride == 0)
        return false;

    // Count the key bytes of the elements in memory order and, in the same
    // walk, test whether the index list is still in key order.
    uint32_t* h0 = m_histograms[0];
    uint32_t* h1 = m_histograms[1];
    uint32_t* h2 = m_histograms[2];
    uint32_t* h3 = m_histograms[3];
    // One walk fills all four histograms; they stay valid for each pass, since reordering the
    // indices does not change how often a byte value occurs.
    auto countBytes = [&](uint32_t element) {
        const uint32_t bits = KeyBits(keys, element * m_stride);
        ++h0[bits & 0xFF];
        ++h1[(bits >> 8) & 0xFF];
        ++h2[(bits >> 16) & 0xFF];
        ++h3[bits >> 24];
    };
    uint32_t element = 0;
    bool inOrder = true;
    float previous = keys[m_indices[0]];
    for (; element < count; ++element)
    {
        countBytes(element);
        const float current = keys[m_indices[element]];
        if (current < previous)
        {
            inOrder = false;
            // This element is already counted, so the loop below must resume at the next one.
            ++element;
            break;
        }
        previous = current;
    }
    if (inOrder)
        return false;
    for (; element < count; ++element)
        countBytes(element);

    // Top bytes from 128 up have the sign bit set, so their sum is the number of negative keys and
    // the first slot for the others.
    uint32_t negatives = 0;
    for (unsigned v = 128; v < 256; ++v)
        negatives += h3[v];

    const uint32_t firstBits = KeyBits(keys, 0);
    for (unsigned byte = 0; byte < 4; ++byte)
    {
        const uint32_t* histogram = m_histograms[byte];
        const unsigned shared = KeyByte(firstBits, byte);
        if (histogram[shared] == count)
        {
            // Every element has this byte: the pass would change nothing,
            // unless all keys are negative, whose order the lower passes
            // built the wrong way round.
            if (byte == 3 && shared >= 128)
            {
                for (uint32_t i = 0; i < count; ++i)
                    m_work[i] = m_indices[count - 1 - i];
                std::swap(m_indices, m_work);
            }
            continue;
        }

        if (byte < 3)
        {
            m_offsets[0] = 0;
            for (unsigned v = 1; v < 256; ++v)
                m_offsets[v] = m_offsets[v - 1] + histogram[v - 1];
            // Walking forward keeps entries with equal bytes in their earlier order, which
            // preserves the work of the lower passes.
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t entry = m_indices[i];
                m_work[m_offsets[KeyByte(KeyBits(keys, entry), byte)]++] = entry;
            }
        }
        else
        {
            // Non-negative buckets after all negative keys, ascending;
            // negative buckets first, in descending byte order, each filled
            // from its end so that larger magnitudes come first.
            m_offsets[0] = negatives;
            for (unsigned v = 1; v < 128; ++v)
                m_offsets[v] = m_offsets[v - 1] + histogram[v - 1];
            m_offsets[255] = 0;
            for (unsigned v = 254; v >= 128; --v)
                m_offsets[v] = m_offsets[v + 1] + histogram[v + 1];
            // Turns each negative bucket's start into its end, for the pre-decrement below. For
            // keys -1, -2, 1 the top bytes are 0xBF, 0xC0, 0x3F: the ends are 2 for 0xBF and 1 for
            // 0xC0, and 0x3F starts at 2, giving -2, -1, 1.
            for (unsigned v = 128; v < 256; ++v)
                m_offsets[v] += histogram[v];
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint32_t entry = m_indices[i];
                const unsigned v = KeyBits(keys, entry) >> 24;
                if (v >= 128)
                    m_work[--m_offsets[v]] = entry;
                else
                    m_work[m_offsets[v]++] = entry;
            }
        }
        // The next pass reads what this one wrote. Skipped passes do not swap, so which allocation
        // ends up as `m_indices` depends on the keys.
        std::swap(m_indices, m_work);
    }
    return true;
}
