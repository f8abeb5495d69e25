// The action-part commands that act on other game objects fall in three
// families, each carried out by an entry of its own: scenes, characters and
// walking (actionCommandsScene.cpp); texts, sounds, videos and animations
// (actionCommandsMedia.cpp); game state, interfaces, items, values, scripts
// and savegames (actionCommandsState.cpp).
#include "qsplayer/actionGame.h"

#include "qstables/actionPart.h"

TGAction::TCommandFamily TGAction::CommandFamily(int command)
{
    switch (command)
    {
    // Scenes, characters and walking.
    case 10: case 12: case 31: case 32: case 46: case 47: case 48: case 49: case 50: case 51: case 52: case 54:
    case 58: case 60: case 82: case 85: case 86: case 87: case 88: case 89: case 96: case 97: case 98:
    case 110: case 111: case 114: case 115: case 116: case 119: case 124: case 126: case 127: case 130:
    case 132: case 133: case 153: case 154:
        return eFamilyScene;
    // Texts, sounds, videos and animations.
    case 19: case 22: case 23: case 24: case 59: case 66: case 71: case 72: case 73: case 77: case 107:
    case 125: case 131: case 134: case 135: case 136: case 147: case 149: case 152: case 155: case 156:
        return eFamilyMedia;
    // Game state, interfaces, items and savegames.
    case 45: case 53: case 56: case 80: case 81: case 90: case 94: case 99: case 100: case 105: case 106:
    case 112: case 117: case 121: case 141: case 142: case 143: case 145: case 146: case 150: case 151:
        return eFamilyState;
    default:
        return eFamilyNone;
    }
}
