// demobuilder: makes the demo game's main container from the project in
// demo/.
//
//   demobuilder <demo.qpf> <out.qor>
//
// It loads the XML project, draws the pictures the project names (each
// picture of the demo is drawn here by code: no picture file lives in the
// repository), packs them into a main container, rewrites the project's
// picture paths to the pseudo paths of their entries, and packs the project
// as the container's last entry (compressed and enciphered), all with the
// default main-container key.
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/membuf.h"
#include "baselib/utils.h"
#include "datastruct/datagrp.h"
#include "datastruct/object.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "graphicslib/picture_mem.h"
#include "graphicslib/picture_png.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <functional>
#include <map>

namespace
{
struct TRgb
{
    unsigned char r, g, b;
};

// The demo's colours; the player's end-to-end test looks for them.
const TRgb kNavy{32, 48, 96};
const TRgb kFrame{200, 190, 150};
const TRgb kAmber{232, 160, 40};

using TPainter = std::function<TRgb(int x, int y)>;

struct TPictureRecipe
{
    int width;
    int height;
    TPainter paint;
};

// Every picture the demo's project may name, by its path there.
const std::map<wxString, TPictureRecipe>& Recipes()
{
    static const std::map<wxString, TPictureRecipe> recipes = {
        // The loading background: navy with a thin light frame 8 pixels in.
        {"pictures/loading.png",
         {640, 480,
          [](int x, int y) {
              const bool frame = (x >= 8 && x < 632 && (y == 8 || y == 9 || y == 470 || y == 471)) ||
                                 (y >= 8 && y < 472 && (x == 8 || x == 9 || x == 630 || x == 631));
              return frame ? kFrame : kNavy;
          }}},
        // The cover bar that the loading uncovers.
        {"pictures/loadingcover.png", {400, 24, [](int, int) { return kAmber; }}},
    };
    return recipes;
}

bool DrawPicture(const TPictureRecipe& recipe, const wxFileName& path)
{
    TPictureMEM picture;
    picture.SetMemoryData(new char[static_cast<size_t>(recipe.width) * recipe.height * 3], recipe.width,
                          recipe.height, false, true, false);
    for (int y = 0; y < recipe.height; ++y)
    {
        char* p = picture.GetLine(y);
        for (int x = 0; x < recipe.width; ++x)
        {
            const TRgb c = recipe.paint(x, y);
            p = picture.InsertPixel(p, c.r, c.g, c.b, 255);
        }
    }
    TPicturePNG writer;
    return wxFileName::Mkdir(path.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL) &&
           writer.Write(path, picture, recipe.width, recipe.height, picture.GetBytesPerPixel(), false);
}

// Draws the picture of one sprite field (when the demo knows it), packs it
// once and points the sprite at its entry.
bool PackSprite(TQuorvellanObject& object, int field, TComposedFile& container, TStringStringMap& packed)
{
    TSprite sprite = object.GetSprite(field);
    const wxString path = sprite.GetPath().GetFullPath(wxPATH_UNIX);
    if (path.empty())
        return true;
    const auto recipe = Recipes().find(path);
    if (recipe == Recipes().end())
    {
        std::fprintf(stderr, "demobuilder: no picture is drawn for '%s'\n", path.utf8_string().c_str());
        return false;
    }
    const wxFileName file(path);
    if (!DrawPicture(recipe->second, file))
    {
        std::fprintf(stderr, "demobuilder: cannot write '%s'\n", path.utf8_string().c_str());
        return false;
    }
    wxFileName pseudo;
    if (!container.AddFile(file, pseudo, packed, 0))
        return false;
    sprite.SetPath(TCharHolder(pseudo.GetFullPath(wxPATH_UNIX)));
    return object.SetValue(field, sprite, eSendEventNever);
}

int Build(const wxString& projectPath, const wxString& outputPath)
{
    const wxFileName project = wxFileName(projectPath).GetAbsolutePath();
    wxFileName output(outputPath);
    output.MakeAbsolute();

    TQuorvellanGame game;
    if (!game.LoadDataGame(project, wxString(), eLoadingTypeComplete, false, nullptr, nullptr))
    {
        std::fprintf(stderr, "demobuilder: cannot load '%s'\n", projectPath.utf8_string().c_str());
        return 1;
    }

    // The pictures are drawn into a work folder beside the output, under
    // the names the project gives them, so the pseudo paths keep those names.
    const wxString work = output.GetPath() + "/" + output.GetName() + "-pictures";
    if (!wxFileName::Mkdir(work, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
    {
        std::fprintf(stderr, "demobuilder: cannot make '%s'\n", work.utf8_string().c_str());
        return 1;
    }
    const wxString previous = wxGetCwd();
    wxSetWorkingDirectory(work);

    TComposedFile container;
    container.InitForWrite(-1, eContainerTypeMain, true);
    TStringStringMap packed;
    bool ok = true;
    TTable* loadings = nullptr;
    if (game.GetTable(eLoadings, &loadings))
        for (size_t i = 0; ok && i < static_cast<size_t>(loadings->GetCount()); ++i)
        {
            TQuorvellanObject loading(loadings->GetObjectAt(i));
            ok = PackSprite(loading, Fld::LoadingSprite, container, packed) &&
                 PackSprite(loading, Fld::LoadingStatusSprite, container, packed);
        }

    TMemoryBuffer projectBytes;
    if (ok)
    {
        const std::string text = game.SaveDataGameToString().utf8_string();
        ok = !text.empty() && projectBytes.AppendData(text.data(), static_cast<unsigned long>(text.size()));
    }
    wxFileName projectEntry;
    ok = ok && container.AddData(projectBytes, wxFileName(project.GetFullName()), projectEntry,
                                 static_cast<int>(eContentCompressed | eContentEncrypted));
    ok = ok && container.WriteToDisk(output, TKeySettings().GetMainContainerKey(), nullptr);
    wxSetWorkingDirectory(previous);
    if (!ok)
    {
        std::fprintf(stderr, "demobuilder: cannot write '%s'\n", outputPath.utf8_string().c_str());
        return 1;
    }
    std::printf("demobuilder: wrote '%s' with %ld entries\n", output.GetFullPath().utf8_string().c_str(),
                container.GetNumberOfEntries());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk() || argc != 3)
    {
        std::fprintf(stderr, "usage: demobuilder <demo.qpf> <out.qor>\n");
        return 2;
    }
    const int result = Build(wxString::FromUTF8(argv[1]), wxString::FromUTF8(argv[2]));
    TQuorvellan::CleanUp();
    return result;
}
