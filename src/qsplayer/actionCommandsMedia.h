// The command numbers of the action parts of texts, sounds, videos and
// animations that eCommand (qstables/actionCommand.h) does not name; the
// numbers are stored in project files and never change.
#pragma once

namespace mediacommand
{
enum : int
{
    WAIT_FOR_ANIMATION = 22,
    STOP_SOUND = 73,
    WAIT_FOR_SOUND = 125,
    SET_TEXT_OUTPUT = 131,
    SET_FIRST_FRAME = 134,
    SET_LAST_FRAME = 135,
    SET_TEXT_SPEED = 136,
    DISPLAY_OBJECT_TEXT = 155,
    CLEAR_OBJECT_TEXT = 156
};
} // namespace mediacommand
