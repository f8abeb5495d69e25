// A small file system of a test's own: a tmpfs of a chosen size, mounted in
// a private mount namespace that a child process holds for the test's
// length. The test, and any player it runs, reach it through
// /proc/<child>/root<folder> (Path()); nobody else on the machine sees it,
// and it goes with the child. So a test can fill a disk or make one
// read-only as a user's disk would be, also as root (whom no permission bit
// stops). Where the process may not make a mount namespace of its own (no
// root, and no user namespaces either), IsOk() is false and Why() says why.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace testsupport
{

class TPrivateMount
{
public:
    // A tmpfs of `bytes` bytes on the existing folder `folder` (absolute).
    TPrivateMount(const std::string& folder, unsigned long bytes) : m_folder(folder)
    {
        // Everything the child uses is made here: after the fork it makes
        // system calls only (the test process may have other threads, whose
        // locks the child must not meet).
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        const std::string uidMap = "0 " + std::to_string(getuid()) + " 1";
        const std::string gidMap = "0 " + std::to_string(getgid()) + " 1";
        int commands[2];
        int replies[2];
        if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(replies, O_CLOEXEC) != 0)
        {
            m_why = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        m_pid = fork();
        if (m_pid == 0)
        {
            close(commands[1]);
            close(replies[0]);
            Child(commands[0], replies[1], options.c_str(), uidMap.c_str(), gidMap.c_str());
        }
        close(commands[0]);
        close(replies[1]);
        m_commands = commands[1];
        m_replies = replies[0];
        if (m_pid < 0)
        {
            m_why = std::string("no child process: ") + std::strerror(errno);
            return;
        }
        char step = 0;
        int error = 0;
        if (!Reply(step, error))
            m_why = "the child process ended";
        else if (step != kMounted)
            m_why = std::string(StepName(step)) + " failed: " + std::strerror(error);
        else
            m_path = "/proc/" + std::to_string(m_pid) + "/root" + m_folder;
    }
    ~TPrivateMount()
    {
        if (m_commands >= 0)
            close(m_commands);
        if (m_replies >= 0)
            close(m_replies);
        if (m_pid > 0)
        {
            // The child ends when its command pipe closes; a kill ends it
            // whatever it does.
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    TPrivateMount(const TPrivateMount&) = delete;
    TPrivateMount& operator=(const TPrivateMount&) = delete;

    bool IsOk() const { return !m_path.empty(); }
    // Why there is no such file system (empty when there is one).
    const std::string& Why() const { return m_why; }
    // The mounted folder as this process and its children reach it.
    const std::string& Path() const { return m_path; }

    // Mounts the file system again read-only: what is on it stays readable.
    bool MakeReadOnly()
    {
        char step = 0;
        int error = 0;
        const char command = 'r';
        return IsOk() && write(m_commands, &command, 1) == 1 && Reply(step, error) && step == kRemounted;
    }

    // Fills the file system: a file `name` in it takes all the room that is
    // left. True when a write then fails for lack of room.
    bool Fill(const std::string& name)
    {
        const int fd = open((m_path + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        static const char block[4096] = {};
        bool full = false;
        for (int i = 0; i < 1 << 20 && !full; ++i)
        {
            const ssize_t put = write(fd, block, sizeof block);
            full = put < 0 && errno == ENOSPC;
            if (put < 0 && !full)
                break;
        }
        close(fd);
        return full;
    }

private:
    enum : char
    {
        kNamespace = 1,
        kUserMap,
        kPrivate,
        kMount,
        kMounted,
        kRemount,
        kRemounted,
    };

    static const char* StepName(char step)
    {
        switch (step)
        {
        case kNamespace:
            return "making a mount namespace";
        case kUserMap:
            return "mapping the user into a user namespace";
        case kPrivate:
            return "making the mounts private";
        case kMount:
            return "mounting a tmpfs";
        case kRemount:
            return "mounting it again read-only";
        default:
            return "the child process";
        }
    }

    // One reply of the child: the step it got to and the error number.
    bool Reply(char& step, int& error)
    {
        char reply[1 + sizeof(int)];
        size_t got = 0;
        while (got < sizeof reply)
        {
            const ssize_t part = read(m_replies, reply + got, sizeof reply - got);
            if (part <= 0)
                return false;
            got += static_cast<size_t>(part);
        }
        step = reply[0];
        std::memcpy(&error, reply + 1, sizeof error);
        return true;
    }

    static void Send(int fd, char step, int error)
    {
        char reply[1 + sizeof(int)];
        reply[0] = step;
        std::memcpy(reply + 1, &error, sizeof error);
        (void)!write(fd, reply, sizeof reply);
    }

    static bool WriteProcFile(const char* path, const char* text)
    {
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool written = write(fd, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
        close(fd);
        return written;
    }

    // The child: system calls only, then _exit.
    [[noreturn]] void Child(int commands, int replies, const char* options, const char* uidMap, const char* gidMap)
    {
        // A user namespace where the user may not make a mount namespace
        // alone (not root): the user is its root.
        if (unshare(CLONE_NEWNS) != 0)
        {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            {
                Send(replies, kNamespace, errno);
                _exit(1);
            }
            if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", uidMap) ||
                !WriteProcFile("/proc/self/gid_map", gidMap))
            {
                Send(replies, kUserMap, errno);
                _exit(1);
            }
        }
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        {
            Send(replies, kPrivate, errno);
            _exit(1);
        }
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0)
        {
            Send(replies, kMount, errno);
            _exit(1);
        }
        Send(replies, kMounted, 0);
        char command = 0;
        while (read(commands, &command, 1) == 1)
        {
            if (mount(nullptr, m_folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) != 0)
                Send(replies, kRemount, errno);
            else
                Send(replies, kRemounted, 0);
        }
        _exit(0);
    }

    std::string m_folder;
    std::string m_path;
    std::string m_why;
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_replies = -1;
};

} // namespace testsupport
