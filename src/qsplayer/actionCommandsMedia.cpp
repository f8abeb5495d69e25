// The action-part commands for texts, sounds, videos and animations. Until they are carried
// out here, the pass goes on with the next part, as for a code without effect.
#include "qsplayer/actionGame.h"

#include "qstables/actionPart.h"

void TGAction::ExecuteMediaCommand(int, const TTActionPart&, TPass&)
{
}
