// The binary form of the project file and of the savegame state.
//
// Not readable or writable yet: both operations report that and fail, so a
// load of such a file fails cleanly and a savegame cannot be written in a
// form that could not be read back.
#include "datastruct/quorvellan.h"

#include "baselib/file.h"
#include "baselib/log.h"

bool TQuorvellan::BinaryLoad(TQpfFile& file, TLoadingTypeEnum /*type*/, TSignalSlot* /*slot*/,
                             wxEvtHandler* /*handler*/)
{
    QLOG_ERROR("'%s' is a binary project file; this build reads XML project files only.",
               file.GetOriginalPath().GetFullPath());
    return false;
}

bool TQuorvellan::BinarySave(const wxFileName& /*file*/, wxEvtHandler* /*handler*/,
                             bool /*saveGame*/, TProjectFileWriter* /*writer*/)
{
    QLOG_ERROR("The binary project form cannot be written by this build.");
    return false;
}
