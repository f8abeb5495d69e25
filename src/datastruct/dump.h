// A stable text form of a whole database, for inspection tools and tests:
// the game record, then every table in creation order with every object in
// number order and every field of its type group with its value.
#pragma once

#include <wx/string.h>

#include <string>

class TQuorvellan;

// Appends the text form of `database` to `out`. Lines end in "\n"; names are
// the XML names of the schema; texts are quoted with C-style escapes.
void DumpDatabase(const TQuorvellan& database, wxString& out);
// The same text in UTF-8, without the round trip through a wxString (the
// fuzz targets compare a dump per input).
std::string DumpDatabaseUtf8(const TQuorvellan& database);
