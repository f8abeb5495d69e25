// Bytes as the markup of a game's texts: value placeholders replaced the way
// a displayed text replaces them (TTText::ReplaceValues), and the pause and
// timing tags of a displayed text (TSText) run part by part to its end.
//
// The input is split at its first NUL byte: before it the string of the
// Values record "s" (so a value can hold placeholders of its own, or
// itself), after it the text. The game has values "n" (an int), "s" and
// "big" (a long string), all reachable by <v=..>, <vi=..> and <vs=..>.
//
// Checks: no crash, hang or unbounded allocation; the replaced text stays
// within the replacement's size bound; the displayed text (of a replaced
// text up to 20000 characters)
// ends after at most one part per character and tag, each part waiting a
// time of its own (never a negative one but the "until skipped" mark).
//
// With QV_FUZZ_SEED_DIR set, the set-up first writes seeds there: texts of
// every tag and placeholder.
#include "fuzzCheck.h"
#include "baselib/charholder.h"
#include "baselib/clock.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/gameSchema.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{
using fuzzcheck::Check;

const std::string kBig(4000, 'x');

struct TWorld
{
    std::unique_ptr<TQuorvellanGame> db;
    TQuorvellanObject stringValue;
    TQuorvellanObject textVersion;
    TQuorvellanObject text;

    TWorld()
    {
        fuzzcheck::DiscardLog();
        db = std::make_unique<TQuorvellanGame>();
        TQuorvellanObject game = db->GetGame();
        TQuorvellanObject language = game.GetLink(Fld::GameStandardLanguage);
        TTText::SetLanguage(language);
        game.SetValue(Fld::GameTextSpeed, 100, eSendEventNever);
        TQuorvellanObject scene = db->CreateObject(eScenes, game, Fld::GameSceneLinks);
        auto value = [&](const char* name) {
            TQuorvellanObject record = db->CreateObject(eValues, scene, Fld::SceneValues);
            record.SetName(TCharHolder(name));
            return record;
        };
        value("n").SetValue(Fld::ValueInt, -2147483647, eSendEventNever);
        value("big").SetValue(Fld::ValueString, kBig.c_str(), eSendEventNever);
        stringValue = value("s");
        text = db->CreateObject(eTexts, TQuorvellanObject(), -1);
        textVersion = db->CreateObject(eTextLanguages, text, Fld::TextAll);
        textVersion.SetLink(Fld::TextLanguageLanguage, language, false);
    }
};

TWorld& World()
{
    static TWorld world;
    return world;
}

void WriteSeeds(const std::string& to)
{
    const char* const seeds[] = {
        "plain\0Hello<p>world<pt>and more<pa>speech<p2>two<p3s>three<p250ms>quarter",
        "<vs=n>\0Value <v=n>, <vi=n> and <vs=s>; missing <v=none>",
        "again <vs=s>\0<vs=s>",
        "x\0<p0><p0ms><p999999999s><p-1><p<p>><v=><vi=n<pt>",
        "<vs=big><vs=big>\0<vs=s><p>end",
    };
    int n = 0;
    for (const char* seed : seeds)
    {
        const size_t first = std::strlen(seed);
        const size_t length = first + 1 + std::strlen(seed + first + 1);
        std::ofstream(to + "/seed" + std::to_string(n++), std::ios::binary).write(seed, static_cast<std::streamsize>(length));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    World();
    if (const char* seeds = std::getenv("QV_FUZZ_SEED_DIR"))
        WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    TWorld& world = World();
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(bytes, 0, size);
    const size_t split = nul ? static_cast<size_t>(static_cast<const char*>(nul) - bytes) : 0;
    const wxString valueText = TextFromUtf8(bytes, split);
    const wxString markup = nul ? TextFromUtf8(bytes + split + 1, size - split - 1) : TextFromUtf8(bytes, size);
    world.stringValue.SetValue(Fld::ValueString, valueText, eSendEventNever);

    // The placeholders alone.
    wxString replaced = markup;
    TTText::ReplaceValues(replaced, world.db.get());
    // The replacement stops once the text passes a million characters: one
    // more value at most goes beyond.
    Check(replaced.length() <= std::max<size_t>(markup.length(), 1000000) + kBig.size() + valueText.length());
    // A text that long shows as well, but each part copies the rest: the
    // display is run for texts of a reading length.
    if (replaced.length() > 20000)
        return 0;

    // The text displayed to its end, part by part, on the frames of a game.
    world.textVersion.SetValue(Fld::TextLanguageText, markup, eSendEventNever);
    {
        TQuorvellanObject active = world.db->CreateObject(eActiveTexts, TQuorvellanObject(), -1);
        {
            TSText shown(active, world.text, nullptr, true);
            const size_t bound = replaced.length() + markup.length() + 2;
            size_t parts = 0;
            while (shown.GetBool(Fld::TextActive))
            {
                Check(++parts <= bound);
                Check(shown.GetInt(Fld::TextTimeToWait) >= -1);
                shown.SkipCurrentText();
            }
        }
        world.db->RemoveObject(active);
    }
    return 0;
}
