#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"
#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <array>
#include <list>
#include <vector>

class TQuorvellan;

// A Scenes record: a scene with its objects, music and scrolling.
class TTScene : public TQuorvellanObject
{
public:
    // An empty handle.
    TTScene() = default;
    // A handle on the same record as `object`.
    explicit TTScene(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTScene(const TTScene& other) = default;
    TTScene& operator=(const TTScene& other) = default;
    ~TTScene() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: a name text as a child; no edge scrolling; music
    // at volume 100 in the centre; savegame slots scroll one at a time.
    static void OnCreate(TQuorvellanObject& object);
    // After loading every scene is at full brightness.
    static void OnInit(TQuorvellanObject& object);

    // The scene's name text in the current language; empty on an empty
    // handle or without a version for that language.
    wxString GetNameLanguage() const;
    // Replaces `sounds` by the sound and music files that the parts of the
    // scene's actions play, then those of its objects' actions, then its
    // background music; in that order, repeats kept.
    void GetSoundsOnScene(std::vector<TCharHolder>& sounds) const;
    // Appends the console listing of all scenes of the game, sorted by name:
    // kind, brightness and music of each.
    static void PrintScenes(std::list<wxString>& lines, const TQuorvellan& game);

    // The loading screen's progress rectangle and picture. They come from
    // fields that no current data file holds (the scene's points and the
    // game's loading screen), so they are always four times -1 and an empty
    // sprite.
    std::array<int, 4> GetLoadingRect() const;
    TSprite GetLoadingProgressSprite() const;

    static TTypeGroup typeGroup;
};
