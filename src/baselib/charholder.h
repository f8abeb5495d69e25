// TCharHolder: the text value of the data model.
//
// An owned, NUL-terminated UTF-8 byte buffer with its size (bytes including
// the terminating NUL). Every string and path field, every object name and
// the name and path of every sprite is stored as one. Above the data model the
// code works with wxString and wxFileName; the holder converts at that
// boundary, always through the strict UTF-8 conversions below, never through
// the C locale.
//
// The empty holder has no buffer and size 0. Any empty input (null pointer,
// text whose first byte is NUL, empty wxString, zero-length range) gives the
// empty holder, so IsOk() and "holds text" mean the same thing. The only
// exceptions are resize() and copy(src, count), which keep bytes verbatim, and
// the range forms, which keep embedded NULs.
//
// Every buffer carries one hidden NUL after its last counted byte, so even a
// buffer filled verbatim from a file (resize) can be read as a C string
// without running past its end.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/strconv.h>

#include <cstddef>
#include <string>

// The UTF-8 bytes of a wxString; empty when the text holds a character that
// UTF-8 cannot carry (a surrogate, a code beyond U+10FFFF, which only a
// number made into a character can give). Nothing is asked of wxWidgets'
// converter, which raises an assertion on a code beyond U+10FFFF.
std::string ToUtf8Bytes(const wxString& text);
// The same with each such character written as U+FFFD, for what must be
// written whole (a log line).
std::string ToUtf8BytesReplacing(const wxString& text);

// Text made of bytes from outside (a game file, a savegame, a script, the
// file system, the command line, the environment, a library's message):
// the text of the `length` UTF-8 bytes at `bytes`, NULs among them kept;
// empty unless every character is well-formed (as Utf8CharLength says).
// A length of wxString::npos reads up to the first NUL.
//
// wxString::FromUTF8 of wxWidgets 3.2 takes some invalid forms as
// characters: F4 90 80 80 to F4 BF BF BF as codes beyond U+10FFFF (whose
// text then converts back to nothing, with an assertion), ED A0 80 to
// ED BF BF as surrogates, and the overlong three- and four-byte forms
// (E0 80 80 as U+0000). This function refuses them as it refuses a stray
// byte, and returns what FromUTF8 returns for the bytes it refuses (the
// empty text), so a caller's handling of invalid text applies to them too.
wxString TextFromUtf8(const char* bytes, size_t length);
// The text up to the first NUL; a null pointer gives the empty text.
wxString TextFromUtf8(const char* text);
wxString TextFromUtf8(const std::string& bytes);
// The same with each byte that starts no well-formed character read as
// U+FFFD, for a reader that shows what it can of damaged text.
wxString TextFromUtf8Replacing(const char* bytes, size_t length);
// Whether the `length` bytes at `bytes` are well-formed UTF-8 (a NUL is a
// character of its own).
bool IsUtf8Text(const char* bytes, size_t length);

// Where UTF-8 text of `length` bytes is cut to at most `limit` bytes
// without cutting a character: `length` when it fits; else `limit`, moved
// back over continuation bytes (10xxxxxx) to the start of the character
// that the limit would cut (0 when every byte up to it is one).
size_t Utf8CutLength(const char* text, size_t length, size_t limit);

// The length of the well-formed UTF-8 character at `text` (of `left`
// bytes, 1 to 4); 0 when the bytes there are none (a stray continuation
// byte, a cut or overlong form, a surrogate, a code point past U+10FFFF).
size_t Utf8CharLength(const char* text, size_t left);

// `text` as it can be shown in UTF-8 text: each byte that is no part of a
// well-formed UTF-8 character, and each control character, as "\xHH". A
// name from the environment or the command line that is no UTF-8 text goes
// into a message so, instead of vanishing from it.
std::string ShownAsUtf8(const char* text);

// A message quotes a value that a user or a file chose (a setting of
// "config.ini", a command-line value, a name) with QuotedValue: in single
// quotes, each control character as "\xHH"; a value of more than `limit`
// characters as its first `limit` characters, "..." and its length:
// 'xxxx...' (1048576 characters). So a value of any size makes a message of
// one short line. Paths are quoted whole up to kQuotedPathCharacters, more
// than any path the system opens.
constexpr size_t kQuotedValueCharacters = 80;
constexpr size_t kQuotedPathCharacters = 4096;
wxString QuotedValue(const wxString& value, size_t limit = kQuotedValueCharacters);
// The same for bytes that may be no UTF-8 text (an environment variable, a
// command-line argument): shown as ShownAsUtf8 shows them, then quoted.
std::string QuotedValue(const char* text, size_t limit = kQuotedValueCharacters);

// strtod with "C" rules (point as decimal separator) whatever the locale of
// the process or thread.
double StrtodC(const char* text, char** end);

class TCharHolder
{
public:
    TCharHolder() = default;
    TCharHolder(const char* text);
    // Copy of the byte range; a NUL is appended unless the range ends in one.
    TCharHolder(const char* begin, const char* end);
    TCharHolder(const wchar_t* text);
    TCharHolder(const wxString& text);
    // The full path of `name` in the native format.
    TCharHolder(const wxFileName& name);
    TCharHolder(const TCharHolder& other);
    ~TCharHolder();

    TCharHolder& operator=(const char* text);
    TCharHolder& operator=(const wxFileName& name);
    TCharHolder& operator=(const TCharHolder& other);
    void copy(const char* text);
    // Replaces the content with `count` bytes of `src`, verbatim (no NUL is
    // added, size = count).
    void copy(const char* src, int count);
    void Assign(const char* begin, const char* end);
    // Keeps the text up to its first NUL.
    void Assign(const wxString& text);

    // Takes over the other holder's buffer and leaves it empty (a move).
    void exchange(TCharHolder& other);
    // Discards the text and makes an uninitialised buffer of `count` bytes for
    // the caller to fill (see data()); size = count.
    void resize(size_t count);
    void Clear();
    void dealloc();

    size_t size() const { return m_size; }
    bool IsOk() const { return m_size != 0; }
    // The buffer (null for an empty holder), for filling after resize().
    char* data() { return m_buffer; }
    const char* data() const { return m_buffer; }

    // The text decoded from UTF-8 (TextFromUtf8); empty when the bytes are not
    // well-formed UTF-8.
    wxString c_str() const;
    operator wxString() const { return c_str(); }
    wxString GetFullPath() const { return c_str(); }
    // With wxPATH_UNIX every backslash becomes a slash.
    wxString GetFullPath(wxPathFormat format) const;
    operator wxFileName() const;
    // The raw UTF-8 bytes; an empty C string for an empty holder. The
    // converter is ignored.
    const char* mb_str(const wxMBConv& conv = wxConvUTF8) const;
    wxString Lower() const;
    // Parses the text as a number with "C" rules whatever the locale. True
    // only when the whole text is a number; `out` is written whenever a
    // leading part of the text is a number in range.
    bool ToDouble(double* out) const;

    // Byte order up to the first NUL, each byte taken as a signed char (so
    // non-ASCII bytes sort before ASCII); empty sorts first. -1, 0 or 1.
    int Cmp(const TCharHolder& other) const;
    // As Cmp with the ASCII letters folded to lower case.
    int CmpNoCase(const TCharHolder& other) const;
    bool SameAs(const TCharHolder& other) const;
    bool operator==(const TCharHolder& other) const { return SameAs(other); }
    bool operator!=(const TCharHolder& other) const { return !SameAs(other); }
    // An empty holder equals no string, not even the empty one.
    bool operator==(const wxString& text) const;
    bool operator==(const wchar_t* text) const;

private:
    // Allocates `count` bytes plus the hidden NUL; the holder must be empty.
    char* Allocate(size_t count);
    void SetBytes(const char* bytes, size_t count);
    void SetText(const char* text, size_t length);
    bool EqualsBytes(const std::string& bytes) const;

    char* m_buffer = nullptr;
    size_t m_size = 0;
};
