// A stop of the test process's whole process group, as a terminal's Ctrl-Z
// and, some seconds later, "fg" give it to a player: the test process and
// its reader process go into a process group of their own (so that the
// stop reaches neither ctest nor the X server), and so do the reader's
// workers (the waiting ones are ended, and the reader makes new ones in
// its new group; those are ended again when it goes back); a watcher
// process outside that group waits until the next work says it is under
// way (the test gate of importProcess.h), stops the group, sleeps,
// continues the group and then lets the work go on.
#pragma once

#include "modellib/importProcess.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace modeltest
{

class TGroupStop
{
public:
    explicit TGroupStop(int seconds)
    {
        m_former = getpgrp();
        m_reader = modellib::ReaderProcessId();
        modellib::EndIdleWorkers();
        // (A process that leads its group already, a session leader among
        // them, stays in it.)
        if ((m_former != getpid() && setpgid(0, 0) != 0) || (m_reader > 0 && setpgid(m_reader, getpid()) != 0))
            return;
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        const pid_t group = getpid();
        m_watcher = fork();
        if (m_watcher == 0)
        {
            // Only system calls here: the test process may have threads.
            setpgid(0, 0);
            close(ends[0]);
            char byte = 0;
            if (read(ends[1], &byte, 1) != 1)
                _exit(1);
            if (kill(-group, SIGSTOP) != 0)
                _exit(2);
            timespec left{seconds, 0};
            while (nanosleep(&left, &left) != 0 && errno == EINTR)
            {
            }
            kill(-group, SIGCONT);
            _exit(write(ends[1], "c", 1) == 1 ? 0 : 3);
        }
        close(ends[1]);
        if (m_watcher < 0)
        {
            close(ends[0]);
            return;
        }
        setpgid(m_watcher, m_watcher);
        m_gate = ends[0];
        modellib::SetChildGateForTests(m_gate);
    }
    TGroupStop(const TGroupStop&) = delete;
    TGroupStop& operator=(const TGroupStop&) = delete;
    ~TGroupStop()
    {
        modellib::SetChildGateForTests(-1);
        if (m_watcher > 0 && !m_waited)
        {
            kill(m_watcher, SIGKILL);
            waitpid(m_watcher, nullptr, 0);
            kill(-getpid(), SIGCONT);
        }
        if (m_gate >= 0)
            close(m_gate);
        modellib::EndIdleWorkers();
        if (m_reader > 0)
            setpgid(m_reader, m_former);
        if (m_former != getpid())
            setpgid(0, m_former);
    }

    // Whether the group and its watcher are set up.
    bool Ready() const { return m_gate >= 0; }
    // Waits for the watcher; true when it stopped and continued the group.
    bool Done()
    {
        if (m_watcher <= 0 || m_waited)
            return false;
        int status = 0;
        while (waitpid(m_watcher, &status, 0) < 0 && errno == EINTR)
        {
        }
        m_waited = true;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_former = -1;
    pid_t m_reader = -1;
    pid_t m_watcher = -1;
    int m_gate = -1;
    bool m_waited = false;
};

} // namespace modeltest
