// What the process holds open right now, read from /proc/self/fd: sockets,
// and descriptors of one file. Tests of the media door count them while a
// sound or movie is opened.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace descriptors
{

// Calls `count(target)` for the target of every open descriptor and sums
// what it answers; -1 when /proc cannot be read.
template <typename F>
int Count(F count)
{
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = 0;
    for (dirent* entry; (entry = readdir(fds));)
    {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof(target) - 1) > 0)
            found += count(target) ? 1 : 0;
    }
    closedir(fds);
    return found;
}

// Socket descriptors the process holds now.
inline int OpenSockets()
{
    return Count([](const char* target) { return strncmp(target, "socket:", 7) == 0; });
}

// Descriptors of the file `path` (any spelling of it) the process holds now.
inline int OpenDescriptorsTo(const std::string& path)
{
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved))
        return -1;
    return Count([&resolved](const char* target) { return strcmp(target, resolved) == 0; });
}

} // namespace descriptors
