// The store bridge over the test stub of the client library (built in four
// variants under QV_STORESTUB_DIR): the records of every way the start can
// end, what each operation hands the library and answers, and that nothing
// but the one absolute path is ever loaded.
#include "mmedialib/steam_sdk/steamSDK.h"
#include "mmedialib/storestub/storeStubControl.h"

#include "baselib/file_test_support.h"
#include "support/testPaths.h"
#include "baselib/log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
using filetest::TempDir;

std::string StubPath(const std::string& variant)
{
    return std::string(QV_STORESTUB_DIR) + "/" + variant + "/libsteam_api.so";
}

// The test's own hold on one stub variant: the same loaded copy the bridge
// gets, through which results are set and calls read.
class TStub
{
public:
    explicit TStub(const std::string& variant) : m_path(StubPath(variant))
    {
        m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        if (!m_handle)
            return;
        m_set = reinterpret_cast<TStoreStubSet>(dlsym(m_handle, "StoreStub_Set"));
        m_calls = reinterpret_cast<TStoreStubCalls>(dlsym(m_handle, "StoreStub_Calls"));
        m_reset = reinterpret_cast<TStoreStubReset>(dlsym(m_handle, "StoreStub_Reset"));
        m_reset();
    }
    ~TStub() { Close(); }
    void Close()
    {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
    }

    void Set(const char* key, int value) { m_set(key, value); }
    std::string Calls() const { return m_calls(); }
    void ClearCalls()
    {
        // Reset forgets the calls but also the results: keep them by
        // resetting only at the start of a test.
        m_cleared = Calls().size();
    }
    std::string NewCalls() const { return Calls().substr(m_cleared); }
    wxString Path() const { return wxString::FromUTF8(m_path); }

private:
    std::string m_path;
    void* m_handle = nullptr;
    TStoreStubSet m_set = nullptr;
    TStoreStubCalls m_calls = nullptr;
    TStoreStubReset m_reset = nullptr;
    size_t m_cleared = 0;
};

using Records = std::vector<std::pair<int, std::string>>;

Records Logged(const TLogCapture& capture)
{
    Records records;
    for (const TLogCapture::Record& record : capture.Records())
        records.emplace_back(record.level, record.message.utf8_string());
    return records;
}

void ExpectUnavailable(TSteamSDK& bridge)
{
    EXPECT_FALSE(bridge.GetSteamStatus());
    EXPECT_EQ(bridge.GetSteamStat("wins"), -1);
    EXPECT_FALSE(bridge.SetSteamStat("wins", 1));
    EXPECT_FALSE(bridge.ResetSteamStats(true));
    EXPECT_FALSE(bridge.GetSteamAchievement("first"));
    EXPECT_FALSE(bridge.SetSteamAchievement("first"));
    EXPECT_FALSE(bridge.ClearSteamAchievement("first"));
    bridge.DeleteSteamCloudSavegame("savegame01.dat");
    EXPECT_FALSE(bridge.ActivateGameOverlayToWebPage("https://example.org/"));
}

const std::string kInterfaces = "GetUserStats 7 5 STEAMUSERSTATS_INTERFACE_VERSION011\n"
                                "GetRemoteStorage 7 5 STEAMREMOTESTORAGE_INTERFACE_VERSION010\n"
                                "GetFriends 7 5 SteamFriends013\n";
} // namespace

TEST(SteamSDK, WithoutTheLibraryEverythingIsUnavailableAndNothingIsLogged)
{
    TempDir dir("qvstore");
    TLogCapture capture;
    {
        // Nothing beside the test executable, nothing at a missing path, a
        // folder at the path.
        TSteamSDK besideExecutable;
        EXPECT_EQ(besideExecutable.GetLibraryPath(), TSteamSDK::DefaultLibraryPath());
        ExpectUnavailable(besideExecutable);
        TSteamSDK missing(wxString::FromUTF8(dir.Path("libsteam_api.so")));
        ExpectUnavailable(missing);
        std::filesystem::create_directory(dir.Path("folder"));
        TSteamSDK folder(wxString::FromUTF8(dir.Path("folder")));
        ExpectUnavailable(folder);
    }
    EXPECT_TRUE(Logged(capture).empty());
}

TEST(SteamSDK, DefaultPathIsBesideTheExecutable)
{
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    const std::string expected = std::filesystem::path(exe).parent_path().string() + "/libsteam_api.so";
    EXPECT_EQ(TSteamSDK::DefaultLibraryPath().utf8_string(), expected);
}

// Every way the start can go, with the exact records and the calls the
// library saw.
TEST(SteamSDK, StartRecordsAndStatusOverVariantsAndResults)
{
    struct Case
    {
        const char* variant;
        std::vector<std::pair<const char*, int>> results;
        bool status;
        std::string calls;
        Records records; // "%s" stands for the library path
    };
    const std::string info = "Loaded steam library.";
    const std::vector<Case> cases = {
        {"full", {}, true, "Init\nSteamClient\nGetPipe\nGetUser\n" + kInterfaces, {{eLogInfo, info}}},
        {"full", {{"init", 0}}, false, "Init\n", {{eLogInfo, info}, {eLogWarning, "Failed to initialize Steam API."}}},
        {"full", {{"client", 0}}, false, "Init\nSteamClient\n", {{eLogInfo, info}, {eLogInfo, "Steam client not active."}}},
        {"full", {{"pipe", -1}}, false, "Init\nSteamClient\nGetPipe\nGetUser\n",
         {{eLogInfo, info}, {eLogInfo, "Steam: No connection possible"}}},
        {"full", {{"user", -1}}, false, "Init\nSteamClient\nGetPipe\nGetUser\n",
         {{eLogInfo, info}, {eLogInfo, "Steam: No connection possible"}}},
        {"full", {{"userstats", 0}}, false, "Init\nSteamClient\nGetPipe\nGetUser\n" + kInterfaces, {{eLogInfo, info}}},
        {"noinit", {}, false, "", {{eLogInfo, info}, {eLogError, "SteamAPI_Init not found in: %s"}}},
        {"noclient", {}, false, "Init\n", {{eLogInfo, info}, {eLogError, "SteamClient not found in: %s"}}},
        // Missing handle entry points count as no connection, like -1.
        {"nohandles", {}, false, "Init\nSteamClient\n", {{eLogInfo, info}, {eLogInfo, "Steam: No connection possible"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.variant) + (c.results.empty() ? "" : std::string(" ") + c.results[0].first));
        TStub stub(c.variant);
        for (const auto& result : c.results)
            stub.Set(result.first, result.second);
        TLogCapture capture;
        {
            TSteamSDK bridge(stub.Path());
            EXPECT_EQ(bridge.GetSteamStatus(), c.status);
            EXPECT_EQ(stub.Calls(), c.calls);
            Records expected = c.records;
            for (auto& record : expected)
            {
                const size_t at = record.second.find("%s");
                if (at != std::string::npos)
                    record.second.replace(at, 2, stub.Path().utf8_string());
            }
            EXPECT_EQ(Logged(capture), expected);
        }
        // The shutdown entry point is there in every variant: called once.
        EXPECT_EQ(stub.Calls(), c.calls + "Shutdown\n");
    }
}

TEST(SteamSDK, AFileThatIsNoLibraryGivesOneRecordWithTheLoadersText)
{
    TempDir dir("qvstore");
    const std::string path = dir.Path("libsteam_api.so");
    filetest::WriteFile(path, filetest::Bytes{'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    TLogCapture capture;
    {
        TSteamSDK bridge(wxString::FromUTF8(path));
        ExpectUnavailable(bridge);
    }
    const Records records = Logged(capture);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, eLogError);
    EXPECT_EQ(records[0].second.rfind("Unable to load dll: ", 0), 0u) << records[0].second;
    EXPECT_NE(records[0].second.find(path), std::string::npos) << records[0].second;
}

TEST(SteamSDK, OperationsReachTheLibraryAndAnswerItsResults)
{
    TStub stub("full");
    TLogCapture capture;
    {
        TSteamSDK bridge(stub.Path());
        ASSERT_TRUE(bridge.GetSteamStatus());
        capture.Clear();
        stub.ClearCalls();

        // Names arrive as UTF-8, whatever the locale.
        EXPECT_EQ(bridge.GetSteamStat(wxString::FromUTF8("Größe")), 42);
        EXPECT_TRUE(bridge.SetSteamStat(wxString::FromUTF8("Größe"), 3));
        EXPECT_EQ(stub.NewCalls(), "GetStat Größe\nSetStat Größe 3\nStoreStats\n");

        struct Step
        {
            const char* key; // the result made to fail, or null
            std::function<bool()> call;
            bool answer;
            std::string calls;
        };
        const std::vector<Step> steps = {
            {"GetStat", [&] { return bridge.GetSteamStat("wins") == -1; }, true, "GetStat wins\n"},
            // A good set whose store fails answers false; a failed set stores nothing.
            {"StoreStats", [&] { return bridge.SetSteamStat("wins", 2); }, false, "SetStat wins 2\nStoreStats\n"},
            {"SetStat", [&] { return bridge.SetSteamStat("wins", 2); }, false, "SetStat wins 2\n"},
            {nullptr, [&] { return bridge.ResetSteamStats(true); }, true, "ResetAllStats 1\nStoreStats\n"},
            {nullptr, [&] { return bridge.ResetSteamStats(false); }, true, "ResetAllStats 0\nStoreStats\n"},
            {"ResetAllStats", [&] { return bridge.ResetSteamStats(false); }, false, "ResetAllStats 0\n"},
            {nullptr, [&] { return bridge.GetSteamAchievement("first"); }, true, "GetAchievement first\n"},
            // The stub writes "achieved" even when the read fails.
            {"GetAchievement", [&] { return bridge.GetSteamAchievement("first"); }, false, "GetAchievement first\n"},
            {"achieved", [&] { return bridge.GetSteamAchievement("first"); }, false, "GetAchievement first\n"},
            {nullptr, [&] { return bridge.SetSteamAchievement("first"); }, true, "SetAchievement first\nStoreStats\n"},
            {"SetAchievement", [&] { return bridge.SetSteamAchievement("first"); }, false, "SetAchievement first\n"},
            {nullptr, [&] { return bridge.ClearSteamAchievement("first"); }, true,
             "ClearAchievement first\nStoreStats\n"},
            {"ClearAchievement", [&] { return bridge.ClearSteamAchievement("first"); }, false,
             "ClearAchievement first\n"},
            {nullptr, [&] { return bridge.ActivateGameOverlayToWebPage(wxString::FromUTF8("https://example.org/ü?a=1")); },
             true, "Overlay https://example.org/ü?a=1\n"},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.calls);
            if (step.key)
                stub.Set(step.key, 0);
            stub.ClearCalls();
            EXPECT_EQ(step.call(), step.answer);
            EXPECT_EQ(stub.NewCalls(), step.calls);
            if (step.key)
                stub.Set(step.key, 1);
        }
        EXPECT_TRUE(Logged(capture).empty());

        // The cloud delete: quiet when it works, a warning when refused.
        stub.ClearCalls();
        bridge.DeleteSteamCloudSavegame(wxString::FromUTF8("Spielstand ä.dat"));
        EXPECT_TRUE(Logged(capture).empty());
        stub.Set("FileDelete", 0);
        bridge.DeleteSteamCloudSavegame("savegame01.dat");
        EXPECT_EQ(stub.NewCalls(), "FileDelete Spielstand ä.dat\nFileDelete savegame01.dat\n");
        EXPECT_EQ(Logged(capture), (Records{{eLogWarning, "Delete savegame from steam cloud failed"}}));
        stub.ClearCalls();
    }
    // One shutdown; once the test lets go too, the library is unloaded.
    EXPECT_EQ(stub.NewCalls(), "Shutdown\n");
    const std::string path = stub.Path().utf8_string();
    stub.Close();
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(SteamSDK, OverlayAndStorageWithoutTheirInterfaces)
{
    TStub stub("full");
    stub.Set("friends", 0);
    stub.Set("storage", 0);
    TLogCapture capture;
    TSteamSDK bridge(stub.Path());
    EXPECT_TRUE(bridge.GetSteamStatus());
    stub.ClearCalls();
    EXPECT_FALSE(bridge.ActivateGameOverlayToWebPage("https://example.org/"));
    bridge.DeleteSteamCloudSavegame("savegame01.dat");
    EXPECT_EQ(stub.NewCalls(), "");
    EXPECT_EQ(Logged(capture), (Records{{eLogInfo, "Loaded steam library."}}));
}

// A library in the working directory, named by a bare or relative path,
// is never loaded: only an absolute path is tried.
TEST(SteamSDK, ARelativePathIsNeverLoaded)
{
    TempDir dir("qvstore");
    std::filesystem::copy_file(StubPath("full"), dir.Path("libsteam_api.so"));
    setenv("QV_STORESTUB_MARKER", dir.Path("marker").c_str(), 1);
    ASSERT_EQ(chdir(dir.Root().c_str()), 0);
    TLogCapture capture;
    {
        TSteamSDK bare(wxString("libsteam_api.so"));
        ExpectUnavailable(bare);
        TSteamSDK dotted(wxString("./libsteam_api.so"));
        ExpectUnavailable(dotted);
    }
    unsetenv("QV_STORESTUB_MARKER");
    EXPECT_TRUE(Logged(capture).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.Path("marker")));
}
