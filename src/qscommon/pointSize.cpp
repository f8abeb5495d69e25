#include "qscommon/pointSize.h"

#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/object.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

namespace
{
constexpr int16_t kDefaultSize = 100;

int16_t ClampTo16Bits(int value)
{
    return static_cast<int16_t>(std::clamp(value, static_cast<int>(INT16_MIN), static_cast<int>(INT16_MAX)));
}

int16_t ClampedSize(float value)
{
    if (value < 1.0f)
        return 1;
    if (value > 200.0f)
        return 200;
    return static_cast<int16_t>(value);
}

// True when a, b and c are normal numbers of one sign and one binade.
bool InOneBinade(float a, float b, float c, int& exponent)
{
    constexpr float kSmallest = 0x1p-100f;
    if (!(std::fabs(a) >= kSmallest && std::fabs(b) >= kSmallest && std::fabs(c) >= kSmallest))
        return false;
    if ((a < 0) != (b < 0) || (a < 0) != (c < 0) || !std::isfinite(a) || !std::isfinite(c))
        return false;
    int eb = 0, ec = 0;
    std::frexp(a, &exponent);
    std::frexp(b, &eb);
    std::frexp(c, &ec);
    return exponent == eb && exponent == ec;
}
} // namespace

float RepeatedSum(float value, float step, uint64_t count)
{
    // Inside one binade every sum is rounded to the same unit, so once two
    // additions in a row add the same amount, every further one inside the
    // binade adds it too (with a step halfway between two units the first
    // addition can differ; it is then done singly). Such runs are taken as
    // one jump, staying two units clear of the binade's ends; the additions
    // that cross into the next binade are done one by one.
    while (count > 0)
    {
        const float next = value + step;
        if (next == value || std::isnan(next))
            return next == value ? value : next;
        const float after = next + step;
        int exponent = 0;
        if (count >= 3 && InOneBinade(value, next, after, exponent)
            && static_cast<double>(after) - next == static_cast<double>(next) - value)
        {
            const double increment = std::fabs(static_cast<double>(next) - value);
            const double unit = std::ldexp(1.0, exponent - 24);
            const double magnitude = std::fabs(value);
            const double stepSize = std::fabs(static_cast<double>(step));
            const bool growing = (value > 0) == (step > 0);
            const double room = growing ? std::ldexp(1.0, exponent) - magnitude - stepSize - 2 * unit
                                        : magnitude - stepSize - 2 * unit - std::ldexp(1.0, exponent - 1);
            if (room >= increment)
            {
                const uint64_t jump = std::min<uint64_t>(count, static_cast<uint64_t>(room / increment));
                value = static_cast<float>(value + static_cast<double>(jump) * (static_cast<double>(next) - value));
                count -= jump;
                continue;
            }
        }
        value = next;
        --count;
    }
    return value;
}

void TPointSize::SetNoLines(int lines)
{
    m_sizes.clear();
    m_sizes.shrink_to_fit();
    m_lines = lines;
    if (lines < 1)
        return;
    try
    {
        m_sizes.assign(static_cast<size_t>(lines), kDefaultSize);
    }
    catch (const std::bad_alloc&)
    {
        QLOG_ERROR("TPointSize::SetNoLines: no memory for %d lines", lines);
        m_sizes.clear();
        m_lines = 0;
    }
}

int16_t TPointSize::GetCalculatedSize(const wxPoint& p) const
{
    if (m_lines <= 0 || m_sizes.empty())
        return kDefaultSize;
    if (p.y < 0)
        return m_sizes.front();
    if (p.y < m_lines)
        return m_sizes[static_cast<size_t>(p.y)];
    return m_sizes.back();
}

void TPointSize::ClearSizeSystem()
{
    m_sizes.clear();
    m_sizes.shrink_to_fit();
    m_lines = 0;
}

void TPointSize::WriteLines(int64_t first, int64_t last, float value, float slope)
{
    const int64_t from = std::max<int64_t>(first, 0);
    const int64_t to = std::min<int64_t>(last, static_cast<int64_t>(m_sizes.size()) - 1);
    if (from > to)
        return;
    // The lines above the table are not visited; their additions are.
    value = RepeatedSum(value, slope, static_cast<uint64_t>(from - first));
    for (int64_t line = from; line <= to; ++line)
    {
        m_sizes[static_cast<size_t>(line)] = ClampedSize(value);
        value += slope;
    }
}

void TPointSize::UpdateSizeSystem(const TQList& points)
{
    // Scaling points by line; the first one on a line counts.
    std::map<int, int> byLine;
    for (const TQuorvellanObject* point : points)
    {
        if (!point || point->IsEmpty())
            continue;
        const int size = point->GetInt(Fld::PointSize);
        if (size != -1)
            byLine.emplace(point->GetPoint(Fld::PointPosition).y, size);
    }
    if (m_sizes.empty())
        return;
    if (byLine.size() < 2)
    {
        const int16_t size = byLine.empty() ? kDefaultSize : ClampTo16Bits(byLine.begin()->second);
        std::fill(m_sizes.begin(), m_sizes.end(), size);
        return;
    }

    std::vector<int64_t> y;
    std::vector<int64_t> s;
    for (const auto& [line, size] : byLine)
    {
        y.push_back(line);
        s.push_back(size);
    }
    const size_t n = y.size();
    const auto slope = [&](size_t k) {
        return static_cast<float>(s[k + 1] - s[k] + 1) / static_cast<float>(y[k + 1] - y[k] + 1);
    };
    // Later writes replace earlier ones: the first segment extended up to
    // line 0, every further segment, the last segment once more (with two
    // points the first segment again, now starting exactly at its first
    // size), and the lines below the last point.
    const float first = slope(0);
    WriteLines(0, y[1], static_cast<float>(s[0]) - static_cast<float>(y[0]) * first, first);
    for (size_t k = 1; k + 1 < n; ++k)
        WriteLines(y[k], y[k + 1], static_cast<float>(s[k]), slope(k));
    const float last = slope(n - 2);
    WriteLines(y[n - 2], y[n - 1], static_cast<float>(s[n - 2]), last);
    WriteLines(y[n - 1], static_cast<int64_t>(m_sizes.size()) - 1, static_cast<float>(s[n - 1]), last);
}
