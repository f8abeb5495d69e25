/*
 * Implements the stopwatch, the temporary file register, the text parsers and the heap calls. The
 * stopwatch stores only its start time and computes the rest from the clock on demand. The
 * temporary file functions share a list of paths and one directory, which the first request
 * creates and CleanUp removes after the files. The integer and size parsers rest on one strtol
 * wrapper that reports failure separately from the value; the public number parsers turn a failure
 * into -1.
 */
#include "baselib/utils.h"

#include "baselib/byteorder.h"
#include "baselib/charholder.h"
#include "baselib/clock.h"
#include "baselib/log.h"

#include <wx/filefn.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set for builds with a sanitizer, found through the predefined macros or __has_feature; it leaves
// out both the malloc.h include and the malloc_trim call below.
#define QV_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_SANITIZED_ALLOCATOR 1
#endif
#endif
#if defined(__GLIBC__) && !defined(QV_SANITIZED_ALLOCATOR)
#include <malloc.h>
#endif

// ---------------------------------------------------------------------------
// TTimer

TTimer::TTimer() : m_start(TClock::NowMs())
{
}

int64_t TTimer::SetTime()
{
    m_start = TClock::NowMs();
    return m_start;
}

int64_t TTimer::GetTime() const
{
    return TClock::NowMs() - m_start;
}

void TTimer::WaitUntil(long ms)
{
    // A negative value cast to unsigned long would become an enormous sleep.
    if (ms > 0)
        wxMilliSleep(static_cast<unsigned long>(ms));
}

// ---------------------------------------------------------------------------
// TTempFile

std::vector<TCharHolder> TTempFile::TempFiles;
wxString TTempFile::s_directory;

wxString TTempFile::GetDirectory()
{
    return s_directory;
}

wxFileName TTempFile::AddTempFile(const wxString& name, const wxString& extension)
{
    if (s_directory.empty())
    {
        std::string pattern = wxStandardPaths::Get().GetTempDir().utf8_string();
        // An empty result gives "/" here, so the pattern is an absolute path in either case.
        if (pattern.empty() || pattern.back() != '/')
            pattern += '/';
        pattern += "qvtmp-XXXXXX";
        // mkdtemp replaces the six X characters in place, hence the writable buffer, and creates
        // the directory with access for its owner only.
        if (!mkdtemp(&pattern[0]))
        {
            QLOG_ERROR("Could not create a private temporary directory '%s'.",
                       TextFromUtf8(pattern));
            // s_directory is still empty, so the next call tries again.
            return wxFileName();
        }
        s_directory = TextFromUtf8(pattern);
    }
    wxFileName file(s_directory, name, extension);
    // Recorded before anything exists under this path. A name requested twice is listed twice,
    // which does no harm because deletion checks for existence first.
    TempFiles.push_back(TCharHolder(file.GetFullPath()));
    return file;
}

void TTempFile::DeleteTempFiles()
{
    for (const TCharHolder& path : TempFiles)
    {
        const wxString full = path.c_str();
        if (wxFileExists(full))
            wxRemoveFile(full);
    }
    TempFiles.clear();
}

void TTempFile::CleanUp()
{
    DeleteTempFiles();
    if (!s_directory.empty())
    {
        // rmdir removes only an empty directory, so the recorded files have to go first. If
        // another file is left inside, the directory stays on disk, but its name is forgotten and
        // the next AddTempFile makes a new one.
        rmdir(s_directory.utf8_string().c_str());
        s_directory.clear();
    }
}

// ---------------------------------------------------------------------------
// Text parsers

namespace
{
// Parses the leading number of `text`; false when there is none or it is out
// of range.
bool LeadingLong(const wxString& text, long& value)
{
    const std::string s = text.utf8_string();
    const char* begin = s.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but never resets it, so an old ERANGE would otherwise reject a
    // good number. "12abc" gives 12; "abc" leaves end at begin and fails.
    errno = 0;
    const long v = strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    value = v;
    return true;
}

bool IsDigits(const wxString& text, size_t from, size_t to)
{
    // An empty range does not count as digits, which is what rejects "x768" and "1024x".
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

int HexValue(wxUniChar c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c.GetValue() - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c.GetValue() - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c.GetValue() - 'A' + 10);
    return -1;
}
}  // namespace

long strToLong(const wxString& text)
{
    long value = -1;
    // The text "-1" gives the same result as a failure; callers cannot tell them apart.
    return LeadingLong(text, value) ? value : -1;
}

int strtoint(const wxString& text)
{
    return static_cast<int>(strToLong(text));
}

float strToFloat(const wxString& text)
{
    const std::string s = text.utf8_string();
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = StrtodC(begin, &end);
    if (end == begin || errno == ERANGE)
        return -1.0f;
    return static_cast<float>(v);
}

bool ConvertStringToSize(const wxString& text, wxSize& size)
{
    const size_t x = text.find('x');
    // The digit check comes before LeadingLong because strtol would also accept blanks, signs and
    // trailing text. A second "x" fails here too, as it is no digit.
    if (x == wxString::npos || !IsDigits(text, 0, x) || !IsDigits(text, x + 1, text.length()))
        return false;
    long width = 0, height = 0;
    if (!LeadingLong(text.substr(0, x), width) || !LeadingLong(text.substr(x + 1), height))
        return false;
    // A size is two ints: a larger number would come out cut to some other
    // (even negative) value.
    if (width > INT_MAX || height > INT_MAX)
        return false;
    size = wxSize(static_cast<int>(width), static_cast<int>(height));
    return true;
}

bool ConvertHexStringToColor(const wxString& text, TColour& colour)
{
    if (text.length() != 6)
        return false;
    // All six digits are decoded before the first write, so a bad one leaves `colour` unchanged.
    int v[6];
    for (size_t i = 0; i < 6; ++i)
        if ((v[i] = HexValue(text[i])) < 0)
            return false;
    // "FF8000" gives 15 * 16 + 15 = 255 for red, 8 * 16 + 0 = 128 for green and 0 for blue.
    colour.red = static_cast<unsigned char>(v[0] * 16 + v[1]);
    colour.green = static_cast<unsigned char>(v[2] * 16 + v[3]);
    colour.blue = static_cast<unsigned char>(v[4] * 16 + v[5]);
    colour.alpha = 255;
    return true;
}

// ---------------------------------------------------------------------------
// Byte streams, heap probe

long ByteStreamToLong(const unsigned char* bytes)
{
    return static_cast<long>(ReadBE32s(bytes));
}

unsigned long ByteStreamToULong(const unsigned char* bytes)
{
    // Going through the signed value extends the sign: where long has 64 bits, the bytes FF FF FF
    // FE give 0xFFFFFFFFFFFFFFFE, not 0xFFFFFFFE.
    return static_cast<unsigned long>(static_cast<long>(ReadBE32s(bytes)));
}

long GetLargestFreeHeapBlock()
{
    return -1;
}

void ReturnFreeHeapToSystem()
{
#if defined(__GLIBC__) && !defined(QV_SANITIZED_ALLOCATOR)
    // The argument is the spare room to keep at the top of the heap; 0 keeps as little as
    // possible.
    malloc_trim(0);
#endif
}
