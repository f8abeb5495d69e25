// Text conversions between the data model and the XML documents, and the
// numbered XML name table.
//
// - TFieldValue renders one typed value as the text of an XML attribute, with
//   the document's escaping.
// - ConvertTo* turn the raw bytes of an attribute value (a byte range, no NUL
//   needed) back into a bool, number, string or file name.
// - SameList compares two value lists element by element.
// - TXMLNames gives each element/attribute/field name its number and back.
//
// Numbers are written and read with "C" rules (a point as decimal separator)
// whatever the locale; nothing here changes the process locale.
#pragma once

#include "baselib/charholder.h"
#include "baselib/sprite.h"

#include <rapidxml/rapidxml.hpp>
#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

class TFieldValue
{
public:
    enum Kind
    {
        eNone = 0,
        eLong = 1,
        eString = 2,
        eBool = 3,
        eFloat = 4,
        eFileName = 5
    };

    TFieldValue() = default;
    TFieldValue(bool value) : m_bool(value), m_kind(eBool) {}
    TFieldValue(long value) : m_long(value), m_kind(eLong) {}
    TFieldValue(float value) : m_float(value), m_kind(eFloat) {}
    TFieldValue(const wxString& value) : m_string(value), m_kind(eString) {}
    // An invalid path (wxFileName::IsOk false) gives the empty file name.
    TFieldValue(const wxFileName& path);
    // `path` relative to the full path of `reference`, taken as the base
    // directory, when both are valid; otherwise `path` unchanged.
    TFieldValue(const wxFileName& path, const wxFileName& reference);

    int GetKind() const { return m_kind; }

    // The attribute text: "%ld" for longs, "T"/"F" for bools, "%f" (six
    // decimals, a point) for floats, the escaped text for strings and the
    // escaped full path for file names; empty for no value.
    wxString ToString() const;

    // Replaces & < > " ' by their entities, the ampersand first.
    static wxString Escape(const wxString& text);

private:
    long m_long = 0;
    wxString m_string;
    bool m_bool = false;
    float m_float = 0.0f;
    wxFileName m_fileName;
    int m_kind = eNone;
};

// True exactly for the one-byte texts "t" and "T".
bool ConvertToBool(const char* begin, const char* end);
// atol rules (leading blanks, sign, digits up to the first other character;
// 0 without digits), truncated to 32 bits.
int ConvertToInt(const char* begin, const char* end);
// atof rules with a point as decimal separator whatever the locale; 0 when
// the text holds no number.
float ConvertToFloat(const char* begin, const char* end);
// The text decoded from UTF-8; empty when it is not valid UTF-8.
wxString ConvertToString(const char* begin, const char* end);
// The decoded text with every backslash turned into a slash, as a file name.
wxFileName ConvertToFileName(const char* begin, const char* end);

// True when both lists have the same length and equal elements at equal
// positions. Floats compare with == (NaN never equal, 0 equals -0).
bool SameList(const std::vector<wxRect>& a, const std::vector<wxRect>& b);
bool SameList(const std::vector<wxPoint>& a, const std::vector<wxPoint>& b);
bool SameList(const std::vector<int>& a, const std::vector<int>& b);
bool SameList(const std::vector<float>& a, const std::vector<float>& b);
bool SameList(const std::vector<wxString>& a, const std::vector<wxString>& b);
bool SameList(const std::vector<TCharHolder>& a, const std::vector<TCharHolder>& b);
bool SameList(const std::vector<TSprite>& a, const std::vector<TSprite>& b);

// Throws RapidXml's parse error for the first value in `document` (of an
// element or an attribute) that holds a NUL byte. The text of a document
// cannot hold one (the parser stops at it), so such a value comes from a
// reference to character 0 ("&#0;", "&#x;", or digits that overflow to 0),
// which RapidXml writes as the byte; it refuses a reference beyond U+10FFFF
// as invalid, and one to 0 is no character of XML either. Called right after
// parsing, so that a reader refuses it as it refuses any other broken
// reference, instead of holding a text that reads cut at the NUL and that
// no XML document (a savegame) can carry again.
void ThrowOnNulInValues(rapidxml::xml_document<>& document);

// Reads a whole XML file into a new document (the text lives in the
// document's own memory pool) and parses it with default flags. Null, with an
// error logged, when the file cannot be read, does not parse or is nested
// deeper than kXmlMaxNesting levels (xmlnesting.h).
std::unique_ptr<rapidxml::xml_document<>> xmlReadFile(const char* path);

// Whether `length` bytes at `a` and at `b` are equal: the short names of XML
// documents compare in two overlapping word loads instead of a call.
inline bool SameNameBytes(const char* a, const char* b, size_t length)
{
    if (length >= 8 && length <= 16)
    {
        uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + length - 8, 8);
        std::memcpy(&b1, b + length - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    if (length >= 4 && length < 8)
    {
        uint32_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 4);
        std::memcpy(&b0, b, 4);
        std::memcpy(&a1, a + length - 4, 4);
        std::memcpy(&b1, b + length - 4, 4);
        return a0 == b0 && a1 == b1;
    }
    if (length > 16)
        return std::memcmp(a, b, length) == 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Exact lookup of a name's number by its UTF-8 bytes. Open addressing over a
// power-of-two table with a hash of the length and the first and last bytes:
// the XML reader looks up every element and attribute name of a document, so
// a lookup is one hash, mostly one probe and one compare. The keys point into
// the name table's own UTF-8 copies.
class TXMLNameIndex
{
public:
    void Clear();
    // Keeps the first number of a name added twice.
    void Add(const char* name, size_t length, int nr);
    // The number of the name; -1 when unknown.
    int Find(const char* name, size_t length) const;

private:
    struct TSlot
    {
        const char* name = nullptr;
        size_t length = 0;
        int nr = -1;
    };
    static size_t Hash(const char* name, size_t length);
    void Grow();

    std::vector<TSlot> m_slots;
    size_t m_count = 0;
};

// The process-wide table of XML names: number n (from 1) <-> name. Names 1 to
// 99 are the document format's own (InitXMLNamesIntern); the game schema
// appends its names from 100 on. Filled once at start-up on the main thread,
// read-only afterwards.
class TXMLNames
{
public:
    TXMLNames() = delete;

    // Registers the names 1 to 99, once per process.
    static void InitXMLNamesIntern();
    // Appends `name` as number `nr`, which must be count + 1: anything else
    // is a programming error and ends the process. A name registered twice
    // keeps its first number for lookups. `flag` is not used.
    static bool AddXMLName(const wxString& name, int nr, bool flag = false);

    // The name of `nr` (valid until CleanUp); empty when out of range.
    static const wxString& GetString(int nr);
    // The UTF-8 name of `nr`; an empty C string (never null) when out of range.
    static const char* GetStringUtf8(int nr);
    // The same with its length (valid until CleanUp).
    static std::string_view GetNameUtf8(int nr);
    // Number of a name (exact, case-sensitive); -1 when unknown.
    static int GetNr(const wxString& name);
    static int GetNrByUtf8Name(const char* name);
    // The same for `length` bytes at `name` (a name inside a parsed text).
    static int GetNrByUtf8Name(const char* name, size_t length) { return XML_names_map.Find(name, length); }
    static int GetCount() { return static_cast<int>(XML_names.size()); }

    static bool IsScrambled() { return Scrambled; }
    static void SetScrambled(bool scrambled) { Scrambled = scrambled; }

    // Shutdown: frees the UTF-8 copies and empties the lists and maps. The
    // table is not filled again afterwards.
    static void CleanUp();

    // Tests only: empties the table and lets InitXMLNamesIntern run again.
    static void ResetForTests();

private:
    static std::deque<wxString> XML_names;
    static std::vector<std::unique_ptr<char[]>> XML_namesUtf8;
    static std::vector<size_t> XML_namesUtf8Length;
    static TXMLNameIndex XML_names_map;
    static bool Scrambled;
    // The readable set of the scrambled mode; nothing in the player fills it.
    static std::deque<wxString> XML_names_readable;
    static std::vector<std::unique_ptr<char[]>> XML_namesUtf8_readable;
    static TXMLNameIndex XML_names_readable_map;
    static bool s_internDone;
};
