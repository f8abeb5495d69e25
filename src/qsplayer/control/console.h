// The developer console. For now it is never shown and draws nothing.
#pragma once

class TConsole
{
public:
    TConsole() = default;
    virtual ~TConsole() = default;

    // Prepares the console once the game is loaded.
    bool Init() { return true; }
    void Draw() {}
};
