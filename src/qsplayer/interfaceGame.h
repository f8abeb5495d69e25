// An interface of the game: a panel drawn over the scene (verb bar,
// inventory). Its paint area's origin is the interface's place on screen,
// its worktop and visible size its picture's size and its active flag its
// visibility; it is a handle on its Interfaces record.
//
// For now an interface is its record, its background picture and its paint
// area; its buttons, items, opacity fades and hit tests come with the
// interfaces themselves. The master control draws the active interfaces in
// list order after the scene; the game control places them around the
// scene area.
#pragma once

#include "datastruct/object.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"

class TManagedObject;

class TGInterface : public TPaintControl, public TQuorvellanObject
{
public:
    // An interface without record (draws nothing of its own).
    TGInterface() = default;
    // The interface of an Interfaces record: visible as InterfaceVisible
    // says, its background InterfaceSprite, sized by that picture.
    explicit TGInterface(const TQuorvellanObject& record);
    ~TGInterface() override;
    TGInterface(const TGInterface&) = delete;
    TGInterface& operator=(const TGInterface&) = delete;

    // The background picture at the interface's place; nothing while it is
    // hidden or without record.
    void Draw() override;
    // The worktop and visible size become the picture's size. (Switching
    // the buttons by their conditions comes with the buttons.)
    void SetObjectsActive(bool refreshMouse);
    // Shows a character's items (none are shown yet).
    void UpdateItems(const TQList&) {}
    // Gives up the pictures on the graphics card; the interface is no
    // longer shown.
    void RemoveSpritesAndAnimations();

    // The window point lies on the interface: it is shown and the point is
    // inside its place (origin and visible size). (Border polygons come
    // with the interfaces themselves.)
    bool IsInside(const wxPoint& point) const
    {
        const wxPoint origin = GetOrigin();
        const wxSize size = GetVisibleSize();
        return IsActive() && point.x >= origin.x && point.y >= origin.y && point.x < origin.x + size.x &&
               point.y < origin.y + size.y;
    }
    // The run-time object (button or item) under a window point (none yet:
    // the buttons come with the interfaces themselves).
    TManagedObject* GetObject(const wxPoint&) const { return nullptr; }
    // The run-time object (button or item) of a record (none yet).
    TManagedObject* GetObject(const TQuorvellanObject&) const { return nullptr; }
    // The place holder that shows the item object (none yet).
    TManagedObject* GetPlaceHolder(const TManagedObject*) const { return nullptr; }

private:
    TPictureIO m_background;
};
