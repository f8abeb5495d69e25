// An interface of the game: a panel drawn over the scene (a verb bar of
// command buttons, an inventory that shows the current character's items in
// place holders with scroll buttons, or any mix).
//
// Its paint area's origin is the interface's place on screen, its worktop
// and visible size its picture's size and its active flag its visibility
// (InterfaceVisible); it is a handle on its Interfaces record. It builds
// its buttons from InterfaceButtons (buttonEvth.h: one object per button of
// a known type, each owned once, extra scroll buttons of a kind included),
// keeps which command is active, shows a window of the items starting at
// InterfaceItemsScrollPosition, fades its opacity, and finds the button or
// item under the mouse. The master control draws the active interfaces in
// list order after the scene; the game control places them around the
// scene area.
//
// Place holders show items: the k-th switched-on place holder (in button
// order, from 0) shows item p + k, p being the scroll position, when
// 0 <= p + k < the number of items; this holds for a negative p (from a
// savegame) as well. A hidden interface keeps all its buttons and items
// switched off.
//
// The change handler, THInterface, is in interfaceEvth.h.
#pragma once

#include "baselib/polygonlist.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qsplayer/objects/buttonEvth.h"
#include "qsplayer/objects/objectGame.h"

#include <memory>
#include <vector>

class TGInterface : public TPaintControl, public TQuorvellanObject
{
public:
    // An interface without record: draws nothing, hits nothing.
    TGInterface() = default;
    // The interface of an Interfaces record, built at once (Init).
    explicit TGInterface(const TQuorvellanObject& record);
    // Deletes every button and item.
    ~TGInterface() override;
    TGInterface(const TGInterface&) = delete;
    TGInterface& operator=(const TGInterface&) = delete;

    // --- set-up ---

    // Visibility, the active command to start with, the background and the
    // border, the buttons; then the buttons are switched by their
    // conditions.
    void Init();
    // The paint area's active flag follows InterfaceVisible: becoming
    // visible switches the buttons by their conditions, becoming hidden
    // switches every button and item off.
    void UpdateActiveStatus();
    // InterfaceActiveCommand := InterfaceStandardCommand, or without one the
    // first command button by order (silently; kept without any).
    void InitActiveCommand();

    // --- commands ---

    // Every command shows its active sprite when it is `command`, else its
    // inactive one; that command becomes the active command (an unknown one
    // leaves it). With `publish`, a non-empty command also becomes the
    // current character's (silently) and the game's (notified).
    void SetActiveCommand(const TQuorvellanObject& command, bool publish);
    // A handle on the active command; empty without one.
    TQuorvellanObject GetActiveCommand() const;

    // --- buttons and items ---

    // The size from the background picture; every button (but the scroll
    // buttons) switched by its condition; an active command that went off
    // hands over to the next command; the scroll buttons and items tested.
    // With `refreshMouse` the object under the mouse is found again.
    void SetObjectsActive(bool refreshMouse);
    // The scroll buttons and the items by the scroll position: scroll-up on
    // from position 1, scroll-down on while items lie beyond the window,
    // each also by its condition; the items of the window on, others off.
    void TestActiveObjects();
    // Shows the items of the records, in their order: items already shown
    // are kept, new ones made (following the interface's opacity), the
    // others deleted (the object manager told). The scroll position is
    // brought back into the list by whole steps (0 without items).
    void UpdateItems(const TQList& items);
    // Deletes every item.
    void RemoveAllItems();
    // After a savegame was read: visibility, animations, opacity (jump to
    // InterfaceVisibility, fade to InterfaceDestVisibility) and the active
    // command from the record.
    void Load();
    // Every button and item off, the buttons' animations hidden, the
    // background's sprite released.
    void RemoveSpritesAndAnimations();
    // Every button's and item's animation started again when it should run.
    void StartAnimations();
    // The running animations of every button find their button again.
    void ReattachAnimations();

    // --- opacity ---

    // Fades from the current opacity to `percent` / 100 (not clamped) over
    // `ms`; 0 ms jumps at once.
    void SetDestAlpha(int percent, int ms);
    // Advances the fade; the buttons and items follow at once.
    void UpdateAlpha();
    float GetAlpha() const { return m_alpha; }
    // The destination opacity in percent.
    int GetDestAlpha() const { return static_cast<int>(m_fadeDestAlpha * 100.0f); }

    // --- drawing and hit tests ---

    // The background, the buttons from the last to the first (each shown
    // item right after its place holder), then the action text.
    void Draw() override;
    // The border outline from a point list; when it has polygons the hit
    // rectangle becomes their bounding box.
    void SetPolygon(const std::vector<wxPoint>& points);
    // The window point lies on the shown interface: inside the hit
    // rectangle and the border, if any.
    bool IsInside(const wxPoint& point) const;
    // The button under a window point, or the item its place holder shows;
    // null when none or when the interface is hidden.
    TManagedObject* GetObject(const wxPoint& point) const;
    // The button, else the item, of a record; null when none.
    TManagedObject* GetObject(const TQuorvellanObject& record) const;
    // The switched-on place holder that shows the object; null when none.
    TGPlaceHolder* GetPlaceHolder(const TManagedObject* object) const;

    // --- accessors ---

    const std::vector<THButton*>& GetButtons() const { return m_buttons; }
    const std::vector<std::unique_ptr<TGItem>>& GetItems() const { return m_items; }
    TGScrollButton* GetScrollUpButton() const { return m_pScrollUp; }
    TGScrollButton* GetScrollDownButton() const { return m_pScrollDown; }
    // The place holders switched on at the last SetObjectsActive: the
    // number of items shown at a time.
    int GetActivePlaceHolders() const { return m_activePlaceHolders; }
    const wxRect& GetHitRect() const { return m_hitRect; }

private:
    // The item the k-th switched-on place holder shows; null when none.
    TGItem* ShownItem(int64_t k) const;
    // The button is switched on by its condition (and the interface shown).
    void SwitchButton(THButton& button, bool on);

    float m_alpha = 1.0f;
    float m_fadeStartAlpha = 1.0f;
    float m_fadeDestAlpha = 1.0f;
    int m_fadeDuration = 0;
    TTimer m_fadeTimer;
    wxRect m_hitRect{0, 0, 0, 0};
    TPolygonList m_border;
    TPictureIO m_background;
    std::vector<std::unique_ptr<TGActionArea>> m_actionAreas;
    std::vector<std::unique_ptr<TGCommand>> m_commands;
    std::vector<std::unique_ptr<TGItem>> m_items;
    // Every scroll button built; the last of each kind is the one tested.
    std::vector<std::unique_ptr<TGScrollButton>> m_scrollButtons;
    TGScrollButton* m_pScrollUp = nullptr;
    TGScrollButton* m_pScrollDown = nullptr;
    std::vector<std::unique_ptr<TGPlaceHolder>> m_placeHolders;
    // Every button in InterfaceButtons order (not owning).
    std::vector<THButton*> m_buttons;
    TGCommand* m_pActiveCommand = nullptr;
    int m_activePlaceHolders = 0;
};
