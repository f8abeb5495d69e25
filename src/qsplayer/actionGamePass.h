// The state of one interpreter pass (TGAction::Execute), not stored: the
// interpreter and the command families of actionCommands*.cpp read and set
// it (a part waits, the pass ends, skip mode, sounds to continue).
#pragma once

#include "qsplayer/actionGame.h"

#include <cstdint>
#include <vector>

// The state of one pass, not stored.
struct TGAction::TPass
{
    const std::vector<TTActionPart>* parts = nullptr;
    int64_t count = 0;
    // The current part.
    int64_t index = 0;
    int counter = 0;
    // End the pass after this part; the part stays current.
    bool wait = false;
    // The next part was chosen by a jump: do not advance.
    bool jumped = false;
    // End the pass after this part (the action stopped, a jump left the
    // parts, a skipped cutscene ended, a savegame was loaded).
    bool stop = false;
    // QUIT_GAME: end at once, without the end-of-pass steps.
    bool quit = false;
    bool dialogEnded = false;
    bool resumeSounds = false;
    bool skip = false;
    t_SkipCutsceneInfo* info = nullptr;
    uint64_t loads = 0;
    TQuorvellanObject game;
};
