// The object manager: which managed object is under the cursor, the events
// sent to it, the used item and the action text.
//
// The game control's mouse handlers tell it the object under the cursor at
// every mouse move (MouseMove sends leave and enter events when it changes)
// and every click (HandleEvent). It keeps the event that sent the character
// walking, to replay it on arrival (SaveEventInfo, ObjectReached), keeps a
// saved object that action parts click later (SaveCurrentObject,
// ExecuteSavedObject), manages the used item and whether it is held on the
// cursor, composes the action text and tells the scene which kinds of
// object the active command can hit.
//
// Only the two object pointers live here; everything else is in fields of
// the game record, so that it travels in savegames. The pointers are never
// owned: a managed object that goes away makes the manager forget it
// (ForgetObject), so neither pointer ever refers to a freed object. The
// master control holds the one object manager by value.
#pragma once

#include "datastruct/object.h"
#include "qsplayer/objects/managedObject.h"

#include <wx/string.h>

class TGCharacter;

class TGObjectManager
{
public:
    TGObjectManager() = default;
    TGObjectManager(const TGObjectManager&) = delete;
    TGObjectManager& operator=(const TGObjectManager&) = delete;

    // --- the object under the cursor and its events ---

    // The object under the cursor (null for none): a change sends the leave
    // event to the old object, the enter event to the new one, and sets
    // GameCurrentObject.
    void MouseMove(TManagedObject* object);
    // Sends the event, with the used item and the active command, to the
    // current object; nothing without one.
    void HandleEvent(TMouseEventEnum event);
    // Keeps the event, command, item and held flag for the replay.
    void SaveEventInfo(TMouseEventEnum event);
    // Replays the kept event on the object (nothing for null).
    void ObjectReached(TManagedObject* object);
    // The controlled character reached the scene object of the record.
    void ObjectReached(TGCharacter& character, const TQuorvellanObject& object);
    // The record's object goes away: it stops being the current object.
    void NotifyObjectRemoved(const TQuorvellanObject& object);
    void ResetCurrentObject();

    // --- the saved object ---

    void SaveCurrentObject();
    // Makes the saved object current and clicks it.
    void ExecuteSavedObject();
    // Takes the saved object again from GameSavedObject.
    void SavedObjectChanged();
    // Forgets the saved object (the game record's field is the caller's).
    void ForgetSavedObject() { m_pSavedObject = nullptr; }
    // The managed object goes away: neither pointer may keep it. No field
    // is written.
    void ForgetObject(const TManagedObject* object);

    // --- the used item ---

    // Uses the item, held on the cursor or not.
    void SetItem(const TQuorvellanObject& item, bool held);
    // Drops the item when it is the used one.
    void RemoveItem(const TQuorvellanObject& item);
    // Drops the used item; with onlyWhenHeld only when it is held.
    void RemoveItem(bool onlyWhenHeld);
    // Drops the used item and lets go of the cursor.
    void ResetEventInfo();

    // --- queries ---

    // A handle on the current object's record; empty without one.
    TQuorvellanObject GetCurrentObject() const;
    TManagedObject* GetCurrentManagedObject() const { return m_pCurrentObject; }
    TManagedObject* GetSavedObject() const { return m_pSavedObject; }
    bool IsCurrentObjectEmpty() const;
    // Every current object is detectable except an item place holder.
    bool IsCurrentObjectDetectable() const;
    // The character walks to a walkable object with its interface's
    // standard command and no held item.
    bool IsCurrentObjectWalkable() const;
    // Command, item, conjunction and object names; empty in a menu scene.
    wxString GetActionText() const;
    // The kinds of object the active command may hit.
    void GetDetectInfo(TGDetectInfo& detect) const;

private:
    // An event with the controlled character and no item or command.
    static TGEventInfo HoverEvent(TMouseEventEnum event);
    // Sets GameCurrentObject to the object's record (notified), or clears
    // it for none or an object without record.
    static void SetCurrentObjectField(const TManagedObject* object);
    static void LetGoOfCursor();

    TManagedObject* m_pCurrentObject = nullptr;
    TManagedObject* m_pSavedObject = nullptr;
};
