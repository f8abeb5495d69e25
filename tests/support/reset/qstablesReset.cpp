// The game tables' process-wide state as a fresh process has it
// (processReset.h): the game schema's names and type groups, the text and
// speech languages, the texts' naming settings, the action commands'
// display names, the system clipboard and the C library's generator that
// random values and game identities draw from (seeded as a fresh process has
// it: srand(1)).
#include "qstables/actionPart.h"
#include "qstables/quorvellanGame.h"
#include "qstables/systemClipboard.h"
#include "qstables/text.h"
#include "support/processReset.h"

#include <cstdlib>

namespace
{
void ResetQstables()
{
    TQuorvellanGame::ResetForTests();
    TTText::ResetForTests();
    TTActionPart::Strings.clear();
    SetSystemClipboard(nullptr);
    std::srand(1);
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQstables);
} // namespace
