// Arbitrary bytes decoded as a picture file, the way a picture is loaded:
// the reader's header, a buffer of the header's size in a 20 MB block (the
// renderer's main decoding block), the data, the clean-up.
//
// Checks: no crash, hang or unbounded allocation; a refused header leaves no
// buffer; a decoded picture is fully defined: decoding the same bytes into
// a block filled with 0x00 and into one filled with 0xFF gives the same
// pixels and the same result, so no byte of a block's previous picture
// survives.
#pragma once

#include "fuzzCheck.h"
#include "graphicslib/picture_format.h"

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

namespace fuzzpicture
{
struct Setup
{
    static constexpr int64_t kBlockBytes = 20480000;
    int fd = -1;
    wxFileName path;
    std::vector<char> first = std::vector<char>(kBlockBytes);
    std::vector<char> second = std::vector<char>(kBlockBytes);
    TPictureMemBlock firstBlock{first.data(), kBlockBytes};
    TPictureMemBlock secondBlock{second.data(), kBlockBytes};

    Setup()
    {
        fuzzcheck::DiscardLog();
        fd = memfd_create("fuzz_picture", 0);
        if (fd < 0)
            __builtin_trap();
        path = wxFileName(wxString::FromUTF8("/proc/self/fd/" + std::to_string(fd)));
    }
};

inline Setup& Get()
{
    static Setup setup;
    return setup;
}

// One load into `block` after filling the picture's bytes with `fill`.
// Returns -1 for a refused header, 0 for a failed buffer or data read, 1
// for a decoded picture.
template <class Reader>
int Load(Setup& setup, TPictureMemBlock& block, unsigned char fill, TPictureMEM& picture)
{
    TFile file;
    if (!file.OpenRead(setup.path))
        __builtin_trap();
    Reader reader;
    int width = 0, height = 0;
    if (!reader.ReadHeader(file, &width, &height))
    {
        reader.CleanUp();
        return -1;
    }
    picture.SetMemoryBlock(&block);
    picture.SetImageSize(width, height);
    int result = 0;
    if (picture.InitMemory(true))
    {
        std::memset(picture.GetMemoryData(), fill, static_cast<size_t>(picture.GetMemorySize()));
        result = reader.ReadData(file, picture) ? 1 : 0;
    }
    reader.CleanUp();
    return result;
}

template <class Reader>
int FuzzOne(const uint8_t* data, size_t size, eTransparencyMode mode)
{
    Setup& setup = Get();
    if (ftruncate(setup.fd, 0) != 0 || (size > 0 && pwrite(setup.fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
    TPictureMEM first, second;
    first.SetTransparency(mode, 0x102030);
    second.SetTransparency(mode, 0x102030);
    const int a = Load<Reader>(setup, setup.firstBlock, 0x00, first);
    if (a < 0)
        return 0;
    const int b = Load<Reader>(setup, setup.secondBlock, 0xFF, second);
    if (a != b || first.GetMemorySize() != second.GetMemorySize() ||
        (first.GetMemoryData() &&
         std::memcmp(first.GetMemoryData(), second.GetMemoryData(), static_cast<size_t>(first.GetMemorySize())) != 0))
        __builtin_trap();
    first.ClearMemData();
    second.ClearMemData();
    return 0;
}
} // namespace fuzzpicture

#define QV_PICTURE_FUZZ_TARGET(Reader)                                                          \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                \
    {                                                                                           \
        static wxInitializer init(*argc, *argv);                                                \
        return 0;                                                                               \
    }                                                                                           \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                     \
    {                                                                                           \
        /* The last byte picks the transparency mode the sprite asks for. */                   \
        const eTransparencyMode mode =                                                          \
            size > 0 ? static_cast<eTransparencyMode>(data[size - 1] % 3) : eTransparencyNone; \
        return fuzzpicture::FuzzOne<Reader>(data, size, mode);                                  \
    }
