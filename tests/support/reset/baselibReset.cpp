// baselib's process-wide state as a fresh process has it (processReset.h):
// the XML names, the container manager, the diagnostics, the temporary
// files, the read fault of the file tests, the log level and where seeds
// come from.
#include "baselib/clock.h"
#include "baselib/composedfileManager.h"
#include "baselib/diagnostic.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/utils.h"
#include "baselib/xmlCommon.h"
#include "support/processReset.h"

namespace
{
void ResetBaselib()
{
    // The level the process started with: read at the first reset, before
    // the first test.
    static const int startLevel = TLog::GetLevel();
    TXMLNames::ResetForTests();
    TComposedFileManager::ResetForTests();
    TDiagnostic::ResetForTests();
    TTempFile::CleanUp();
    TFile::SetReadFaultForTests(wxFileName(), -1);
    TLog::SetLevel(startLevel);
    TClock::SetSeedsFromClock(false);
}

[[maybe_unused]] const bool kRegistered = testsupport::AddProcessReset(ResetBaselib);
} // namespace
