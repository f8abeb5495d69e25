#include "baselib/xmlCommon.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/log.h"
#include "baselib/xmlnesting.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

// ---------------------------------------------------------------------------
// TFieldValue

TFieldValue::TFieldValue(const wxFileName& path) : m_kind(eFileName)
{
    if (path.IsOk())
        m_fileName = path;
}

TFieldValue::TFieldValue(const wxFileName& path, const wxFileName& reference)
    : m_fileName(path), m_kind(eFileName)
{
    if (path.IsOk() && reference.IsOk())
        m_fileName.MakeRelativeTo(reference.GetFullPath());
}

wxString TFieldValue::Escape(const wxString& text)
{
    wxString out = text;
    out.Replace("&", "&amp;");
    out.Replace("<", "&lt;");
    out.Replace(">", "&gt;");
    out.Replace("\"", "&quot;");
    out.Replace("'", "&apos;");
    return out;
}

wxString TFieldValue::ToString() const
{
    switch (m_kind)
    {
    case eLong:
        return wxString::Format("%ld", m_long);
    case eString:
        return Escape(m_string);
    case eBool:
        return m_bool ? "T" : "F";
    case eFloat:
    {
        // "%f" with "C" rules: fixed notation, six decimals, a point. to_chars
        // never looks at a locale, so no locale switch (which would race with
        // other threads) is needed.
        char text[400];
        const std::to_chars_result result = std::to_chars(
            text, text + sizeof(text), static_cast<double>(m_float), std::chars_format::fixed, 6);
        return wxString::FromAscii(text, static_cast<size_t>(result.ptr - text));
    }
    case eFileName:
        return Escape(m_fileName.GetFullPath());
    default:
        return wxString();
    }
}

// ---------------------------------------------------------------------------
// Attribute readers

namespace
{
// The range as a NUL-terminated string; empty for a null or reversed range.
std::string RangeText(const char* begin, const char* end)
{
    if (!begin || !end || end <= begin)
        return std::string();
    return std::string(begin, static_cast<size_t>(end - begin));
}

// A plain decimal ("-12.500000", the writer's "%f"): optional minus, digits,
// optionally a point and more digits, nothing else, and short enough that it
// cannot leave the range of a double.
bool IsPlainDecimal(const char* begin, const char* end)
{
    if (!begin || end - begin > 64)
        return false;
    const char* c = begin;
    if (c < end && *c == '-')
        ++c;
    const char* digits = c;
    while (c < end && *c >= '0' && *c <= '9')
        ++c;
    if (c == digits)
        return false;
    if (c < end && *c == '.')
    {
        ++c;
        while (c < end && *c >= '0' && *c <= '9')
            ++c;
    }
    return c == end;
}
} // namespace

bool ConvertToBool(const char* begin, const char* end)
{
    return begin && end - begin == 1 && (*begin == 't' || *begin == 'T');
}

int ConvertToInt(const char* begin, const char* end)
{
    const std::string text = RangeText(begin, end);
    // strtol is what atol does, without atol's undefined result on overflow.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

namespace
{
// A plain decimal of at most 15 digits (the writer's "%f" form of every
// float below a billion): its digits as an integer and the power of ten of
// its point are both exact doubles, so their quotient is the correctly
// rounded double of the text, the one strtod gives. False for any other text.
bool ShortDecimal(const char* begin, const char* end, double& value)
{
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!begin || end - begin > 17)
        return false;
    const char* c = begin;
    const bool negative = c < end && *c == '-';
    if (negative)
        ++c;
    uint64_t digits = 0;
    const char* first = c;
    while (c < end && *c >= '0' && *c <= '9')
        digits = digits * 10 + static_cast<uint64_t>(*c++ - '0');
    if (c == first)
        return false;
    size_t count = static_cast<size_t>(c - first);
    size_t fraction = 0;
    if (c < end && *c == '.')
    {
        const char* point = ++c;
        while (c < end && *c >= '0' && *c <= '9')
            digits = digits * 10 + static_cast<uint64_t>(*c++ - '0');
        fraction = static_cast<size_t>(c - point);
        count += fraction;
    }
    if (c != end || count > 15)
        return false;
    const double magnitude = static_cast<double>(digits) / kPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return true;
}
} // namespace

float ConvertToFloat(const char* begin, const char* end)
{
    double value = 0;
    if (ShortDecimal(begin, end, value))
        return static_cast<float>(value);
    // The other plain decimals without a copy: from_chars rounds correctly as
    // strtod does, so both give the same double.
    if (IsPlainDecimal(begin, end))
    {
        if (std::from_chars(begin, end, value, std::chars_format::fixed).ec == std::errc())
            return static_cast<float>(value);
    }
    const std::string text = RangeText(begin, end);
    return static_cast<float>(StrtodC(text.c_str(), nullptr));
}

wxString ConvertToString(const char* begin, const char* end)
{
    if (!begin || !end || end <= begin)
        return wxString();
    return TextFromUtf8(begin, static_cast<size_t>(end - begin));
}

wxFileName ConvertToFileName(const char* begin, const char* end)
{
    wxString text = ConvertToString(begin, end);
    text.Replace("\\", "/");
    return wxFileName(text);
}

// ---------------------------------------------------------------------------
// SameList

namespace
{
template <typename T, typename Equal>
bool SameElements(const std::vector<T>& a, const std::vector<T>& b, Equal equal)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!equal(a[i], b[i]))
            return false;
    return true;
}
} // namespace

bool SameList(const std::vector<wxRect>& a, const std::vector<wxRect>& b)
{
    return SameElements(a, b, [](const wxRect& l, const wxRect& r) {
        return l.x == r.x && l.y == r.y && l.width == r.width && l.height == r.height;
    });
}

bool SameList(const std::vector<wxPoint>& a, const std::vector<wxPoint>& b)
{
    return SameElements(a, b, [](const wxPoint& l, const wxPoint& r) { return l.x == r.x && l.y == r.y; });
}

bool SameList(const std::vector<int>& a, const std::vector<int>& b)
{
    return SameElements(a, b, [](int l, int r) { return l == r; });
}

bool SameList(const std::vector<float>& a, const std::vector<float>& b)
{
    return SameElements(a, b, [](float l, float r) { return l == r; });
}

bool SameList(const std::vector<wxString>& a, const std::vector<wxString>& b)
{
    return SameElements(a, b, [](const wxString& l, const wxString& r) {
        return l.length() == r.length() && l.compare(r) == 0;
    });
}

bool SameList(const std::vector<TCharHolder>& a, const std::vector<TCharHolder>& b)
{
    return SameElements(a, b, [](const TCharHolder& l, const TCharHolder& r) { return l.SameAs(r); });
}

bool SameList(const std::vector<TSprite>& a, const std::vector<TSprite>& b)
{
    return SameElements(a, b, [](const TSprite& l, const TSprite& r) { return l == r; });
}

// ---------------------------------------------------------------------------
// ThrowOnNulInValues

void ThrowOnNulInValues(rapidxml::xml_document<>& document)
{
    const auto holdsNul = [](char* value, size_t size) {
        if (size > 0 && std::memchr(value, '\0', size))
            throw rapidxml::parse_error("invalid numeric character entity", value);
    };
    // Every node below the document, depth first, without recursion.
    rapidxml::xml_node<>* node = document.first_node();
    while (node)
    {
        holdsNul(node->value(), node->value_size());
        for (rapidxml::xml_attribute<>* a = node->first_attribute(); a; a = a->next_attribute())
            holdsNul(a->value(), a->value_size());
        if (rapidxml::xml_node<>* child = node->first_node())
        {
            node = child;
            continue;
        }
        while (node && !node->next_sibling())
            node = node->parent() == &document ? nullptr : node->parent();
        if (node)
            node = node->next_sibling();
    }
}

// ---------------------------------------------------------------------------
// xmlReadFile

std::unique_ptr<rapidxml::xml_document<>> xmlReadFile(const char* path)
{
    if (!path)
        return nullptr;
    // Only a regular file is read, and opening it never waits (a FIFO).
    TOpenFailure failure;
    FILE* file = OpenRegularFileStream(path, &failure);
    if (!file)
    {
        QLOG_ERROR("Cannot open XML file %s (%s)", TextFromUtf8(path), TextFromUtf8(failure.why));
        return nullptr;
    }
    struct stat info;
    if (fstat(fileno(file), &info) != 0)
    {
        std::fclose(file);
        QLOG_ERROR("Cannot read XML file %s", TextFromUtf8(path));
        return nullptr;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    try
    {
        auto document = std::make_unique<rapidxml::xml_document<>>();
        // The parser works in place on a NUL-terminated text that must live
        // as long as the document: keep it in the document's own pool.
        char* text = document->allocate_string(nullptr, size + 1);
        const size_t read = std::fread(text, 1, size, file);
        std::fclose(file);
        file = nullptr;
        if (read != size)
        {
            QLOG_ERROR("Cannot read XML file %s", TextFromUtf8(path));
            return nullptr;
        }
        text[size] = '\0';
        // The parser recurses once per element level: a document nested
        // deeper than any reader accepts is refused before it runs.
        if (XmlNestingDepth(text, kXmlMaxNesting) > kXmlMaxNesting)
        {
            QLOG_ERROR("XML file %s does not parse: elements nested more than %d levels deep",
                       TextFromUtf8(path), kXmlMaxNesting);
            return nullptr;
        }
        document->parse<0>(text);
        ThrowOnNulInValues(*document);
        return document;
    }
    catch (const rapidxml::parse_error& error)
    {
        QLOG_ERROR("XML file %s does not parse: %s", TextFromUtf8(path),
                   TextFromUtf8(error.what()));
    }
    catch (const std::bad_alloc&)
    {
        QLOG_ERROR("XML file %s is too large to read", TextFromUtf8(path));
    }
    if (file)
        std::fclose(file);
    return nullptr;
}

// ---------------------------------------------------------------------------
// TXMLNameIndex

namespace
{
uint64_t LoadBytes(const char* bytes, size_t count)
{
    uint64_t value = 0;
    if (count > 0)
        std::memcpy(&value, bytes, count);
    return value;
}
} // namespace

size_t TXMLNameIndex::Hash(const char* name, size_t length)
{
    // The first and the last (up to) eight bytes and the length: names of
    // one schema differ there (a shared middle only costs a probe).
    uint64_t head;
    uint64_t tail;
    if (length >= 8)
    {
        head = LoadBytes(name, 8);
        tail = LoadBytes(name + length - 8, 8);
    }
    else if (length >= 4)
    {
        head = LoadBytes(name, 4);
        tail = LoadBytes(name + length - 4, 4);
    }
    else
    {
        head = LoadBytes(name, length);
        tail = 0;
    }
    uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull) ^ length) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    return static_cast<size_t>(h);
}

void TXMLNameIndex::Clear()
{
    m_slots.clear();
    m_count = 0;
}

void TXMLNameIndex::Grow()
{
    std::vector<TSlot> old;
    old.swap(m_slots);
    m_slots.assign(old.empty() ? 256 : old.size() * 2, TSlot());
    m_count = 0;
    for (const TSlot& slot : old)
    {
        if (slot.name)
            Add(slot.name, slot.length, slot.nr);
    }
}

void TXMLNameIndex::Add(const char* name, size_t length, int nr)
{
    // At most half full: a miss ends after a probe or two.
    if ((m_count + 1) * 2 > m_slots.size())
        Grow();
    const size_t mask = m_slots.size() - 1;
    for (size_t i = Hash(name, length) & mask;; i = (i + 1) & mask)
    {
        TSlot& slot = m_slots[i];
        if (!slot.name)
        {
            slot.name = name;
            slot.length = length;
            slot.nr = nr;
            ++m_count;
            return;
        }
        if (slot.length == length && SameNameBytes(slot.name, name, length))
            return;
    }
}

int TXMLNameIndex::Find(const char* name, size_t length) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t i = Hash(name, length) & mask;; i = (i + 1) & mask)
    {
        const TSlot& slot = m_slots[i];
        if (!slot.name)
            return -1;
        if (slot.length == length && SameNameBytes(slot.name, name, length))
            return slot.nr;
    }
}

// ---------------------------------------------------------------------------
// TXMLNames

std::deque<wxString> TXMLNames::XML_names;
std::vector<std::unique_ptr<char[]>> TXMLNames::XML_namesUtf8;
std::vector<size_t> TXMLNames::XML_namesUtf8Length;
TXMLNameIndex TXMLNames::XML_names_map;
bool TXMLNames::Scrambled = false;
std::deque<wxString> TXMLNames::XML_names_readable;
std::vector<std::unique_ptr<char[]>> TXMLNames::XML_namesUtf8_readable;
TXMLNameIndex TXMLNames::XML_names_readable_map;
bool TXMLNames::s_internDone = false;

namespace
{
const wxString kEmptyName;
const char kEmptyNameUtf8[] = "";

// Names 1 to 57 of the document format; 58 to 99 are reserved.
const char* const kFixedNames[] = {
    "x", "y", "top", "left", "bottom", "right", "path", "position", "cutting", "transparent",
    "areaInFront", "name", "id", "order", "Link", "Links", "version", "newId", "tableId",
    "field", "parentLink", "rect", "motiv", "point", "string", "text", "int", "standing",
    "sprite", "spritepart", "spriteparts", "pause", "SaveGame", "float", "SavedObject",
    "LinkAny", "Clipboard", "ClipboardObjects", "type", "Structures", "Structure",
    "Attribute", "Field", "value", "ValidLinks", "tablecount", "ObjFilter", "ObjFilterPair",
    "ObjFilterArray", "Transparency", "TranspColor", "versionedId", "projectType", "revision",
    "lastModified", "ClipboardParentTable", "ClipboardParentField"};
constexpr int kFixedNameCount = static_cast<int>(sizeof(kFixedNames) / sizeof(kFixedNames[0]));
constexpr int kLastReservedNr = 99;
} // namespace

void TXMLNames::InitXMLNamesIntern()
{
    if (s_internDone)
        return;
    s_internDone = true;
    static_assert(kFixedNameCount == 57, "the document format has 57 fixed names");
    for (int i = 0; i < kFixedNameCount; ++i)
        AddXMLName(wxString::FromAscii(kFixedNames[i]), i + 1);
    for (int nr = kFixedNameCount + 1; nr <= kLastReservedNr; ++nr)
        AddXMLName("DSunused", nr);
}

bool TXMLNames::AddXMLName(const wxString& name, int nr, bool /*flag*/)
{
    if (static_cast<size_t>(nr) != XML_names.size() + 1 || nr <= 0)
        QLOG_FATAL("AddXMLName failed: %s", name);

    const std::string bytes = ToUtf8Bytes(name);
    std::unique_ptr<char[]> copy(new char[bytes.size() + 1]);
    std::memcpy(copy.get(), bytes.c_str(), bytes.size() + 1);
    const char* key = copy.get();

    XML_names.push_back(name);
    XML_namesUtf8.push_back(std::move(copy));
    XML_namesUtf8Length.push_back(bytes.size());
    // The index keeps the earlier number of a name registered twice.
    XML_names_map.Add(key, bytes.size(), nr);
    return true;
}

const wxString& TXMLNames::GetString(int nr)
{
    if (nr <= 0 || static_cast<size_t>(nr) > XML_names.size())
        return kEmptyName;
    return XML_names[static_cast<size_t>(nr) - 1];
}

const char* TXMLNames::GetStringUtf8(int nr)
{
    if (nr <= 0 || static_cast<size_t>(nr) > XML_namesUtf8.size())
        return kEmptyNameUtf8;
    return XML_namesUtf8[static_cast<size_t>(nr) - 1].get();
}

std::string_view TXMLNames::GetNameUtf8(int nr)
{
    if (nr <= 0 || static_cast<size_t>(nr) > XML_namesUtf8.size())
        return std::string_view(kEmptyNameUtf8, 0);
    const size_t index = static_cast<size_t>(nr) - 1;
    return std::string_view(XML_namesUtf8[index].get(), XML_namesUtf8Length[index]);
}

int TXMLNames::GetNr(const wxString& name)
{
    const std::string bytes = ToUtf8Bytes(name);
    return XML_names_map.Find(bytes.data(), bytes.size());
}

int TXMLNames::GetNrByUtf8Name(const char* name)
{
    if (!name)
        return -1;
    return XML_names_map.Find(name, std::strlen(name));
}

void TXMLNames::CleanUp()
{
    // The maps' keys point into the UTF-8 copies: they go first, so that no
    // lookup can ever reach freed memory.
    XML_names_map.Clear();
    XML_names_readable_map.Clear();
    XML_namesUtf8.clear();
    XML_namesUtf8Length.clear();
    XML_namesUtf8_readable.clear();
    XML_names.clear();
    XML_names_readable.clear();
}

void TXMLNames::ResetForTests()
{
    CleanUp();
    Scrambled = false;
    s_internDone = false;
}
