// Until the scripting side keeps Lua globals in savegames, a savegame holds
// no script variables.
#if !__has_include("qsplayer/scripting/scriptingutils.h")
#include "qstables/quorvellanGame.h"

void SaveGlobalScriptVariables(TQuorvellanGame&) {}
void LoadGlobalScriptVariables(TQuorvellanGame&) {}
#endif
