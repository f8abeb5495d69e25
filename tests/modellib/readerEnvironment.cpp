// Every test of this program reads model files as the player does: through
// the reader process (importProcess.h), started before the first test,
// while the program has a single thread, as the player starts it first
// thing in main.
#include "modellib/importProcess.h"

#include <gtest/gtest.h>

namespace
{
class ReaderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(modellib::StartReaderProcess()) << "the reader process does not start"; }
};

::testing::Environment* const kReader = ::testing::AddGlobalTestEnvironment(new ReaderEnvironment);
} // namespace
