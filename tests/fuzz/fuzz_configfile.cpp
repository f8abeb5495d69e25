// Bytes as "config.ini" of a game's folder, read the way the player reads
// it at start (LoadConfigFile into every setting) and written back the way
// it writes the volumes at exit (WriteVolume).
//
// Checks: no crash, hang or unbounded allocation; a window size read is
// not negative; the file rewritten with the volumes read gives the same settings
// when read again, and a second rewrite gives the same bytes.
//
// With QV_FUZZ_SEED_DIR set, the set-up first writes seeds there: config
// files of every setting, rewritten by WriteVolume.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "qsplayer/main/configfile.h"

#include <wx/init.h>
#include <wx/log.h>

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
using fuzzcheck::Check;

struct TSettings
{
    wxString gameFile = "unset";
    bool fullScreen = false;
    bool intro = true;
    eResolution resolution = eResolutionGame;
    wxSize windowSize{-1, -1};
    bool useTextureForWidescreen = false;
    unsigned long logLevel = 0;
    wxString language = "unset";
    int volumes[5] = {-7, -7, -7, -7, -7};

    TConfigSlots Slots()
    {
        TConfigSlots slots;
        slots.gameFile = &gameFile;
        slots.fullScreen = &fullScreen;
        slots.intro = &intro;
        slots.resolution = &resolution;
        slots.windowSize = &windowSize;
        slots.useTextureForWidescreen = &useTextureForWidescreen;
        slots.logLevel = &logLevel;
        slots.language = &language;
        slots.musicVolume = &volumes[0];
        slots.soundVolume = &volumes[1];
        slots.speechVolume = &volumes[2];
        slots.movieVolume = &volumes[3];
        slots.globalVolume = &volumes[4];
        return slots;
    }

    bool operator==(const TSettings& o) const
    {
        for (int i = 0; i < 5; ++i)
            if (volumes[i] != o.volumes[i])
                return false;
        return gameFile == o.gameFile && fullScreen == o.fullScreen && intro == o.intro
               && resolution == o.resolution && windowSize == o.windowSize
               && useTextureForWidescreen == o.useTextureForWidescreen && logLevel == o.logLevel
               && language == o.language;
    }
};

struct TSetup
{
    std::string folder;
    std::string file;
    wxString wxFolder;

    TSetup()
    {
        fuzzcheck::DiscardLog();
        // In memory where there is a memory file system: the writer syncs
        // the file it writes, twice for every input.
        char shm[] = "/dev/shm/qvfuzzconfigXXXXXX";
        char tmp[] = "/tmp/qvfuzzconfigXXXXXX";
        char* pattern = mkdtemp(shm) ? shm : mkdtemp(tmp);
        if (!pattern)
            __builtin_trap();
        folder = pattern;
        file = folder + "/config.ini";
        wxFolder = wxString::FromUTF8(folder);
    }

    void Store(const void* data, size_t size) const
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::string Stored() const
    {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TSetup& Get()
{
    static TSetup setup;
    return setup;
}

TSettings Read(const TSetup& setup)
{
    TSettings settings;
    LoadConfigFile(setup.wxFolder, settings.Slots());
    return settings;
}

// Seeds: lines of every setting, through the writer.
void WriteSeeds(const TSetup& setup, const std::string& to)
{
    const char* const bodies[] = {
        "File = \"My Game.qor\"\nFullscreen = Yes\nIntro = No\nResolution = 1024x768\n"
        "UseTextureForWidescreen = Yes\nLogLevel = Warning\nLanguage = Deutsch\n",
        "' comment\n# comment\nfile=game.qor\nresolution = Desktop\nloglevel = Info\n"
        "FULLSCREEN = no\nMusicVolume = 101\nSoundVolume=-0\n",
        "\xEF\xBB\xBF" "File = \"\xC3\xA4rger.qor\nResolution = Auto\nLanguage = Fran\xC3\xA7" "ais\n",
        "Resolution = Game\r\nLogLevel = Error\r\nIntro = yes\r\nMusicVolume = 40\r\nResolution = 0x99999999999\n",
        "Language = Fran\xE7" "ais\nResolution\t= 800x600\nResolution = 800x600 trailing\n",
    };
    int n = 0;
    for (const char* body : bodies)
    {
        setup.Store(body, std::char_traits<char>::length(body));
        if (!WriteVolume(setup.wxFolder, 10 * n, 20, 30 + n, 40, 100 - n))
            __builtin_trap();
        std::ofstream(to + "/seed" + std::to_string(n++), std::ios::binary) << setup.Stored();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    const TSetup& setup = Get();
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Get().folder, ignored);
    });
    if (const char* seeds = getenv("QV_FUZZ_SEED_DIR"))
        WriteSeeds(setup, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSetup& setup = Get();
    setup.Store(data, size);
    const TSettings first = Read(setup);
    if (first.resolution == eResolutionWindow)
        Check(first.windowSize.x >= 0 && first.windowSize.y >= 0);

    // Written back with the volumes read (a volume never set is written as
    // it stands), read again: the same settings; written again: the same
    // bytes.
    const int* v = first.volumes;
    Check(WriteVolume(setup.wxFolder, v[0], v[1], v[2], v[3], v[4]));
    const std::string written = setup.Stored();
    const TSettings second = Read(setup);
    Check(second == first);
    Check(WriteVolume(setup.wxFolder, v[0], v[1], v[2], v[3], v[4]));
    Check(setup.Stored() == written);
    return 0;
}
