// The reader of XML project and savegame documents.
//
// TXMLDocument gathers a document's bytes from a project data file or a
// container entry (plain, compressed whole, or a chunked stream, each
// enciphered or not) and parses them in place with RapidXml. Everything it
// reads is outside input: a whole-compressed entry may not claim more than
// deflate can produce nor more than the load reads, and its text grows with
// what is really unpacked; chunks are checked by the chunked-stream reader,
// and
// a document nested deeper than any project is refused before the parser's
// recursion can exhaust the stack.
//
// TXMLProjectReader walks a parsed document into a database with a small
// state machine: root, game record, tables, records, fields, sprite content.
// A game is read in two passes (the first reads the game record and the
// first table, the loading screens, and keeps the parsed document; the second
// reads everything else from it); savegames and other documents are read in
// one pass. A walk can also run as a check that changes nothing, so that a
// savegame is known to be readable before the running game is touched.
#pragma once

#include "baselib/membuf.h"
#include "baselib/xmlnesting.h"
#include "datastruct/quorvellan.h"

#include <rapidxml/rapidxml.hpp>
#include <wx/string.h>

#include <functional>
#include <memory>

class TQpfFile;
class TSignalSlot;
class wxEvtHandler;

// Root element names of the two documents.
constexpr int kXMLRootSaveGame = 33;
constexpr int kXMLRootProject = 100;

// One parsed document: its text and the parse tree whose names and values
// point into that text.
class TXMLDocument
{
public:
    // Deepest element nesting accepted (a project document needs six levels).
    static constexpr int kMaxDepth = kXmlMaxNesting;
    // Deflate turns one packed byte into at most 1032 bytes: a larger
    // uncompressed length in a container index is damage.
    static constexpr long kMaxInflateRatio = 1032;
    // Length of the text excerpt a parse error shows.
    static constexpr size_t kExcerptLength = 40;

    TXMLDocument() = default;
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // Reads the stored bytes of the opened handle, undoes compression and
    // cipher as its content flags say (with `key`, or the handle's key when
    // `key` is empty) and parses them. A compressed document is unpacked to
    // at most `maxLength` bytes (a larger claim is refused at once), into a
    // text that grows with what is really unpacked. False, with an error
    // record, when the bytes cannot be had or do not parse.
    bool Read(TQpfFile& file, const wxString& key, unsigned long maxLength = kDefaultMaxUnpackedLength);
    // Parses UTF-8 text (copied). `errorPrefix` starts the parse-error
    // message ("Failed to read buffer of project file. File is corrupt." or
    // the clipboard's).
    bool Parse(const char* text, size_t length, const char* errorPrefix);
    // Drops the tree and the text.
    void Release();

    // The first top-level node; null for an empty document.
    rapidxml::xml_node<char>* FirstNode() const { return m_parsed ? m_document.first_node() : nullptr; }
    bool IsParsed() const { return m_parsed; }

    // The deepest element nesting of a NUL-terminated text, following the
    // parser's grammar; stops counting at `limit` + 1 and at the first point
    // where the parser would fail.
    static int NestingDepth(const char* text, int limit);

private:
    // Parses m_text (NUL-terminated) in place.
    bool ParseInPlace(const char* errorPrefix);
    bool ReadBytes(TQpfFile& file, const wxString& key, unsigned long maxLength);

    TMemoryBuffer m_text;
    rapidxml::xml_document<char> m_document;
    bool m_parsed = false;
};

class TXMLProjectReader
{
public:
    explicit TXMLProjectReader(TQuorvellan* database);
    ~TXMLProjectReader() = default;
    void Clear() {}

    // Reads the document of the opened handle in one pass of a load and
    // walks it into the database. `root` is kXMLRootSaveGame or
    // kXMLRootProject; the handle's savegame flag decides how the document
    // is read. The first pass keeps the parsed document for the second,
    // which reads no file. `version` (may be null) receives the document's
    // data version; `slot` receives the load-progress signal before the
    // walk, `handler` the progress events. True when the walk reported no
    // error. Nothing here empties the database: that is the load's business
    // (TQuorvellan::Load).
    bool ReadXMLDoc(TQpfFile& file, const wxString& key, int root, TLoadingTypeEnum type, int* version,
                    TSignalSlot* slot, wxEvtHandler* handler, int tableCount);
    // Reads a document held in a string in one pass as a project document.
    bool ReadXMLDoc(const wxString& text);

    // Runs in ReadXMLDoc once the document is parsed (or, in the second
    // pass, found), right before the walk; false ends the read with false.
    // The database's load empties the database here, so that nothing is
    // lost when the file cannot be read.
    using TBeforeWalk = std::function<bool(const TXMLDocument& document)>;
    void SetBeforeWalk(TBeforeWalk beforeWalk) { m_beforeWalk = std::move(beforeWalk); }

    // Walks a parsed document. With `apply` false nothing changes (neither
    // the database nor the schema's current version once it answers) and
    // only the errors that would fail the walk are logged: a check.
    bool Walk(const TXMLDocument& document, bool saveGame, int root, TLoadingTypeEnum type,
              int* version, TSignalSlot* slot, wxEvtHandler* handler, bool apply);

    // The process keeps the document of one first pass for its second; a
    // first pass of a database replaces what is kept.
    static void KeepDocument(const TQuorvellan* database, std::unique_ptr<TXMLDocument> document);
    // The document kept for this database; null when there is none.
    static TXMLDocument* GetKeptDocument(const TQuorvellan* database);
    static void ReleaseKeptDocument();

private:
    TQuorvellan* m_database;
    TBeforeWalk m_beforeWalk;
};

// Replaces every "\" of the NUL-terminated text by "/", in place; answers
// the terminating character.
char normalizepath(char* text);
// The integer rule of the documents (TData::ParseDocumentInt) on a
// NUL-terminated text.
int dtol(const char* text);
