// Console listings of a game table: a header line, then one line per record
// in name order, or a single line when the table holds no record.
#pragma once

#include <wx/string.h>

#include <functional>
#include <list>

class TQuorvellan;
class TQuorvellanObject;

// Appends the listing of `table` to `lines`: `emptyLine` alone when the
// table has no records, else `header` and then `describe(record)` for each
// record, sorted by name (byte-wise, case-sensitive).
void AppendTableListing(std::list<wxString>& lines, const TQuorvellan& game, int table,
                        const wxString& emptyLine, const wxString& header,
                        const std::function<wxString(const TQuorvellanObject&)>& describe);
// The same with several lines a record: `describe(record, lines)` appends
// them.
void AppendTableListing(
    std::list<wxString>& lines, const TQuorvellan& game, int table, const wxString& emptyLine,
    const wxString& header,
    const std::function<void(const TQuorvellanObject&, std::list<wxString>&)>& describe);
