// Float radix sort: order, ties, negative keys, coherence with the previous
// order, and the growing of the index arrays.
#include "baselib/log.h"
#include "baselib/radixsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

std::vector<uint32_t> Indices(const RadixSort& sorter)
{
    return std::vector<uint32_t>(sorter.GetIndices(), sorter.GetIndices() + sorter.GetCount());
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A total order on the bit patterns: every key with the sign bit set
// (including -0.0) before the others, then by value.
uint32_t OrderKey(float value)
{
    const uint32_t bits = Bits(value);
    return (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
}

// What the sorter must give for `keys` (one per `stride` floats) when its
// index list was `previous`: ascending, equal non-negative keys in their
// previous order, equal negative keys in the reverse of it.
std::vector<uint32_t> Expected(const std::vector<float>& keys, std::vector<uint32_t> previous)
{
    std::stable_sort(previous.begin(), previous.end(),
                     [&](uint32_t a, uint32_t b) { return OrderKey(keys[a]) < OrderKey(keys[b]); });
    for (size_t start = 0; start < previous.size();)
    {
        size_t end = start + 1;
        while (end < previous.size() && Bits(keys[previous[end]]) == Bits(keys[previous[start]]))
            ++end;
        if (std::signbit(keys[previous[start]]))
            std::reverse(previous.begin() + start, previous.begin() + end);
        start = end;
    }
    return previous;
}

} // namespace

TEST(RadixSort, MixedSigns)
{
    const float keys[] = {3.0f, -1.0f, 2.0f, -5.0f};
    RadixSort sorter;
    sorter.Resize(4, 4, 1);
    EXPECT_TRUE(sorter.Sort(keys, 4));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{3, 1, 2, 0}));
}

TEST(RadixSort, StrideAddressesRecords)
{
    // Records of four floats; the key is the third float of each record.
    const float records[] = {
        0, 0, 7.5f, 0, //
        1, 1, -2.0f, 1, //
        2, 2, 100.0f, 2, //
        3, 3, 0.25f, 3, //
    };
    RadixSort sorter;
    EXPECT_TRUE(sorter.Grow(4, 4, 4));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{0, 4, 8, 12}));
    EXPECT_TRUE(sorter.Sort(records + 2, 4));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{4, 12, 0, 8}));
    for (uint32_t entry : Indices(sorter))
        EXPECT_EQ(entry % 4, 0u);
}

TEST(RadixSort, CoherenceKeepsTheOrder)
{
    RadixSort sorter;
    sorter.Resize(5, 5, 1);
    const float sorted[] = {-3.0f, -0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_FALSE(sorter.Sort(sorted, 5));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    const float keys[] = {4.0f, 2.0f, -1.0f, 8.0f, 0.5f};
    EXPECT_TRUE(sorter.Sort(keys, 5));
    const std::vector<uint32_t> first = Indices(sorter);
    EXPECT_EQ(first, (std::vector<uint32_t>{2, 4, 1, 0, 3}));
    EXPECT_FALSE(sorter.Sort(keys, 5));
    EXPECT_EQ(Indices(sorter), first);

    // NaN compares as in order, so a list around it is left alone.
    const float withNaN[] = {1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    RadixSort other;
    other.Resize(3, 3, 1);
    EXPECT_FALSE(other.Sort(withNaN, 3));
}

TEST(RadixSort, AllNegativeSharingTheTopByte)
{
    // -1.0 .. -1.75 all have the top byte 0xBF: pass 3 is a reversal.
    const float keys[] = {-1.25f, -1.75f, -1.0f, -1.5f};
    RadixSort sorter;
    sorter.Resize(4, 4, 1);
    EXPECT_TRUE(sorter.Sort(keys, 4));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{1, 3, 0, 2}));
}

TEST(RadixSort, TiesAndSignedZeros)
{
    const float keys[] = {0.0f, -0.0f, 2.0f, -2.0f, 2.0f, -2.0f, 0.0f, -0.0f};
    RadixSort sorter;
    sorter.Resize(8, 8, 1);
    EXPECT_TRUE(sorter.Sort(keys, 8));
    // -2 (reversed: 5, 3), -0 (reversed: 7, 1), +0 (kept: 0, 6), 2 (kept: 2, 4).
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{5, 3, 7, 1, 0, 6, 2, 4}));
}

TEST(RadixSort, MatchesTheReferenceOnRandomKeys)
{
    std::mt19937 random(42);
    struct Case
    {
        const char* name;
        unsigned count;
        unsigned stride;
        std::function<float()> key;
    };
    std::uniform_real_distribution<float> wide(-1e6f, 1e6f);
    std::uniform_int_distribution<int> few(-3, 3);
    std::uniform_real_distribution<float> positive(0.0f, 1.0f);
    std::uniform_real_distribution<float> negative(-2.0f, -1.0f);
    const Case cases[] = {
        {"wide range", 1000, 1, [&] { return wide(random); }},
        {"many ties", 500, 3, [&] { return static_cast<float>(few(random)) * 0.5f; }},
        {"all positive", 700, 2, [&] { return positive(random); }},
        {"all negative", 600, 7, [&] { return negative(random); }},
        {"tiny and signed zeros", 300, 1,
         [&] {
             const float values[] = {0.0f, -0.0f, 1e-40f, -1e-40f, std::numeric_limits<float>::min(), -1e30f};
             return values[random() % 6];
         }},
    };
    for (const Case& c : cases)
    {
        std::vector<float> storage(c.count * c.stride);
        for (unsigned k = 0; k < c.count; ++k)
            storage[k * c.stride] = c.key();
        RadixSort sorter;
        sorter.Resize(c.count, c.count, c.stride);
        std::vector<uint32_t> previous = Indices(sorter);
        // Sort, change some keys, sort again from the previous order.
        for (int round = 0; round < 3; ++round)
        {
            sorter.Sort(storage.data(), c.count);
            EXPECT_EQ(Indices(sorter), Expected(storage, previous)) << c.name << " round " << round;
            previous = Indices(sorter);
            for (unsigned k = 0; k < c.count; k += 5)
                storage[k * c.stride] = c.key();
        }
    }
}

TEST(RadixSort, SmallCountsAndMisuse)
{
    const float keys[] = {5.0f, 1.0f, 3.0f};
    RadixSort sorter;
    EXPECT_TRUE(sorter.Sort(keys, 0));
    EXPECT_TRUE(sorter.Sort(keys, 1));
    {
        // No room for the keys: refused, never a write past the arrays.
        TLogCapture capture;
        EXPECT_FALSE(sorter.Sort(keys, 3));
        EXPECT_TRUE(capture.Has(eLogError, "Radix sort of 3 keys with room for 0."));
    }
    sorter.Resize(3, 3, 0);
    EXPECT_FALSE(sorter.Sort(keys, 3));

    // A new count refills the list in element order before sorting.
    sorter.Resize(3, 3, 1);
    EXPECT_TRUE(sorter.Sort(keys, 3));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{1, 2, 0}));
    EXPECT_TRUE(sorter.Sort(keys, 2));
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{1, 0}));
}

TEST(RadixSort, Grow)
{
    RadixSort sorter;
    EXPECT_FALSE(sorter.Grow(0, 0, 1));
    EXPECT_EQ(sorter.GetIndices(), nullptr);

    struct Step
    {
        const char* name;
        unsigned capacity, count, stride;
        bool rebuilt;
        unsigned capacityAfter;
    };
    const Step steps[] = {
        {"first", 8, 4, 2, true, 8},
        {"same values", 8, 4, 2, false, 8},
        {"smaller capacity, same count", 4, 4, 2, false, 8},
        {"new count", 8, 6, 2, true, 8},
        {"larger capacity", 16, 6, 2, true, 16},
        {"other stride keeps the larger capacity", 10, 6, 3, true, 16},
        {"capacity 0", 0, 3, 3, false, 16},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(sorter.Grow(s.capacity, s.count, s.stride), s.rebuilt) << s.name;
        EXPECT_EQ(sorter.GetCapacity(), s.capacityAfter) << s.name;
        if (s.rebuilt)
        {
            std::vector<uint32_t> expected;
            for (unsigned k = 0; k < s.count; ++k)
                expected.push_back(k * s.stride);
            EXPECT_EQ(Indices(sorter), expected) << s.name;
        }
    }

    // An unchanged count keeps the sorted order for the next frame.
    const float keys[] = {3, 2, 1, 0, 9, 9};
    sorter.Grow(16, 6, 1);
    sorter.Sort(keys, 6);
    const std::vector<uint32_t> sorted = Indices(sorter);
    EXPECT_FALSE(sorter.Grow(16, 6, 1));
    EXPECT_EQ(Indices(sorter), sorted);
    sorter.ResetIndices(3);
    EXPECT_EQ(Indices(sorter), (std::vector<uint32_t>{0, 1, 2}));
}
