// The console's drawing: the memory and frame diagram while it is switched
// on, open or closed; the console itself is not drawn yet.
#include "qsplayer/control/console.h"

#include "qsplayer/control/diagnosticDiagram.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"

void TConsole::Draw()
{
    if (showDiagram && g_pGameControl)
        TDiagnosticDiagram::DrawDiagram(*g_pGameControl);
}

wxString TConsole::GetTotalAnimationsSize()
{
    return wxString();
}
