// Small services shared by the whole player: the millisecond stopwatch, the
// register of temporary files, a few text parsers and big-endian readers.
#pragma once

#include "baselib/charholder.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <vector>

// A millisecond stopwatch on the monotonic clock (TClock): a change of the
// wall clock never freezes or skips a running timer.
class TTimer
{
public:
    TTimer();
    // Restarts the timer; returns the clock's current time.
    int64_t SetTime();
    // Milliseconds since the start (negative after AdjustTimer moved the start
    // into the future).
    int64_t GetTime() const;
    // Moves the start by `ms`: the elapsed time shrinks by `ms`. Used to take
    // the time a running object was stopped off its timer.
    void AdjustTimer(long ms) { m_start += ms; }
    // Sleeps the calling thread for `ms` milliseconds.
    void WaitUntil(long ms);

private:
    int64_t m_start;
};

// Temporary files handed out to the savegame writer and the container export.
// All of them live in one private directory (made with mkdtemp on first use)
// so that no other user can plant a file or link under a predictable name.
class TTempFile
{
public:
    // The path of a temporary file `name`.`extension`, recorded for deletion.
    // The file itself is not created. Empty when the private directory cannot
    // be made (logged).
    static wxFileName AddTempFile(const wxString& name, const wxString& extension);
    // Removes every recorded file that exists and forgets them all.
    static void DeleteTempFiles();
    // DeleteTempFiles, then removes the private directory (at shutdown).
    static void CleanUp();
    // The private directory, empty until the first AddTempFile.
    static wxString GetDirectory();

private:
    static std::vector<TCharHolder> TempFiles;
    static wxString s_directory;
};

// The leading decimal number of `text` (leading blanks and a sign allowed,
// anything may follow it); -1 when there is none or it is out of range.
long strToLong(const wxString& text);
int strtoint(const wxString& text);
// As strToLong for a floating-point number with a decimal point ("C" rules).
float strToFloat(const wxString& text);

// Accepts exactly digits, a lower-case "x" and digits ("1024x768"), each
// number at most INT_MAX; else false and `size` unchanged.
bool ConvertStringToSize(const wxString& text, wxSize& size);

// An RGBA colour (the GUI library's colour class is not linked).
struct TColour
{
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 255;
    bool operator==(const TColour& o) const
    {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
};
// Accepts exactly six hexadecimal digits "RRGGBB"; alpha becomes 255.
bool ConvertHexStringToColor(const wxString& text, TColour& colour);

// Four bytes as a big-endian 32-bit value, widened as a signed value.
long ByteStreamToLong(const unsigned char* bytes);
unsigned long ByteStreamToULong(const unsigned char* bytes);

// The largest free heap block in bytes; not measurable here, so always -1.
long GetLargestFreeHeapBlock();

// Gives the memory the heap holds free back to the system (glibc's
// malloc_trim): the player calls it at moments that free much at once (a
// change of scene, a game load), since its heap keeps what a frame frees
// (the shell's trim threshold). Does nothing in a build whose allocator is
// a sanitizer's (it holds freed memory in quarantine on purpose) or on a C
// library without it.
void ReturnFreeHeapToSystem();
