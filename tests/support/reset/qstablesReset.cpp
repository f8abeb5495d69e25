// The game tables' process-wide state as a fresh process has it
// (processReset.h): the game schema's names and type groups, the text and
// speech languages and the texts' naming settings.
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"
#include "support/processReset.h"

namespace
{
void ResetQstables()
{
    TQuorvellanGame::ResetForTests();
    TTText::ResetForTests();
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQstables);
} // namespace
