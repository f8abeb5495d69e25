// The control functions of the test stub of the store client library. A
// test opens the stub itself (at the same absolute path the bridge uses, so
// both share one loaded copy), looks these up with dlsym and sets results
// before the bridge is made.
//
// Keys of StoreStub_Set:
// - "init": SteamAPI_Init's answer (1); "client": 0 makes SteamClient give
//   null; "pipe", "user": the handles (5 and 7); "userstats", "storage",
//   "friends": 0 makes the client hand out null for that interface;
// - "GetStat", "SetStat", "StoreStats", "ResetAllStats", "GetAchievement",
//   "SetAchievement", "ClearAchievement", "FileDelete": each call's answer
//   (1); "statValue" (42) and "achieved" (1): what the reads write, whatever
//   they answer.
// StoreStub_Calls gives the calls so far, one per line, names as the bytes
// received. StoreStub_Reset puts every result back and forgets the calls.
//
// At load the stub writes the file named by QV_STORESTUB_MARKER (when set)
// and takes "init" from QV_STORESTUB_INIT (when set), for runs of the player
// that no test can reach into.
#pragma once

extern "C" {
using TStoreStubSet = void (*)(const char* key, int value);
using TStoreStubCalls = const char* (*)();
using TStoreStubReset = void (*)();
}
