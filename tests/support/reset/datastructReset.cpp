// The object database's process-wide state as a fresh process has it
// (processReset.h): the type groups' lookup table, the game number the
// next database gets and the player's mode switch.
#include "datastruct/quorvellan.h"
#include "datastruct/typegrp.h"
#include "support/processReset.h"

namespace
{
void ResetDatastruct()
{
    TTypeGroup::FreeLookupTable();
    TQuorvellan::NewGameId = 1;
    TQuorvellan::IsQorPlayerMode = false;
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetDatastruct);
} // namespace
