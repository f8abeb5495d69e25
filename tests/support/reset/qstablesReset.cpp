// The game tables' process-wide state as a fresh process has it
// (processReset.h): the game schema's names and type groups, the text and
// speech languages, the texts' naming settings, the action commands'
// display names and the system clipboard.
#include "qstables/actionPart.h"
#include "qstables/quorvellanGame.h"
#include "qstables/systemClipboard.h"
#include "qstables/text.h"
#include "support/processReset.h"

namespace
{
void ResetQstables()
{
    TQuorvellanGame::ResetForTests();
    TTText::ResetForTests();
    TTActionPart::Strings.clear();
    SetSystemClipboard(nullptr);
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQstables);
} // namespace
