#pragma once

#include "datastruct/object.h"
#include "datastruct/typegrp.h"

#include <wx/string.h>

// An Objects record: a scene object or an item.
class TTObject : public TQuorvellanObject
{
public:
    // An empty handle.
    TTObject() = default;
    // A handle on the same record as `object`.
    explicit TTObject(const TQuorvellanObject& object) : TQuorvellanObject(object) {}
    TTObject(const TTObject& other) = default;
    TTObject& operator=(const TTObject& other) = default;
    ~TTObject() override = default;

    static TTypeGroup* GetTypeGroup() { return &typeGroup; }
    // Rebuilds the type group for files of `fileVersion` read by a program
    // of `currentVersion`: its fields in declaration order, then its
    // callbacks.
    static void InitType(int fileVersion, int currentVersion);
    // New-record defaults: a name text and a sprite record as children,
    // scroll factors 100.
    static void OnCreate(TQuorvellanObject& object);
    // After loading every object starts fully visible.
    static void OnInit(TQuorvellanObject& object);

    // The name shown to players: the ObjectName text in the current
    // language, or the record's own name when that text is empty; empty on
    // an empty handle.
    wxString GetLanguageName() const;
    // The order value becomes the center line (ObjectCenter), so that
    // ordering by it draws objects with a smaller center line first.
    void SetNewObjectOrder();
    // Sort predicate: true when the first object's order value is the
    // smaller one (no tie-break).
    static bool cmpY(const TQuorvellanObject* first, const TQuorvellanObject* second);

    static TTypeGroup typeGroup;
};
