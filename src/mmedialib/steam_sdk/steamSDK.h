// The bridge to the store's client library (statistics, achievements, the
// cloud savegames and the overlay web page).
//
// For now the bridge never finds the client library: every operation gives
// its unavailable result (-1 for GetSteamStat, false for the others) or does
// nothing, quietly, exactly as the bridge does when the library is missing.
// The master control creates the one bridge at start-up.
#pragma once

#include <wx/string.h>

class TSteamSDK
{
public:
    TSteamSDK() = default;
    virtual ~TSteamSDK() = default;
    TSteamSDK(const TSteamSDK&) = delete;
    TSteamSDK& operator=(const TSteamSDK&) = delete;

    // True when the statistics interface of the client was obtained.
    bool GetSteamStatus() const { return false; }
    // The integer statistic of that name; -1 when unavailable.
    int GetSteamStat(const wxString&) { return -1; }
    bool SetSteamStat(const wxString&, int) { return false; }
    bool ResetSteamStats(bool) { return false; }
    bool GetSteamAchievement(const wxString&) { return false; }
    bool SetSteamAchievement(const wxString&) { return false; }
    bool ClearSteamAchievement(const wxString&) { return false; }
    void DeleteSteamCloudSavegame(const wxString&) {}
    bool ActivateGameOverlayToWebPage(const wxString&) { return false; }
};
