/*
 * Defines the player shell's shared state with its starting values; the key settings alone are
 * built on first use, inside their accessor.
 */
#include "qsplayer/main/mainSDL.h"

#include "baselib/keys.h"

TGameControl* g_pGameControl = nullptr;
wxString g_localAppDir;
wxFileName g_logfile;
wxSize renderSize(640, 480);
wxRect g_displayedArea(0, 0, 0, 0);
int32_t GameMinDownTime = 0;
void* QSPlayerContext = nullptr;
wxString QSPlayerTitle("Tidewater Lamps");
TAppStatus AppStatus;
bool isProgramLooping = true;

TKeySettings& PlayerKeySettings()
{
    static TKeySettings keys;
    return keys;
}
