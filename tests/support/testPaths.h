// Where the tests find the programs and files the build makes: the player,
// the demo builder, the packed and unpacked demo, the stand-in store
// libraries, the library that kills an X server at a chosen answer, the
// library that holds the player up in the open of a file, the one that holds
// it up while the platform layer starts, the one that has another X client
// make a window while the player shows its own, the run command and the
// build folder it runs from, the source tree the build was configured
// from, and the cmake and the build tool (Ninja) it was configured with.
// The paths are absolute and differ between clones, so they live in one
// generated source (testPaths.cpp in the build tree) rather than in
// compile definitions, which every unit would then hold.
#pragma once

namespace testpaths
{
extern const char* const kPlayerExe;
extern const char* const kDemoBuilderExe;
extern const char* const kDemoGame;
extern const char* const kDemoProject;
extern const char* const kDemoUnpacked;
extern const char* const kDemoWalkthrough;
extern const char* const kStoreStubDir;
extern const char* const kKillAtReplyLib;
extern const char* const kHoldOpenLib;
extern const char* const kHoldInitLib;
extern const char* const kWindowAboveLib;
extern const char* const kRunDemoScript;
extern const char* const kBuildDir;
extern const char* const kSourceDir;
extern const char* const kCMakeCommand;
extern const char* const kMakeProgram;
} // namespace testpaths

#define QV_PLAYER_EXE ::testpaths::kPlayerExe
#define QV_DEMOBUILDER_EXE ::testpaths::kDemoBuilderExe
#define QV_DEMO_GAME ::testpaths::kDemoGame
#define QV_DEMO_PROJECT ::testpaths::kDemoProject
#define QV_DEMO_UNPACKED ::testpaths::kDemoUnpacked
#define QV_DEMO_WALKTHROUGH ::testpaths::kDemoWalkthrough
#define QV_STORESTUB_DIR ::testpaths::kStoreStubDir
#define QV_KILL_AT_REPLY_LIB ::testpaths::kKillAtReplyLib
#define QV_HOLD_OPEN_LIB ::testpaths::kHoldOpenLib
#define QV_HOLD_INIT_LIB ::testpaths::kHoldInitLib
#define QV_WINDOW_ABOVE_LIB ::testpaths::kWindowAboveLib
#define QV_RUN_DEMO_SCRIPT ::testpaths::kRunDemoScript
#define QV_BUILD_DIR ::testpaths::kBuildDir
#define QV_SOURCE_DIR ::testpaths::kSourceDir
#define QV_CMAKE_COMMAND ::testpaths::kCMakeCommand
#define QV_MAKE_PROGRAM ::testpaths::kMakeProgram
