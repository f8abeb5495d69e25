// Entry point of every test executable: wxWidgets' base library must be
// initialised (standard paths, logging) before any test runs.
#include "support/processReset.h"

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdlib>
#include <vector>

namespace testsupport
{
namespace
{
std::vector<TProcessReset>& Resets()
{
    static std::vector<TProcessReset> resets;
    return resets;
}

// Puts the process-wide state back before each test, ahead of the test's
// fixture (processReset.h).
class TResetBeforeEachTest : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { ResetProcessState(); }
};
} // namespace

bool AddProcessReset(TProcessReset reset)
{
    Resets().push_back(reset);
    return true;
}

void ResetProcessState()
{
    for (TProcessReset reset : Resets())
        reset();
}
} // namespace testsupport

// The leak check at a test program's exit reads every thread's dynamic TLS.
// With Mesa's and the X libraries' TLS in the process (the GL tests) and
// threads that came and went before, the sanitizer's record of those blocks
// can hold a bogus range, and reading it crashes the checker ("Tracer
// caught signal 11"). The blocks are glibc's, not ours: the check leaves the
// dynamic TLS out, as in the player's runs, and still runs over the rest.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv)
{
    // Without a session bus, libdbus (which SDL's event and video set-up
    // calls) forks this process to start one. A fork of a process whose
    // other threads are running (a test's mixing thread, OpenAL's) can leave
    // the child stuck on a lock one of them held, here the sanitizer's
    // allocator, and the parent then waits for it for ever. Where no bus is
    // given, the tests and the players they start ask for none.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::TResetBeforeEachTest);
    return RUN_ALL_TESTS();
}
