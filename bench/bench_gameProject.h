// The generated game project of the game-load benchmarks: 100,000 records
// spread over the tables a data file holds, every field filled, with the real
// game schema; written as an XML file, a binary file and a container whose
// one entry is the XML file chunked and enciphered, as a game ships it. Made
// once per process; its folder goes when the process ends.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <string>

namespace bench_game
{
inline constexpr int kProjectRecords = 100000;

struct TGameProject
{
    std::string directory;
    std::string xml;
    size_t binarySize = 0;
    int records = 0;
    wxFileName xmlFile;
    wxFileName binaryFile;
    // The XML file as a chunked, enciphered entry of a container.
    wxFileName container;
    wxFileName entry;
    wxString key;
    bool ok = false;

    TGameProject() = default;
    TGameProject(const TGameProject&) = delete;
    TGameProject& operator=(const TGameProject&) = delete;
    ~TGameProject();
};

const TGameProject& GameProject();
} // namespace bench_game
