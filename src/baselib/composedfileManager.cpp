/*
 * Turns a path into readable bytes, whether it names a container entry or a plain disk file.
 * GetComposedFileInfo parses the suffix of the extension, GetComposedFile picks the container from
 * one shared static state, and Open, GetMemoryFile and Export then hand the entry index to that
 * container. Paths without a valid suffix go to the disk in Open and GetMemoryFile, while Export
 * refuses them. InitMainContainer has to run before Init, because Init does nothing until the game
 * file is known to be a container.
 */
#include "baselib/composedfileManager.h"

#include "baselib/log.h"
#include "baselib/pathlookup.h"

#include <cstring>

namespace
{

// Length of the pseudo-path suffix of an extension: "#t#nnn#eeeee#".
constexpr size_t kSuffixLength = 13;

bool AllDigits(const wxString& text)
{
    // Refusing empty text also makes ParseField reject a lone "-", whose digit part is empty.
    if (text.empty())
        return false;
    for (wxUniChar c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Digits only, or a leading "-" and digits; no blanks, no "+".
bool ParseField(const wxString& text, long& value)
{
    const bool negative = !text.empty() && text[0] == '-';
    const wxString digits = negative ? text.Mid(1) : text;
    if (!AllDigits(digits))
        return false;
    // "-01" becomes -1 and "007" becomes 7. There is no overflow check, so callers must pass short
    // fields; those here have at most five characters. On failure the value stays as it was.
    long number = 0;
    for (wxUniChar c : digits)
        number = number * 10 + (c.GetValue() - '0');
    value = negative ? -number : number;
    return true;
}

bool LetterToType(wxUniChar letter, TContainerTypeEnum& type)
{
    switch (letter.GetValue())
    {
    case 'q':
        type = eContainerTypeMain;
        return true;
    case 's':
        type = eContainerTypeScene;
        return true;
    case 'c':
        type = eContainerTypeCharacter;
        return true;
    case 'm':
        type = eContainerTypeMovie;
        return true;
    case 'g':
        type = eContainerTypeSavegame;
        return true;
    case 'i':
        type = eContainerTypeInterface;
        return true;
    case 'o':
        type = eContainerTypeGame;
        return true;
    default:
        return false;
    }
}

TComposedFile* SelectNumbered(std::vector<TComposedFile>& containers, long number)
{
    // The pointer returned points into the vector, so it dies when InitKind or CleanUp clears that
    // vector.
    const long count = static_cast<long>(containers.size());
    if (number >= 0 && number < count)
        return &containers[static_cast<size_t>(number)];
    // A kind with one container writes its number as "-01", so -1 selects that container. With
    // several containers -1 is ambiguous and yields null.
    if (count == 1 && number == -1)
        return &containers[0];
    return nullptr;
}

} // namespace

TComposedFileManager::TState& TComposedFileManager::State()
{
    // Built on the first call, so it does not depend on the order in which other static objects
    // are constructed.
    static TState state;
    return state;
}

bool TComposedFileManager::IsComposedFile(const wxFileName& path)
{
    TFile file;
    unsigned char magic[4];
    // The length test comes before the comparison, so a file shorter than four bytes is no
    // container and unread bytes of the buffer are never compared.
    return file.OpenRead(path) && file.ReadMem(magic, 4) == 4 && std::memcmp(magic, "QOR3", 4) == 0;
}

bool TComposedFileManager::InitMainContainer(const wxFileName& path, const wxString& key)
{
    TState& state = State();
    // This looks at the magic alone. A container with a damaged index therefore still counts as a
    // packed game, although the call returns false.
    state.compiledGame = IsComposedFile(path);
    return state.mainContainer.Init(path, key, -1);
}

void TComposedFileManager::InitKind(std::vector<TComposedFile>& containers, const char* kind, int count,
                                    const wxFileName& path, const wxString& key)
{
    // Clearing comes before the early returns, so a count of zero or one that is too large also
    // drops the containers loaded earlier.
    containers.clear();
    if (count <= 0)
        return;
    if (count > kMaxContainersPerKind)
    {
        // Numbers have three digits: more containers could not be named.
        QLOG_ERROR("The game names %d %s containers; at most %ld are possible.", count, kind,
                   kMaxContainersPerKind);
        return;
    }
    containers.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        // With three containers and the extension "qs" the files end in qs000, qs001 and qs002; a
        // single one keeps its name. Init gets -1 because the number is already in the path and
        // would otherwise be appended twice.
        const wxFileName file = TComposedFile::NumberedPath(path, count == 1 ? -1 : i);
        // The result is not needed here: a container that fails keeps its slot with an empty
        // index, so the others keep their numbers.
        containers[static_cast<size_t>(i)].Init(FindPathIgnoringCase(file), key, -1);
    }
}

void TComposedFileManager::Init(const wxFileName&, const wxString& key, int gameCount, const wxFileName& gamePath,
                                int sceneCount, const wxFileName& scenePath, int characterCount,
                                const wxFileName& characterPath, int interfaceCount,
                                const wxFileName& interfacePath, int movieCount, const wxFileName& moviePath)
{
    TState& state = State();
    if (!state.compiledGame)
        return;
    if (gameCount > 0)
        state.gameContainer.Init(FindPathIgnoringCase(gamePath), key, -1);
    InitKind(state.sceneContainers, "scene", sceneCount, scenePath, key);
    InitKind(state.characterContainers, "character", characterCount, characterPath, key);
    InitKind(state.interfaceContainers, "interface", interfaceCount, interfacePath, key);
    // Only the base path is kept; GetComposedMovieFileName derives the file of each movie from it
    // on request.
    if (movieCount > 0)
        state.movieComposedFile = moviePath;
}

void TComposedFileManager::CleanUp()
{
    // The main, game and savegame containers, the movie path and the packed-game flag survive this
    // call.
    TState& state = State();
    state.sceneContainers.clear();
    state.characterContainers.clear();
    state.interfaceContainers.clear();
}

void TComposedFileManager::ResetForTests()
{
    // Assigning a fresh value keeps the object's address, so a reference from GetMainContainer
    // stays valid but then sees an empty container.
    State() = TState();
}

bool TComposedFileManager::SetSavegameFile(const wxFileName& path, const wxString& key)
{
    return State().savegameContainer.Init(path, key, -1);
}

bool TComposedFileManager::GetComposedFileInfo(const wxFileName& path, TComposedFileInfo& info)
{
    // Positions are counted from the end because the original extension may have any length. In
    // "png#s#002#00007#" n is 16: the suffix starts at 3, the letter is at 4, the number at 6 to 8
    // and the entry at 10 to 14.
    const wxString extension = path.GetExt();
    const size_t n = extension.length();
    if (n < kSuffixLength || extension[n - 1] != '#' || extension[n - kSuffixLength] != '#')
        return false;
    long entry = 0;
    long number = 0;
    TContainerTypeEnum type;
    // The entry field is tested for digits first because ParseField alone would accept "-0001".
    // The container number may be negative, as in "-01".
    if (!AllDigits(extension.Mid(n - 6, 5)) || !ParseField(extension.Mid(n - 6, 5), entry) ||
        !ParseField(extension.Mid(n - 10, 3), number) || !LetterToType(extension[n - 12], type))
        return false;
    // The result is filled only after every field has parsed, so a refused path leaves it
    // unchanged.
    info.entryIndex = entry;
    info.containerNumber = number;
    info.containerType = type;
    return true;
}

TComposedFile* TComposedFileManager::GetComposedFile(const TComposedFileInfo& info)
{
    TState& state = State();
    switch (info.containerType)
    {
    // The main, savegame and game kinds have one container each, so the number is ignored. One
    // that was never read is still returned, but it has no entries and every index is out of
    // range.
    case eContainerTypeMain:
        return &state.mainContainer;
    case eContainerTypeScene:
        return SelectNumbered(state.sceneContainers, info.containerNumber);
    case eContainerTypeCharacter:
        return SelectNumbered(state.characterContainers, info.containerNumber);
    case eContainerTypeInterface:
        return SelectNumbered(state.interfaceContainers, info.containerNumber);
    case eContainerTypeSavegame:
        return &state.savegameContainer;
    case eContainerTypeGame:
        return &state.gameContainer;
    // Movies are separate files rather than container entries, so there is nothing to select.
    case eContainerTypeMovie:
        break;
    }
    return nullptr;
}

bool TComposedFileManager::Open(TFile& file, const wxFileName& path)
{
    TComposedFileInfo info;
    if (GetComposedFileInfo(path, info))
    {
        // A pseudo path without a container or entry fails here and is not tried as a disk file.
        const TComposedFile* container = GetComposedFile(info);
        return container && container->Open(file, path, info.entryIndex);
    }
    file.SetOriginalPath(path);
    // A plain file is stored as it is; a handle that held an entry before
    // must not keep that entry's compression and cipher flags.
    file.SetContentFlags(0);
    if (file.OpenRead(FindPathIgnoringCase(path)))
        return true;
    QLOG_ERROR("Could not open file '%s'", path.GetFullPath());
    return false;
}

void TComposedFileManager::GetMemoryFile(TMemoryFile& memory, const wxFileName& path, long limit)
{
    TComposedFileInfo info;
    if (GetComposedFileInfo(path, info))
    {
        if (const TComposedFile* container = GetComposedFile(info))
            container->GetMemoryFile(memory, path, info.entryIndex, limit);
        // Returns even when no container was found, leaving the memory file untouched instead of
        // looking on disk for the pseudo path.
        return;
    }

    TFile file;
    if (!file.OpenRead(FindPathIgnoringCase(path)))
    {
        QLOG_ERROR("Could not open file '%s'", path.GetFullPath());
        return;
    }
    const long length = file.GetFileLength();
    // The old block goes first, and the new one must be reserved before ReadIntoMemoryFile, which
    // expects the room to be there.
    memory.ReleaseMemory();
    if (!memory.Reserve(length, limit))
    {
        // This logs only when the limit was the cause; the error after it is logged for every
        // failed reservation.
        LogAboveMemoryLimit(path, length, limit);
        QLOG_ERROR("Memory for memory file '%s' with length %d could not be reserved", path.GetFullPath(),
                   static_cast<int>(length));
        return;
    }
    ReadIntoMemoryFile(file, memory, length);
}

bool TComposedFileManager::Export(const wxFileName& path, const wxFileName& nameSource, wxFileName& out)
{
    TComposedFileInfo info;
    if (!GetComposedFileInfo(path, info))
        return false;
    const TComposedFile* container = GetComposedFile(info);
    // The name and extension come from the other path because the pseudo path's own extension
    // carries the container suffix.
    return container && container->Export(info.entryIndex, out, nameSource.GetName(), nameSource.GetExt());
}

bool TComposedFileManager::GetComposedMovieFileName(const wxFileName& path, wxFileName& out)
{
    TComposedFileInfo info;
    const TState& state = State();
    // The entry index is parsed but plays no part, since the number alone selects the movie file.
    if (!GetComposedFileInfo(path, info) || info.containerType != eContainerTypeMovie || info.containerNumber < 0 ||
        !state.movieComposedFile.IsOk())
        return false;
    // Works on a copy so that the base path keeps its extension for later calls. Number 7 gives
    // the extension "qv007".
    wxFileName movie(state.movieComposedFile);
    movie.SetExt(wxString::Format("qv%03ld", info.containerNumber));
    out = FindPathIgnoringCase(movie);
    return true;
}

bool TComposedFileManager::DecryptComposedFile(const wxFileName& path, wxFileName& out, const wxString& key)
{
    if (!GetComposedMovieFileName(path, out))
        return false;
    // The output name is already set at this point, even if the cipher step then fails.
    return TFile::DecryptHeader(out, key);
}

bool TComposedFileManager::EncryptComposedFile(const wxFileName& path, const wxString& key)
{
    wxFileName movie;
    // Each call toggles the file on disk and no state is noted here, so the caller has to pair the
    // calls.
    return DecryptComposedFile(path, movie, key);
}
