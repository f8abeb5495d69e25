// Command numbers of action parts (the field ActionPartCommand).
//
// The numbers are stored in project files, so they never change. The action
// interpreter gives each command and its arguments (link, path, int, alt
// link, alt int, alt int2, string) their meaning; this list holds the
// commands the game tables themselves test or name. Older files use numbers
// that the data migration rewrites into these.
#pragma once

enum eCommand : int
{
    ELSE = 5,
    END_IF = 6,
    SHOW_HIDE_ANIMATION = 19,
    DISPLAY_TEXT = 23,
    PLAY_SOUND = 24,
    PAUSE = 30,
    WALK_TO_OBJECT = 31,
    SET_COMMAND = 45,
    WALK_TO_POSITION = 47,
    SHOW_HIDE_INTERFACE = 56,
    SET_SCENE_MUSIC = 59,
    PLAY_VIDEO = 66,
    IF_VALUE = 69,
    SET_VALUE = 70,
    DISPLAY_SPEAKER_TEXT = 71,
    PLAY_SOUND_LOOP = 72,
    CHANGE_SOUND_VOLUME = 77,
    IF_CHARACTER = 79,
    SET_RANDOM_VALUE = 83,
    IF_CHARACTER_ON_SCENE = 84,
    SET_WALKING_SOUND = 88,
    SET_INTERFACE = 90,
    IF_LANGUAGE = 92,
    IF_COMMAND = 95,
    IF_CURRENT_OBJECT = 103,
    SET_BUTTON_ACTIVE_SPRITE = 105,
    SKIP_TEXT = 107,
    FADE_INTERFACE = 112,
    IF_SAVEGAME_EXISTS = 123,
    EXECUTE_SCRIPT = 137,
    EXECUTE_LUA_STRING = 138,
    SET_CONDITION = 139,
    IF_CONDITION = 140,
    HIDE_CURSOR = 141,
    HIDE_INTERFACES = 142,
    EARTHQUAKE = 143,
    CUTSCENE = 144,
    LOAD_SAVE_AUTOSAVE = 145,
    LOAD_SAVE_GAME = 146,
    SET_VOLUME = 147,
    CALL_ACTION = 148,
    PRELOAD_UNLOAD_ANIMATION = 149,
    ADD_REMOVE_ITEM = 150,
    SCROLL_SAVEGAMES = 151,
    SET_ANIMATION_POSITION = 152,
    SHOW_SNOOP_ANIMATIONS = 153,
};
