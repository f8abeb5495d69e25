// The running actions' tests: a headless game with the game builder; the
// tests write the command numbers of eCommand into action parts.
#pragma once

#include "datastruct/tableids.h"
#include "qsplayer/objects/actionGame.h"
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
