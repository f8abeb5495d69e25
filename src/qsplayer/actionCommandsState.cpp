// The action-part commands for game state, interfaces, items, values, scripts and savegames. Until they are carried
// out here, the pass goes on with the next part, as for a code without effect.
#include "qsplayer/actionGame.h"

#include "qstables/actionPart.h"

void TGAction::ExecuteStateCommand(int, const TTActionPart&, TPass&)
{
}
