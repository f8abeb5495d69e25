// A checkout's path is data to the build: a copy of the source tree in a
// folder whose name holds shell and glob characters, or bytes that are no
// UTF-8, is configured with every source found, and the demo step hands the
// demo builder the two paths as they are; the builder reaches folders whose
// names are no UTF-8 and names them in its messages as they were given.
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

// Runs `argv` (looked up on the test's PATH) in the folder `cwd` with the
// test's environment, the folder `first` put first on its PATH; what it
// prints goes to files in `scratch`. A run still going at the bound on a
// hang is killed with the processes it started, and fails the test.
TRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd, const std::string& first,
         const std::string& scratch)
{
    TRun run;
    const std::string out = scratch + "/run.out";
    const std::string err = scratch + "/run.err";
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable)
        if (std::string(*variable).compare(0, 5, "PATH=") != 0)
            environment.push_back(*variable);
    const char* path = std::getenv("PATH");
    environment.push_back("PATH=" + first + ":" + (path ? path : "/usr/bin:/bin"));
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

// The files under `folder`, by their paths relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code failed;
    for (fs::recursive_directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
        if (it->is_regular_file())
            files.push_back(it->path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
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
// name: the number of its container's entries and the files of the unpacked
// project.
struct TDemo
{
    long entries = 0;
    std::vector<std::string> unpacked;
};

// The number of entries of the container at `container` as the container
// tool lists them (read from a copy at a plain path in `scratch`); -1 when it
// cannot be read.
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
    const TRun run = RunProgram({QV_DEMOBUILDER_EXE, std::string(QV_SOURCE_DIR) + "/demo/demo.qpf", output}, dir.Root(),
                         dir.Root(), dir.Root());
    EXPECT_EQ(run.code, 0) << run.err;
    demo.entries = ContainerEntries(output, dir.Root());
    demo.unpacked = FilesUnder(dir.Path("reference/demo-project"));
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
    EXPECT_EQ(FilesUnder(unpacked), reference.unpacked);
    EXPECT_EQ(run.err.find("/proc/self/fd"), std::string::npos) << run.err;
}

struct TCheckout
{
    const char* name;
    // The checkout's folder, in the test's folder.
    const char* folder;
    // The folder as the demo builder names it.
    const char* shown;
};

// "qvpwned" is a command on the PATH of the configure and of the demo step
// (a stand-in that notes that it ran): a shell that reads the folder's name
// as code runs it.
const TCheckout kCheckouts[] = {
    {"ShellAndGlobCharacters", "Bob's demo $HOME `qvpwned` & [x]", "Bob's demo $HOME `qvpwned` & [x]"},
    {"BytesThatAreNoUtf8", "demo \xff\xfe", "demo \\xff\\xfe"},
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
    const std::string checkout = dir.Path(GetParam().folder);
    const std::string source = checkout + "/src";
    const std::string build = checkout + "/build";
    const std::string standIns = dir.Path("bin");
    const std::string ran = dir.Path("qvpwned-ran");
    fs::create_directories(standIns);
    WriteScript(standIns + "/qvpwned", "#!/bin/sh\n: >'" + ran + "'\n");
    CopySources(source);

    const TRun configure = RunProgram({"cmake", "-G", "Ninja", "-S", source, "-B", build, "-DQV_BUILD_TESTS=ON",
                                "-DQV_BUILD_BENCH=OFF"},
                               dir.Root(), standIns, dir.Root());
    ASSERT_EQ(configure.code, 0) << configure.out << configure.err;

    // Every source of the player's libraries and of the tests is found.
    const std::string commands = ReadBytes(build + "/compile_commands.json");
    for (const char* part : {"src", "tests", "tools"})
        for (const std::string& file : FilesUnder(source + "/" + part))
            if (fs::path(file).extension() == ".cpp")
                EXPECT_NE(commands.find("\"file\": \"" + source + "/" + part + "/" + file + "\""), std::string::npos)
                    << part << "/" << file << " is not compiled";

    // The demo step as the build tool runs it (a shell runs its command
    // line), with a stand-in of the demo builder that notes its arguments.
    const TRun step = RunProgram({"ninja", "-t", "commands", "-s", "demo/demo.qor"}, build, standIns, dir.Root());
    ASSERT_EQ(step.code, 0) << step.err;
    ASSERT_EQ(std::count(step.out.begin(), step.out.end(), '\n'), 1) << step.out;
    const std::string builder = build + "/tools/demobuilder";
    const std::string arguments = dir.Path("demobuilder-arguments");
    WriteScript(builder, "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done >'" + arguments +
                             "'\n");
    const std::string project = source + "/demo/demo.qpf";
    const std::string output = build + "/demo/demo.qor";
    const TRun noted = RunProgram({"/bin/sh", "-c", step.out}, build, standIns, dir.Root());
    EXPECT_EQ(noted.code, 0) << step.out << noted.err;
    EXPECT_EQ(ReadBytes(arguments), project + '\0' + output + '\0') << step.out;

    // The same command line with the demo builder of this build.
    const TDemo reference = ReferenceDemo(dir);
    ASSERT_EQ(unlink(builder.c_str()), 0);
    ASSERT_EQ(symlink(QV_DEMOBUILDER_EXE, builder.c_str()), 0);
    const TRun built = RunProgram({"/bin/sh", "-c", step.out}, build, standIns, dir.Root());
    ExpectDemoWritten(built, output, dir.Path(GetParam().shown) + "/build/demo/demo.qor", reference, dir);

    EXPECT_FALSE(fs::exists(ran)) << "a command named in the checkout's path ran";
}

INSTANTIATE_TEST_SUITE_P(Checkouts, CheckoutFolder, ::testing::ValuesIn(kCheckouts),
                         [](const ::testing::TestParamInfo<TCheckout>& info) { return info.param.name; });

// The demo builder on paths through a folder whose name is no UTF-8, as it
// may be given them: a path that it cannot use is said naming it as given.
TEST(DemoBuilderPaths, AFolderThatIsNoUtf8IsReachedAndNamedAsGiven)
{
    TempDir dir("qvbuilderpaths");
    const std::string folder = "n\xff\xfe";
    const std::string shown = "n\\xff\\xfe";
    fs::create_directories(dir.Path(folder));
    fs::copy(fs::path(QV_SOURCE_DIR) / "demo", dir.Path(folder + "/demo"), fs::copy_options::recursive);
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
        // holding `line`, and writes nothing.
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
        {"a project that is missing",
         ".",
         folder + "/demo/missing.qpf",
         folder + "/missing/demo.qor",
         1,
         "demobuilder: cannot load '" + shown + "/demo/missing.qpf'\n"},
        {"an output whose own name is no UTF-8",
         ".",
         folder + "/demo/demo.qpf",
         folder + "/named/\xfe.qor",
         1,
         "demobuilder: the file name of '" + shown + "/named/\\xfe.qor' is not UTF-8"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TRun run = RunProgram({QV_DEMOBUILDER_EXE, c.project, c.output}, dir.Path(c.cwd), dir.Root(), dir.Root());
        const std::string output = dir.Path(c.cwd) + "/" + c.output;
        if (c.code == 0)
        {
            ExpectDemoWritten(run, c.output[0] == '/' ? c.output : output, c.line, reference, dir);
            continue;
        }
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("/proc/self/fd"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(output));
    }
}

} // namespace
