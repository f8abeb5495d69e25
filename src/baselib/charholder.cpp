/*
 * Holds text as bytes in an owned heap buffer and converts between UTF-8, wide characters and
 * wxString without consulting the C locale. Two passes share the Utf8CharLength check: one
 * validates and counts, the other decodes, so malformed input gives either an empty result or
 * U+FFFD, as the caller chose. The holder's constructors and assignments funnel into Allocate,
 * which replaces the buffer pointer without freeing it, so an existing holder must go through
 * Clear first. Text stored by SetBytes counts its terminating NUL in m_size, and Allocate adds one
 * more NUL that is not counted; copying, comparison and conversion rely on both.
 */
#include "baselib/charholder.h"

#include "baselib/log.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>

namespace
{
const char kReplacementUtf8[] = "\xEF\xBF\xBD"; // U+FFFD

// Appends the UTF-8 form of the `count` wide characters at `wide`. A
// character that UTF-8 cannot carry (a surrogate, a code beyond U+10FFFF)
// is written as U+FFFD when `replace` is set; otherwise it ends the
// conversion with false.
bool AppendUtf8(const wchar_t* wide, size_t count, bool replace, std::string& out)
{
    // One byte per character is the least that can be needed; longer forms grow the string as
    // usual.
    out.reserve(out.size() + count);
    for (size_t i = 0; i < count; ++i)
    {
        // The unsigned cast turns a negative wchar_t into a value above 0x10FFFF, so it takes the
        // invalid branch below rather than passing as ASCII.
        const uint32_t code = static_cast<uint32_t>(wide[i]);
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            // What was converted before the bad character stays in `out`, so a caller that gets
            // false has to discard it.
            if (!replace)
                return false;
            out += kReplacementUtf8;
        }
        else if (code < 0x10000)
        {
            // U+20AC, for example, gives 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C, that is E2 82 AC.
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

// The code point of the well-formed character of `length` bytes (1 to 4,
// as Utf8CharLength gave it) at `text`.
inline wchar_t DecodeCharacter(const unsigned char* text, size_t length)
{
    // Indexed by sequence length, each mask keeps the payload bits of the lead byte. For C3 A9 the
    // length is 2, so 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives U+00E9.
    static constexpr unsigned char kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t code = text[0] & kLeadBits[length];
    for (size_t i = 1; i < length; ++i)
        code = (code << 6) | (text[i] & 0x3Fu);
    return static_cast<wchar_t>(code);
}

// The text of the `length` bytes at `bytes`: empty unless they are
// well-formed UTF-8, or with each byte that starts no well-formed
// character read as U+FFFD when `replace` is set. The first pass checks
// and counts, so the text is made in one allocation of its own size.
wxString DecodeUtf8(const char* bytes, size_t length, bool replace)
{
    if (!bytes || length == 0)
        return wxString();
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    size_t characters = 0;
    // The count goes up in the loop header, so the `continue` for ASCII counts its character too.
    for (size_t i = 0; i < length; ++characters)
    {
        if (text[i] < 0x80)
        {
            ++i;
            continue;
        }
        const size_t size = Utf8CharLength(bytes + i, length - i);
        if (size == 0 && !replace)
            return wxString();
        // A malformed byte is skipped alone, so decoding picks up again at the very next byte: 61
        // FF 62 counts as three characters.
        i += size == 0 ? 1 : size;
    }
    wxString decoded;
    {
        // The buffer object writes its length back to `decoded` when it is destroyed, so its scope
        // has to close before `decoded` is returned.
        wxStringBufferLength buffer(decoded, characters);
        wchar_t* out = buffer;
        // This pass must step exactly as the counting pass did; a difference would write past the
        // buffer or leave characters unset. A size of 0 can occur here only when `replace` is set,
        // since the first pass has returned otherwise.
        for (size_t i = 0; i < length;)
        {
            if (text[i] < 0x80)
            {
                *out++ = static_cast<wchar_t>(text[i++]);
                continue;
            }
            const size_t size = Utf8CharLength(bytes + i, length - i);
            if (size == 0)
            {
                *out++ = static_cast<wchar_t>(0xFFFD);
                ++i;
                continue;
            }
            *out++ = DecodeCharacter(text + i, size);
            i += size;
        }
        buffer.SetLength(characters);
    }
    return decoded;
}
} // namespace

// An empty result means either empty text or text with a character UTF-8 cannot carry; the two
// look alike to the caller.
std::string ToUtf8Bytes(const wxString& text)
{
    std::string bytes;
    if (!AppendUtf8(text.wc_str(), text.length(), false, bytes))
        return std::string();
    return bytes;
}

std::string ToUtf8BytesReplacing(const wxString& text)
{
    std::string bytes;
    AppendUtf8(text.wc_str(), text.length(), true, bytes);
    return bytes;
}

// A length of wxString::npos means the bytes end at a NUL. With any other length a NUL inside is
// decoded as a character. Null bytes give the empty string.
wxString TextFromUtf8(const char* bytes, size_t length)
{
    if (bytes && length == wxString::npos)
        length = std::strlen(bytes);
    return DecodeUtf8(bytes, length, false);
}

wxString TextFromUtf8(const char* text)
{
    return DecodeUtf8(text, text ? std::strlen(text) : 0, false);
}

wxString TextFromUtf8(const std::string& bytes)
{
    return DecodeUtf8(bytes.data(), bytes.size(), false);
}

wxString TextFromUtf8Replacing(const char* bytes, size_t length)
{
    return DecodeUtf8(bytes, length, true);
}

// Accepts exactly what DecodeUtf8 decodes without replacing, but makes no string. Null bytes count
// as text only when the length is 0.
bool IsUtf8Text(const char* bytes, size_t length)
{
    if (!bytes)
        return length == 0;
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;)
    {
        if (text[i] < 0x80)
        {
            ++i;
            continue;
        }
        const size_t size = Utf8CharLength(bytes + i, length - i);
        if (size == 0)
            return false;
        i += size;
    }
    return true;
}

// The longest prefix of at most `limit` bytes that does not split a character. For 61 C3 A9 with a
// limit of 2, the first dropped byte is A9, a continuation byte, so the cut moves back to 1 and
// the whole character goes.
size_t Utf8CutLength(const char* text, size_t length, size_t limit)
{
    if (length <= limit)
        return length;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The length of the character at `bytes`, or 0 if no well-formed one starts there or it is not
// complete within `left` bytes. E2 82 with two bytes left gives 0, as E2 announces three.
size_t Utf8CharLength(const char* bytes, size_t left)
{
    if (left == 0)
        return 0;
    const auto* text = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char c = text[0];
    // C0 and C1 could only begin overlong forms and F5 upwards would exceed U+10FFFF, so neither
    // range is accepted as a lead byte.
    const size_t length = c < 0x80                    ? 1
                          : (c >= 0xC2 && c <= 0xDF)  ? 2
                          : (c & 0xF0) == 0xE0        ? 3
                          : (c >= 0xF0 && c <= 0xF4)  ? 4
                                                      : 0;
    if (length == 0 || length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
        if ((text[i] & 0xC0) != 0x80)
            return 0;
    // No overlong forms, no surrogates, nothing beyond U+10FFFF.
    if ((c == 0xE0 && text[1] < 0xA0) || (c == 0xED && text[1] > 0x9F) || (c == 0xF0 && text[1] < 0x90) ||
        (c == 0xF4 && text[1] > 0x8F))
        return 0;
    return length;
}

// Makes any bytes printable: control bytes and bytes that start no well-formed character become
// \xNN, so a newline shows as \x0A. The result is well-formed UTF-8, which the byte version of
// QuotedValue needs because TextFromUtf8 returns nothing for malformed input.
std::string ShownAsUtf8(const char* text)
{
    std::string shown;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const size_t size = std::strlen(text);
    for (size_t i = 0; i < size;)
    {
        const size_t length = Utf8CharLength(text + i, size - i);
        if (length == 0 || bytes[i] < 0x20 || bytes[i] == 0x7F)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", bytes[i]);
            shown += escaped;
            ++i;
            continue;
        }
        shown.append(text + i, length);
        i += length;
    }
    return shown;
}

// The limit counts characters of the value, not of the escaped output. With a limit of 3, abcdef
// becomes 'abc...' (6 characters).
wxString QuotedValue(const wxString& value, size_t limit)
{
    const size_t length = value.length();
    const size_t shown = length > limit ? limit : length;
    wxString quoted = "'";
    quoted.reserve(shown + 2);
    size_t i = 0;
    for (wxString::const_iterator c = value.begin(); i < shown; ++c, ++i)
    {
        const wxUint32 code = (*c).GetValue();
        if (code < 0x20 || code == 0x7F)
            quoted += wxString::Format("\\x%02X", static_cast<unsigned>(code));
        else
            quoted += *c;
    }
    if (length > limit)
        return quoted + wxString::Format("...' (%lu characters)", static_cast<unsigned long>(length));
    return quoted + "'";
}

// The bytes are escaped before the limit is applied, so an escaped byte uses up four characters of
// it here.
std::string QuotedValue(const char* text, size_t limit)
{
    return ToUtf8Bytes(QuotedValue(TextFromUtf8(ShownAsUtf8(text)), limit));
}

double StrtodC(const char* text, char** end)
{
    // One "C" locale object for the whole process; strtod_l never consults
    // the global or the thread's locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return strtod_l(text, end, cLocale);
}

namespace
{
// Lets mb_str return a valid pointer for a holder that has no buffer.
const char kEmptyText[] = "";

// Folds the ASCII letters only: the process runs in the "C" locale, where
// tolower changes nothing else.
inline signed char FoldAscii(signed char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<signed char>(c - 'A' + 'a') : c;
}

// Compares up to the first NUL of either text, with bytes taken as signed. Non-ASCII bytes
// therefore sort before ASCII ones, the reverse of strcmp: 0xC3 is -61 and comes before 'a' at 97.
template <typename Fold>
int CompareSigned(const char* a, const char* b, Fold fold)
{
    for (size_t i = 0;; ++i)
    {
        const signed char ca = fold(static_cast<signed char>(a[i]));
        const signed char cb = fold(static_cast<signed char>(b[i]));
        if (ca == 0 || cb == 0)
        {
            // A text that is a prefix of the other sorts first, even when the
            // other goes on with a (negative) non-ASCII byte.
            if (ca == cb)
                return 0;
            return ca == 0 ? -1 : 1;
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Construction

TCharHolder::TCharHolder(const char* text)
{
    SetText(text, text ? std::strlen(text) : 0);
}

// Takes the half-open range from `begin` up to but not including `end`, under the rules of Assign.
TCharHolder::TCharHolder(const char* begin, const char* end)
{
    Assign(begin, end);
}

TCharHolder::TCharHolder(const wchar_t* text)
{
    if (!text || !*text)
        return;
    // Text that cannot be converted leaves the holder without a buffer, the same as null or empty
    // text.
    std::string bytes;
    if (AppendUtf8(text, std::wcslen(text), false, bytes))
        SetText(bytes.data(), bytes.size());
}

TCharHolder::TCharHolder(const wxString& text)
{
    const std::string bytes = ToUtf8Bytes(text);
    if (!bytes.empty() && bytes[0] != '\0')
        SetBytes(bytes.data(), bytes.size());
}

TCharHolder::TCharHolder(const wxFileName& name) : TCharHolder(name.GetFullPath())
{
}

TCharHolder::TCharHolder(const TCharHolder& other)
{
    // Sizes are taken as 32-bit signed values when copying.
    const int32_t count = static_cast<int32_t>(other.m_size);
    if (!other.m_buffer || count <= 0 || other.m_buffer[0] == '\0')
        return;
    // Copies m_size bytes, including the counted NUL where there is one; Allocate supplies the
    // uncounted NUL again.
    std::memcpy(Allocate(static_cast<size_t>(count)), other.m_buffer, static_cast<size_t>(count));
}

TCharHolder::~TCharHolder()
{
    delete[] m_buffer;
}

// ---------------------------------------------------------------------------
// Assignment

TCharHolder& TCharHolder::operator=(const char* text)
{
    copy(text);
    return *this;
}

TCharHolder& TCharHolder::operator=(const wxFileName& name)
{
    TCharHolder other(name);
    // The new text is complete before exchange frees the old one.
    exchange(other);
    return *this;
}

TCharHolder& TCharHolder::operator=(const TCharHolder& other)
{
    if (this != &other)
    {
        // The copy is made first, so an allocation that throws leaves this holder's text as it
        // was.
        TCharHolder copied(other);
        exchange(copied);
    }
    return *this;
}

void TCharHolder::copy(const char* text)
{
    Clear();
    SetText(text, text ? std::strlen(text) : 0);
}

// Stores exactly `count` bytes and adds no counted NUL. copy("abc", 4) matches copy("abc") with an
// m_size of 4, while copy("abc", 3) leaves it at 3.
void TCharHolder::copy(const char* src, int count)
{
    Clear();
    if (!src || count <= 0 || src[0] == '\0')
        return;
    std::memcpy(Allocate(static_cast<size_t>(count)), src, static_cast<size_t>(count));
}

void TCharHolder::Assign(const char* begin, const char* end)
{
    Clear();
    if (!begin || !end || end - begin < 1)
        return;
    const size_t length = static_cast<size_t>(end - begin);
    // A NUL at the end of the range is left out because SetBytes adds its own, so abc with or
    // without it ends with an m_size of 4. A range of one NUL makes a buffer with an m_size of 1,
    // where SetText would make none.
    if (begin[length - 1] == '\0')
        SetBytes(begin, length - 1);
    else
        SetBytes(begin, length);
}

void TCharHolder::Assign(const wxString& text)
{
    Clear();
    const std::string bytes = ToUtf8Bytes(text);
    // Measuring with strlen ends the text at its first NUL, whereas the constructor from wxString
    // keeps the full length.
    SetText(bytes.c_str(), std::strlen(bytes.c_str()));
}

// Moves the buffer over rather than swapping: this holder's old text is freed and `other` is left
// empty.
void TCharHolder::exchange(TCharHolder& other)
{
    // Without this check Clear would free the very buffer that is about to be taken.
    if (this == &other)
        return;
    Clear();
    m_buffer = other.m_buffer;
    m_size = other.m_size;
    other.m_buffer = nullptr;
    other.m_size = 0;
}

// Drops the old content and makes room for `count` bytes, which are left unset for the caller to
// fill; only the NUL after them is written. A count of 0 just frees the buffer.
void TCharHolder::resize(size_t count)
{
    if (count == 0 && m_size == 0)
        return;
    Clear();
    if (count == 0)
        return;
    if (count > static_cast<size_t>(INT32_MAX))
    {
        // Copies take sizes as 32-bit values; a larger holder cannot exist.
        QLOG_ERROR("Text of %llu bytes is too large", static_cast<unsigned long long>(count));
        return;
    }
    Allocate(count);
}

void TCharHolder::Clear()
{
    delete[] m_buffer;
    m_buffer = nullptr;
    m_size = 0;
}

void TCharHolder::dealloc()
{
    Clear();
}

// Overwrites m_buffer without freeing it, so the holder must be new or cleared. The extra byte
// keeps string functions inside the buffer even when the content has no NUL of its own.
char* TCharHolder::Allocate(size_t count)
{
    m_buffer = new char[count + 1];
    m_buffer[count] = '\0';
    m_size = count;
    return m_buffer;
}

// Makes the terminating NUL part of m_size: abc is stored with an m_size of 4 in a buffer of 5
// bytes.
void TCharHolder::SetBytes(const char* bytes, size_t count)
{
    char* buffer = Allocate(count + 1);
    std::memcpy(buffer, bytes, count);
    buffer[count] = '\0';
}

// Text that is null, empty or starts with a NUL allocates nothing, so a new or cleared holder
// stays without a buffer.
void TCharHolder::SetText(const char* text, size_t length)
{
    if (!text || length == 0 || text[0] == '\0')
        return;
    SetBytes(text, length);
}

// ---------------------------------------------------------------------------
// Conversions

wxString TCharHolder::c_str() const
{
    if (!m_buffer)
        return wxString();
    // The buffer always ends in a NUL (the hidden one at the latest), so the
    // decoder stops inside it. Invalid UTF-8 gives the empty string.
    return TextFromUtf8(m_buffer);
}

wxString TCharHolder::GetFullPath(wxPathFormat format) const
{
    wxString path = c_str();
    // Only an explicit wxPATH_UNIX turns backslashes into slashes; any other format returns the
    // text unchanged.
    if (format == wxPATH_UNIX)
        path.Replace("\\", "/");
    return path;
}

TCharHolder::operator wxFileName() const
{
    const wxString text = c_str();
    if (text.empty())
        return wxFileName();
    return wxFileName(text);
}

// Gives the stored bytes as they are and ignores the converter. The pointer is valid only until
// the holder is changed or destroyed.
const char* TCharHolder::mb_str(const wxMBConv& /*conv*/) const
{
    return m_buffer ? m_buffer : kEmptyText;
}

wxString TCharHolder::Lower() const
{
    return c_str().Lower();
}

bool TCharHolder::ToDouble(double* out) const
{
    // The c_str test also turns away bytes that are not well-formed UTF-8, since those convert to
    // an empty string.
    if (!IsOk() || c_str().empty())
        return false;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise be taken for this call's.
    errno = 0;
    char* end = nullptr;
    const double value = StrtodC(m_buffer, &end);
    if (end == m_buffer || errno == ERANGE)
        return false;
    // The value is stored before the check for trailing text: 12px sets `out` to 12 and still
    // returns false. Text without a number, or out of range, leaves `out` untouched.
    if (out)
        *out = value;
    return *end == '\0';
}

// ---------------------------------------------------------------------------
// Comparisons

int TCharHolder::Cmp(const TCharHolder& other) const
{
    if (!m_buffer || !other.m_buffer)
    {
        // A holder without a buffer sorts before one that has a buffer, and two without are equal.
        if (m_buffer == other.m_buffer)
            return 0;
        return m_buffer ? 1 : -1;
    }
    return CompareSigned(m_buffer, other.m_buffer, [](signed char c) { return c; });
}

int TCharHolder::CmpNoCase(const TCharHolder& other) const
{
    if (!m_buffer || !other.m_buffer)
    {
        if (m_buffer == other.m_buffer)
            return 0;
        return m_buffer ? 1 : -1;
    }
    return CompareSigned(m_buffer, other.m_buffer, FoldAscii);
}

bool TCharHolder::SameAs(const TCharHolder& other) const
{
    if (!IsOk() || !other.IsOk())
        return IsOk() == other.IsOk();
    return m_size == other.m_size && std::strcmp(m_buffer, other.m_buffer) == 0;
}

bool TCharHolder::EqualsBytes(const std::string& bytes) const
{
    // m_size counts the terminating NUL, so abc with an m_size of 4 is compared as 3 bytes. The
    // length is checked first, which keeps memcmp inside both buffers.
    return IsOk() && m_size - 1 == bytes.size() &&
           std::memcmp(m_buffer, bytes.data(), bytes.size()) == 0;
}

bool TCharHolder::operator==(const wxString& text) const
{
    return EqualsBytes(ToUtf8Bytes(text));
}

bool TCharHolder::operator==(const wchar_t* text) const
{
    if (!IsOk() || !text)
        return false;
    // UTF-8, not the C library's converter: the process runs in the "C"
    // locale, where that one refuses every non-ASCII character.
    std::string bytes;
    // strcmp looks only as far as the first NUL and ignores m_size, so bytes stored without a
    // counted NUL can match here as well.
    return AppendUtf8(text, std::wcslen(text), false, bytes) && std::strcmp(m_buffer, bytes.c_str()) == 0;
}
