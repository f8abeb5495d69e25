// The binary form of the project file and of the savegame state: the
// database's entry points into the codec of binaryProject.h.
#include "datastruct/quorvellan.h"

#include "baselib/file.h"
#include "baselib/log.h"
#include "datastruct/binaryProject.h"
#include "datastruct/xmlwriter.h"

bool TQuorvellan::BinaryLoad(TQpfFile& file, TLoadingTypeEnum type, TSignalSlot* slot,
                             wxEvtHandler* handler)
{
    return ::BinaryLoad(*this, file, file.IsSaveGame(), type, slot, handler, nullptr);
}

bool TQuorvellan::BinarySave(const wxFileName& file, wxEvtHandler* handler, bool saveGame,
                             TProjectFileWriter* writer)
{
    if (!writer)
        return BinarySaveToFile(*this, file, saveGame, handler);
    if (writer->IsOpened())
    {
        // A writer on a file: the file form at the stream's place.
        TMemoryBuffer out;
        return BinarySaveToBuffer(*this, saveGame, TBinaryForm::File, out, handler)
               && writer->WriteFromBuf(out);
    }
    // An in-memory writer: its buffer receives the memory form.
    auto* buffered = dynamic_cast<TBufferedProjectFileWriter*>(writer);
    if (!buffered)
    {
        QLOG_ERROR("The binary project form needs a file or an in-memory writer.");
        return false;
    }
    return BinarySaveToBuffer(*this, saveGame, TBinaryForm::Memory, buffered->GetBufferNonConst(),
                              handler);
}
