// Loading and saving the whole database: TQuorvellan::Load and the project
// and savegame savers.
#include "datastruct/quorvellan.h"

#include "baselib/charholder.h"
#include "baselib/composedfileManager.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/utils.h"
#include "datastruct/binaryProject.h"
#include "datastruct/data.h"
#include "datastruct/datagrp.h"
#include "datastruct/loadsaveprogress.h"
#include "datastruct/table.h"
#include "datastruct/typegrp.h"
#include "datastruct/xmlProjectReader.h"
#include "datastruct/xmlwriter.h"

#include <wx/filefn.h>

#include <sys/stat.h>

#include <climits>
#include <cstddef>
#include <vector>

namespace
{
// XML names of the document format.
constexpr int kNameVersion = 17;
constexpr int kNameProjectType = 53;
constexpr int kNameRevision = 54;

constexpr int kNoVersion = INT_MIN;

// Whether `value` equals what clearing a value of its type leaves.
bool IsClearedValue(eTypeData type, const void* value)
{
    std::vector<std::max_align_t> storage(
        (TData::GetDataSize(type) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t) + 1);
    void* cleared = storage.data();
    TData::CreateDataInstance(type, cleared);
    TData::ClearDataInstance(type, cleared);
    const bool same = TData::Compare(type, value, cleared) == 0;
    TData::DeleteDataInstance(type, cleared, nullptr);
    return same;
}

// Whether clearing `database` would change nothing in it: no record in any
// table, no link, and a game record with the new-object name, no handlers
// and every field cleared. A failed load into such a database puts back all
// there was by clearing it again.
bool HoldsNothing(TQuorvellan& database)
{
    if (!database.GetLinkIndex().empty())
        return false;
    for (const TTable* table : database.GetTablesInCreationOrder())
    {
        if (table->GetCount() != 0)
            return false;
    }
    const TQuorvellanObject* game = database.GetGamePointer();
    const TDataGroup* group = game ? game->GetDataGroup() : nullptr;
    if (!group)
        return true;
    if (group->GetEventHandlerCount() != 0
        || !group->GetName().SameAs(TQuorvellanObject::GetNameNewObject()))
        return false;
    for (const auto& definition : group->GetTypeGroupPtr()->GetTypes())
    {
        const void* value = group->GetData(*definition);
        if (value && !IsClearedValue(definition->GetType(), value))
            return false;
    }
    return true;
}

// Moves `file` to its ".bck" name (replacing an older backup) and `temp` to
// `file`. On failure the previous file is put back under its name.
bool RotateBackup(const wxFileName& file, const wxFileName& temp)
{
    const wxString target = file.GetFullPath();
    const wxString backup = target + ".bck";
    // The new file keeps the permission bits of the one it replaces.
    struct stat existing;
    if (stat(target.utf8_string().c_str(), &existing) == 0)
        (void)chmod(temp.GetFullPath().utf8_string().c_str(), existing.st_mode & 07777);
    if (!wxRenameFile(target, backup, true))
    {
        QLOG_ERROR("Could not move '%s' to '%s'; the new project stays in '%s'.", target, backup,
                   temp.GetFullPath());
        return false;
    }
    if (!wxRenameFile(temp.GetFullPath(), target, true))
    {
        QLOG_ERROR("Could not move '%s' to '%s'; the new project stays there.", temp.GetFullPath(),
                   target);
        if (!wxRenameFile(backup, target, true))
            QLOG_ERROR("Could not move '%s' back to '%s'.", backup, target);
        return false;
    }
    return true;
}
} // namespace

bool TQuorvellan::IsReadableDataVersion(int version, bool saveGame) const
{
    if (!saveGame && version < GetMinReadableDataVersion())
    {
        QLOG_ERROR("only games in Version >= %d are supported... (please convert your game from 2.x to 3.0 "
                   "with the converter tool)",
                   GetMinReadableDataVersion());
        return false;
    }
    if (version <= GetMaxReadableDataVersion())
        return true;
    if (saveGame)
        QLOG_ERROR("The savegame has version %d; this player reads savegames up to version %d",
                   version, GetMaxReadableDataVersion());
    else
        QLOG_ERROR("The data file has data version %d; this player reads data versions up to %d",
                   version, GetMaxReadableDataVersion());
    return false;
}

void TQuorvellan::ClearForLoad(eSaveGame kind, TLoadingTypeEnum type)
{
    // Every pass rewrites lists of links and orders.
    TTable::OrderMayHaveChanged();
    if (type == eLoadingTypeFromPreload)
        return;
    // Parent links a failed load may have left behind belong to no object
    // of the data about to be read.
    m_parentLinks.clear();
    if (kind == eSaveGameOnly)
        ResetActiveData();
    else
        Clear();
}

bool TQuorvellan::Load(const wxFileName& file, const wxString& key, eSaveGame kind,
                       TLoadingTypeEnum type, int* fileVersion, TSignalSlot* slot,
                       wxEvtHandler* handler)
{
    m_path = file;
    TTimer timer;
    const bool saveGame = kind == eSaveGameOnly;

    TQpfFile qpf;
    if (!TComposedFileManager::Open(qpf, file))
        return false;
    qpf.CheckBinary();
    qpf.SetSaveGame(saveGame);

    bool ok = false;
    bool oneUndoablePass = false;
    bool remakeNewGame = false;
    int projectType = m_projectType;
    int revision = m_revision;
    int version = kNoVersion;
    if (qpf.IsBinary())
    {
        // The binary reader checks its whole body before it empties the
        // database (ClearForLoad), as the XML path below does, and reports
        // the body's data version, so an older file is migrated like an XML
        // one. On failure it has put the schema back itself.
        ok = ::BinaryLoad(*this, qpf, saveGame, type, slot, handler, &version);
        if (ok && fileVersion)
            *fileVersion = version;
    }
    else
    {
        const int root = saveGame ? kXMLRootSaveGame : kXMLRootProject;
        // A project read into a database that holds nothing (the player's
        // start) is read in one pass: should it fail, clearing the database
        // again leaves it as it was.
        // So is one into a new game untouched since it was made (the
        // player's start): a failure makes the new game again.
        if (!saveGame && type == eLoadingTypeComplete)
        {
            remakeNewGame = HoldsNewGame();
            oneUndoablePass = remakeNewGame || HoldsNothing(*this);
        }
        projectType = m_projectType;
        revision = m_revision;
        TXMLProjectReader reader(this);
        reader.SetBeforeWalk([&](const TXMLDocument& document) {
            // Otherwise the whole document must be known to be readable
            // before anything is changed: a savegame is read into the running
            // game, and a project's first pass checks what its second pass
            // reads.
            if (type != eLoadingTypeFromPreload && !oneUndoablePass
                && !reader.Walk(document, saveGame, root, eLoadingTypeComplete, nullptr, nullptr,
                                nullptr, false))
                return false;
            ClearForLoad(kind, type);
            StoreLinksCount();
            return true;
        });
        ok = reader.ReadXMLDoc(qpf, key, root, type, &version, slot, handler, GetTableCount());
        if (fileVersion && version != kNoVersion)
            *fileVersion = version;
    }

    if (!ok)
    {
        QLOG_ERROR("Failed to load qpf file %s", file.GetName());
        if (type == eLoadingTypePreload)
            TXMLProjectReader::ReleaseKeptDocument();
        if (oneUndoablePass)
        {
            ClearForLoad(kind, type);
            m_projectType = projectType;
            m_revision = revision;
        }
        // The schema is left as every database of the process expects it.
        if (version != kNoVersion && version != m_dataVersion)
        {
            InitWithVersion(m_dataVersion);
            RemoveTempData();
        }
        if (remakeNewGame)
        {
            RemakeNewGame();
            m_path = file; // as a refused load leaves it
        }
        return false;
    }

    QLOG_MESSAGE("Serialization finished. Needed time: %ld ms", static_cast<long>(timer.GetTime()));
    timer.SetTime();
    SetupParents();
    QLOG_MESSAGE("SetupParents finished. Needed time: %ld ms", static_cast<long>(timer.GetTime()));
    timer.SetTime();
    SortLinks();
    QLOG_MESSAGE("SortLinks finished. Needed time: %ld ms", static_cast<long>(timer.GetTime()));
    return true;
}

bool TQuorvellan::SaveDataGame(const wxFileName& given, wxEvtHandler* handler)
{
    // Saving through a symbolic link writes the file it names (and puts the
    // backup beside that file); the link stays a link.
    const wxFileName file = GetWriteTarget(given);
    if (!file.IsOk())
    {
        QLOG_ERROR("Failed to save the project file '%s': its symbolic links form a loop.",
                   given.GetFullPath());
        return false;
    }
    const bool existed = wxFileName::Exists(file.GetFullPath());
    const wxFileName temp = existed ? wxFileName(file.GetFullPath() + ".tmp") : file;

    if (file.GetExt() == "qpb")
    {
        bool ok = BinarySave(temp, handler, false, nullptr);
        if (ok && existed)
            ok = RotateBackup(file, temp);
        return ok;
    }

    LoadSaveProgressEvent::Post(handler, "ProgressSave", -2, false);
    if (given.IsOk())
        m_path = given;
    if (!BeforeSave())
        return false;

    TXMLFileWriter writer(temp);
    if (!writer.IsOpened())
        return false;
    writer.SetSaveGame(false);
    if (!SaveData(writer, handler))
    {
        writer.Discard();
        QLOG_ERROR("Failed to save the project file '%s'.", file.GetFullPath());
        return false;
    }
    if (!writer.FinishWrite())
        return false;
    if (existed && !RotateBackup(file, temp))
        return false;

    if (given.GetDirCount() > 0 || given.IsAbsolute())
        wxSetWorkingDirectory(given.GetPath());
    m_modified = false;
    return true;
}

bool TQuorvellan::SaveData(TProjectFileWriter& writer, wxEvtHandler* handler)
{
    if (writer.IsSaveGame())
        return BinarySave(wxFileName(), handler, true, &writer);

    writer.StartTag(kXMLRootProject);
    writer.AddAttribute(kNameProjectType, m_projectType);
    writer.AddAttribute(kNameRevision, m_revision);
    InitWithVersion(m_dataVersion);
    writer.SetVersion(m_dataVersion, m_dataVersion);
    writer.AddAttribute(kNameVersion, m_dataVersion);
    writer.FinishAttributes(true);

    if (!m_game || !m_game->GetDataGroup() || !m_game->GetDataGroup()->GetTypeGroupPtr())
        return false;
    LoadSaveProgressEvent::Post(handler, "ProgressSave%s", -1, true);
    TDataGroup* game = m_game->GetDataGroup();
    game->GetTypeGroupPtr()->SetupNeededTypes(false, false, true);
    if (!game->Serialize(writer))
        return false;

    for (TTable* table : m_tablesInOrder)
    {
        LoadSaveProgressEvent::Post(handler, "ProgressSave%s", table->GetIdentifier(), true);
        if (!table->GetTypeGroup())
            continue;
        table->GetTypeGroup()->SetupNeededTypes(false, false, true);
        table->Serialize(writer);
    }
    writer.FinishTag(kXMLRootProject);
    return true;
}

wxString TQuorvellan::SaveDataGameToString()
{
    if (!BeforeSave())
        return wxString();
    TXMLStringWriter writer;
    writer.SetSaveGame(false);
    if (!SaveData(writer, nullptr) || !writer.FinishWrite())
        return wxString();
    const TMemoryBuffer& text = writer.GetBuffer();
    const wxString result = TextFromUtf8(text.GetData(), text.GetLen());
    // Texts of the data model are bytes; read from a file they need not be
    // valid UTF-8, and such a document has no text form.
    if (result.empty() && text.GetLen() > 0)
        QLOG_ERROR("The project document holds text that is not valid UTF-8.");
    return result;
}

bool TQuorvellan::SaveSaveGame(TProjectFileWriter& writer)
{
    writer.SetSaveGame(true);
    if (!SaveData(writer, nullptr))
        return false;
    return writer.FinishWrite();
}
