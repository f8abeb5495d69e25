// Arbitrary bytes as a chunked container entry. The first byte picks whether
// the entry is enciphered; the rest is the window, stored in an in-memory
// file between two valid chunks that a reader must never reach.
//
// Checks: no crash, hang or unbounded allocation; reading through the file
// window and decoding the same bytes from memory agree; and whatever the
// input, writing it as a chunked stream and reading it back gives it back.
#include "fuzzCheck.h"
#include "baselib/byteorder.h"
#include "baselib/file.h"
#include "baselib/log.h"

#include <wx/init.h>
#include <wx/log.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const char kKey[] = "QVKEYAB";

// A valid chunk of 64 'N' bytes (stored uncompressed in a zlib stream).
std::vector<unsigned char> NeighbourChunk()
{
    const std::vector<unsigned char> raw(64, 'N');
    TMemoryBuffer stream;
    EncodeChunkedStream(raw.data(), raw.size(), wxString(), stream);
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetLen() - 8);
}

struct Setup
{
    int fd = -1;
    std::string path;
    std::vector<unsigned char> neighbour = NeighbourChunk();

    Setup()
    {
        fuzzcheck::DiscardLog();
        fd = memfd_create("fuzz_chunked", 0);
        if (fd < 0)
            __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

bool SameContent(const TMemoryBuffer& a, const TMemoryBuffer& b)
{
    return a.GetLen() == b.GetLen() && (a.GetLen() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetLen()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Setup& setup = Get();
    const bool enciphered = (data[0] & 1) != 0;
    const uint8_t* window = data + 1;
    const size_t windowSize = size - 1;

    // neighbour | window | neighbour
    std::vector<unsigned char> file(setup.neighbour);
    file.insert(file.end(), window, window + windowSize);
    file.insert(file.end(), setup.neighbour.begin(), setup.neighbour.end());
    if (ftruncate(setup.fd, 0) != 0 ||
        pwrite(setup.fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size()))
        __builtin_trap();

    TFile entry;
    if (!entry.OpenReadFromComposedFile(wxFileName(wxString::FromUTF8(setup.path)), kKey,
                                        static_cast<long>(setup.neighbour.size()), static_cast<long>(windowSize)))
        __builtin_trap();
    entry.SetContentFlags(eContentCompressedChunks | (enciphered ? long(eContentEncrypted) : 0L));
    TMemoryBuffer fromFile;
    const bool fileOk = ReadChunkedStream(entry, fromFile);

    TMemoryBuffer fromMemory;
    const bool memoryOk = DecodeChunkedStream(window, windowSize, enciphered ? wxString(kKey) : wxString(), fromMemory);
    if (fileOk != memoryOk || (fileOk && !SameContent(fromFile, fromMemory)))
        __builtin_trap();
    if (fileOk && entry.GetPosition() > static_cast<long>(windowSize))
        __builtin_trap();

    // Round trip of the input itself.
    TMemoryBuffer encoded, decoded;
    if (!EncodeChunkedStream(window, windowSize, enciphered ? wxString(kKey) : wxString(), encoded) ||
        !DecodeChunkedStream(encoded.GetData(), encoded.GetLen(), enciphered ? wxString(kKey) : wxString(), decoded) ||
        decoded.GetLen() != windowSize || (windowSize > 0 && std::memcmp(decoded.GetData(), window, windowSize) != 0))
        __builtin_trap();
    return 0;
}
