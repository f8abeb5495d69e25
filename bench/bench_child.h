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

// A child that runs beside the bench program and answers commands: the
// lines the parent sends reach the child on descriptor 4 (ReadCommand),
// and each answer is a line of its report. Two sessions alternate the
// sides of a pair that live in processes of their own.
class TSession
{
public:
    TSession() = default;
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;
    // Ends the child as Finish does.
    ~TSession();

    // Starts the child of `kind`; false with the reason in `error`.
    bool Start(const char* kind, const std::vector<std::string>& arguments, std::string& error);
    // The child's next report line (without its line end); false when the
    // report ended.
    bool ReadLine(std::string& line);
    // Sends `command` as one line and reads the answer line.
    bool Ask(const std::string& command, std::string& answer);
    // Closes the command pipe, reads what is left of the report into `rest`
    // and waits for the child; false unless it ended with exit code 0.
    bool Finish(std::string& rest);

private:
    int m_pid = -1;
    std::FILE* m_report = nullptr;
    std::FILE* m_commands = nullptr;
};

// In a child of a session: the parent's next command line (without its
// line end); false when the parent closed the pipe or there is none.
bool ReadCommand(std::string& line);
} // namespace bench_child
