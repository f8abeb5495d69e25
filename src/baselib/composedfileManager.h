// The process-wide registry of the containers of the running game.
//
// Game files are named by paths that are either plain file paths or pseudo
// paths: paths whose extension ends in "#", a container type letter, "#",
// the container number in three digits (-01 for the single container of its
// kind), "#", the entry index in five digits and "#". The manager turns a
// pseudo path into the container entry it names and opens it; a plain path
// it opens as a file on disk, found without regard to case when it does not
// exist as written. Movie pseudo paths (letter m) name separate movie files
// beside the containers.
//
// All state is static and used on the main thread only.
#pragma once

#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/memfile.h"

#include <wx/filename.h>
#include <wx/string.h>

// The parsed form of a pseudo path.
struct TComposedFileInfo
{
    long entryIndex = -1;
    long containerNumber = -1;
    TContainerTypeEnum containerType = eContainerTypeMain;
};

class TComposedFileManager
{
public:
    // Largest number of containers of one kind: container numbers have
    // three digits.
    static constexpr long kMaxContainersPerKind = 1000;

    TComposedFileManager() = delete;

    // Notes whether the game file is a container and reads it as the main
    // container; returns the result of the read.
    static bool InitMainContainer(const wxFileName& path, const wxString& key);
    // True when the file's first four bytes are exactly "QOR3".
    static bool IsComposedFile(const wxFileName& path);
    // Opens the further containers of a packed game (nothing happens unless
    // the main container is one): the game container, the scene, character
    // and interface containers (one of a kind: the file as named; several:
    // the files whose extensions end in 000, 001, ...), and the movie base
    // path. The first path is not used. Read failures are logged by the
    // containers; pseudo paths into them fail later.
    static void Init(const wxFileName& unused, const wxString& key, int gameCount, const wxFileName& gamePath,
                     int sceneCount, const wxFileName& scenePath, int characterCount,
                     const wxFileName& characterPath, int interfaceCount, const wxFileName& interfacePath,
                     int movieCount, const wxFileName& moviePath);
    // Deletes the scene, character and interface containers.
    static void CleanUp();
    // Back to the state at process start: no containers, no movie path, not
    // a packed game.
    static void ResetForTests();

    static TComposedFile& GetMainContainer() { return State().mainContainer; }
    // Reads the savegame file as the savegame container.
    static bool SetSavegameFile(const wxFileName& path, const wxString& key);

    // Parses a pseudo path; false (quietly) when the path is none.
    static bool GetComposedFileInfo(const wxFileName& path, TComposedFileInfo& info);
    // The container a parsed pseudo path selects; null when there is none.
    static TComposedFile* GetComposedFile(const TComposedFileInfo& info);

    // Opens the entry a pseudo path names as a read window, or a plain path
    // as a whole file (logged when that fails).
    static bool Open(TFile& file, const wxFileName& path);
    // Fills an empty memory file with the stored bytes of the entry a pseudo
    // path names, or with a whole plain file. Files above `limit` bytes are
    // refused and logged with their size and the limit.
    static void GetMemoryFile(TMemoryFile& memory, const wxFileName& path, long limit = TMemoryFile::kMaxSize);
    // Copies the entry a pseudo path names to a temporary file with the name
    // and extension of `nameSource`; `out` names it.
    static bool Export(const wxFileName& path, const wxFileName& nameSource, wxFileName& out);

    static bool IsGameCompiled() { return State().compiledGame; }

    // The movie file a movie pseudo path (letter m, number 0 or more) names:
    // the movie base path with the extension "qv" and the number in three
    // digits. False for any other path and while no movie path is known.
    static bool GetComposedMovieFileName(const wxFileName& path, wxFileName& out);
    // Applies the 300-byte movie cipher in place to the movie file a movie
    // pseudo path names; `out` receives its name. The cipher is its own
    // inverse, so the same call enciphers again.
    static bool DecryptComposedFile(const wxFileName& path, wxFileName& out, const wxString& key);
    static bool EncryptComposedFile(const wxFileName& path, const wxString& key);

private:
    struct TState
    {
        TComposedFile mainContainer;
        TComposedFile gameContainer;
        TComposedFile savegameContainer;
        std::vector<TComposedFile> sceneContainers;
        std::vector<TComposedFile> characterContainers;
        std::vector<TComposedFile> interfaceContainers;
        wxFileName movieComposedFile;
        bool compiledGame = false;
    };

    static TState& State();
    static void InitKind(std::vector<TComposedFile>& containers, const char* kind, int count,
                         const wxFileName& path, const wxString& key);
};
