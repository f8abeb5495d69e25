// The binary form of a project data file and of a savegame's state.
//
// The whole database (or its savegame part) is one little-endian body:
//
//   schema tree   i16 name number, i16 child count, then the children, in
//                 pre-order: root 100 with 53, 54, 17 (the header values),
//                 the game record node (one child per field) and one node per
//                 table, each with its record-group node whose children are
//                 12, 13, 14, 55 (the record header) and one per field
//   header        i32 project type, i32 revision, i32 data version
//   game record   the values of the game node's fields, in node order
//   tables        per table node: i32 marker 0x6054AB5, i32 record count,
//                 then per record: name, id, order, last modified, values
//
// Values carry no tags or lengths of their own: the tree is the only
// description of what follows, so every value is decoded by the value type
// the current schema gives its field number (set up for the body's data
// version first).
//
// Behind the body there are two envelopes of 16 bytes:
//   file form    "QBIN" + 4 zero bytes, u32 body length L, u32 stored length
//                S, then S bytes: the zlib stream of the body, or the body
//                itself when S equals L (the writer stores it raw whenever
//                packing would not make it smaller)
//   memory form  "QBIN0" + 3 zero bytes, L, L, the body (savegame state)
//
// Everything read is outside input. The reader checks the whole body against
// the schema and against the bytes really there (every length, count and
// number) before it changes anything, so a truncated or damaged body, or one
// naming a table or field the schema does not know, fails with a logged
// error and leaves the database as it was.
//
// Main thread only; one binary load or save at a time. A first-pass load
// (eLoadingTypePreload) keeps the unpacked body for the second pass
// (eLoadingTypeFromPreload) of the same database.
#pragma once

#include "baselib/membuf.h"
#include "datastruct/quorvellan.h"

#include <wx/filename.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TFile;
class TSignalSlot;
class wxEvtHandler;

// The two envelopes.
enum class TBinaryForm
{
    File,   // "QBIN", the body packed when that makes it smaller
    Memory  // "QBIN0", the body as it is (the savegame state entry)
};

// Written before every table block.
constexpr int32_t kBinaryTableMarker = 0x6054AB5;
// Size of either envelope's header.
constexpr size_t kBinaryHeaderSize = 16;

// One node of the schema tree: a name number and its children.
struct bin_structure
{
    int16_t number = 0;
    std::vector<bin_structure> children;

    bin_structure() = default;
    explicit bin_structure(int16_t nr) : number(nr) {}
    bin_structure& Add(int16_t nr)
    {
        children.emplace_back(nr);
        return children.back();
    }
};

// A read position over bytes in memory that never reads past their end.
// Every read checks the bytes left first; a read that does not fit fails,
// reads nothing and marks the cursor failed, and every later read fails too.
class TBinaryCursor
{
public:
    TBinaryCursor(const void* data, size_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size)
    {
    }

    bool ReadI16(int16_t& value);
    bool ReadI32(int32_t& value);
    bool ReadByte(uint8_t& value);
    bool ReadFloat(float& value);
    // Points `bytes` at the next `count` bytes and moves past them.
    bool ReadBytes(const char*& bytes, size_t count);
    bool Skip(size_t count);
    // True when `count` items of at least `itemSize` bytes each can still be
    // there; a negative count never can. Marks the cursor failed otherwise,
    // so no container is ever sized by a count the bytes cannot back.
    bool CanHold(int64_t count, size_t itemSize);

    size_t GetOffset() const { return m_offset; }
    size_t GetRemaining() const { return m_size - m_offset; }
    bool IsFailed() const { return m_failed; }

private:
    bool Take(size_t count);

    const unsigned char* m_data;
    size_t m_size;
    size_t m_offset = 0;
    bool m_failed = false;
};

// --- writing ---

// Encodes the project part (`saveGame` false) or the savegame part of the
// database in the given envelope into `out`, replacing its content. The
// schema is set up for the database's current data version first. Progress
// events go to `handler` when it is not null. False, with nothing in `out`,
// when the database has no game record.
bool BinarySaveToBuffer(TQuorvellan& database, bool saveGame, TBinaryForm form, TMemoryBuffer& out,
                        wxEvtHandler* handler);
// Writes the file form to `file` (through a temporary file that replaces it
// only when complete). False when the database has no game record or the
// file cannot be written.
bool BinarySaveToFile(TQuorvellan& database, const wxFileName& file, bool saveGame,
                      wxEvtHandler* handler);

// --- reading ---

// Reads either envelope from the handle's position (or, for
// eLoadingTypeFromPreload, takes the body the first pass kept) and loads it
// into the database in one pass of a load. `saveGame` says whether it is a
// savegame's state. What the pass replaces is emptied only once the whole
// body has been checked (TQuorvellan::ClearForLoad). `version`, when not
// null, receives the body's data version on success. `slot` receives the
// load-progress signal, `handler` the progress events. The handle is closed
// once the stored bytes are read.
bool BinaryLoad(TQuorvellan& database, TFile& file, bool saveGame, TLoadingTypeEnum type,
                TSignalSlot* slot, wxEvtHandler* handler, int* version);
// The same over the bytes of an envelope in memory.
bool BinaryLoadFromBytes(TQuorvellan& database, const void* data, size_t size, bool saveGame,
                         TLoadingTypeEnum type, TSignalSlot* slot, wxEvtHandler* handler,
                         int* version);
// Drops the body a first pass kept.
void BinaryReleaseKeptBody();
// Whether a body kept by a first pass waits for this database.
bool BinaryHasKeptBody(const TQuorvellan& database);
