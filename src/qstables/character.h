#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

#include <list>

class TQList;
class TQuorvellan;

// A Characters record: a character's settings and its run-time state.
class TTCharacter : public TQuorvellanObject
{
public:
    // An empty handle.
    TTCharacter() = default;
    // A handle on the same record as `object`.
    explicit TTCharacter(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTCharacter(const TTCharacter& other) = default;
    TTCharacter& operator=(const TTCharacter& other) = default;
    ~TTCharacter() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: a name text and one outfit, which is the current
    // one, as children; the size follows the scene's size system at 100
    // percent; dialog lines 10 pixels apart; no action position.
    static void OnCreate(TQuorvellanObject& object);
    // After loading every character is active, fully visible at size 100,
    // faces right and takes its tint from the scene's light map.
    static void OnInit(TQuorvellanObject& object);

    // --- the items the character carries (CharacterItems, in order, each
    // once); every change is written back in one notification ---
    // Appends `item` unless the character carries it already (false, nothing
    // written). With `scroll`, the first of the character's interfaces that
    // has item places scrolls its items by whole steps until the new last
    // item is in view.
    bool AddItem(const TQuorvellanObject& item, bool scroll);
    // Appends every listed item the character does not carry yet; writes the
    // list back even when nothing was added. Scrolls nothing.
    void AddItems(const TQList& items);
    // Removes the item, keeping the order of the others; false, nothing
    // written, when the character does not carry it.
    bool RemoveItem(const TQuorvellanObject& item);

    // Appends the console listing of all characters of the game, sorted by
    // name: scene, activity and visibility of each.
    static void PrintCharacters(std::list<wxString>& lines, const TQuorvellan& game);

    static TTypeGroup typeGroup;
};
