// Helpers shared by the file-handle and chunked-stream tests.
#pragma once

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace filetest
{

using Bytes = std::vector<unsigned char>;

// A private directory, removed with everything in it at the end of a test.
// Its name starts with `prefix` under /tmp. Saving a project makes its folder
// the working directory, so the working directory the test started in is
// put back first: a later test must not find itself in a removed folder.
// When no folder can be made (a full disk), the test fails, its paths lie
// in a folder that cannot be made either, and nothing is removed (the
// folders of others in /tmp, an X server's authority among them, stay).
class TempDir
{
public:
    explicit TempDir(const std::string& prefix = "qvfile")
    {
        std::error_code ignored;
        m_cwd = std::filesystem::current_path(ignored);
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        const char* made = mkdtemp(pattern.data());
        const int error = errno;
        EXPECT_NE(made, nullptr) << "no temporary folder " << pattern << ": " << std::strerror(error);
        m_made = made != nullptr;
        // Without one, no folder can be made where its paths lie (in /proc).
        m_path = made ? made : "/proc/self/no-temporary-folder";
    }
    ~TempDir()
    {
        std::error_code ignored;
        if (!m_cwd.empty())
            std::filesystem::current_path(m_cwd, ignored);
        if (m_made)
            std::filesystem::remove_all(m_path, ignored);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    wxFileName Name(const std::string& name) const { return wxFileName(wxString::FromUTF8(Path(name))); }
    const std::string& Root() const { return m_path; }

private:
    std::string m_path;
    std::filesystem::path m_cwd;
    bool m_made = false;
};

// While it lives, no file of this process may grow beyond `bytes` bytes: a
// write past the limit fails with EFBIG ("File too large") as a disk that
// takes no more fails one, also for root, whom no permission bit stops. The
// limit and SIGXFSZ's handling go back to what they were.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        m_saved = getrlimit(RLIMIT_FSIZE, &m_previous) == 0;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        EXPECT_TRUE(m_saved && setrlimit(RLIMIT_FSIZE, &limit) == 0);
    }
    ~TFileSizeLimit()
    {
        if (m_saved)
            setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    bool m_saved = false;
    void (*m_handler)(int) = SIG_DFL;
};

// The names in a folder, sorted.
inline std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline Bytes RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (size_t i = 0; i + 4 <= count; i += 4)
    {
        const uint32_t v = random();
        bytes[i] = static_cast<unsigned char>(v);
        bytes[i + 1] = static_cast<unsigned char>(v >> 8);
        bytes[i + 2] = static_cast<unsigned char>(v >> 16);
        bytes[i + 3] = static_cast<unsigned char>(v >> 24);
    }
    for (size_t i = count & ~size_t(3); i < count; ++i)
        bytes[i] = static_cast<unsigned char>(random());
    return bytes;
}

// Text that packs well but not trivially, like a project document.
inline Bytes DocumentBytes(size_t count, unsigned seed = 1)
{
    std::mt19937 random(seed);
    Bytes bytes;
    bytes.reserve(count + 64);
    while (bytes.size() < count)
    {
        const std::string line = "\t<Object Name=\"obj" + std::to_string(random() % 5000) + "\" X=\"" +
                                 std::to_string(random() % 1920) + "\" Y=\"" + std::to_string(random() % 1080) +
                                 "\" Visible=\"" + (random() % 2 ? "T" : "F") + "\"/>\r\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    bytes.resize(count);
    return bytes;
}

// Makes a socket file at `path` (bound, and closed again: the file stays);
// false when it cannot be made.
inline bool MakeSocketFile(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return bound;
}

inline Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace filetest
