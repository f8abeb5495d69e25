// Arbitrary bytes as a container file, read with the main-container key.
//
// Checks: no crash, hang or unbounded allocation; when the index is
// accepted, every entry lies inside the file, reads back through its window
// with exactly its stored length (also as a memory block), and an entry
// flagged as a chunked stream or a zlib stream is decoded (or refused)
// without reading outside its window.
#include "fuzzCheck.h"
#include "baselib/composedfile.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "baselib/memfile.h"

#include <wx/init.h>
#include <wx/log.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace
{

// Deflate turns one packed byte into at most 1032 bytes.
constexpr long kMaxInflateRatio = 1032;

struct Setup
{
    int fd = -1;
    wxFileName path;
    wxString key = TKeySettings().GetMainContainerKey();

    Setup()
    {
        fuzzcheck::DiscardLog();
        fd = memfd_create("fuzz_container", 0);
        if (fd < 0)
            __builtin_trap();
        path = wxFileName(wxString::FromUTF8("/proc/self/fd/" + std::to_string(fd)));
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

void ReadEntry(const TComposedFile& container, long index, long fileSize)
{
    const SEntryInfo& entry = container.GetEntry(index);
    const long dataStart = 14 + 16 * container.GetNumberOfEntries();
    if (entry.offset < dataStart || entry.storedLength < 0 || entry.offset + entry.storedLength > fileSize)
        __builtin_trap();

    TFile file;
    if (!container.Open(file, wxFileName("entry.bin#q#-01#00000#"), index))
        __builtin_trap();
    TMemoryBuffer stored;
    if (file.ReadToBuf(stored) != static_cast<unsigned long>(entry.storedLength) ||
        stored.GetLen() != static_cast<unsigned long>(entry.storedLength))
        __builtin_trap();

    if (file.IsContentCompressedChunks())
    {
        file.Seek(0);
        TMemoryBuffer unpacked;
        ReadChunkedStream(file, unpacked);
        if (file.GetPosition() > entry.storedLength)
            __builtin_trap();
    }
    else if (file.IsContentCompressed() && entry.uncompressedLength <= entry.storedLength * kMaxInflateRatio)
    {
        if (file.IsContentEncrypted())
            stored.Decrypt(file.GetKey());
        stored.Uncompress(entry.uncompressedLength);
    }

    TMemoryFile memory;
    container.GetMemoryFile(memory, wxFileName("entry.bin"), index);
    const long expected = entry.storedLength <= TMemoryFile::kMaxSize ? entry.storedLength : 0;
    if (memory.GetSize() != expected)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup& setup = Get();
    if (ftruncate(setup.fd, 0) != 0 ||
        (size > 0 && pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();

    TComposedFile container;
    if (!container.Init(setup.path, setup.key, -1))
    {
        if (container.GetNumberOfEntries() != 0)
            __builtin_trap();
        return 0;
    }
    for (long i = 0; i < container.GetNumberOfEntries(); ++i)
        ReadEntry(container, i, static_cast<long>(size));

    // The same file as a savegame, its entries reached by pseudo paths.
    if (TComposedFileManager::SetSavegameFile(setup.path, setup.key) && container.GetNumberOfEntries() > 0)
    {
        TFile file;
        const long last = container.GetNumberOfEntries() - 1;
        if (!TComposedFileManager::Open(file, wxFileName(wxString::Format("state.xml#g#-01#%05ld#", last))) ||
            file.GetFileLength() != container.GetEntry(last).storedLength)
            __builtin_trap();
    }
    return 0;
}
