// The shared game library's process-wide state as a fresh process has it
// (processReset.h): the model animation hooks, Lua's print callbacks and
// global names, the script commands' queue, callback and game, and the
// object access's database and type groups.
#include "qscommon/modelAnimationHooks.h"
#include "qscommon/objAccess.h"
#include "qscommon/scripting/command.h"
#include "qscommon/scripting/qorLua.h"
#include "support/processReset.h"

namespace
{
void ResetQscommon()
{
    SetModelAnimationHooks(TModelAnimationHooks());
    SetPrintCallback(nullptr, nullptr);
    // The global names belong to the Lua state: a state that a test left
    // open keeps them.
    if (!L)
        ResetInternalGlobalVarsForTests();
    CommandQueue = nullptr;
    CommandCallback = nullptr;
    Game = nullptr;
    InitObjectAccess(nullptr);
    SetTypeGroupMapping({});
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQscommon);
} // namespace
