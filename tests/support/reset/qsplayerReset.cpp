// The player library's process-wide state as a fresh process has it
// (processReset.h): the shell's globals (game control, folders, render
// size, displayed area, pacing, status, window flags), the trace flags,
// the diagnostic diagram's sources, the script's animation and text event
// handlers and text position hook, the desktop and the savegames' folder
// and its switch.
#include "qsplayer/control/diagnosticDiagram.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/window.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qsplayer/objects/textGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qsplayer/scripting/desktop.h"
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
    TGAnimation::RegisterEventHandlerAnimStarted(wxString());
    TGAnimation::RegisterEventHandlerAnimStopped(wxString());
    TGText::RegisterEventHandlerTextStarted(wxString());
    TGText::RegisterEventHandlerTextStopped(wxString());
    TGText::RegisterHookFunctionSetTextPosition(wxString());
    SetPlayerDesktop(nullptr);
    TMSavegame::ResetForTests();
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetQsplayer);
} // namespace
