// Every test of every test program starts from the process-wide tables and
// settings of the player's libraries as a fresh process has them (the XML
// names and type groups of the schema, the text languages, the container
// manager, hooks, sources and the shell's globals), whatever the tests
// before it changed, so that the tests pass in any order and in any shard.
//
// Each library linked into a test program brings its reset unit
// (support/reset/<library>Reset.cpp, linked by tests/CMakeLists.txt), which
// registers its reset here; the shared main (test_main.cpp) runs them all
// before each test, ahead of the test's fixture.
#pragma once

namespace testsupport
{
using TProcessReset = void (*)();

// Registers a reset; answers true, so that a unit can register from the
// initialiser of a namespace-scope constant.
bool AddProcessReset(TProcessReset reset);

// Runs every registered reset.
void ResetProcessState();
} // namespace testsupport
