/*
 * Loads the client library once during construction and passes statistics, achievement, cloud and
 * overlay requests on to it. Load runs a chain of steps, each needing the one before, and returns
 * at the first failure, so the interface pointers stay null unless the whole chain succeeds. Each
 * operation tests its own interface pointer first, which makes a partly completed load harmless to
 * callers. Changes to statistics and achievements go through StoreAfter, which needs that test
 * done beforehand.
 */
#include "mmedialib/steam_sdk/steamSDK.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace
{
// A symbol of the library as the function type it is called as.
template <class TFn>
TFn Lookup(void* library, const char* name)
{
    return reinterpret_cast<TFn>(dlsym(library, name));
}

// The result is a temporary at the call sites, so its c_str() is valid only until the library call
// returns.
std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}
} // namespace

wxString TSteamSDK::DefaultLibraryPath()
{
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and cuts a long path silently, so a result that fills all 4096
    // bytes counts as unreadable.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return wxString();
    buffer.resize(static_cast<size_t>(length));
    const size_t slash = buffer.rfind('/');
    if (slash == std::string::npos)
        return wxString();
    // For an executable at /opt/game/player the slash is at index 9, giving
    // /opt/game/libsteam_api.so.
    return TextFromUtf8(buffer.substr(0, slash) + "/libsteam_api.so");
}

TSteamSDK::TSteamSDK() : TSteamSDK(DefaultLibraryPath())
{
}

TSteamSDK::TSteamSDK(const wxString& libraryPath) : m_libraryPath(libraryPath)
{
    Load();
}

TSteamSDK::~TSteamSDK()
{
    // Shutdown must come before dlclose, since its code lives in the library being unloaded.
    if (m_fnShutdown)
        m_fnShutdown();
    if (m_library)
        dlclose(m_library);
}

void TSteamSDK::Load()
{
    // Only a regular file at an absolute path is tried: the loader would
    // look a bare or relative name up on its search path.
    const std::string path = Utf8(m_libraryPath);
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes too.
    if (path.empty() || path[0] != '/' || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;

    // Clears any older error, so that the text read after a failed dlopen belongs to that call.
    dlerror();
    m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library)
    {
        const char* reason = dlerror();
        QLOG_ERROR("Unable to load dll: %s", TextFromUtf8(reason ? reason : path.c_str()));
        return;
    }
    QLOG_INFO("Loaded steam library.");

    const store::TInitFn init = Lookup<store::TInitFn>(m_library, store::kInitName);
    // Looked up before init runs, so the destructor calls it even when loading stops at a later
    // step.
    m_fnShutdown = Lookup<store::TShutdownFn>(m_library, store::kShutdownName);
    if (!init)
    {
        QLOG_ERROR("SteamAPI_Init not found in: %s", m_libraryPath);
        return;
    }
    if (!init())
    {
        QLOG_WARNING("Failed to initialize Steam API.");
        return;
    }

    m_fnSteamClient = Lookup<store::TClientFn>(m_library, store::kClientName);
    if (!m_fnSteamClient)
    {
        QLOG_ERROR("SteamClient not found in: %s", m_libraryPath);
        return;
    }
    m_pClient = static_cast<store::TClient*>(m_fnSteamClient());
    if (!m_pClient)
    {
        QLOG_INFO("Steam client not active.");
        return;
    }

    // A library without either handle entry point cannot connect: neither
    // is called then.
    m_fnGetPipe = Lookup<store::THandleFn>(m_library, store::kPipeName);
    m_fnGetUser = Lookup<store::THandleFn>(m_library, store::kUserName);
    if (m_fnGetPipe && m_fnGetUser)
    {
        m_pipe = m_fnGetPipe();
        m_user = m_fnGetUser();
    }
    // Both handles start at -1, so a missing entry point ends here just like a refused connection.
    if (m_pipe == -1 || m_user == -1)
    {
        QLOG_INFO("Steam: No connection possible");
        return;
    }

    m_pUserStats = m_pClient->GetUserStats(m_user, m_pipe, store::kUserStatsVersion);
    m_pRemoteStorage = m_pClient->GetRemoteStorage(m_user, m_pipe, store::kRemoteStorageVersion);
    m_pFriends = m_pClient->GetFriends(m_user, m_pipe, store::kFriendsVersion);
}

bool TSteamSDK::StoreAfter(bool changed)
{
    // A failed change short-circuits, so StoreStats is not called.
    return changed && m_pUserStats->StoreStats();
}

int TSteamSDK::GetSteamStat(const wxString& name)
{
    if (!m_pUserStats)
        return -1;
    int32_t value = -1;
    // A statistic whose real value is -1 cannot be told from a failed read.
    if (!m_pUserStats->GetStat(Utf8(name).c_str(), &value))
        return -1;
    return value;
}

bool TSteamSDK::SetSteamStat(const wxString& name, int value)
{
    if (!m_pUserStats)
        return false;
    return StoreAfter(m_pUserStats->SetStat(Utf8(name).c_str(), value));
}

bool TSteamSDK::ResetSteamStats(bool achievementsToo)
{
    if (!m_pUserStats)
        return false;
    return StoreAfter(m_pUserStats->ResetAllStats(achievementsToo));
}

bool TSteamSDK::GetSteamAchievement(const wxString& name)
{
    if (!m_pUserStats)
        return false;
    bool achieved = false;
    const bool read = m_pUserStats->GetAchievement(Utf8(name).c_str(), &achieved);
    return read && achieved;
}

bool TSteamSDK::SetSteamAchievement(const wxString& name)
{
    if (!m_pUserStats)
        return false;
    return StoreAfter(m_pUserStats->SetAchievement(Utf8(name).c_str()));
}

bool TSteamSDK::ClearSteamAchievement(const wxString& name)
{
    if (!m_pUserStats)
        return false;
    return StoreAfter(m_pUserStats->ClearAchievement(Utf8(name).c_str()));
}

void TSteamSDK::DeleteSteamCloudSavegame(const wxString& fileName)
{
    if (!m_pRemoteStorage)
        return;
    if (!m_pRemoteStorage->FileDelete(Utf8(fileName).c_str()))
        QLOG_WARNING("Delete savegame from steam cloud failed");
}

bool TSteamSDK::ActivateGameOverlayToWebPage(const wxString& url)
{
    if (!m_pFriends)
        return false;
    m_pFriends->ActivateGameOverlayToWebPage(Utf8(url).c_str());
    return true;
}
