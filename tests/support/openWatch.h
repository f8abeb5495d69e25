// Watches a folder for opens: the kernel reports every open of the folder
// itself (a listing) or of a file in it, and every read from such a file, by
// any process (a child of the test too). A test that must show that nothing
// in a folder was touched watches it before and asks afterwards.
#pragma once

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <string>

class TOpenWatch
{
public:
    explicit TOpenWatch(const std::string& folder)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(m_fd, 0) << "inotify: " << errno;
        if (m_fd >= 0)
        {
            EXPECT_GE(inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS), 0) << folder;
        }
    }
    ~TOpenWatch()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    TOpenWatch(const TOpenWatch&) = delete;
    TOpenWatch& operator=(const TOpenWatch&) = delete;

    // The names opened or read since the last call (the folder itself as
    // "."), one a line; empty when nothing was. The kernel queues the
    // events before the opening call returns, so what a finished call
    // (or a child that was waited for) did is there.
    std::string Take()
    {
        std::string names;
        alignas(inotify_event) char buffer[4096];
        for (;;)
        {
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                return names;
            for (ssize_t at = 0; at < got;)
            {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                names += (event->len ? std::string(event->name) : std::string(".")) +
                         ((event->mask & IN_OPEN) ? " opened\n" : " read\n");
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd = -1;
};
