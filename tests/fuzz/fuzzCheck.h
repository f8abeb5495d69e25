// What every fuzz target shares: the log thrown away (the readers log every
// refusal; a fuzz run keeps none of it) and the check that ends the run at
// a broken promise, where libFuzzer and the replay test both see it.
#pragma once

#include "baselib/log.h"

#include <wx/log.h>

namespace fuzzcheck
{

class TDiscardLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override {}
};

// Makes the discarding log the target of every record from now on. Records
// below errors are not even formatted: a reader warns about every field it
// passes over, and formatting warnings nobody reads took much of an input's
// time. Errors are still formatted, with whatever values the input gave.
inline void DiscardLog()
{
    delete TLog::SetTarget(new TDiscardLog);
    TLog::SetLevel(eLogError);
}

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace fuzzcheck
