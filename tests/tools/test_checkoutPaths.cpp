// A checkout's path is data to the build: a copy of the source tree in a
// folder whose name holds shell and glob characters (and ends in "]"), or
// bytes that are no UTF-8, is configured with every source found and none
// from a neighbour whose name the glob characters would match, and the demo
// step hands the demo builder the two paths as they are; the builder reaches
// folders whose names are no UTF-8 and names them in its messages as they
// were given.
#include "qortool_test_support.h"

#include "baselib/file_test_support.h"
#include "support/hangBound.h"
#include "support/testPaths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
using filetest::TempDir;
namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteScript(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
}

struct TRun
{
    int code = -1; // -1: ended by a signal, or never started
    std::string out;
    std::string err;
};

// Runs `argv` (the program by its path, or looked up on the test's PATH)
// in the folder `cwd` with the test's environment, the folder `first` put
// first on its PATH and the variables `set` ("NAME=value") set; what it
// prints goes to files in `scratch`. A run still going at the bound on a
// hang is killed with the processes it started, and fails the test.
TRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd, const std::string& first,
                const std::string& scratch, const std::vector<std::string>& set = {})
{
    TRun run;
    const std::string out = scratch + "/run.out";
    const std::string err = scratch + "/run.err";
    const char* path = std::getenv("PATH");
    std::vector<std::string> environment = set;
    environment.push_back("PATH=" + first + ":" + (path ? path : "/usr/bin:/bin"));
    for (char** variable = environ; *variable; ++variable)
    {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(environment.begin(), environment.end(),
                         [&name](const std::string& given) { return given.compare(0, name.size(), name) == 0; }))
            environment.push_back(text);
    }
    std::vector<char*> args, env;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const std::string& variable : environment)
        env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_init(&attributes);
    // A group of its own, so that a run that hangs is ended whole.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
    {
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(failed);
        return run;
    }
    int status = 0;
    const auto deadline = hangbound::Deadline();
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (ended != pid)
    {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << argv[0] << " still ran at the bound on a hang";
    }
    else if (WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    run.out = ReadBytes(out);
    run.err = ReadBytes(err);
    return run;
}

// The files and folders under `folder`, by their paths relative to it,
// sorted.
std::vector<std::string> EntriesUnder(const std::string& folder)
{
    std::vector<std::string> entries;
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        entries.push_back(it->path().lexically_relative(folder).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

// A copy of the part of the source tree that a configure reads, in
// `checkout` (its files as symbolic links to the tree's own).
void CopySources(const std::string& checkout)
{
    const fs::path tree(QV_SOURCE_DIR);
    fs::create_directories(checkout);
    for (const char* part : {"CMakeLists.txt", "cmake", "src", "tests", "tools", "demo"})
    {
        const fs::path from = tree / part;
        if (!fs::is_directory(from))
        {
            fs::create_symlink(from, fs::path(checkout) / part);
            continue;
        }
        fs::create_directory(fs::path(checkout) / part);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from))
        {
            const fs::path to = fs::path(checkout) / entry.path().lexically_relative(tree);
            if (entry.is_directory())
                fs::create_directory(to);
            else
                fs::create_symlink(entry.path(), to);
        }
    }
}

// The demo written by the demo builder of this build in a folder of a plain
// name: the number of its container's entries and the files and folders of
// the unpacked project.
struct TDemo
{
    long entries = 0;
    std::vector<std::string> unpacked;
};

// The number of entries of the container at `container` as the container
// tool lists them; -1 when it cannot be read. The tool reads its arguments
// as UTF-8 (a path with other bytes comes to it empty), so it lists a copy
// at a plain path in `scratch`.
long ContainerEntries(const std::string& container, const std::string& scratch)
{
    const std::string copy = scratch + "/listed.qor";
    std::error_code failed;
    fs::copy_file(container, copy, fs::copy_options::overwrite_existing, failed);
    if (failed)
        return -1;
    const qortooltest::Result listed = qortooltest::RunTool({"list", copy});
    const std::string head = "Container '" + copy + "': ";
    if (listed.code != 0 || listed.out.compare(0, head.size(), head) != 0)
        return -1;
    return std::stol(listed.out.substr(head.size()));
}

TDemo ReferenceDemo(const TempDir& dir)
{
    TDemo demo;
    const std::string output = dir.Path("reference/demo.qor");
    const TRun run = RunProgram({QV_DEMOBUILDER_EXE, std::string(QV_SOURCE_DIR) + "/demo/demo.qpf", output},
                                dir.Root(), dir.Root(), dir.Root());
    EXPECT_EQ(run.code, 0) << run.err;
    demo.entries = ContainerEntries(output, dir.Root());
    demo.unpacked = EntriesUnder(dir.Path("reference/demo-project"));
    EXPECT_GT(demo.entries, 1);
    EXPECT_FALSE(demo.unpacked.empty());
    return demo;
}

// The builder's run wrote at `output` (a path in bytes) the demo that
// `reference` holds, and said so naming the output `shown`.
void ExpectDemoWritten(const TRun& run, const std::string& output, const std::string& shown, const TDemo& reference,
                       const TempDir& dir)
{
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "demobuilder: wrote '" + shown + "' with " + std::to_string(reference.entries) + " entries\n");
    EXPECT_EQ(ContainerEntries(output, dir.Root()), reference.entries);
    const std::string unpacked = output.substr(0, output.size() - std::string(".qor").size()) + "-project";
    EXPECT_EQ(EntriesUnder(unpacked), reference.unpacked);
    EXPECT_EQ(run.err.find("/proc/self/fd"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Warning: "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Error: "), std::string::npos) << run.err;
}

struct TCheckout
{
    const char* name;
    // The checkout's folder, in the test's folder.
    const char* folder;
};

// "qvpwned" is a command on the PATH of the configure and of the demo step
// (a stand-in that notes that it ran): a shell that reads the folder's name
// as code runs it. The first name ends in "]", which would close a bracket
// argument early in code that CMake evaluates.
const TCheckout kCheckouts[] = {
    {"ShellAndGlobCharacters", "Bob's demo $HOME `qvpwned` & a*b? [x]"},
    {"BytesThatAreNoUtf8", "demo \xff\xfe"},
};

void PrintTo(const TCheckout& checkout, std::ostream* out)
{
    *out << checkout.name;
}

class CheckoutFolder : public ::testing::TestWithParam<TCheckout>
{
};

TEST_P(CheckoutFolder, IsConfiguredAndItsDemoStepHandsThePathsOnAsTheyAre)
{
    TempDir dir("qvcheckout");
    const std::string folder = GetParam().folder;
    const std::string source = dir.Path(folder);
    const std::string build = source + "/build";
    const std::string standIns = dir.Path("bin");
    const std::string ran = dir.Path("qvpwned-ran");
    fs::create_directories(standIns);
    WriteScript(standIns + "/qvpwned", "#!/bin/sh\n: >'" + ran + "'\n");
    CopySources(source);
    // Neighbours whose names a glob wildcard of the folder's name matches
    // ("*" as "X", "?" as "Y"), each with a source where the player's first
    // library finds its own: a glob that reads the folder's name as a
    // pattern finds it too.
    for (const char wildcard : {'*', '?'})
    {
        std::string neighbour = folder;
        std::replace(neighbour.begin(), neighbour.end(), wildcard, wildcard == '*' ? 'X' : 'Y');
        if (neighbour == folder)
            continue;
        fs::create_directories(dir.Path(neighbour + "/src/baselib"));
        std::ofstream(dir.Path(neighbour + "/src/baselib/qvneighbour.cpp")) << "\n";
    }

    const TRun configure = RunProgram({QV_CMAKE_COMMAND, "-G", "Ninja", std::string("-DCMAKE_MAKE_PROGRAM=") +
                                       QV_MAKE_PROGRAM, "-S", source, "-B", build, "-DQV_BUILD_TESTS=ON",
                                       "-DQV_BUILD_BENCH=OFF"},
                                      dir.Root(), standIns, dir.Root());
    ASSERT_EQ(configure.code, 0) << configure.out << configure.err;

    // Every source of the player's libraries and of the tests is found, and
    // none of a neighbour.
    const std::string commands = ReadBytes(build + "/compile_commands.json");
    for (const char* part : {"src", "tests", "tools"})
        for (const std::string& file : EntriesUnder(source + "/" + part))
            if (fs::path(file).extension() == ".cpp")
                EXPECT_NE(commands.find("\"file\": \"" + source + "/" + part + "/" + file + "\""), std::string::npos)
                    << part << "/" << file << " is not compiled";
    EXPECT_EQ(commands.find("qvneighbour.cpp"), std::string::npos) << "a neighbour's source is compiled";

    // The demo step as the build tool runs it (a shell runs its command
    // line), with a stand-in of the demo builder that notes its arguments.
    // (The demo builder itself on such paths: DemoBuilderPaths.)
    const TRun step = RunProgram({QV_MAKE_PROGRAM, "-t", "commands", "-s", "demo/demo.qor"}, build, standIns,
                                 dir.Root());
    ASSERT_EQ(step.code, 0) << step.err;
    ASSERT_EQ(std::count(step.out.begin(), step.out.end(), '\n'), 1) << step.out;
    const std::string arguments = dir.Path("demobuilder-arguments");
    WriteScript(build + "/tools/demobuilder",
                "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done >'" + arguments + "'\n");
    const TRun noted = RunProgram({"/bin/sh", "-c", step.out}, build, standIns, dir.Root());
    EXPECT_EQ(noted.code, 0) << step.out << noted.err;
    EXPECT_EQ(ReadBytes(arguments), source + "/demo/demo.qpf" + '\0' + build + "/demo/demo.qor" + '\0') << step.out;

    EXPECT_FALSE(fs::exists(ran)) << "a command named in the checkout's path ran";
}

INSTANTIATE_TEST_SUITE_P(Checkouts, CheckoutFolder, ::testing::ValuesIn(kCheckouts),
                         [](const ::testing::TestParamInfo<TCheckout>& info) { return info.param.name; });

// The demo builder on paths through a folder whose name is no UTF-8, as it
// may be given them: a path that it cannot use is said naming it as given,
// and a run that fails leaves nothing behind, as one on UTF-8 paths does.
// It runs from that folder (its own path is no UTF-8 either) in a UTF-8
// locale, in which such arguments are no text: it reads them as bytes
// without a warning.
TEST(DemoBuilderPaths, AFolderThatIsNoUtf8IsReachedAndNamedAsGiven)
{
    TempDir dir("qvbuilderpaths");
    const std::string folder = "n\xff\xfe";
    const std::string shown = "n\\xFF\\xFE";
    fs::create_directories(dir.Path(folder));
    fs::copy(fs::path(QV_SOURCE_DIR) / "demo", dir.Path(folder + "/demo"), fs::copy_options::recursive);
    const std::string builder = dir.Path(folder + "/demobuilder");
    ASSERT_EQ(symlink(QV_DEMOBUILDER_EXE, builder.c_str()), 0);
    const TDemo reference = ReferenceDemo(dir);

    struct Case
    {
        const char* name;
        // The working directory, in the test's folder.
        std::string cwd;
        std::string project;
        std::string output;
        // 0: the output is written, and the builder says so naming it
        // `line`; else the builder ends with this code, its standard error
        // holding `line`, and the folder holds what it held before.
        int code;
        std::string line;
    };
    const Case cases[] = {
        {"relative paths through the folder",
         ".",
         folder + "/demo/demo.qpf",
         folder + "/through/demo.qor",
         0,
         shown + "/through/demo.qor"},
        {"relative paths from the folder as the working directory",
         folder,
         "demo/demo.qpf",
         "from/demo.qor",
         0,
         "from/demo.qor"},
        {"absolute paths from the folder as the working directory, to a folder to be made",
         folder + "/demo",
         dir.Path(folder + "/demo/demo.qpf"),
         dir.Path(folder + "/absolute/made/demo.qor"),
         0,
         dir.Path(shown + "/absolute/made/demo.qor")},
        {"a project that is missing, to a folder to be made",
         ".",
         folder + "/demo/missing.qpf",
         folder + "/missing/made/demo.qor",
         1,
         "demobuilder: cannot load '" + shown + "/demo/missing.qpf'\n"},
        {"an output whose own name is no UTF-8",
         ".",
         folder + "/demo/demo.qpf",
         folder + "/named/\xfe.qor",
         1,
         "demobuilder: the file name of '" + shown + "/named/\\xFE.qor' is not UTF-8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> before = EntriesUnder(dir.Path(folder));
        const TRun run =
            RunProgram({builder, c.project, c.output}, dir.Path(c.cwd), dir.Root(), dir.Root(), {"LC_ALL=C.UTF-8"});
        if (c.code == 0)
        {
            ExpectDemoWritten(run, c.output[0] == '/' ? c.output : dir.Path(c.cwd) + "/" + c.output, c.line,
                              reference, dir);
            continue;
        }
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("/proc/self/fd"), std::string::npos) << run.err;
        EXPECT_EQ(EntriesUnder(dir.Path(folder)), before);
    }
}

} // namespace
