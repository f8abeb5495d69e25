// A file of a benchmark in a private directory under /tmp: `write` makes it
// (given its path) at construction; file and directory are removed when the
// object goes, usually at the end of the process (a function-local static).
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace bench_tempfile
{
class TTempFile
{
public:
    template <class Write>
    TTempFile(const char* name, Write&& write)
    {
        char pattern[] = "/tmp/qvbenchXXXXXX";
        const char* made = mkdtemp(pattern);
        m_dir = made ? made : "";
        m_path = (made ? m_dir : std::string("/tmp")) + "/" + name;
        write(m_path);
    }
    ~TTempFile()
    {
        unlink(m_path.c_str());
        if (!m_dir.empty())
            rmdir(m_dir.c_str());
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};
} // namespace bench_tempfile
