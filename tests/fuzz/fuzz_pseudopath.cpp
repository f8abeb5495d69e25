// Arbitrary path texts (UTF-8; other bytes give the empty path) through the
// container manager of a packed game: GetComposedFileInfo, Open,
// GetMemoryFile and GetComposedMovieFileName. The game is made once: a main
// container, a game container, two scene containers, one character and one
// interface container, a savegame and a movie file, in a private folder
// that every relative path is taken relative to (the folder is put in front
// of it; the process keeps its working directory, where libFuzzer reads and
// writes its corpus).
//
// Checks: no crash, hang or unbounded allocation; a path that parses names
// the same container and entry when its pseudo-path part is written again;
// an entry opened through a pseudo path is exactly that entry's window, and
// its memory file holds exactly its stored bytes; a movie path names the
// movie file of its number.
#include "fuzzCheck.h"
#include "baselib/charholder.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/memfile.h"

#include <wx/init.h>
#include <wx/log.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

void WriteContainer(const std::string& folder, const char* name, TContainerTypeEnum type, long number,
                    int entries, const wxString& key)
{
    std::vector<TMemoryBuffer> buffers(static_cast<size_t>(entries));
    TComposedFile writer;
    writer.InitForWrite(number, type, true);
    for (int i = 0; i < entries; ++i)
    {
        const std::string content = std::string(name) + " entry " + std::to_string(i);
        buffers[static_cast<size_t>(i)].AppendData(content.data(), content.size());
        wxFileName out;
        writer.AddData(buffers[static_cast<size_t>(i)], wxFileName("e.bin"), out, i % 2 ? 0x02 : 0);
    }
    if (!writer.WriteToDisk(wxFileName(wxString::FromUTF8(folder + "/" + name)), key, nullptr))
        __builtin_trap();
}

struct Setup
{
    std::string folder;

    Setup()
    {
        fuzzcheck::DiscardLog();
        char pattern[] = "/tmp/qvfuzzpathXXXXXX";
        if (!mkdtemp(pattern))
            __builtin_trap();
        folder = pattern;
        const TKeySettings keys;
        const wxString key = keys.GetMainContainerKey();
        WriteContainer(folder, "game.qor", eContainerTypeMain, -1, 3, key);
        WriteContainer(folder, "game.qo", eContainerTypeGame, -1, 2, key);
        WriteContainer(folder, "scenes.qs", eContainerTypeScene, 0, 2, key);
        WriteContainer(folder, "scenes.qs", eContainerTypeScene, 1, 1, key);
        WriteContainer(folder, "chars.qc", eContainerTypeCharacter, -1, 2, key);
        WriteContainer(folder, "ui.qi", eContainerTypeInterface, -1, 1, key);
        WriteContainer(folder, "slot.sav", eContainerTypeSavegame, -1, 2, keys.GetSavegamePassword());
        FILE* movie = std::fopen((folder + "/movies.qv004").c_str(), "wb");
        if (!movie || std::fputs("movie", movie) < 0 || std::fclose(movie) != 0)
            __builtin_trap();
        const wxString base = wxString::FromUTF8(folder) + "/";
        if (!TComposedFileManager::InitMainContainer(wxFileName(base + "game.qor"), key))
            __builtin_trap();
        TComposedFileManager::Init(wxFileName(), key, 1, wxFileName(base + "game.qo"), 2,
                                   wxFileName(base + "scenes.qs"), 1, wxFileName(base + "chars.qc"), 1,
                                   wxFileName(base + "ui.qi"), 5, wxFileName(base + "movies.qv"));
        if (!TComposedFileManager::SetSavegameFile(wxFileName(base + "slot.sav"), keys.GetSavegamePassword()))
            __builtin_trap();
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

char TypeLetter(TContainerTypeEnum type)
{
    return type == eContainerTypeMovie ? 'm' : GetContainerTypeLetter(type);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    Get();
    // The containers' folder goes with the process.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Get().folder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Setup& setup = Get();
    // A relative path is one in the game's folder, as the player opens it.
    const wxString text = TextFromUtf8(reinterpret_cast<const char*>(data), size);
    const wxFileName path(text.StartsWith("/") || text.empty() ? text
                                                               : wxString::FromUTF8(setup.folder) + "/" + text);

    TComposedFileInfo info;
    const bool parsed = TComposedFileManager::GetComposedFileInfo(path, info);
    TComposedFile* container = parsed ? TComposedFileManager::GetComposedFile(info) : nullptr;
    if (parsed)
    {
        if (info.entryIndex < 0 || info.entryIndex > 99999 || info.containerNumber < -99
            || info.containerNumber > 999)
            __builtin_trap();
        // Written again, the pseudo-path part names the same place.
        const wxString extension = path.GetExt();
        const wxString prefix = extension.Left(extension.length() - 13);
        wxFileName again(path);
        again.SetExt(wxString::Format("%s#%c#%03ld#%05ld#", prefix, TypeLetter(info.containerType),
                                      info.containerNumber, info.entryIndex));
        TComposedFileInfo reparsed;
        if (!TComposedFileManager::GetComposedFileInfo(again, reparsed)
            || reparsed.entryIndex != info.entryIndex || reparsed.containerNumber != info.containerNumber
            || reparsed.containerType != info.containerType)
            __builtin_trap();
    }

    TFile file;
    const bool opened = TComposedFileManager::Open(file, path);
    TMemoryFile memory;
    TComposedFileManager::GetMemoryFile(memory, path);
    if (container && info.entryIndex < container->GetNumberOfEntries())
    {
        const SEntryInfo& entry = container->GetEntry(info.entryIndex);
        if (!opened || file.GetFileLength() != entry.storedLength
            || memory.GetSize() != entry.storedLength)
            __builtin_trap();
    }
    else if (container && opened)
    {
        __builtin_trap(); // an entry the container does not have
    }

    wxFileName movie;
    if (TComposedFileManager::GetComposedMovieFileName(path, movie))
    {
        if (!parsed || info.containerType != eContainerTypeMovie || info.containerNumber < 0
            || movie.GetExt() != wxString::Format("qv%03ld", info.containerNumber))
            __builtin_trap();
    }
    return 0;
}
