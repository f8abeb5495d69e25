// The console's drawing. For now it draws nothing.
#include "qsplayer/control/console.h"

void TConsole::Draw()
{
}

wxString TConsole::GetTotalAnimationsSize()
{
    return wxString();
}
