// A character of the running game: position, walking, animations, items.
// For now only the type the game control owns its characters by.
#pragma once

class TGCharacter
{
public:
    TGCharacter() = default;
    virtual ~TGCharacter() = default;
    TGCharacter(const TGCharacter&) = delete;
    TGCharacter& operator=(const TGCharacter&) = delete;
};
