// The container tool: lists, extracts and packs container files, and shows
// and converts game projects.
//
//   qortool list CONTAINER
//   qortool cat CONTAINER INDEX [--name NAME]
//   qortool pack OUT FILE[:FLAGS]... [--type LETTER] [--number N]
//   qortool dump PROJECT          (or CONTAINER#INDEX for a container entry)
//   qortool convert IN OUT        (OUT's extension "qpb" selects the binary form)
//   options for every command: --key KEY (default: the main-container key),
//   --verbose (the library's progress lines too)
//   qortool --help                (or "help": the usage, exit code 0)
//
// The commands live here, apart from main(), so that tests can run them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the tool on the arguments that follow the program name. Results go
// to `out` (for cat: the entry's bytes), error messages to `err`: the
// tool's own, one line for each failure, and the library's log records
// (errors and warnings; with --verbose every record), while it runs, one
// line each, "qortool: MESSAGE". Returns
// the exit code: 0 success, 1 a command that failed, 2 a usage error.
int RunQorTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
