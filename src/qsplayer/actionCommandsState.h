// The command numbers of the action parts of game state, interfaces, items,
// values, scripts and savegames that eCommand (qstables/actionCommand.h)
// does not name; the numbers are stored in project files and never change.
#pragma once

namespace statecommand
{
enum : int
{
    SET_LANGUAGE = 53,
    REMOVE_ALL_ITEMS = 80,
    GIVE_ALL_ITEMS = 81,
    SET_CURSOR = 94,
    SAVE_OBJECT = 99,
    EXECUTE_SAVED_OBJECT = 100,
    CLEAR_SAVED_OBJECT = 106,
    SET_ITEM = 117,
    DELETE_SAVEGAME = 121
};
} // namespace statecommand
