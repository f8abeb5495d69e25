/*
 * Turns a table into console lines. The overload with one line a record wraps its callback and
 * hands it to the other, which does the reading, the sorting and the empty case, so both list
 * records in the same order.
 */
#include "qstables/consoleListing.h"

#include "datastruct/id.h"
#include "datastruct/object.h"
#include "datastruct/quorvellan.h"

#include <algorithm>
#include <vector>

void AppendTableListing(std::list<wxString>& lines, const TQuorvellan& game, int table,
                        const wxString& emptyLine, const wxString& header,
                        const std::function<wxString(const TQuorvellanObject&)>& describe)
{
    // The lambda's second parameter selects the other overload. Capturing `describe` by reference
    // is enough, as the lambda is only used until this call returns.
    AppendTableListing(lines, game, table, emptyLine, header,
                       [&describe](const TQuorvellanObject& record, std::list<wxString>& out) {
                           out.push_back(describe(record));
                       });
}

void AppendTableListing(
    std::list<wxString>& lines, const TQuorvellan& game, int table, const wxString& emptyLine,
    const wxString& header,
    const std::function<void(const TQuorvellanObject&, std::list<wxString>&)>& describe)
{
    TQList records;
    game.GetList(table, records, false);
    if (records.empty())
    {
        lines.push_back(emptyLine);
        return;
    }
    lines.push_back(header);
    // The list owns the handles; sort pointers to them. A stable sort keeps
    // records of equal names in table order.
    std::vector<const TQuorvellanObject*> sorted(records.begin(), records.end());
    std::stable_sort(sorted.begin(), sorted.end(), cmpName);
    for (const TQuorvellanObject* record : sorted)
        describe(*record, lines);
}
