// The action-part commands that act on other game objects fall in three
// families, each carried out by an entry of its own: scenes, characters and
// walking (actionCommandsScene.cpp); texts, sounds, videos and animations
// (actionCommandsMedia.cpp); game state, interfaces, items, values, scripts
// and savegames (actionCommandsState.cpp).
#include "qsplayer/objects/actionGame.h"

#include "qstables/actionCommand.h"
#include "qstables/actionPart.h"

TGAction::TCommandFamily TGAction::CommandFamily(int command)
{
    switch (command)
    {
    // Scenes, characters and walking.
    case CHANGE_SCENE: case CHANGE_CHARACTER: case WALK_TO_OBJECT: case WAIT_FOR_CHARACTER: case SHOW_SCENE:
    case WALK_TO_POSITION: case SCROLL_TO_OBJECT: case SCROLL_TO_POSITION: case SET_CHARACTER_TO_OBJECT:
    case SET_OUTFIT: case SET_COMMENT_SET: case SHOW_CHARACTER: case SET_DIRECTION:
    case SCROLL_WITH_CHARACTER: case SET_CHARACTER_SPEED: case FOLLOW_CHARACTER: case STOP_FOLLOWING:
    case STOP_WALKING: case SET_WALKING_SOUND: case SET_CHARACTER_FONT: case WALK_TO_POSITION_LEGACY:
    case WALK_TO_OBJECT_LEGACY: case SET_CHARACTER_ACTIVE: case SET_FADE_EFFECT: case FADE_OBJECT:
    case SET_LIGHTMAP: case SET_BRIGHTNESS: case FADE_CHARACTER: case WALK_TO_OBJECT_AND_WAIT:
    case SET_ANIMATION_INDEX: case SET_SCROLL_AREA_X: case SET_SCROLL_AREA_Y: case KEEP_SPRITES:
    case SET_CHARACTER_TO_POSITION: case SET_WAY_SYSTEM: case SHOW_SNOOP_ANIMATIONS:
    case PRELOAD_UNLOAD_CHARACTER:
        return eFamilyScene;
    // Texts, sounds, videos and animations.
    case SHOW_HIDE_ANIMATION: case WAIT_FOR_ANIMATION: case DISPLAY_TEXT: case PLAY_SOUND:
    case SET_SCENE_MUSIC: case PLAY_VIDEO: case DISPLAY_SPEAKER_TEXT: case PLAY_SOUND_LOOP: case STOP_SOUND:
    case CHANGE_SOUND_VOLUME: case SKIP_TEXT: case WAIT_FOR_SOUND: case SET_TEXT_OUTPUT: case SET_FIRST_FRAME:
    case SET_LAST_FRAME: case SET_TEXT_SPEED: case SET_VOLUME: case PRELOAD_UNLOAD_ANIMATION:
    case SET_ANIMATION_POSITION: case DISPLAY_OBJECT_TEXT: case CLEAR_OBJECT_TEXT:
        return eFamilyMedia;
    // Game state, interfaces, items and savegames.
    case SET_COMMAND: case SET_LANGUAGE: case SHOW_HIDE_INTERFACE: case REMOVE_ALL_ITEMS: case GIVE_ALL_ITEMS:
    case SET_INTERFACE: case SET_CURSOR: case SAVE_OBJECT: case EXECUTE_SAVED_OBJECT:
    case SET_BUTTON_ACTIVE_SPRITE: case CLEAR_SAVED_OBJECT: case FADE_INTERFACE: case SET_ITEM:
    case DELETE_SAVEGAME: case HIDE_CURSOR: case HIDE_INTERFACES: case EARTHQUAKE: case LOAD_SAVE_AUTOSAVE:
    case LOAD_SAVE_GAME: case ADD_REMOVE_ITEM: case SCROLL_SAVEGAMES:
        return eFamilyState;
    default:
        return eFamilyNone;
    }
}
