// The running actions' tests: a headless game with the game builder, and
// the command numbers the tests write into action parts.
#pragma once

#include "datastruct/tableids.h"
#include "qsplayer/actionGame.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "support/gameBuilder.h"
#include "support/headlessGame.h"

#include <gtest/gtest.h>

#include <vector>

namespace actiontest
{
using gamebuilder::Part;
using gamebuilder::TPart;

// Commands the interpreter knows by number only.
enum : int
{
    CHANGE_SCENE = 10,
    START_DIALOG = 13,
    END_DIALOG = 14,
    STOP_ACTION = 16,
    QUIT_GAME = 55,
    JUMP_TO_PART = 78
};

class ActionTest : public ::testing::Test
{
protected:
    static std::vector<THAction*>& Running() { return TGAction::GetRunningActions(); }
    static int PartIndex(const TGAction* action) { return action->GetInt(Fld::ActionActionPartIndex); }
    static int SkipLevel(const TGAction* action) { return action->GetInt(Fld::ActionContinueWaitForEndIfElse); }
    static int ValueOf(const TQuorvellanObject& value) { return value.GetInt(Fld::ValueInt); }

    // Starts an action of the rows and gives it one frame.
    TGAction* RunOnce(const std::vector<TPart>& rows, const char* name = "act")
    {
        TGAction* action = TGAction::AddRunningAction(build.Action(name, rows));
        game.Frame();
        return action;
    }

    headless::THeadlessGame game;
    gamebuilder::TGameBuilder build{game.Database()};
};
} // namespace actiontest
