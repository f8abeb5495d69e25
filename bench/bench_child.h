// Measurements in a process of their own: the bench program started again
// with "--bench-child KIND ARGUMENTS..." runs the entry registered for KIND
// and reports on a pipe (descriptor 3) what it measured; its standard output
// goes nowhere (a game's scripts print there), its standard error stays the
// bench program's. The cold load (nothing the measuring process touched
// helps it) and the player's frame (the shell starts once per process) are
// measured this way.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench_child
{
// A child's entry: the arguments after the kind, the report stream; its
// return value is the process's exit code.
using TEntry = int (*)(const std::vector<std::string>& arguments, std::FILE* report);

// Registers the entry of `kind` (at static initialisation).
bool Register(const char* kind, TEntry entry);

// Whether this process was started as a child; its main function then.
bool IsChild(int argc, char** argv);
int ChildMain(int argc, char** argv);

// Starts this program again as a child of `kind`, waits for it and gives
// what it reported; false (with the reason in `report`) when it could not
// start or did not end with exit code 0.
bool Run(const char* kind, const std::vector<std::string>& arguments, std::string& report);
} // namespace bench_child
