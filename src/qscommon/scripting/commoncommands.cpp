#include "qscommon/scripting/commoncommands.h"

void InitCommonCommands()
{
}
