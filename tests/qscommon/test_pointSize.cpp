// The size table of a scene: one size per line from the scaling points,
// with the slope (s2 - s1 + 1) / (y2 - y1 + 1), the lines written segment
// by segment and the values accumulated line by line in single precision.
#include "qscommon/pointSize.h"

#include "datastruct/datagrp.h"
#include "datastruct/id.h"
#include "datastruct/tableids.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace
{
// Scaling points as (y, size); -1 sizes make ordinary way points.
using TScaling = std::vector<std::pair<int, int>>;

class PointSizeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        game = std::make_unique<TQuorvellanGame>();
    }
    void TearDown() override
    {
        game.reset();
        TQuorvellanGame::ResetForTests();
    }

    // Points records at x 10 in the order given.
    TQList Points(const TScaling& points)
    {
        TQList list;
        for (const auto& [y, size] : points)
        {
            TQuorvellanObject point = game->CreateObject(ePoints, TQuorvellanObject(), -1);
            point.SetValue(Fld::PointPosition, wxPoint(10, y), eSendEventNever);
            point.SetValue(Fld::PointSize, size, eSendEventNever);
            list.push_back(point);
        }
        return list;
    }

    TPointSize Table(int lines, const TScaling& points)
    {
        TPointSize table;
        table.SetNoLines(lines);
        table.UpdateSizeSystem(Points(points));
        return table;
    }

    std::unique_ptr<TQuorvellanGame> game;
};

int16_t At(const TPointSize& table, int y)
{
    return table.GetCalculatedSize(wxPoint(0, y));
}

// The rebuild as the games describe it, visiting every line of every
// segment, those outside the table too.
std::vector<int16_t> DescribedSizes(int lines, const TScaling& points)
{
    std::map<int, int> byLine;
    for (const auto& [y, size] : points)
    {
        if (size != -1)
            byLine.emplace(y, size);
    }
    std::vector<int16_t> table(static_cast<size_t>(lines), 100);
    if (byLine.size() == 1)
        std::fill(table.begin(), table.end(), static_cast<int16_t>(byLine.begin()->second));
    if (byLine.size() < 2)
        return table;
    std::vector<int64_t> y, s;
    for (const auto& [line, size] : byLine)
    {
        y.push_back(line);
        s.push_back(size);
    }
    const auto slope = [&](size_t k) {
        return static_cast<float>(s[k + 1] - s[k] + 1) / static_cast<float>(y[k + 1] - y[k] + 1);
    };
    const auto write = [&](int64_t from, int64_t to, float value, float m) {
        for (int64_t line = from; line <= to; ++line)
        {
            if (line >= 0 && line < lines)
                table[static_cast<size_t>(line)] = value < 1 ? 1 : value > 200 ? 200 : static_cast<int16_t>(value);
            value += m;
        }
    };
    const size_t n = y.size();
    write(0, y[1], s[0] - y[0] * slope(0), slope(0));
    for (size_t k = 1; k + 1 < n; ++k)
        write(y[k], y[k + 1], static_cast<float>(s[k]), slope(k));
    write(y[n - 2], y[n - 1], static_cast<float>(s[n - 2]), slope(n - 2));
    write(y[n - 1], lines - 1, static_cast<float>(s[n - 1]), slope(n - 2));
    return table;
}

TEST_F(PointSizeTest, LineCountAndTheTableBeyondIt)
{
    TPointSize table;
    EXPECT_EQ(table.GetNoLines(), 0);
    for (int y : {-5, 0, 10})
        EXPECT_EQ(At(table, y), 100);
    table.SetNoLines(-3);
    EXPECT_EQ(table.GetNoLines(), -3);
    EXPECT_EQ(At(table, 0), 100);

    table = Table(400, {{100, 50}, {300, 100}});
    EXPECT_EQ(table.GetNoLines(), 400);
    // Above the table line 0 counts, below it the last line.
    EXPECT_EQ(At(table, -1), At(table, 0));
    EXPECT_EQ(At(table, INT_MIN), At(table, 0));
    EXPECT_EQ(At(table, 400), At(table, 399));
    EXPECT_EQ(At(table, INT_MAX), At(table, 399));
    // A new line count starts from 100 on every line.
    table.SetNoLines(10);
    EXPECT_EQ(At(table, 5), 100);
    table.ClearSizeSystem();
    EXPECT_EQ(table.GetNoLines(), 0);
    EXPECT_EQ(At(table, 5), 100);
}

TEST_F(PointSizeTest, InterpolatesWithTheSlopeOfTheGamesAndClamps)
{
    // Slope 51/201: line 100 holds 50, line 300 holds 100 (100.7), line 0
    // holds 24 (24.6), line 399 holds 125; the ordinary way point at 200
    // plays no part.
    const TScaling scene{{300, 100}, {100, 50}, {200, -1}};
    // A slope of 181/11 per line: held to 1 above and 200 below.
    const TScaling steep{{100, 10}, {110, 190}};
    const struct
    {
        const TScaling& points;
        int line;
        int16_t size;
    } cases[] = {
        {scene, 100, 50}, {scene, 300, 100}, {scene, 0, 24}, {scene, 399, 125}, {scene, 200, 75},
        {steep, 0, 1},    {steep, 99, 1},    {steep, 100, 10}, {steep, 111, 200}, {steep, 399, 200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(Table(400, c.points), c.line), c.size) << "line " << c.line;
}

TEST_F(PointSizeTest, NoneOrOneScalingPoint)
{
    const struct
    {
        TScaling points;
        int16_t size;
    } cases[] = {
        {{}, 100},
        {{{50, -1}}, 100},
        {{{50, 150}}, 150},
        // Unclamped, but held to 16 bits instead of wrapping.
        {{{50, 300}}, 300},
        {{{50, 0}}, 0},
        {{{50, 40000}}, 32767},
        {{{50, -40000}}, -32768},
        // Two on one line: the first in list order counts.
        {{{120, 70}, {120, 90}}, 70},
    };
    for (const auto& c : cases)
    {
        const TPointSize table = Table(600, c.points);
        EXPECT_EQ(At(table, 0), c.size) << c.points.size();
        EXPECT_EQ(At(table, 599), c.size) << c.points.size();
    }
}

TEST_F(PointSizeTest, SameSizesAsTheDescribedRebuild)
{
    const TScaling cases[] = {
        {{100, 50}, {300, 100}},
        {{10, 120}, {150, 60}, {260, 90}, {390, 30}},
        // Scaling points above and below the table.
        {{-50, 40}, {120, 100}, {700, 180}},
        {{-300000, 20}, {-1000, 60}, {250, 90}},
        {{-2000000, 150}, {-1999000, 10}, {500000, 199}},
        {{1000, 30}, {2000, 90}},
        {{-20, 30}, {-10, 200}},
    };
    for (const TScaling& points : cases)
    {
        const TPointSize table = Table(400, points);
        const std::vector<int16_t> expected = DescribedSizes(400, points);
        for (int y = 0; y < 400; ++y)
            ASSERT_EQ(At(table, y), expected[static_cast<size_t>(y)]) << "line " << y << " of case with " << points.size() << " points";
    }
}

// Scaling points at the largest and smallest line a point can hold: only the
// table's lines are visited (a loop over the integer range would run into the
// test timeout) and the segment from the top, accumulated over 2^31 lines
// above the table in single precision, leaves every line at its first size.
TEST_F(PointSizeTest, ScalingPointsAtTheEndsOfTheIntegerRange)
{
    TPointSize table = Table(400, {{INT_MIN, 50}, {INT_MAX, 100}});
    for (int y : {0, 200, 399})
        EXPECT_EQ(At(table, y), 50) << y;
    table = Table(400, {{INT_MIN, 50}, {200, 80}, {INT_MAX, 120}});
    EXPECT_EQ(At(table, 200), 80);
    for (int y = 0; y < 400; ++y)
    {
        EXPECT_GE(At(table, y), 1);
        EXPECT_LE(At(table, y), 200);
    }
    table = Table(400, {{INT_MAX - 1, 50}, {INT_MAX, 100}});
    EXPECT_EQ(At(table, 0), 1);
    table = Table(400, {{INT_MIN, 50}, {INT_MIN + 1, 100}});
    EXPECT_EQ(At(table, 0), 200);
}

// RepeatedSum leaves exactly what one addition after another leaves: steps
// far below and far above a unit of the value, steps halfway between two
// units, sums that shrink through zero and change sign.
TEST(RepeatedSumTest, EqualsAdditionOneByOne)
{
    const auto oneByOne = [](float value, float step, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i)
            value += step;
        return value;
    };
    const struct
    {
        float value;
        float step;
        uint64_t count;
    } cases[] = {
        {50.0f, 0.2537f, 1000},
        {50.0f, 1e-8f, 100000},
        {-24.5f, 0.75f, 200000},
        {1.0f, 0x1.8p-23f, 300000},  // halfway between two units of 1..2
        {3.0f, 0x1.8p-22f, 300000},  // halfway, starting on an odd unit
        {100.0f, -0.3f, 100000},     // down through zero
        {0.0f, 1e-3f, 200000},
        {7.0f, 3.0f, 50000},
        {-1e6f, 12.3456f, 200000},
        {5.0f, -0.0f, 10},
        {16777216.0f, 1.0f, 1000}, // stuck: 2^24 + 1 rounds back
    };
    for (const auto& c : cases)
        EXPECT_EQ(RepeatedSum(c.value, c.step, c.count), oneByOne(c.value, c.step, c.count))
            << c.value << " + " << c.step << " x " << c.count;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> start(-300.0f, 300.0f);
    std::uniform_real_distribution<float> exponent(-30.0f, 4.0f);
    for (int i = 0; i < 300; ++i)
    {
        const float value = start(random);
        const float step = std::pow(2.0f, exponent(random)) * (random() % 2 ? 1.0f : -1.0f);
        const uint64_t count = random() % 60000;
        ASSERT_EQ(RepeatedSum(value, step, count), oneByOne(value, step, count))
            << value << " + " << step << " x " << count;
    }
}

} // namespace
