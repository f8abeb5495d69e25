/*
 * Starts the running program again with posix_spawn and exchanges text with that copy over pipes.
 * Run collects one whole report, while TSession keeps its child alive to answer commands; both use
 * Spawn, whose command line IsChild and ChildMain take apart on the other side. ChildMain looks
 * the entry up in a map filled by Register, so registration has to come first. End of file is the
 * stop signal in both directions, which is why the parent closes its copies of the child's ends
 * straight after spawning.
 */
#include "bench_child.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>

extern char** environ;

namespace bench_child
{
namespace
{
constexpr const char* kSwitch = "--bench-child";
constexpr int kReportDescriptor = 3;
constexpr int kCommandDescriptor = 4;

// A local static is built on first use, so Register can be called from another file's static
// initialisation, whatever order the files are initialised in.
std::map<std::string, TEntry>& Entries()
{
    static std::map<std::string, TEntry> entries;
    return entries;
}
} // namespace

// The constant result lets a namespace-scope variable be initialised with the call. Registering a
// kind twice keeps the later entry.
bool Register(const char* kind, TEntry entry)
{
    Entries()[kind] = entry;
    return true;
}

bool IsChild(int argc, char** argv)
{
    // ChildMain reads argv[2] unchecked, so a switch without a kind must not count as a child.
    return argc >= 3 && std::strcmp(argv[1], kSwitch) == 0;
}

int ChildMain(int argc, char** argv)
{
    const auto entry = Entries().find(argv[2]);
    std::FILE* report = fdopen(kReportDescriptor, "w");
    if (entry == Entries().end() || !report)
    {
        std::fprintf(stderr, "%s: no child of kind '%s', or no report pipe\n", argv[0], argv[2]);
        return 2;
    }
    const int result = entry->second(std::vector<std::string>(argv + 3, argv + argc), report);
    // Flushes what the entry wrote but did not flush itself.
    std::fclose(report);
    return result;
}

namespace
{
// Spawns this program as a child of `kind` with its report on descriptor 3
// (the write end of `report`) and, when `commands` is given, its commands
// on descriptor 4 (the read end of `commands`). The parent's ends stay
// open; 0 or the error number.
int Spawn(const char* kind, const std::vector<std::string>& arguments, const int report[2], const int* commands,
          pid_t& child)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The parent's ends go first, so that the child's ends can take their
    // numbers.
    posix_spawn_file_actions_addclose(&actions, report[0]);
    if (commands)
    {
        posix_spawn_file_actions_addclose(&actions, commands[1]);
        // The copy made by dup2 does not inherit close-on-exec, so descriptor 4 survives the exec
        // while the original end disappears.
        posix_spawn_file_actions_adddup2(&actions, commands[0], kCommandDescriptor);
    }
    posix_spawn_file_actions_adddup2(&actions, report[1], kReportDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {"/proc/self/exe", kSwitch, kind};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers refer into the strings of `all`, which must stay unchanged until posix_spawn
    // returns.
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}
} // namespace

TSession::~TSession()
{
    std::string ignored;
    Finish(ignored);
}

bool TSession::Start(const char* kind, const std::vector<std::string>& arguments, std::string& error)
{
    // A child that ends early must not end the bench program with the
    // next command.
    signal(SIGPIPE, SIG_IGN);
    int report[2] = {-1, -1};
    int commands[2] = {-1, -1};
    bool made = pipe2(report, O_CLOEXEC) == 0 && pipe2(commands, O_CLOEXEC) == 0;
    // Above the descriptors the child's ends go to, so that no action of
    // the spawn overwrites another's end; closed in every other child.
    for (int* end : {&report[0], &report[1], &commands[0], &commands[1]})
    {
        if (*end < 0)
            continue;
        // Say the pipes got 3, 4 and 5, 6. Unmoved, copying 5 onto 4 in the child would destroy
        // the report's write end before it reached 3. The loop turns them into 7, 8 and 9, 5.
        const int moved = fcntl(*end, F_DUPFD_CLOEXEC, kCommandDescriptor + 1);
        close(*end);
        *end = moved;
        // A failed move leaves -1 in the array, which the clean-up below skips.
        made = made && moved >= 0;
    }
    if (!made)
    {
        error = "no pipe";
        for (int end : {report[0], report[1], commands[0], commands[1]})
            if (end >= 0)
                close(end);
        return false;
    }
    pid_t child = -1;
    const int spawned = Spawn(kind, arguments, report, commands, child);
    // Were the parent to keep this write end, ReadLine would never see the end of the report.
    close(report[1]);
    close(commands[0]);
    if (spawned != 0)
    {
        close(report[0]);
        close(commands[1]);
        error = std::string("the child did not start: ") + std::strerror(spawned);
        return false;
    }
    m_pid = child;
    m_report = fdopen(report[0], "r");
    m_commands = fdopen(commands[1], "w");
    return m_report && m_commands;
}

bool TSession::ReadLine(std::string& line)
{
    line.clear();
    if (!m_report)
        return false;
    // An int keeps the byte 0xFF distinct from EOF.
    for (int c; (c = std::fgetc(m_report)) != EOF;)
    {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    // An unterminated last line still counts: "a\n\nb" gives "a", "", "b" and then false.
    return !line.empty();
}

// The flush matters because the stream is buffered: without it both sides would wait for each
// other. For the same reason the child's entry must flush each answer. A line end inside `command`
// would arrive as two commands.
bool TSession::Ask(const std::string& command, std::string& answer)
{
    answer.clear();
    if (!m_commands || std::fprintf(m_commands, "%s\n", command.c_str()) < 0 || std::fflush(m_commands) != 0)
        return false;
    return ReadLine(answer);
}

// The order prevents a deadlock: closing the commands ends a child that loops on ReadCommand,
// draining the report frees one blocked on a full pipe, and only then is waiting sound. A second
// call finds nothing open and returns false, so the destructor may follow an explicit Finish.
bool TSession::Finish(std::string& rest)
{
    rest.clear();
    if (m_commands)
        std::fclose(m_commands);
    m_commands = nullptr;
    for (std::string line; ReadLine(line);)
        rest += line + "\n";
    if (m_report)
        std::fclose(m_report);
    m_report = nullptr;
    if (m_pid < 0)
        return false;
    int status = 0;
    const bool ended = waitpid(m_pid, &status, 0) == m_pid;
    m_pid = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadCommand(std::string& line)
{
    // Kept for the life of the process, since the stream reads ahead and a new one per call would
    // lose commands already buffered.
    static std::FILE* commands = fdopen(kCommandDescriptor, "r");
    line.clear();
    if (!commands)
        return false;
    for (int c; (c = std::fgetc(commands)) != EOF;)
    {
        if (c == '\n')
            return true;
        line.push_back(static_cast<char>(c));
    }
    return !line.empty();
}

bool Run(const char* kind, const std::vector<std::string>& arguments, std::string& report)
{
    report.clear();
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
    {
        report = "no pipe";
        return false;
    }
    pid_t child = -1;
    const int spawned = Spawn(kind, arguments, pipeEnds, nullptr, child);
    close(pipeEnds[1]);
    char buffer[4096];
    // Reads to the end before waitpid, as a report larger than the pipe's capacity would otherwise
    // block the child for good.
    for (ssize_t n; spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (spawned != 0)
    {
        report = std::string("the child did not start: ") + std::strerror(spawned);
        return false;
    }
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        // This is the raw wait status, not the exit code: on Linux, exit code 2 shows as 512.
        report = "the child failed (" + std::to_string(status) + "): " + report;
        return false;
    }
    return true;
}
} // namespace bench_child
