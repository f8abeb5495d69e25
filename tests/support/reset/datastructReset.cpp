// The object database's process-wide state as a fresh process has it
// (processReset.h): the type groups' lookup table, the game number the
// next database gets, the player's mode switch and the name of new objects.
#include "datastruct/object.h"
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
    TQuorvellanObject::SetNameNewObject("Unnamed");
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetDatastruct);
} // namespace
