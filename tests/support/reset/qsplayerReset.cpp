// The player library's process-wide state as a fresh process has it
// (processReset.h): the shell's globals (game control, folders, render
// size, displayed area, pacing, status, window flags), the trace flags and
// the diagnostic diagram's sources.
#include "qsplayer/control/diagnosticDiagram.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/window.h"
#include "qsplayer/objects/traceFlags.h"
#include "support/processReset.h"

namespace
{
void ResetQsplayer()
{
    g_pGameControl = nullptr;
    g_localAppDir.clear();
    g_logfile = wxFileName();
    renderSize = wxSize(640, 480);
    g_displayedArea = wxRect(0, 0, 0, 0);
    GameMinDownTime = 0;
    AppStatus = TAppStatus();
    isProgramLooping = true;
    Vflags = 0;
    g_traceFlags = 0;
    TDiagnosticDiagram::SetLuaMemorySource(nullptr);
    TDiagnosticDiagram::SetActionCountSource(nullptr);
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQsplayer);
} // namespace
