// A managed object: a drawable, clickable run-time object of the game (a
// scene object, a character, an interface button or item) over its record.
//
// For now only the record handle and the hook through which a started
// animation is handed to its owner; drawing, hit-testing and the matching of
// events to actions come with the managed objects themselves.
#pragma once

#include "datastruct/object.h"

class TGAnimation;

// The mouse events a managed object's actions answer.
enum TMouseEventEnum : int
{
    eMouseEventNone = 0,
    eMouseEventLeftClick = 1,
    eMouseEventRightClick = 2,
    eMouseEventLeftDblClick = 3,
    eMouseEventLeftHold = 4,
    eMouseEventEntersArea = 5,
    eMouseEventLeavesArea = 6
};

class TManagedObject
{
public:
    TManagedObject() = default;
    explicit TManagedObject(const TQuorvellanObject& object) : m_object(object) {}
    virtual ~TManagedObject() = default;
    TManagedObject(const TManagedObject&) = delete;
    TManagedObject& operator=(const TManagedObject&) = delete;

    // The record this run-time object shows.
    const TQuorvellanObject& GetObject() const { return m_object; }
    void SetObject(const TQuorvellanObject& object) { m_object = object; }

    // A running animation now shows for this object (nothing yet).
    virtual void SetAnimation(TGAnimation*) {}

protected:
    TQuorvellanObject m_object;
};
