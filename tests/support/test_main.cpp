// Entry point of every test executable: wxWidgets' base library must be
// initialised (standard paths, logging) before any test runs.
#include <gtest/gtest.h>
#include <wx/init.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    wxInitializer init(argc, argv);
    if (!init.IsOk())
        return 1;
    return RUN_ALL_TESTS();
}
