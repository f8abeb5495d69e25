// Picture files for the picture benchmarks: a private folder, removed with
// the files in it at the end, and the noisy test pattern the pictures show
// (noise as a painted or photographed background has, so that no encoder
// finds long runs).
#pragma once

#include "pictureWriters.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace bench_pictures
{
using picturedata::Bytes;

// The test pattern, each colour byte moved by up to 8 either way.
inline Bytes NoisyPattern(int width, int height)
{
    Bytes rgba = picturedata::TestPattern(width, height);
    std::mt19937 random(7);
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3)
            rgba[i] = static_cast<unsigned char>(
                std::min(255, std::max(0, rgba[i] + static_cast<int>(random() % 17) - 8)));
    return rgba;
}

class TPictureFolder
{
public:
    explicit TPictureFolder(const char* prefix)
    {
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        m_dir = mkdtemp(pattern.data()) ? pattern : "/tmp";
    }
    ~TPictureFolder()
    {
        for (const std::string& file : m_files)
            std::remove(file.c_str());
        std::remove(m_dir.c_str());
    }
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    // Writes the file; returns its path.
    std::string Write(const char* name, const Bytes& bytes)
    {
        const std::string path = m_dir + "/" + name;
        picturedata::WriteBytes(path, bytes);
        m_files.push_back(path);
        return path;
    }

private:
    std::string m_dir;
    std::vector<std::string> m_files;
};
} // namespace bench_pictures
