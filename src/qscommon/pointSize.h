// TPointSize: the perspective size of characters, per line of a scene.
//
// For every line (y) of a scene the table holds the size in percent at
// which a character standing on that line is drawn and walks. It is built
// from the scaling points of a way system: Points records whose PointSize
// is not -1 give the size at the y of their PointPosition; the lines
// between and beyond them are interpolated and extrapolated linearly, with
// the slope (s2 - s1 + 1) / (y2 - y1 + 1) and the values accumulated line by
// line in single precision, as the games were tuned with. Interpolated
// sizes are held to 1 to 200 percent; a single scaling point gives its size
// on every line as it is (only held to the 16-bit range).
//
// The way system owns one table and rebuilds it when its points or the
// line count change.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>
#include <vector>

class TQList;

class TPointSize
{
public:
    // Sets the line count and a new table of that many lines, each 100; a
    // count below 1 leaves no table.
    void SetNoLines(int lines);
    int GetNoLines() const { return m_lines; }
    // The size for the line of p.y: the first line above the table, the last
    // one below it, 100 without a table.
    int16_t GetCalculatedSize(const wxPoint& p) const;
    // Rebuilds every line from the scaling points among the Points records.
    // Of two scaling points on one line the first in the list counts.
    void UpdateSizeSystem(const TQList& points);
    // Frees the table (the line count becomes 0).
    void ClearSizeSystem();

private:
    // Writes the lines from `first` to `last` (both included, those outside
    // the table skipped): `value` on line `first`, growing by `slope` per line.
    void WriteLines(int64_t first, int64_t last, float value, float slope);

    std::vector<int16_t> m_sizes;
    int m_lines = 0;
};

// `value` after `count` single-precision additions of `step`, exactly as a
// loop doing them one by one would leave it, in time that grows with the
// number of binades crossed rather than with `count`.
float RepeatedSum(float value, float step, uint64_t count);
