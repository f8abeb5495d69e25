// The project-file writer interface.
//
// Field values, links, objects, tables and the database write themselves
// through this interface; the XML writers (text into a buffer or a file) and
// the binary form implement it. It is a project data file handle as well, so
// a writer carries the kind and the data version of the file it writes
// (TQpfFile::IsSaveGame, the write version), which decide what is written.
//
// Names are XML name numbers (TXMLNames). Elements open with StartTag, take
// attributes, and are closed either by FinishAttributes(false) (an empty
// element) or by FinishAttributes(true) ... FinishTag (an element with
// children).
#pragma once

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/sprite.h"

#include <wx/gdicmn.h>

#include <vector>

class TFieldValue;

class TProjectFileWriter : public TQpfFile
{
public:
    ~TProjectFileWriter() override = default;

    // Completes the output (writes, packs or enciphers what the writer
    // holds). False when that fails. The default has nothing to complete.
    virtual bool FinishWrite() { return true; }

    // The record whose fields follow (its XML name number and object
    // number), for the writers' error messages.
    void SetCurrentRecord(int recordNr, int number)
    {
        m_recordNr = recordNr;
        m_recordNumber = number;
    }

    virtual void StartTag(int nr) = 0;
    // StartTag(nr) then FinishAttributes(true).
    virtual void StartTagWithoutAttributes(int nr) = 0;
    // StartTag with a name given as UTF-8 text.
    virtual void StartTagS(const char* name);
    virtual void AddAttribute(int nr, int value) = 0;
    virtual void AddAttribute(int nr, float value) = 0;
    virtual void AddAttribute(int nr, bool value) = 0;
    // A typed value rendered by TFieldValue::ToString.
    virtual void AddAttribute(int nr, const TFieldValue& value);
    // A text attribute (UTF-8 bytes).
    virtual void AddAttributeS(int nr, const TCharHolder& text) = 0;
    virtual void FinishAttributes(bool hasChildren) = 0;
    virtual void FinishTag(int nr) = 0;

    // A file name, as the attribute AddAttribute(nr, TFieldValue(name)).
    virtual void Serialize(int nr, const wxFileName& name);
    // Element forms of the structured values, named nr.
    virtual void Serialize(int nr, const wxPoint& point) = 0;
    virtual void Serialize(int nr, const wxRect& rect) = 0;
    virtual void Serialize(int nr, const TSprite& sprite) = 0;
    // List forms: one item element per entry. The list of TCharHolder
    // serves both text lists and path lists.
    virtual void Serialize(int nr, const std::vector<wxRect>& list) = 0;
    virtual void Serialize(int nr, const std::vector<TSprite>& list) = 0;
    virtual void Serialize(int nr, const std::vector<TCharHolder>& list) = 0;
    virtual void Serialize(int nr, const std::vector<wxPoint>& list) = 0;
    virtual void Serialize(int nr, const std::vector<int>& list) = 0;
    virtual void Serialize(int nr, const std::vector<float>& list) = 0;

protected:
    int m_recordNr = -1;
    int m_recordNumber = -1;
};
