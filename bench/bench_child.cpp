#include "bench_child.h"

#include <fcntl.h>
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

std::map<std::string, TEntry>& Entries()
{
    static std::map<std::string, TEntry> entries;
    return entries;
}
} // namespace

bool Register(const char* kind, TEntry entry)
{
    Entries()[kind] = entry;
    return true;
}

bool IsChild(int argc, char** argv)
{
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
    std::fclose(report);
    return result;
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end goes first, so that the write end can take its number.
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], kReportDescriptor);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> all = {"/proc/self/exe", kSwitch, kind};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    char buffer[4096];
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
        report = "the child failed (" + std::to_string(status) + "): " + report;
        return false;
    }
    return true;
}
} // namespace bench_child
