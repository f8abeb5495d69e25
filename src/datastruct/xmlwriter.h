// The XML renderings of the project-file writer.
//
// TXMLWriter turns the writer calls into the text of a project document in a
// memory buffer: one element start or end tag per line, lines ending in CR LF
// and indented by one TAB per nesting level, every value an attribute.
// Integers use the compact attribute form (name="value"); texts, paths,
// floats and bools the spaced form (name = "value"). Texts carry the five
// entities for " & ' < >; every other byte is written as it is. A text that
// holds a NUL byte cannot be carried by an XML document: the writer logs an
// error naming the record and field, and FinishWrite refuses the document.
//
// TXMLFileWriter sends the text to a file (enciphered when its content flags
// ask for it, with the cipher position carried across the parts it writes);
// TXMLStringWriter keeps it in memory, packed and enciphered by FinishWrite
// as its content flags ask, for callers that store the bytes themselves.
//
// A writer serves one document and is then destroyed.
#pragma once

#include "baselib/membuf.h"
#include "datastruct/projectwriter.h"

#include <wx/filename.h>
#include <wx/string.h>

#include <string>
#include <vector>

// The bytes of an in-memory writer, for the code that stores them.
class TBufferedProjectFileWriter
{
public:
    virtual ~TBufferedProjectFileWriter() = default;
    virtual const TMemoryBuffer& GetBuffer() const = 0;
    virtual TMemoryBuffer& GetBufferNonConst() = 0;
    virtual const wxFileName& GetFilePath() const = 0;
};

class TXMLWriter : public TProjectFileWriter
{
public:
    // Room reserved for the text at construction.
    static constexpr unsigned long kInitialBuffer = 0x400000;
    // Nesting levels with prepared indentation; deeper lines get the deepest.
    static constexpr int kIndentLevels = 10;

    // An empty document: the buffer holds the declaration line.
    TXMLWriter();
    ~TXMLWriter() override;

    bool FinishWrite() override = 0;

    void StartTag(int nr) override;
    void StartTagWithoutAttributes(int nr) override;
    void AddAttribute(int nr, int value) override;
    void AddAttribute(int nr, float value) override;
    void AddAttribute(int nr, bool value) override;
    void AddAttribute(int nr, const TFieldValue& value) override;
    void AddAttributeS(int nr, const TCharHolder& text) override;
    void FinishAttributes(bool hasChildren) override;
    void FinishTag(int nr) override;
    void Serialize(int nr, const wxFileName& name) override;
    void Serialize(int nr, const wxPoint& point) override;
    void Serialize(int nr, const wxRect& rect) override;
    void Serialize(int nr, const TSprite& sprite) override;
    void Serialize(int nr, const std::vector<wxRect>& list) override;
    void Serialize(int nr, const std::vector<TSprite>& list) override;
    // Text and path lists: one "text" element per entry whose "text"
    // attribute holds the entry.
    void Serialize(int nr, const std::vector<TCharHolder>& list) override;
    void Serialize(int nr, const std::vector<wxPoint>& list) override;
    void Serialize(int nr, const std::vector<int>& list) override;
    void Serialize(int nr, const std::vector<float>& list) override;
    void StartTagS(const char* name) override;

    // Text-named twins and helpers for hand-made documents.
    void WriteXMLHeader();
    void StartTagWithoutAttributesS(const char* name);
    void FinishTagS(const char* name);
    void AddAttributeS(const char* name, const std::string& value);
    void AddAttributeS(const char* name, const wxString& value);
    // Closes an open start tag with character content and its end tag on
    // the same line; the depth is unchanged.
    void FinishWithContent(int nr, const wxString& content);
    void FinishWithContent(const wxString& name, const wxString& content);
    // An indented line of text.
    void AddContent(const wxString& content);

    const TMemoryBuffer& GetText() const { return m_buffer; }
    int GetDepth() const { return m_depth; }
    // False once the buffer could not grow: the document is incomplete and
    // FinishWrite refuses it.
    bool IsBufferOk() const { return m_bufferOk; }
    // True once a text could not be written (a NUL byte in it): FinishWrite
    // refuses the document.
    bool HasRefusedText() const { return m_textRefused; }

protected:
    void Append(const char* bytes, size_t count);
    void Append(const char* text);
    void Append(const std::string& text) { Append(text.data(), text.size()); }
    void AppendName(int nr);
    void AppendInt(int value);
    void AppendEscaped(const char* text);
    void Indent();
    // Opens an attribute: blank, name, "=" (compact) or " = " (spaced), quote.
    void OpenAttribute(int nr, bool spaced);
    // Logs the text of attribute `nr` that holds a NUL byte.
    void RefuseText(int nr);

    TMemoryBuffer m_buffer;
    std::string m_indent[kIndentLevels];
    int m_depth = 0;
    bool m_bufferOk = true;
    bool m_textRefused = false;
    // The elements open now, outermost first (the one being started last).
    std::vector<int> m_open;
};

class TXMLFileWriter : public TXMLWriter
{
public:
    // Flushing threshold of StartTagS(const wxString&).
    static constexpr unsigned long kFlushSize = 0x200000;

    // Opens the target for writing (IsOpened tells whether that worked);
    // the caller sets content flags and key when the file is to be
    // enciphered. The file takes the target's name only once FinishWrite
    // has written everything.
    explicit TXMLFileWriter(const wxFileName& target);
    // A writer that was not finished leaves no file behind.
    ~TXMLFileWriter() override;

    // Enciphers the rest of the buffer when the content flags ask for it,
    // writes it, closes the file and releases the buffer. False, with an
    // error record and no file put into place, when anything fails.
    bool FinishWrite() override;

    // Writes out the buffer once it holds more than kFlushSize bytes, then
    // opens the tag; large documents are streamed in parts whose cipher
    // runs on unbroken.
    void StartTagS(const wxString& name);
    using TXMLWriter::StartTagS;

private:
    // Writes the buffer (enciphered as flagged) and empties it.
    bool Flush();

    unsigned long m_cipherPosition = 0;
    bool m_writeFailed = false;
};

class TXMLStringWriter : public TXMLWriter, public TBufferedProjectFileWriter
{
public:
    TXMLStringWriter() = default;
    ~TXMLStringWriter() override = default;

    // Compresses the buffer when the content flags include whole compression
    // (0x01), then enciphers it from a fresh cycle when they include 0x02.
    // False when that fails (the buffer is then not to be stored).
    bool FinishWrite() override;

    const TMemoryBuffer& GetBuffer() const override { return m_buffer; }
    TMemoryBuffer& GetBufferNonConst() override { return m_buffer; }
    const wxFileName& GetFilePath() const override { return GetPath(); }
};
