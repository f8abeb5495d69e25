// The demo's project changed at test time through the database's own calls:
// read from demo/demo.qpf, changed by the test, and written back as project
// text without the opening cut-scene, ready for PackVariant (playerRun.h).
#pragma once

#include "playerRun.h"

#include "baselib/log.h"
#include "qstables/quorvellanGame.h"

#include <functional>
#include <string>

namespace playertest
{

// The record of `table` named `name`, or an empty handle.
inline TQuorvellanObject Named(TQuorvellanGame& db, int table, const char* name)
{
    TQuorvellanObject found;
    db.GetObjectByName(wxString::FromUTF8(name), table, found);
    return found;
}

// The demo's project text after `edit` changed its database, without the
// opening cut-scene; empty when the demo cannot be read, `edit` says false
// or the start action has no opening. The process-wide schema is reset
// before and after, as a fresh process has it.
inline std::string EditedDemoProject(const TempDir& dir, const std::function<bool(TQuorvellanGame&)>& edit)
{
    WriteText(dir.Path("source/demo.qpf"), ReadText(QV_DEMO_PROJECT));
    TQuorvellanGame::ResetForTests();
    std::string project;
    {
        TQuorvellanGame db;
        bool loaded = false;
        {
            TLogCapture quiet;
            loaded = db.LoadDataGame(dir.Name("source/demo.qpf"), wxString(), eLoadingTypeComplete, false, nullptr,
                                     nullptr);
        }
        if (loaded && edit(db))
            project = db.SaveDataGameToString().utf8_string();
    }
    TQuorvellanGame::ResetForTests();
    if (project.empty() || !RemoveTheOpening(project))
        return std::string();
    return project;
}

} // namespace playertest
