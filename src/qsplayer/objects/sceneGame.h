// The running scene: one object that shows whichever Scenes record is
// current. A scene change re-initialises it from the new record: the old
// scene's leave actions run, the background, light map, scroll area,
// objects and characters of the new one are built, its enter actions run,
// its first frame is drawn into the back buffer, the music switches and the
// game record's fade effect plays. Entering a menu from a playable scene
// freezes the game (actions, animations, texts, the dialog) and leaving the
// menu resumes it.
//
// A scene change asked for while the scene is busy (drawing, changing,
// building or clearing its objects, or an object of it handling an event)
// is not carried out at once: a handler called from inside such a walk would
// delete the objects the walk holds. It is recorded, the last request
// winning, and carried out at the start of the next frame update
// (RunPendingChange).
//
// Every frame the scene merges its static objects and the moving things
// (characters, objects playing a move animation) into one draw list by
// depth (SortAllObjects), draws it, and answers which object lies under the
// mouse from the same list.
#pragma once

#include "baselib/utils.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "qscommon/particleObjects.h"
#include "qsplayer/objects/sceneActionArea.h"
#include "qstables/scene.h"

#include <wx/gdicmn.h>

#include <cstdint>
#include <vector>

class TGCharacter;
class TManagedObject;
class TMSavegame;
class TMSavegameArea;
class TQuorvellanObject;

// What KeepSprites keeps over the next scene changes.
enum TKeepSceneEnum : int
{
    eKeepSceneAll = 0,
    eKeepSceneObjects = 1,
    eKeepSceneCharacters = 2
};

class TGScene : public TPaintControl, public TTScene
{
public:
    TGScene();
    // Clear, then deletes every kept object.
    ~TGScene() override;
    TGScene(const TGScene&) = delete;
    TGScene& operator=(const TGScene&) = delete;

    // --- drawing and order ---

    // Background, savegame pictures, the draw list, savegame texts and
    // particles; nothing while the scene is inactive.
    void Draw() override;
    // Rebuilds the draw list: the static objects in scene order with the
    // characters and moving objects merged in by depth (a moving thing goes
    // before the first static object that is deeper than it, and before one
    // of equal depth).
    void SortAllObjects();
    // The topmost object of the draw list under a window point; null when
    // none or the scene is inactive.
    TManagedObject* GetObject(const wxPoint& windowPoint) const;
    // The tint at a scene point: the light map's pixel scaled by the
    // brightness, or the brightness grey without a light map.
    int GetTint(const wxPoint& point) const;
    float GetBrightness() const { return m_brightness; }
    void SetBrightness(float brightness) { m_brightness = brightness; }
    // The particles of the scene and of its objects are stepped from now on
    // only (after a time in which the game stood still).
    void RestartParticleTimers();
    // The time the scene's particles have not yet been stepped for.
    int64_t GetParticleTimeDue() const { return m_particleTimer.GetTime(); }
    // What is left of the pre-warm the particles of the shown scene may
    // run, in particle steps (TParticleSystem::SetWindowSize): the scene's
    // own particles and those of its objects, also of objects switched on
    // later, share one TParticleSystem::kPrewarmBudget, given whole at
    // every change of scene and refilled with the game's time since it was
    // last asked for (TParticleSystem::RefilledPrewarmBudget).
    int64_t& ParticlePrewarmBudget();
    // Fades the objects' snoop animations in (show) or out over the time.
    void ShowSnoopAnimations(bool show, int milliseconds);
    // Once a frame: the snoop alpha follows its fade.
    void UpdateSnoopAnimAlpha();
    float GetSnoopAnimAlpha() const { return m_snoopAlpha; }
    int GetSnoopState() const { return m_snoopState; }
    const std::vector<TManagedObject*>& GetDrawList() const { return m_drawList; }
    const std::vector<TManagedObject*>& GetSceneObjects() const { return m_objects; }
    const std::vector<TManagedObject*>& GetStoredObjects() const { return m_keptObjects; }

    // --- set-up and switching ---

    // Marks the scene busy while it lives (nested marks count).
    class TBusy
    {
    public:
        explicit TBusy(TGScene& scene) : m_scene(scene) { ++m_scene.m_busy; }
        ~TBusy() { --m_scene.m_busy; }
        TBusy(const TBusy&) = delete;
        TBusy& operator=(const TBusy&) = delete;

    private:
        TGScene& m_scene;
    };
    bool IsBusy() const { return m_busy > 0; }
    bool HasPendingChange() const { return m_pending.kind != TPendingChange::eNone; }
    // Carries out the scene change recorded while the scene was busy; false
    // when none is recorded or the scene is still busy or fading.
    bool RunPendingChange();

    // Shows a scene without placing a character; nothing for an empty one.
    virtual void ShowScene(const TQuorvellanObject& scene, bool fade);
    // The character enters the scene that holds the object, at the object
    // (direction -1: facing away from the object's direction).
    virtual void ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& object, bool fade,
                             int direction);
    // The character enters the scene at the point.
    virtual void ChangeScene(const TQuorvellanObject& character, const TQuorvellanObject& scene, bool fade,
                             const wxPoint& point, int direction);
    // The scene switch itself, with the game record's fade effect.
    void InitialiseScene(bool fade, const TQuorvellanObject& scene, const TQuorvellanObject& character,
                         const wxPoint& point, int direction);
    void InitialiseBackground();
    // Loads the current record's light map (none when it fails).
    void SetCurrentLightmap();
    // Builds the scene objects (reusing kept ones), the savegame areas and
    // the character list; ages the kept list.
    void SetScene();
    void SetCharacters();
    void InitialiseCharacter(const TQuorvellanObject& character, const wxPoint& point, int direction,
                             const TQuorvellanObject& scene);
    void SetCharacter(const TQuorvellanObject& character, const TQuorvellanObject& object, int direction);
    void SetCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene, const wxPoint& point,
                      int direction);
    void InitialiseBackgroundMusic();
    // Scene objects and/or characters keep their sprites for `count` more
    // scene changes; a count below 1 keeps nothing.
    void KeepSprites(TKeepSceneEnum kind, int count);
    // Deletes the scene objects that are not kept and empties the lists.
    void Clear();
    // Empties the kept list (a game load).
    void ClearStoredObjects();
    // Draws the new scene into the back buffer (no swap).
    void BeforeFadeIn();

    // True while the scene fades out towards a new scene.
    bool FadingToNewScene() const { return m_fadingToNewScene; }
    void SetFadingToNewScene(bool fading) { m_fadingToNewScene = fading; }
    bool IsMenu() const { return m_inMenu; }
    // The last playable scene and its scroll position (the stored one while
    // a menu shows).
    void GetLastPlayableSceneParams(TQuorvellanObject& scene, wxPoint& scrollPos) const;
    std::vector<TGCharacter*>& GetCharacters() { return m_characters; }
    // The scene's run-time object for a record (searched in the draw list).
    TManagedObject* GetObject(const TQuorvellanObject& object) const;
    TManagedObject* GetStoredObject(const TQuorvellanObject& object) const;
    // The scroll position the next InitialiseBackground starts at; (-1,-1)
    // lets it centre.
    void SetNextStartScrollPos(const wxPoint& position) { m_nextStartScrollPos = position; }
    const wxPoint& GetNextStartScrollPos() const { return m_nextStartScrollPos; }
    bool HasLightMap() const { return m_hasLightMap; }
    const std::vector<TMSavegame*>& GetSavegames() const { return m_savegames; }
    const std::vector<TMSavegameArea*>& GetSavegameAreas() const { return m_savegameAreas; }

    // --- the savegame menu of a menu scene (sceneSavegame.cpp) ---

    // One slot per savegame file, the menu opened on its last page (by the
    // scene's scroll step); the slots on the shown page are switched on.
    void SetSavegames();
    // The slot index of the first area that holds the point becomes the
    // selected one (first shown + the area's position); unchanged when no
    // area holds it.
    void SelectSavegame(const wxPoint& point);
    // The selected slot; null when none is selected or the selection lies
    // past the last slot, unless `create`: then a new slot numbered after
    // the last one (0 without slots) is appended and returned.
    TMSavegame* GetSelectedSavegame(bool create);
    // The slot shown in the area under the point; null when none.
    TMSavegame* GetSavegameAt(const wxPoint& point) const;
    // Deletes the selected slot object (not its file) when there is one.
    void DeleteSelectedSavegame();
    // Pages by the scene's scroll step, backwards or forwards; never before
    // slot 0, never past the end.
    void ScrollSavegames(bool backwards);
    // The slots on the shown page are on, every other slot off.
    void SetActiveSavegames();
    // Deletes every slot and area.
    void ClearSavegames();
    int64_t GetSelectedSavegameIndex() const { return m_selectedSavegame; }
    int64_t GetFirstSavegameShown() const { return m_firstSavegameShown; }

    // --- the action areas of every scene ---

    // Scene object number -> the scene's areas: filled once when the game
    // starts (InitActionAreas, from every Scenes record), emptied when the
    // game control goes (ClearActionAreas).
    static inline TGSceneActionAreasIntHash SceneActionAreas{101};
    static void InitActionAreas();
    static void ClearActionAreas();
    // The areas of a scene; null when it has none.
    static TSceneActionAreaList* GetActionAreas(const TQuorvellanObject& scene);

protected:
    // A scene change recorded while the scene was busy.
    struct TPendingChange
    {
        enum TKind
        {
            eNone,
            eShow,          // ShowScene(target, fade)
            eAtObject,      // ChangeScene(character, target object, fade, direction)
            eAtPoint        // ChangeScene(character, target scene, fade, point, direction)
        };
        TKind kind = eNone;
        TQuorvellanObject character;
        TQuorvellanObject target;
        bool fade = false;
        wxPoint point{0, 0};
        int direction = -1;

        static TPendingChange AtObject(const TQuorvellanObject& character, const TQuorvellanObject& object,
                                       bool fade, int direction)
        {
            return {eAtObject, character, object, fade, wxPoint(0, 0), direction};
        }
        static TPendingChange AtPoint(const TQuorvellanObject& character, const TQuorvellanObject& scene, bool fade,
                                      const wxPoint& point, int direction)
        {
            return {eAtPoint, character, scene, fade, point, direction};
        }
    };
    // True when the scene is busy: the change is recorded (replacing one
    // recorded before) to be carried out later. False when it may run now;
    // a change that runs now drops any recorded one, being the later.
    bool DeferChange(const TPendingChange& change);

    // Particle steps of 25 ms for the elapsed time; the remainder carries
    // into the next frame. Returns the number of steps made.
    int StepParticles();
    // The opaque grey of the brightness (0xFFFFFFFF at 1.0).
    int BrightnessGrey() const;

    float m_brightness = 1.0f;
    TPictureIO m_background;
    TPictureIO m_lightMap;
    float m_lightMapScaleX = 0.0f;
    float m_lightMapScaleY = 0.0f;
    wxPoint m_nextStartScrollPos{-1, -1};
    bool m_hasParticleSystem = false;
    TGParticleSystem m_particleSystem;
    TTimer m_particleTimer;
    int64_t m_particlePrewarmBudget = TParticleSystem::kPrewarmBudget;
    // Since the budget was last refilled.
    TTimer m_prewarmRefillTimer;
    bool m_inMenu = true;
    TQuorvellanObject m_lastPlayableScene;
    wxPoint m_lastPlayableScrollPos{0, 0};
    std::vector<TManagedObject*> m_objects;
    std::vector<TGCharacter*> m_characters;
    std::vector<TManagedObject*> m_drawList;
    std::vector<TManagedObject*> m_keptObjects;
    std::vector<TMSavegame*> m_savegames;
    std::vector<TMSavegameArea*> m_savegameAreas;
    int m_slotPictureWidth = 0;
    int m_slotPictureHeight = 0;
    int64_t m_selectedSavegame = -1;
    int64_t m_firstSavegameShown = 0;
    bool m_fadingToNewScene = false;
    int m_snoopState = 0;
    int m_snoopDuration = 0;
    TTimer m_snoopTimer;
    float m_snoopAlpha = 0.0f;
    float m_snoopStartAlpha = 0.0f;
    float m_snoopDestAlpha = 0.0f;
    bool m_hasLightMap = false;
    int m_busy = 0;
    TPendingChange m_pending;

private:
    // An object of SortAllObjects with its depth.
    struct TDepthEntry
    {
        int center;
        // A scene object with a main animation, which may move it.
        bool animated;
        // Moves this frame: sorted with the characters.
        bool moving;
        TManagedObject* object;
    };
    // Reads the scene objects' depths and which of them are animated.
    void CacheDepths();

    // The scene objects in their order with their depths. An object's depth
    // is fixed, so the list is read again only when the object list or any
    // main animation changed.
    std::vector<TDepthEntry> m_depths;
    // Positions in m_depths of the animated objects.
    std::vector<size_t> m_animatedDepths;
    uint64_t m_depthsGeneration = 0;
    bool m_depthsValid = false;
    // The moving things of a frame, kept for their memory.
    std::vector<TDepthEntry> m_moving;

    // The slots on the shown page get their area's rectangle, then draw
    // their pictures or (`texts`) their names.
    void DrawSavegames(bool texts);
};
