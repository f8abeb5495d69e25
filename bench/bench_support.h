// Setup shared by the benchmarks: the common sizes, and the one-table record
// schema of bench_database.cpp and bench_xml.cpp (same XML names and field
// order, so both benchmarks can run in one process).
#pragma once

#include "baselib/byteorder.h"
#include "baselib/composedfile.h"
#include "baselib/file.h"
#include "baselib/md5.h"
#include "baselib/xmlCommon.h"
#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"

#include <libdeflate.h>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace bench_support
{
inline constexpr int kVersion = 163;
inline constexpr int kObjects = 100000;
inline constexpr int kTable = 0;

// The XML loads: at most this many times a bare parse of the same text. A
// load of a chunked, enciphered entry also unpacks it, work no reader of
// the entry avoids and the bare parse P does not do: the unpacking U is
// measured in the same rounds (TBareEntryParse, the bare read, decipher,
// inflate and parse of the entry, less P) and the load is held to
// 3.5 P + U, the same allowance for its own work (TPairTiming::
// AllowExtraWork: (load - U) / P at most 3.5).
inline constexpr double kTargetXmlLoadToParse = 3.5;
// The binary loads: at most this many times the XML load.
inline constexpr double kTargetBinaryToXml = 0.5;
// Timed iterations of a whole-project load (each also makes and drops a
// database); one warm-up round comes before them. Fifteen, so that the
// median holds on a machine that other work shares.
inline constexpr int kLoadIterations = 15;

// Reads the whole file into a block of its size and frees the block again,
// right before a load of the file is timed: the file's pages are in the
// page cache, and the block the load asks for to read the file into comes
// back from the allocator already written by the kernel, as the bare
// parse's text is touched by TBareParse::Prepare. (On this virtual machine
// the kernel's first write into a page it has not written lately costs tens
// of microseconds, which would otherwise be measured instead of the load.)
inline void TouchFile(const std::string& path)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return;
    if (std::fseek(in, 0, SEEK_END) == 0)
    {
        const long size = std::ftell(in);
        std::rewind(in);
        if (size > 0)
        {
            std::unique_ptr<char[]> block(new char[static_cast<size_t>(size) + 1]);
            if (std::fread(block.get(), 1, static_cast<size_t>(size), in) != static_cast<size_t>(size))
                block.reset();
        }
    }
    std::fclose(in);
}

// A bare RapidXml parse of a document's text, the baseline of the XML loads.
// The parse works in place, so Prepare copies the text into the parse's own
// block (which stays from one parse to the next) and empties the document,
// both outside the timed region; Parse is the timed part.
class TBareParse
{
public:
    explicit TBareParse(const std::string& text) : m_text(text), m_copy(text.size() + 1) {}

    void Prepare()
    {
        std::memcpy(m_copy.data(), m_text.c_str(), m_copy.size());
        m_document.clear();
    }
    bool Parse()
    {
        m_document.parse<rapidxml::parse_default>(m_copy.data());
        return m_document.first_node() != nullptr;
    }

private:
    const std::string& m_text;
    std::vector<char> m_copy;
    rapidxml::xml_document<char> m_document;
};

// The least any reader of a chunked, enciphered container entry does before
// the parse, and the parse: timed beside the loads of such an entry, it
// less the bare parse is the unpacking those loads are allowed. The
// entry's stored bytes are read from the container file (where the entry
// lies is read from the container's index beforehand; entry -1: the last),
// each chunk is
// deciphered and inflated by libdeflate at its place in one block of the
// document's size, and RapidXml parses that block in place. Both blocks
// stay from one round to the next (touched by the set-up), as the parse's
// block of TBareParse does.
class TBareEntryParse
{
public:
    TBareEntryParse(const std::string& container, long entry, const wxString& key)
        : m_container(container), m_cipher(key), m_inflater(libdeflate_alloc_decompressor())
    {
        TComposedFile index;
        if (!index.Init(wxFileName(wxString::FromUTF8(container)), key, -1) || index.GetNumberOfEntries() < 1)
            return;
        if (entry < 0 || entry >= index.GetNumberOfEntries())
            entry = index.GetNumberOfEntries() - 1;
        m_offset = index.GetEntry(entry).offset;
        m_stored.assign(static_cast<size_t>(std::max(0L, index.GetEntry(entry).storedLength)), 0);
        // The chunk headers give the document's size.
        if (!Read())
            return;
        size_t total = 0;
        for (size_t at = 0; at + 8 <= m_stored.size();)
        {
            const uint32_t raw = ReadBE32(m_stored.data() + at);
            if (raw == kChunkEndMarker)
                break;
            total += raw;
            at += 8 + ReadBE32(m_stored.data() + at + 4);
        }
        m_text.assign(total + 1, 0);
    }
    ~TBareEntryParse() { libdeflate_free_decompressor(m_inflater); }
    TBareEntryParse(const TBareEntryParse&) = delete;
    TBareEntryParse& operator=(const TBareEntryParse&) = delete;

    void Prepare() { m_document.clear(); }
    // False unless every chunk inflated into the document's size and the
    // parse found a root.
    bool Parse()
    {
        if (m_text.empty() || !Read())
            return false;
        size_t written = 0;
        for (size_t at = 0; at + 8 <= m_stored.size();)
        {
            const uint32_t raw = ReadBE32(m_stored.data() + at);
            const uint32_t packed = ReadBE32(m_stored.data() + at + 4);
            if (raw == kChunkEndMarker)
                break;
            if (packed > m_stored.size() - at - 8 || raw > m_text.size() - 1 - written)
                return false;
            unsigned char* chunk = m_stored.data() + at + 8;
            m_cipher.Apply(chunk, packed);
            if (libdeflate_zlib_decompress(m_inflater, chunk, packed, m_text.data() + written, raw, nullptr)
                != LIBDEFLATE_SUCCESS)
                return false;
            written += raw;
            at += 8 + packed;
        }
        if (written != m_text.size() - 1)
            return false;
        m_text[written] = 0;
        m_document.parse<rapidxml::parse_default>(m_text.data());
        return m_document.first_node() != nullptr;
    }

private:
    bool Read()
    {
        FILE* in = std::fopen(m_container.c_str(), "rb");
        const bool ok = in && fseeko(in, m_offset, SEEK_SET) == 0
                        && std::fread(m_stored.data(), 1, m_stored.size(), in) == m_stored.size();
        if (in)
            std::fclose(in);
        return ok;
    }

    std::string m_container;
    TContainerCipher m_cipher;
    libdeflate_decompressor* m_inflater;
    long m_offset = 0;
    std::vector<unsigned char> m_stored;
    std::vector<char> m_text;
    rapidxml::xml_document<char> m_document;
};

// A table whose records have ten fields of common types.
namespace record_schema
{
enum : int
{
    kNameTable = 100,
    kNameRecord,
    kFieldInt,
    kFieldFloat,
    kFieldBool,
    kFieldText,
    kFieldPath,
    kFieldPoint,
    kFieldRect,
    kFieldLink,
    kFieldLinks,
    kFieldInts,
    kNameGame,
    kNameLast = kNameGame
};

// Registers the internal XML names and the names of the schema, numbered
// from kNameTable.
inline void AddNames()
{
    TXMLNames::InitXMLNamesIntern();
    const char* names[] = {"Records", "Record", "Number", "Scale", "Visible", "Text", "File",
                           "Position", "Area", "Target", "Targets", "Numbers", "Game"};
    int nr = kNameTable;
    for (const char* name : names)
        TXMLNames::AddXMLName(wxString::FromUTF8(name), nr++);
}

// Sets the fields of the record and game groups for kVersion.
inline void BuildTypes(TTypeGroup& records, TTypeGroup& game)
{
    TTypeGroup::PrepareLookupTable();
    records.ClearTypes(kVersion, kVersion);
    records.AddType(TTypeData(kFieldInt, eTypeData::Int, -1, -1));
    records.AddType(TTypeData(kFieldFloat, eTypeData::Float, -1, -1));
    records.AddType(TTypeData(kFieldBool, eTypeData::Bool, -1, -1));
    records.AddType(TTypeData(kFieldText, eTypeData::String, -1, -1));
    records.AddType(TTypeData(kFieldPath, eTypeData::Path, -1, -1));
    records.AddType(TTypeData(kFieldPoint, eTypeData::Point, -1, -1));
    records.AddType(TTypeData(kFieldRect, eTypeData::Rect, -1, -1));
    records.AddType(TTypeData(kFieldLink, eTypeData::Link, static_cast<eQuorvellanTable>(kTable),
                              -1, -1));
    records.AddType(TTypeData(kFieldLinks, eTypeData::Links,
                              static_cast<eQuorvellanTable>(kTable), -1, -1));
    records.AddType(TTypeData(kFieldInts, eTypeData::VInt, -1, -1));
    game.ClearTypes(kVersion, kVersion);
}

// A database of the one record table; InitWithVersion runs `buildSchema`.
class TRecordDatabase : public TQuorvellan
{
public:
    TRecordDatabase(const TTypeGroup& game, const TTypeGroup& records, void (*buildSchema)())
        : TQuorvellan(game, kVersion), m_buildSchema(buildSchema)
    {
        CreateTables(1);
        AddTable(kNameTable, kTable, "eRecords", "Record", "Records", records, -1, false);
        NewGame();
    }
    void InitWithVersion(int) override { m_buildSchema(); }

private:
    void (*m_buildSchema)();
};
} // namespace record_schema
} // namespace bench_support
