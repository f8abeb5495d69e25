// The action-part commands for scenes, characters and walking. Until they are carried
// out here, the pass goes on with the next part, as for a code without effect.
#include "qsplayer/actionGame.h"

#include "qstables/actionPart.h"

void TGAction::ExecuteSceneCommand(int, const TTActionPart&, TPass&)
{
}
