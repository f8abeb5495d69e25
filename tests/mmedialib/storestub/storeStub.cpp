// A stand-in for the store client library, built only with the tests. One
// source gives every variant: STUB_NO_INIT leaves out "SteamAPI_Init",
// STUB_NO_CLIENT "SteamClient", STUB_NO_HANDLES the pipe and user entry
// points. See storeStubControl.h for the control functions.
#include "mmedialib/steam_sdk/storeInterfaces.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

// Answers the store client's entry points from a table of results and writes each call it logs as
// one line of text. The entry points lead to static objects: SteamClient gives the client, which
// in turn gives the stats, storage and friends objects. A test changes results with StoreStub_Set,
// reads the log with StoreStub_Calls and starts afresh with StoreStub_Reset. Table and log are
// shared by the whole library without a lock, so calls must not overlap. The macro gives the
// functions unmangled, visible names, so they can be looked up by name.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
// The map is a local static, built on first use, because OnLoad may run before the file's own
// global objects have been initialised.
std::map<std::string, int>& Results()
{
    static std::map<std::string, int> results;
    return results;
}
std::string& CallLog()
{
    static std::string calls;
    return calls;
}

// The assignment replaces the whole map, so keys added by StoreStub_Set disappear as well as
// changed values.
void SetDefaults()
{
    // Pipe and user have different values, so a caller that swaps the two handles is seen in the
    // log.
    Results() = {{"init", 1},          {"client", 1},         {"pipe", 5},          {"user", 7},
                 {"userstats", 1},     {"storage", 1},        {"friends", 1},       {"GetStat", 1},
                 {"SetStat", 1},       {"StoreStats", 1},     {"ResetAllStats", 1}, {"GetAchievement", 1},
                 {"SetAchievement", 1}, {"ClearAchievement", 1}, {"FileDelete", 1},  {"statValue", 42},
                 {"achieved", 1}};
    CallLog().clear();
}

// An unknown key is inserted with 0, so a misspelt one reads as a failed call or a null interface.
int Result(const char* key)
{
    return Results()[key];
}

void Record(const std::string& call)
{
    CallLog() += call;
    CallLog() += '\n';
}

// Building a std::string from a null pointer is undefined, so a null argument is logged as a fixed
// text instead.
std::string Text(const char* text)
{
    return text ? text : "(null)";
}

// Nothing is stored between calls: after SetStat, GetStat still answers the "statValue" of the
// table. The methods whose names begin with Unused give fixed answers and write no line, so a call
// to one of them cannot be seen in the log.
class TStubUserStats : public store::TUserStats011
{
public:
    bool UnusedRequestCurrentStats() override { return false; }
    bool GetStat(const char* name, int32_t* value) override
    {
        Record("GetStat " + Text(name));
        *value = Result("statValue");
        // The returned success and the value written have separate keys, so a test can combine a
        // failing call with any value. Every number but 0 counts as true.
        return Result("GetStat");
    }
    bool UnusedGetStatFloat(const char*, float*) override { return false; }
    bool SetStat(const char* name, int32_t value) override
    {
        Record("SetStat " + Text(name) + " " + std::to_string(value));
        return Result("SetStat");
    }
    bool UnusedSetStatFloat(const char*, float) override { return false; }
    bool UnusedUpdateAvgRateStat(const char*, float, double) override { return false; }
    bool GetAchievement(const char* name, bool* achieved) override
    {
        Record("GetAchievement " + Text(name));
        *achieved = Result("achieved");
        // As with GetStat, success is independent of the "achieved" key: 1 with achieved 0 means
        // the query worked and the achievement is locked.
        return Result("GetAchievement");
    }
    bool SetAchievement(const char* name) override
    {
        Record("SetAchievement " + Text(name));
        return Result("SetAchievement");
    }
    bool ClearAchievement(const char* name) override
    {
        Record("ClearAchievement " + Text(name));
        return Result("ClearAchievement");
    }
    bool UnusedGetAchievementAndUnlockTime(const char*, bool*, uint32_t*) override { return false; }
    bool StoreStats() override
    {
        Record("StoreStats");
        return Result("StoreStats");
    }
    int UnusedGetAchievementIcon(const char*) override { return 0; }
    const char* UnusedGetAchievementDisplayAttribute(const char*, const char*) override { return ""; }
    bool UnusedIndicateAchievementProgress(const char*, uint32_t, uint32_t) override { return false; }
    uint32_t UnusedGetNumAchievements() override { return 0; }
    const char* UnusedGetAchievementName(uint32_t) override { return ""; }
    uint64_t UnusedRequestUserStats(store::TAccountId) override { return 0; }
    bool UnusedGetUserStat(store::TAccountId, const char*, int32_t*) override { return false; }
    bool UnusedGetUserStatFloat(store::TAccountId, const char*, float*) override { return false; }
    bool UnusedGetUserAchievement(store::TAccountId, const char*, bool*) override { return false; }
    bool UnusedGetUserAchievementAndUnlockTime(store::TAccountId, const char*, bool*, uint32_t*) override
    {
        return false;
    }
    bool ResetAllStats(bool achievementsToo) override
    {
        // The flag is logged as 1 or 0, so a test can tell whether the achievements were included.
        Record(std::string("ResetAllStats ") + (achievementsToo ? "1" : "0"));
        return Result("ResetAllStats");
    }
};

class TStubRemoteStorage : public store::TRemoteStorage010
{
public:
    bool UnusedFileWrite(const char*, const void*, int32_t) override { return false; }
    int32_t UnusedFileRead(const char*, void*, int32_t) override { return 0; }
    bool UnusedFileForget(const char*) override { return false; }
    bool FileDelete(const char* fileName) override
    {
        Record("FileDelete " + Text(fileName));
        // No file is touched; the log and the table's answer are the whole effect.
        return Result("FileDelete");
    }
};

class TStubFriends : public store::TFriends013
{
public:
    const char* UnusedGetPersonaName() override { return ""; }
    uint64_t UnusedSetPersonaName(const char*) override { return 0; }
    int UnusedGetPersonaState() override { return 0; }
    int UnusedGetFriendCount(int) override { return 0; }
    store::TAccountId UnusedGetFriendByIndex(int, int) override { return {0}; }
    int UnusedGetFriendRelationship(store::TAccountId) override { return 0; }
    int UnusedGetFriendPersonaState(store::TAccountId) override { return 0; }
    const char* UnusedGetFriendPersonaName(store::TAccountId) override { return ""; }
    bool UnusedGetFriendGamePlayed(store::TAccountId, void*) override { return false; }
    const char* UnusedGetFriendPersonaNameHistory(store::TAccountId, int) override { return ""; }
    bool UnusedHasFriend(store::TAccountId, int) override { return false; }
    int UnusedGetClanCount() override { return 0; }
    store::TAccountId UnusedGetClanByIndex(int) override { return {0}; }
    const char* UnusedGetClanName(store::TAccountId) override { return ""; }
    const char* UnusedGetClanTag(store::TAccountId) override { return ""; }
    bool UnusedGetClanActivityCounts(store::TAccountId, int*, int*, int*) override { return false; }
    uint64_t UnusedDownloadClanActivityCounts(store::TAccountId*, int) override { return 0; }
    int UnusedGetFriendCountFromSource(store::TAccountId) override { return 0; }
    store::TAccountId UnusedGetFriendFromSourceByIndex(store::TAccountId, int) override { return {0}; }
    bool UnusedIsUserInSource(store::TAccountId, store::TAccountId) override { return false; }
    void UnusedSetInGameVoiceSpeaking(store::TAccountId, bool) override {}
    void UnusedActivateGameOverlay(const char*) override {}
    void UnusedActivateGameOverlayToUser(const char*, store::TAccountId) override {}
    // Returns nothing, so the log line is the only sign that a page was asked for.
    void ActivateGameOverlayToWebPage(const char* url) override { Record("Overlay " + Text(url)); }
};

// One object of each kind serves all callers. The pointers handed out stay owned by the library
// and must not be used after it is unloaded.
TStubUserStats g_userStats;
TStubRemoteStorage g_storage;
TStubFriends g_friends;

class TStubClient : public store::TClient
{
public:
    store::THandle UnusedCreatePipe() override { return 0; }
    bool UnusedReleasePipe(store::THandle) override { return false; }
    store::THandle UnusedConnectToGlobalUser(store::THandle) override { return 0; }
    store::THandle UnusedCreateLocalUser(store::THandle*, int) override { return 0; }
    void UnusedReleaseUser(store::THandle, store::THandle) override {}
    void* UnusedGetUser(store::THandle, store::THandle, const char*) override { return nullptr; }
    void* UnusedGetGameServer(store::THandle, store::THandle, const char*) override { return nullptr; }
    void UnusedSetLocalIPBinding(uint32_t, uint16_t) override {}
    // The user comes before the pipe here, and the log keeps that order: with the defaults the
    // line begins "GetFriends 7 5".
    store::TFriends013* GetFriends(store::THandle user, store::THandle pipe, const char* version) override
    {
        Record(Interface("GetFriends", user, pipe, version));
        // The request is logged before the result is chosen, so a refused interface still leaves
        // its line.
        return Result("friends") ? &g_friends : nullptr;
    }
    void* UnusedGetUtils(store::THandle, const char*) override { return nullptr; }
    void* UnusedGetMatchmaking(store::THandle, store::THandle, const char*) override { return nullptr; }
    void* UnusedGetMatchmakingServers(store::THandle, store::THandle, const char*) override { return nullptr; }
    void* UnusedGetGenericInterface(store::THandle, store::THandle, const char*) override { return nullptr; }
    store::TUserStats011* GetUserStats(store::THandle user, store::THandle pipe, const char* version) override
    {
        Record(Interface("GetUserStats", user, pipe, version));
        return Result("userstats") ? &g_userStats : nullptr;
    }
    void* UnusedGetGameServerStats(store::THandle, store::THandle, const char*) override { return nullptr; }
    void* UnusedGetApps(store::THandle, store::THandle, const char*) override { return nullptr; }
    void* UnusedGetNetworking(store::THandle, store::THandle, const char*) override { return nullptr; }
    store::TRemoteStorage010* GetRemoteStorage(store::THandle user, store::THandle pipe,
                                               const char* version) override
    {
        Record(Interface("GetRemoteStorage", user, pipe, version));
        return Result("storage") ? &g_storage : nullptr;
    }

private:
    static std::string Interface(const char* what, store::THandle user, store::THandle pipe, const char* version)
    {
        // The version is logged as passed, so a test can check which interface version was asked
        // for.
        return std::string(what) + " " + std::to_string(user) + " " + std::to_string(pipe) + " " + Text(version);
    }
};

[[maybe_unused]] TStubClient g_client; // unused by the no-client variant

// Runs while the library is being loaded, before the loading call returns and thus before a test
// can reach StoreStub_Set.
__attribute__((constructor)) void OnLoad()
{
    // Has to come first: it replaces the table and would wipe out the "init" value taken from the
    // environment below.
    SetDefaults();
    if (const char* marker = std::getenv("QV_STORESTUB_MARKER"))
    {
        // Opened for appending, so each load adds one line and the number of lines tells how often
        // the library was loaded.
        if (FILE* file = std::fopen(marker, "ab"))
        {
            std::fputs("loaded\n", file);
            std::fclose(file);
        }
    }
    if (const char* init = std::getenv("QV_STORESTUB_INIT"))
        Results()["init"] = std::atoi(init);
}
} // namespace

// --- the entry points the bridge looks up ---

#ifndef STUB_NO_INIT
STUB_EXPORT bool SteamAPI_Init()
{
    Record("Init");
    return Result("init");
}
#endif

STUB_EXPORT void SteamAPI_Shutdown()
{
    // The table and the objects stay as they are, so calls after a shutdown are still answered and
    // logged.
    Record("Shutdown");
}

#ifndef STUB_NO_CLIENT
STUB_EXPORT void* SteamClient()
{
    Record("SteamClient");
    // The caller gets a void pointer and has to treat it as a TClient, so the address is converted
    // to that base before its type is lost.
    return Result("client") ? static_cast<store::TClient*>(&g_client) : nullptr;
}
#endif

#ifndef STUB_NO_HANDLES
STUB_EXPORT store::THandle SteamAPI_GetHSteamPipe()
{
    Record("GetPipe");
    // Setting "pipe" to 0 lets a test play the case of a missing handle.
    return Result("pipe");
}

STUB_EXPORT store::THandle SteamAPI_GetHSteamUser()
{
    Record("GetUser");
    return Result("user");
}
#endif

// --- control ---

STUB_EXPORT void StoreStub_Set(const char* key, int value)
{
    // Takes effect with the next call that reads the key; interface pointers already handed out
    // follow it too, since they read the table on each call.
    Results()[key] = value;
}

// The text belongs to the log and is valid until the next logged call or reset, so copy it to keep
// it. Reading does not empty the log.
STUB_EXPORT const char* StoreStub_Calls()
{
    return CallLog().c_str();
}

STUB_EXPORT void StoreStub_Reset()
{
    // The environment is not read again, so "init" goes back to 1 even if the library was loaded
    // with another value.
    SetDefaults();
}
