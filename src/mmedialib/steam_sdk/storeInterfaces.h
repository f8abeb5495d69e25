// The store client library as the bridge sees it: the C entry points it
// looks up by name and the four interfaces it calls through.
//
// The interfaces are our own abstract classes, one per interface version the
// bridge asks for. What matters to the library is the position of each
// virtual slot (the Itanium C++ ABI lays slots out in declaration order,
// overloads included), so every slot is declared, also those the bridge never
// calls (named Unused...), and its position is written beside it. Handles
// are 32-bit ints, names and addresses NUL-terminated UTF-8. The test stub of
// the library (tests/mmedialib/storestub) implements these same classes.
#pragma once

#include <cstdint>

namespace store
{
using THandle = int32_t;

// Entry points, by name. Init and SteamClient take nothing; Init answers
// whether the client accepted the game; SteamClient gives the client
// interface or null when the client is not running.
using TInitFn = bool (*)();
using TShutdownFn = void (*)();
using TClientFn = void* (*)();
using THandleFn = THandle (*)();

constexpr const char* kInitName = "SteamAPI_Init";
constexpr const char* kShutdownName = "SteamAPI_Shutdown";
constexpr const char* kClientName = "SteamClient";
constexpr const char* kPipeName = "SteamAPI_GetHSteamPipe";
constexpr const char* kUserName = "SteamAPI_GetHSteamUser";

constexpr const char* kUserStatsVersion = "STEAMUSERSTATS_INTERFACE_VERSION011";
constexpr const char* kRemoteStorageVersion = "STEAMREMOTESTORAGE_INTERFACE_VERSION010";
constexpr const char* kFriendsVersion = "SteamFriends013";

// The opaque 64-bit account id some slots take by value.
struct TAccountId
{
    uint64_t value;
};

// User statistics and achievements, version 011.
class TUserStats011
{
public:
    virtual bool UnusedRequestCurrentStats() = 0;                                    // 0
    virtual bool GetStat(const char* name, int32_t* value) = 0;                      // 1
    virtual bool UnusedGetStatFloat(const char* name, float* value) = 0;             // 2
    virtual bool SetStat(const char* name, int32_t value) = 0;                       // 3
    virtual bool UnusedSetStatFloat(const char* name, float value) = 0;              // 4
    virtual bool UnusedUpdateAvgRateStat(const char* name, float count, double seconds) = 0; // 5
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;               // 6
    virtual bool SetAchievement(const char* name) = 0;                               // 7
    virtual bool ClearAchievement(const char* name) = 0;                             // 8
    virtual bool UnusedGetAchievementAndUnlockTime(const char*, bool*, uint32_t*) = 0; // 9
    virtual bool StoreStats() = 0;                                                   // 10
    virtual int UnusedGetAchievementIcon(const char*) = 0;                           // 11
    virtual const char* UnusedGetAchievementDisplayAttribute(const char*, const char*) = 0; // 12
    virtual bool UnusedIndicateAchievementProgress(const char*, uint32_t, uint32_t) = 0; // 13
    virtual uint32_t UnusedGetNumAchievements() = 0;                                 // 14
    virtual const char* UnusedGetAchievementName(uint32_t) = 0;                      // 15
    virtual uint64_t UnusedRequestUserStats(TAccountId) = 0;                         // 16
    virtual bool UnusedGetUserStat(TAccountId, const char*, int32_t*) = 0;           // 17
    virtual bool UnusedGetUserStatFloat(TAccountId, const char*, float*) = 0;        // 18
    virtual bool UnusedGetUserAchievement(TAccountId, const char*, bool*) = 0;       // 19
    virtual bool UnusedGetUserAchievementAndUnlockTime(TAccountId, const char*, bool*, uint32_t*) = 0; // 20
    virtual bool ResetAllStats(bool achievementsToo) = 0;                            // 21

protected:
    ~TUserStats011() = default;
};

// Files in the cloud, version 010.
class TRemoteStorage010
{
public:
    virtual bool UnusedFileWrite(const char*, const void*, int32_t) = 0;             // 0
    virtual int32_t UnusedFileRead(const char*, void*, int32_t) = 0;                 // 1
    virtual bool UnusedFileForget(const char*) = 0;                                  // 2
    virtual bool FileDelete(const char* fileName) = 0;                               // 3

protected:
    ~TRemoteStorage010() = default;
};

// Friends and the overlay, version 013.
class TFriends013
{
public:
    virtual const char* UnusedGetPersonaName() = 0;                                  // 0
    virtual uint64_t UnusedSetPersonaName(const char*) = 0;                          // 1
    virtual int UnusedGetPersonaState() = 0;                                         // 2
    virtual int UnusedGetFriendCount(int) = 0;                                       // 3
    virtual TAccountId UnusedGetFriendByIndex(int, int) = 0;                         // 4
    virtual int UnusedGetFriendRelationship(TAccountId) = 0;                         // 5
    virtual int UnusedGetFriendPersonaState(TAccountId) = 0;                         // 6
    virtual const char* UnusedGetFriendPersonaName(TAccountId) = 0;                  // 7
    virtual bool UnusedGetFriendGamePlayed(TAccountId, void*) = 0;                   // 8
    virtual const char* UnusedGetFriendPersonaNameHistory(TAccountId, int) = 0;      // 9
    virtual bool UnusedHasFriend(TAccountId, int) = 0;                               // 10
    virtual int UnusedGetClanCount() = 0;                                            // 11
    virtual TAccountId UnusedGetClanByIndex(int) = 0;                                // 12
    virtual const char* UnusedGetClanName(TAccountId) = 0;                           // 13
    virtual const char* UnusedGetClanTag(TAccountId) = 0;                            // 14
    virtual bool UnusedGetClanActivityCounts(TAccountId, int*, int*, int*) = 0;      // 15
    virtual uint64_t UnusedDownloadClanActivityCounts(TAccountId*, int) = 0;         // 16
    virtual int UnusedGetFriendCountFromSource(TAccountId) = 0;                      // 17
    virtual TAccountId UnusedGetFriendFromSourceByIndex(TAccountId, int) = 0;        // 18
    virtual bool UnusedIsUserInSource(TAccountId, TAccountId) = 0;                   // 19
    virtual void UnusedSetInGameVoiceSpeaking(TAccountId, bool) = 0;                 // 20
    virtual void UnusedActivateGameOverlay(const char*) = 0;                         // 21
    virtual void UnusedActivateGameOverlayToUser(const char*, TAccountId) = 0;       // 22
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;                  // 23

protected:
    ~TFriends013() = default;
};

// The client: hands out the other interfaces by version text.
class TClient
{
public:
    virtual THandle UnusedCreatePipe() = 0;                                          // 0
    virtual bool UnusedReleasePipe(THandle) = 0;                                     // 1
    virtual THandle UnusedConnectToGlobalUser(THandle) = 0;                          // 2
    virtual THandle UnusedCreateLocalUser(THandle*, int) = 0;                        // 3
    virtual void UnusedReleaseUser(THandle, THandle) = 0;                            // 4
    virtual void* UnusedGetUser(THandle, THandle, const char*) = 0;                  // 5
    virtual void* UnusedGetGameServer(THandle, THandle, const char*) = 0;            // 6
    virtual void UnusedSetLocalIPBinding(uint32_t, uint16_t) = 0;                    // 7
    virtual TFriends013* GetFriends(THandle user, THandle pipe, const char* version) = 0; // 8
    virtual void* UnusedGetUtils(THandle, const char*) = 0;                          // 9
    virtual void* UnusedGetMatchmaking(THandle, THandle, const char*) = 0;           // 10
    virtual void* UnusedGetMatchmakingServers(THandle, THandle, const char*) = 0;    // 11
    virtual void* UnusedGetGenericInterface(THandle, THandle, const char*) = 0;      // 12
    virtual TUserStats011* GetUserStats(THandle user, THandle pipe, const char* version) = 0; // 13
    virtual void* UnusedGetGameServerStats(THandle, THandle, const char*) = 0;       // 14
    virtual void* UnusedGetApps(THandle, THandle, const char*) = 0;                  // 15
    virtual void* UnusedGetNetworking(THandle, THandle, const char*) = 0;            // 16
    virtual TRemoteStorage010* GetRemoteStorage(THandle user, THandle pipe, const char* version) = 0; // 17

protected:
    ~TClient() = default;
};

} // namespace store
