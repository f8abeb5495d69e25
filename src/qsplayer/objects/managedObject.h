// A managed object: a drawable, clickable run-time object of the game (a
// scene object, an item, an interface button, a character, a savegame slot
// or area) over its database record.
//
// The object is itself a handle on its record. It holds what all of them
// share: position and depth value, the active flag, a picture or running
// animations, an attached displayed text, opacity fading, polygons for hit
// tests and a lifetime for objects a scene keeps across scene changes.
// Animations and texts are never owned: the object points at them and they
// tell it when they stop (AnimationStopped, TextFinished); the object
// detaches itself from them when it goes first.
//
// Above all it decides which of its actions a mouse event runs
// (ExecuteEvent): the event gives a list of execution types, the first
// action that matches one is started at once, or the current character is
// sent walking to the object first and the event is replayed on arrival
// (ClickedWithoutReach, TGObjectManager::ObjectReached). A double click or a
// hold that found nothing is tried as a left click, an item used on the
// object also searches the item's own actions; finally the character
// comments on the command, or the command and the used item are reset
// (HandlePostExecution).
//
// Main thread only.
#pragma once

#include "baselib/polygonlist.h"
#include "baselib/utils.h"
#include "datastruct/object.h"
#include "qsplayer/objects/animationOwner.h"
#include "qsplayer/objects/textOwner.h"
#include "qstables/action.h"
#include "qstables/button.h"
#include "qstables/object.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

class TGAnimation;
class TGCharacter;
class TGText;
class TPictureIO;
class TQList;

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

// One event sent to a managed object.
struct TGEventInfo
{
    // The used item (GameUsedItem); empty when none is in use.
    TTObject item;
    // The used item is held on the cursor (GameUsedItemPicked).
    bool picked = false;
    TMouseEventEnum event = eMouseEventNone;
    // The active command (GameActiveCommand); empty when there is none.
    TTButton command;
    // The character the player controls, only while it stands on the
    // current scene.
    TGCharacter* character = nullptr;
};

// What ExecuteEvent found, for HandlePostExecution.
struct TGActionInfo
{
    // The execution type of the last matching action.
    TypeActionExecution matchedType = static_cast<TypeActionExecution>(-1);
    // An action was started.
    bool executed = false;
    // An action matched that runs only once the character stands at the
    // object; nothing was started.
    bool walkFirst = false;
    // The object needs no walking or the character stands at it.
    bool reached = false;
    // The character is to comment on the command when nothing ran.
    bool comment = false;
    // A held item was let go on the object.
    bool itemDropped = false;
    // The game's active command changed while the actions ran.
    bool commandChanged = false;
    // A matching action named the any-object link as its item.
    bool anyObject = false;
    // The event was entering or leaving.
    bool hover = false;
};

// Which kinds of object a hit test may return (TGObjectManager::GetDetectInfo).
struct TGDetectInfo
{
    bool objects = true;
    bool characters = true;
    // A character that may not be hit; empty for none.
    TQuorvellanObject excludedCharacter;
};

class TManagedObject : public TQuorvellanObject, public TAnimationOwner, public TTextOwner
{
public:
    // An object without record, and one on a record (a copy of the handle).
    TManagedObject();
    explicit TManagedObject(const TQuorvellanObject& object);
    // Hides the main animation, detaches from the other animations (and from
    // any running animation that still names it as owner) and the text, and
    // makes the object manager forget the object.
    ~TManagedObject() override;
    TManagedObject(const TManagedObject&) = delete;
    TManagedObject& operator=(const TManagedObject&) = delete;

    // --- virtual operations, in slot order ---

    // Forgets the animation as main animation and as other animation.
    void AnimationStopped(TGAnimation* animation) override;
    // The record's name.
    wxString GetOwnerName() const override;
    TId GetOwnerId() const override;
    // Forgets the text when it is the attached one.
    void TextFinished(TGText* text) override;
    // Starts the first of the object's actions that matches the event (see
    // the file comment).
    virtual void ExecuteEvent(TGEventInfo& info);
    // Active, inside the bounding rectangle and inside the polygons.
    virtual bool IsInside(const wxPoint& point) const;
    // The base ignores the detect info.
    virtual bool IsInside(const wxPoint& point, const TGDetectInfo& detect) const;
    virtual bool IsWalkable() const;
    // The character stands on the object's position.
    virtual bool IsReached(TGCharacter* character) const;
    // Turns the character towards the object (nothing in the base).
    virtual void AlignCharacter(TGCharacter* character) const;
    // Sends the character walking to the object and keeps the event in the
    // game record, to be replayed on arrival.
    virtual void ClickedWithoutReach(TGCharacter* character, TMouseEventEnum event);
    // The depth value the scene's draw order sorts by.
    virtual int GetCenter() const;
    // Switching an active object off hides its main animation.
    virtual void SetActive(bool active);
    virtual void SetActiveSprite(bool active);
    // Advances the fade and draws the main animation or the picture and the
    // attached text while active; the other animations in every case.
    virtual void Draw();
    virtual void ShowSnoopAnimation(bool show);
    // Releases the picture's sprite and the main animation's sprites.
    virtual void RemoveSprites();
    virtual wxString GetLanguageName() const;
    // The record's ObjectAnimation becomes the main animation, any other one
    // is added to the other animations; null does nothing.
    virtual void SetAnimation(TGAnimation* animation);
    virtual void Load();
    virtual void Save();
    virtual void HandlePreExecution(TGEventInfo& info);
    // Comments, walks, or resets the used item and the command.
    virtual void HandlePostExecution(TGEventInfo& info, const TGActionInfo& action);
    // Writes the opacity back into the record (nothing in the base).
    virtual void SetAlpha();
    virtual int GetDirection() const;
    // The actions to match, in order (unchanged in the base).
    virtual void GetActionList(TQList& actions) const;
    // An item dropped on the object: true when the object took it.
    virtual bool ReceiveItem(TGEventInfo& info);

    // --- members ---

    // The record, as a plain handle (the object itself).
    const TQuorvellanObject& GetObject() const { return *this; }
    const wxPoint& GetPosition() const { return m_position; }
    const wxRect& GetBoundingRect() const { return m_boundingRect; }
    bool IsActive() const { return m_active; }
    float GetAlpha() const { return m_alpha; }
    TGAnimation* GetMainAnimation() const { return m_pMainAnimation; }
    const std::vector<TGAnimation*>& GetOtherAnimations() const { return m_otherAnimations; }
    TGText* GetText() const { return m_pText; }
    int GetTintColour() const { return m_tintColour; }
    // A main animation runs and it moves the object.
    bool IsMovingObject() const;
    // Counts the changes of any object's main animation, so that a scene
    // knows when the draw order it keeps of its objects is stale.
    static uint64_t MainAnimationGeneration() { return s_mainAnimationGeneration; }
    // The strict order of the scene's draw list: a's depth below b's.
    static bool CompObjectCenter(const TManagedObject* a, const TManagedObject* b);

    // Scene changes the scene keeps the object for; never below 0.
    void SetLifetime(int lifetime) { m_lifetime = lifetime; }
    int GetLifetime() const { return m_lifetime; }
    void DecreaseLifetime();

    // Fades the opacity to `percent` (clamped to 0..100) over `ms`; 0 ms
    // jumps at once.
    void SetDestAlpha(int percent, int ms);
    // Attaches the text, this object becoming its owner (a text attached
    // before lets go of the object; the text's previous owner forgets it).
    void SetText(TGText* text);
    // Hides the main and every other animation.
    void RemoveAnimations();
    // Hides the main animation and lets go of the others, which run on for
    // their other owners (the object is about to be deleted).
    void ClearAnimations();
    // The hit-test outline from a point list (polygons divided by
    // (-10000,-10000)); the bounding rectangle becomes the polygons' box.
    void SetPolygon(const std::vector<wxPoint>& points);

    // --- event matching ---

    // The execution types the event may trigger, in test order, and the
    // flags they imply.
    void GetActionsToTest(const TGEventInfo& info, std::vector<TypeActionExecution>& types,
                          TGActionInfo& action) const;
    // Starts the first action whose type matches one of `types`, or notes
    // that the character must walk there first.
    void ExecuteMatchingAction(const TQList& actions, const std::vector<TypeActionExecution>& types,
                               const TGEventInfo& info, TGActionInfo& action);

    // The game record (empty without a game control) and whether the
    // current scene is a menu.
    static TQuorvellanObject GetGameRecord();
    static bool IsMenuScene();

protected:
    // Advances the opacity fade (Draw).
    void AdvanceFade();
    // Hides the main animation as its owner and forgets it.
    void HideMainAnimation();
    // Detaches the object from each of its other animations (they run on)
    // and empties the list.
    void ReleaseOtherAnimations();
    // Every change of the main animation goes through here.
    void SetMainAnimationPointer(TGAnimation* animation)
    {
        m_pMainAnimation = animation;
        ++s_mainAnimationGeneration;
    }

    wxPoint m_position{0, 0};
    int m_center = -1;
    bool m_alwaysReached = false;
    wxRect m_boundingRect{0, 0, 0, 0};
    bool m_active = true;
    // Not owned; a scene object's or item's own sprite picture.
    TPictureIO* m_pPicture = nullptr;
    int m_tintColour = -1;
    int m_lifetime = 0;
    bool m_skipPostExecution = false;
    bool m_testItemActions = true;
    // Written through SetMainAnimationPointer only.
    TGAnimation* m_pMainAnimation = nullptr;
    std::vector<TGAnimation*> m_otherAnimations;
    TGText* m_pText = nullptr;
    float m_alpha = 1.0f;
    float m_fadeStartAlpha = 1.0f;
    float m_fadeDestAlpha = 1.0f;
    int m_fadeDuration = 0;
    TTimer m_fadeTimer;
    TPolygonList m_polygons;

private:
    static inline uint64_t s_mainAnimationGeneration = 0;
};
