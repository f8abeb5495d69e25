// The game schema for one benchmark: its XML names and type groups replace
// whatever the process holds while the scope lives and are removed
// afterwards (other benchmarks of the process register schemas of their
// own). Meanwhile the log keeps only messages of `level` and worse (not the
// timing lines of every load), and the database runs in the player's mode
// (no editor link index) when asked.
#pragma once

#include "baselib/log.h"
#include "datastruct/quorvellan.h"
#include "qstables/quorvellanGame.h"

namespace bench_game
{
class TGameSchemaScope
{
public:
    explicit TGameSchemaScope(bool playerMode = false, int level = eLogWarning)
    {
        TQuorvellanGame::ResetForTests();
        TQuorvellan::SetQorPlayerMode(playerMode);
        m_level = TLog::GetLevel();
        TLog::SetLevel(level);
    }
    ~TGameSchemaScope()
    {
        TLog::SetLevel(m_level);
        TQuorvellan::SetQorPlayerMode(false);
        TQuorvellanGame::ResetForTests();
    }
    TGameSchemaScope(const TGameSchemaScope&) = delete;
    TGameSchemaScope& operator=(const TGameSchemaScope&) = delete;

private:
    int m_level = 0;
};
} // namespace bench_game
