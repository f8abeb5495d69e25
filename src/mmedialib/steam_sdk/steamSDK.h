// The bridge to the store's client library: integer statistics,
// achievements, removal of cloud savegames and the overlay web page.
//
// The library is not part of the player. It is looked for at one absolute
// path only, "libsteam_api.so" in the folder of the running executable, so a
// library planted in the working directory or on the loader's search path is
// never loaded. When it is there it is opened with every symbol resolved at
// once, its entry points are looked up by name and the client hands out the
// three interfaces the operations use (storeInterfaces.h). Without the
// library, or without a running client, every operation gives its
// unavailable result (-1 for GetSteamStat, false for the others) or does
// nothing, quietly. Names and addresses go to the library as UTF-8.
//
// The master control creates the one bridge at start-up; nothing is retried
// later. Main thread only.
#pragma once

#include "mmedialib/steam_sdk/storeInterfaces.h"

#include <wx/string.h>

class TSteamSDK
{
public:
    // Looks for the library beside the executable (DefaultLibraryPath).
    TSteamSDK();
    // Looks for the library at `libraryPath`, which must be absolute (a
    // relative path counts as no library).
    explicit TSteamSDK(const wxString& libraryPath);
    // Shuts the client library down when it offered its shutdown entry
    // point, then unloads it.
    virtual ~TSteamSDK();
    TSteamSDK(const TSteamSDK&) = delete;
    TSteamSDK& operator=(const TSteamSDK&) = delete;

    // The folder of /proc/self/exe plus "/libsteam_api.so"; empty when the
    // executable's path cannot be read.
    static wxString DefaultLibraryPath();

    // True when the statistics interface of the client was obtained.
    bool GetSteamStatus() const { return m_pUserStats != nullptr; }
    // The integer statistic of that name; -1 when unavailable or unread.
    int GetSteamStat(const wxString& name);
    // Sets the statistic and stores the statistics: the store's answer;
    // false when unavailable or the set fails (nothing is stored then).
    bool SetSteamStat(const wxString& name, int value);
    // Resets every statistic (and the achievements with the flag), then
    // stores: the store's answer; false when unavailable or refused.
    bool ResetSteamStats(bool achievementsToo);
    // Whether the achievement is unlocked; false when unavailable or the
    // read fails.
    bool GetSteamAchievement(const wxString& name);
    // Unlock or lock again, then store: the store's answer; false when
    // unavailable or the change fails.
    bool SetSteamAchievement(const wxString& name);
    bool ClearSteamAchievement(const wxString& name);
    // Removes the file from the cloud storage; a refusal is logged as a
    // warning. Nothing without the storage interface.
    void DeleteSteamCloudSavegame(const wxString& fileName);
    // Opens the page in the overlay: true when the friends interface is
    // there, false without it.
    bool ActivateGameOverlayToWebPage(const wxString& url);

    const wxString& GetLibraryPath() const { return m_libraryPath; }

private:
    void Load();
    // Stores after a successful change.
    bool StoreAfter(bool changed);

    void* m_library = nullptr;
    wxString m_libraryPath;
    store::TClientFn m_fnSteamClient = nullptr;
    store::TShutdownFn m_fnShutdown = nullptr;
    store::THandleFn m_fnGetPipe = nullptr;
    store::THandleFn m_fnGetUser = nullptr;
    store::TClient* m_pClient = nullptr;
    store::TUserStats011* m_pUserStats = nullptr;
    store::TRemoteStorage010* m_pRemoteStorage = nullptr;
    store::TFriends013* m_pFriends = nullptr;
    store::THandle m_pipe = -1;
    store::THandle m_user = -1;
};
